#pragma once

#include "shell/uUpdateDescription.h"

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// One update check: reads the update description, tells whether a newer
// release exists, and on the user's word downloads it. A download is
// written under a temporary name in the target folder and renamed to its
// final name only when its size and SHA-256 digest are those of the
// description; otherwise it is removed. Nothing downloaded is ever run.
// Network work is asynchronous: no call waits.
namespace shell {

// How a check ended.
enum TAutoUpdateOutcome {
    auNoUpdate,        // the release in use is current
    auPostponed,       // a newer release was not taken (now)
    auDownloaded,      // saved and verified: SavedFile
    auCheckFailed,     // the description could not be read: ErrorText
    auDownloadFailed,  // the transfer or the saving failed: ErrorText
    auDigestMismatch,  // the file was not the one described, and is gone
    auAborted,         // the user stopped the download
};

class TTrdAutoUpdate : public QObject {
    Q_OBJECT
public:
    explicit TTrdAutoUpdate(bool Manual, QObject *Parent = nullptr);
    ~TTrdAutoUpdate() override;

    // No error message for a failed download (automatic checks).
    bool Silent = true;
    // Say so when the release is current (manual checks).
    bool ShowMessageIfNoUpdate = false;
    // A download of the release is under way.
    bool SetupDownloading = false;

    // Reads the description at Url and compares its version with
    // CurrentVersion; ends with Finished, or UpdateAvailable.
    void Start(const QUrl &Url, const QString &CurrentVersion);
    // After UpdateAvailable: downloads into Folder (made when missing).
    void Download(const QString &Folder);
    // After UpdateAvailable: the release is not taken.
    void Postpone();
    // Stops a download under way; Finished follows with auAborted.
    void Abort();

    const TUpdateDescription &Description() const { return FDescription; }
    // The name the download is saved under, and the final path once saved.
    const QString &Filename() const { return FFilename; }
    const QString &SavedFile() const { return FSavedFile; }
    const QString &ErrorText() const { return FErrorText; }

Q_SIGNALS:
    void UpdateAvailable(const QString &ActualVersion, const QString &NewVersion);
    void BeforeDownload(const QString &FileName);
    void DownloadProgress(qint64 Total, qint64 Done);
    // Emitted once; the object may be deleted afterwards (deleteLater).
    void Finished(TAutoUpdateOutcome Outcome);

private:
    void DescriptionRead(QNetworkReply *Reply);
    void DownloadRead();
    void DownloadEnded();
    void Finish(TAutoUpdateOutcome Outcome, const QString &ErrorText = {});
    void DiscardDownload();

    QUrl FUrl;
    QString FCurrentVersion;
    TUpdateDescription FDescription;
    QString FFilename;
    QString FSavedFile;
    QString FErrorText;
    QNetworkAccessManager *FNetwork = nullptr;
    QPointer<QNetworkReply> FReply;
    std::unique_ptr<QSaveFile> FFile;
    QCryptographicHash FHash{QCryptographicHash::Sha256};
    qint64 FReceived = 0;
    bool FAborted = false;
    bool FFinished = false;
};

// A name in Folder for FileName that no file has yet: "name (2).ext", ...
QString FreeFileNameIn(const QString &Folder, const QString &FileName);

} // namespace shell
