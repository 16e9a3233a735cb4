/*
 * Runs one update check as a chain of network callbacks. Start fetches the description;
 * DescriptionRead parses it, compares versions, and either ends the check or emits UpdateAvailable
 * and waits for the caller to choose Download or Postpone. During a download, DownloadRead counts,
 * hashes and writes the blocks, and DownloadEnded alone decides the outcome from the flags and
 * counters left behind. FReply is the request in flight and FFile the uncommitted file. Endings go
 * through Finish, which lets only the first one out.
 */
#include "shell/trdAutoUpdate.h"

#include "shell/uWebFetch.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace shell {

namespace {

// Qt reports no error for answers such as 204, so these get a text of their own; for the rest
// errorString already says what failed.
QString ReplyFailure(const QNetworkReply *Reply)
{
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (Reply->error() == QNetworkReply::NoError && status != 0 && status != 200)
        return QStringLiteral("the server answered %1").arg(status);
    return Reply->errorString();
}

bool ReplySucceeded(const QNetworkReply *Reply)
{
    // A reply without an HTTP status gives 0 here, which passes; 206, a partial body, does not.
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return Reply->error() == QNetworkReply::NoError && (status == 0 || status == 200);
}

} // namespace

QString FreeFileNameIn(const QString &Folder, const QString &FileName)
{
    const QDir folder(Folder);
    if (!QFileInfo::exists(folder.filePath(FileName)))
        return FileName;
    // Only the last suffix is split off: when "setup.tar.gz" is taken, the next candidate is
    // "setup.tar (2).gz".
    const QFileInfo info(FileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(suffix);
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
}

TTrdAutoUpdate::TTrdAutoUpdate(bool Manual, QObject *Parent)
    : QObject(Parent)
    , Silent(!Manual)
    , ShowMessageIfNoUpdate(Manual)
    , FNetwork(new QNetworkAccessManager(this))
{
}

TTrdAutoUpdate::~TTrdAutoUpdate()
{
    if (FReply) {
        // Abort emits finished, so the connections go first; otherwise DownloadEnded would run on
        // an object being destroyed.
        FReply->disconnect(this);
        FReply->abort();
    }
    DiscardDownload();
}

void TTrdAutoUpdate::Start(const QUrl &Url, const QString &CurrentVersion)
{
    FUrl = Url;
    FCurrentVersion = CurrentVersion;
    // This refusal emits Finished before Start returns, so callers must be connected beforehand.
    if (!IsAllowedFetchAddress(Url)) {
        Finish(auCheckFailed, QStringLiteral("\"%1\" is not an https address").arg(Url.toString()));
        return;
    }
    QNetworkReply *reply = FNetwork->get(FetchRequest(Url));
    FReply = reply;
    FollowAllowedRedirects(reply);
    // Stops an endless description early. The abort arrives in DescriptionRead as a failed reply
    // and ends as auCheckFailed.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 Received, qint64) {
        if (Received > MaxUpdateDescriptionSize)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { DescriptionRead(reply); });
}

void TTrdAutoUpdate::DescriptionRead(QNetworkReply *Reply)
{
    Reply->deleteLater();
    if (!ReplySucceeded(Reply)) {
        Finish(auCheckFailed, ReplyFailure(Reply));
        return;
    }
    QString error;
    // After redirects the reply's url is the final address, not the one given to Start.
    const std::optional<TUpdateDescription> description = ParseUpdateDescription(Reply->readAll(), Reply->url(), &error);
    if (!description) {
        Finish(auCheckFailed, error);
        return;
    }
    FDescription = *description;
    if (!IsNewerVersion(FDescription.Version, FCurrentVersion)) {
        Finish(auNoUpdate);
        return;
    }
    // The check stays open here: nothing more happens until the caller uses Download or Postpone.
    Q_EMIT UpdateAvailable(FCurrentVersion, FDescription.Version);
}

void TTrdAutoUpdate::Postpone()
{
    Finish(auPostponed);
}

void TTrdAutoUpdate::Download(const QString &Folder)
{
    SetupDownloading = false;
    FFilename = SafeDownloadFileName(FDescription);
    if (!QDir().mkpath(Folder)) {
        Finish(auDownloadFailed, QStringLiteral("the folder \"%1\" could not be made").arg(Folder));
        return;
    }
    FFilename = QDir(Folder).filePath(FreeFileNameIn(Folder, FFilename));
    Q_EMIT BeforeDownload(FFilename);
    // A slot of BeforeDownload may have ended the check, for instance through Postpone; then no
    // file is opened.
    if (FFinished)
        return;
    FFile = std::make_unique<QSaveFile>(FFilename);
    // Without this, QSaveFile could write straight to the final name where no temporary file can
    // be made, exposing unverified data.
    FFile->setDirectWriteFallback(false);
    if (!FFile->open(QIODevice::WriteOnly)) {
        const QString reason = FFile->errorString();
        FFile.reset();
        Finish(auDownloadFailed, QStringLiteral("\"%1\" could not be written: %2").arg(FFilename, reason));
        return;
    }
    FHash.reset();
    FReceived = 0;
    QNetworkReply *reply = FNetwork->get(FetchRequest(FDescription.Download));
    FReply = reply;
    FollowAllowedRedirects(reply);
    connect(reply, &QNetworkReply::readyRead, this, &TTrdAutoUpdate::DownloadRead);
    connect(reply, &QNetworkReply::finished, this, &TTrdAutoUpdate::DownloadEnded);
}

// Each block is hashed and written as it comes; more than the size the
// description gives ends the transfer at once.
void TTrdAutoUpdate::DownloadRead()
{
    if (!FReply || !FFile)
        return;
    const QByteArray block = FReply->readAll();
    // The body of an error page is not the release.
    if (!ReplySucceeded(FReply))
        return;
    FReceived += block.size();
    // With a Size of 1000 and 900 bytes received, a block of 200 makes 1100 and aborts. The count
    // is raised first because DownloadEnded uses it to report auDigestMismatch.
    if (FReceived > FDescription.Size) {
        FReply->abort();
        return;
    }
    FHash.addData(block);
    if (FFile->write(block) != block.size()) {
        // Set before the abort, as DownloadEnded may run inside it and tells a write failure by
        // this text.
        FErrorText = QStringLiteral("\"%1\" could not be written: %2").arg(FFilename, FFile->errorString());
        FReply->abort();
        return;
    }
    SetupDownloading = true;
    Q_EMIT DownloadProgress(FDescription.Size, FReceived);
}

void TTrdAutoUpdate::DownloadEnded()
{
    QNetworkReply *reply = FReply;
    if (!reply)
        return;
    reply->deleteLater();
    FReply = nullptr;
    // The order of the tests matters: an abort by the user or after a write error also leaves a
    // failed reply, so the cause is looked up before the reply is judged.
    if (FAborted) {
        DiscardDownload();
        Finish(auAborted);
        return;
    }
    if (!FErrorText.isEmpty()) {
        DiscardDownload();
        Finish(auDownloadFailed, FErrorText);
        return;
    }
    // A clean end at 600 of 1000 bytes is a mismatch; a connection lost at 600 is a failed reply
    // and falls through to auDownloadFailed.
    if (FReceived > FDescription.Size
        || (ReplySucceeded(reply) && (FReceived != FDescription.Size || FHash.result() != FDescription.SHA256))) {
        DiscardDownload();
        Finish(auDigestMismatch);
        return;
    }
    if (!ReplySucceeded(reply)) {
        DiscardDownload();
        Finish(auDownloadFailed, ReplyFailure(reply));
        return;
    }
    if (!FFile->commit()) {
        const QString reason = FFile->errorString();
        FFile.reset();
        Finish(auDownloadFailed, QStringLiteral("\"%1\" could not be written: %2").arg(FFilename, reason));
        return;
    }
    FFile.reset();
    FSavedFile = FFilename;
    SetupDownloading = false;
    Q_EMIT DownloadProgress(FDescription.Size, FDescription.Size);
    Finish(auDownloaded);
}

void TTrdAutoUpdate::Abort()
{
    // The flag comes before the abort, because DownloadEnded reads it to report auAborted.
    FAborted = true;
    if (FReply)
        FReply->abort();
}

// The temporary file goes; no part of a download stays behind.
void TTrdAutoUpdate::DiscardDownload()
{
    if (!FFile)
        return;
    FFile->cancelWriting();
    FFile.reset();
}

void TTrdAutoUpdate::Finish(TAutoUpdateOutcome Outcome, const QString &ErrorText)
{
    if (FFinished)
        return;
    FFinished = true;
    SetupDownloading = false;
    // An empty text keeps the earlier FErrorText.
    if (!ErrorText.isEmpty())
        FErrorText = ErrorText;
    Q_EMIT Finished(Outcome);
}

} // namespace shell
