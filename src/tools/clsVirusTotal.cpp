/*
 * Looks up hash reports and uploads files through an HTTP service without blocking the caller.
 * Execute and SubmitFile each check the key, and their requests go through endpoint and request,
 * whose callback turns the HTTP status and JSON into ReportFinished or SubmitFinished. Hashes have
 * to be collected with AddHashResource before Execute, which builds its query from FResource at
 * that moment. An upload has one more stage: a worker reads the file, then sendUpload runs back on
 * this object's thread and posts the bytes.
 */
#include "tools/clsVirusTotal.h"

#include "platform/RawFile.h"

#include <QFile>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tools {

// The warning threshold keeps the raw JSON that reportFrom logs silent until a logging rule
// enables debug output for this category.
Q_LOGGING_CATEGORY(lcVirusTotal, "qm.virustotal", QtWarningMsg)

namespace {

// Qt restarts a transfer timeout whenever bytes move, so both values limit silence on the
// connection, not the total duration.
constexpr int ReportTimeoutMs = 60000;
constexpr int UploadTimeoutMs = 300000;

// Digests, counts and permalink are taken only with response_code 1. With another code they keep
// their defaults, so a total of 0 there is not a scan result. Missing keys read as 0 or an empty
// string.
VTObject reportFrom(const QJsonObject &Object)
{
    qCDebug(lcVirusTotal) << QJsonDocument(Object).toJson(QJsonDocument::Compact);
    VTObject report;
    report.response_code = Object.value(QLatin1String("response_code")).toInt();
    if (report.response_code == 1) {
        report.sha256 = Object.value(QLatin1String("sha256")).toString();
        report.md5 = Object.value(QLatin1String("md5")).toString();
        report.total = Object.value(QLatin1String("total")).toInt();
        report.positives = Object.value(QLatin1String("positives")).toInt();
        report.permalink = Object.value(QLatin1String("permalink")).toString();
    }
    report.verbose_msg = Object.value(QLatin1String("verbose_msg")).toString();
    report.resource = Object.value(QLatin1String("resource")).toString();
    return report;
}

// A boundary that the file's bytes cannot end early.
QByteArray boundaryFor(const QByteArray &Bytes)
{
    for (;;) {
        QByteArray boundary;
        // Each 32-bit value is padded to eight digits, so 0x1F becomes 0000001f and the boundary
        // has a constant length. Should the bytes contain the result, the outer loop draws a new
        // one.
        for (int i = 0; i < 3; ++i)
            boundary += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
        boundary = boundary.toUpper() + "_boundary";
        if (!Bytes.contains(boundary))
            return boundary;
    }
}

} // namespace

TVirusTotal::TVirusTotal(const QUrl &ApiBase, const QString &APIKey, QObject *Parent)
    : QObject(Parent), FApiBase(ApiBase), FAPIKey(APIKey), FManager(new QNetworkAccessManager(this))
{
}

bool TVirusTotal::IsValidAPIKey(const QString &Key)
{
    // An empty key fails here too, which is how Execute and SubmitFile refuse to run when none was
    // set.
    if (Key.size() != 64)
        return false;
    for (QChar c : Key)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return true;
}

QList<VTObject> TVirusTotal::ParseReports(const QByteArray &Json)
{
    // Malformed JSON gives a null document, neither array nor object, and so an empty list. Array
    // elements that are not objects are skipped, so an index in the list need not match the place
    // in the answer.
    const QJsonDocument document = QJsonDocument::fromJson(Json);
    QList<VTObject> reports;
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            if (value.isObject())
                reports << reportFrom(value.toObject());
    } else if (document.isObject()) {
        reports << reportFrom(document.object());
    }
    return reports;
}

QByteArray TVirusTotal::UploadBody(const QByteArray &Boundary, const QString &APIKey, const QString &FileName,
                                   const QByteArray &Bytes)
{
    QByteArray body;
    body += "--" + Boundary + "\r\n";
    body += "content-disposition: form-data; name=\"apikey\"\r\n";
    body += "Content-Type: text/plain\r\n\r\n";
    body += APIKey.toUtf8() + "\r\n";
    body += "--" + Boundary + "\r\n";
    body += "content-disposition: form-data; name=\"file\";\r\n";
    // The leading tab folds this line into the content-disposition header above, making filename a
    // parameter of it.
    body += "\tfilename=\"" + FileName.toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += Bytes;
    // The line break before the boundary belongs to the delimiter, so the file's bytes arrive
    // without an added ending. The two closing dashes mark the end of the whole body.
    body += "\r\n--" + Boundary + "--\r\n";
    return body;
}

void TVirusTotal::AddHashResource(const QString &HashResource)
{
    // Hashes accumulate as one comma-separated value, "a" and "b" giving "a,b". Execute does not
    // empty it, so a second run on the same object asks for the earlier hashes again.
    if (!FResource.isEmpty())
        FResource += QLatin1Char(',');
    FResource += HashResource;
}

QUrl TVirusTotal::endpoint(const QString &Path) const
{
    // One trailing slash is dropped because Path brings its own: a base path of "/api/" and
    // "/vtapi/v2/file/scan" give "/api/vtapi/v2/file/scan".
    QUrl url = FApiBase;
    QString base = url.path();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + Path);
    return url;
}

void TVirusTotal::request(const QString &Method, const QUrl &Url, const QByteArray &ContentType,
                          const QByteArray &Body, int TimeoutMs, std::function<void(const TReply &)> Done)
{
    // The key travels in the query or the body, so another scheme is refused before anything is
    // sent, and the query is left out of the message. Done still runs, queued and with Status 0,
    // so callers handle this like a request that got no answer.
    if (Url.scheme() != QLatin1String("https")) {
        FErrorText = QStringLiteral("The service address \"%1\" is not an https address.").arg(Url.toString(QUrl::RemoveQuery));
        QMetaObject::invokeMethod(this, [Done = std::move(Done)] { Done({}); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(Url);
    request.setSslConfiguration(FSsl);
    request.setTransferTimeout(TimeoutMs);
    // Redirects are not followed, so the key and the file go only to the address checked above; a
    // 3xx status reaches Done like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!ContentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, ContentType);
    // The reply belongs to the manager, so a client freed meanwhile aborts it.
    QNetworkReply *reply = Method == QLatin1String("POST") ? FManager->post(request, Body) : FManager->get(request);
    if (FPOSTProgressCallback && Method == QLatin1String("POST"))
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            // Qt reports an unknown total as -1, which would turn into a huge number in the
            // unsigned cast.
            if (total > 0)
                FPOSTProgressCallback(quint64(sent), quint64(total));
        });
    // The finished signal also follows errors and timeouts, so Done runs in those cases too.
    // Without an HTTP response the status attribute is invalid and reads as 0.
    connect(reply, &QNetworkReply::finished, this, [this, reply, Done = std::move(Done)] {
        reply->deleteLater();
        TReply answer;
        answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.Body = reply->readAll();
        // Qt flags an HTTP status such as 404 as an error as well. Requiring Status 0 limits this
        // text to failures where no HTTP answer came.
        if (reply->error() != QNetworkReply::NoError && answer.Status == 0)
            FErrorText = reply->errorString();
        Done(answer);
    });
}

void TVirusTotal::finishReportLater(bool Answered)
{
    // With this as the context object, the queued call is dropped if the client is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, Answered] { Q_EMIT ReportFinished(Answered); }, Qt::QueuedConnection);
}

void TVirusTotal::finishSubmitLater(int Status)
{
    QMetaObject::invokeMethod(
        this, [this, Status] { Q_EMIT SubmitFinished(Status, 0, QString(), QString()); }, Qt::QueuedConnection);
}

void TVirusTotal::Execute()
{
    // Cleared before the checks, so a refused call does not leave the previous run's reports
    // behind.
    FResponse = {};
    if (!IsValidAPIKey(FAPIKey) || FResource.isEmpty()) {
        FErrorText = QStringLiteral("No valid API key of yours is set, so nothing was asked.");
        finishReportLater(false);
        return;
    }
    QUrl url = endpoint(QStringLiteral("/vtapi/v2/file/report"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), FAPIKey);
    query.addQueryItem(QStringLiteral("resource"), FResource);
    url.setQuery(query);
    request(QStringLiteral("GET"), url, {}, {}, ReportTimeoutMs, [this](const TReply &reply) {
        // FResponse is filled before the signal, so a slot can read Response() at once. A 200
        // whose body is not valid JSON still reports true, with an empty list.
        FResponse.VTResponseCode = reply.Status;
        if (reply.Status == 200)
            FResponse.VTObjects = ParseReports(reply.Body);
        Q_EMIT ReportFinished(reply.Status == 200);
    });
}

TVirusTotal::TUploadFile TVirusTotal::readUploadFile(const QString &FilePath)
{
    // Runs on a worker thread, hence static: it touches no members and hands everything back by
    // value.
    TUploadFile upload;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FilePath);
    if (!file) {
        upload.Status = 400;
        upload.ErrorText =
            QStringLiteral("Cannot read \"%1\": %2").arg(FilePath, QString::fromLocal8Bit(std::strerror(errno)));
        return upload;
    }
    // The reported size spares reading a file known to be too big. Asking for one byte over the
    // limit catches a file that grew meanwhile: 33554432 bytes pass, 33554433 give 413.
    upload.Bytes = file->size() > MaxUploadSize ? QByteArray() : file->read(MaxUploadSize + 1);
    if (file->size() > MaxUploadSize || upload.Bytes.size() > MaxUploadSize) {
        upload.Status = 413;
        upload.ErrorText = QStringLiteral("The file is too big (Max. allowed: 32MB)");
        upload.Bytes.clear();
    }
    return upload;
}

void TVirusTotal::SubmitFile(const QString &FilePath)
{
    if (!IsValidAPIKey(FAPIKey)) {
        FErrorText = QStringLiteral("No valid API key of yours is set, so nothing was sent.");
        finishSubmitLater(400);
        return;
    }
    // Up to 32 MiB are read: on a worker, never on the caller's thread.
    auto *reading = new QFutureWatcher<TUploadFile>(this);
    // Connected before setFuture so that a quick read cannot finish unnoticed. The slot runs on
    // this object's thread, and only the bare file name, without its folder, is passed on.
    connect(reading, &QFutureWatcher<TUploadFile>::finished, this, [this, reading, FilePath] {
        reading->deleteLater();
        sendUpload(QFileInfo(FilePath).fileName(), reading->result());
    });
    reading->setFuture(QtConcurrent::run(&TVirusTotal::readUploadFile, FilePath));
}

void TVirusTotal::sendUpload(const QString &FileName, const TUploadFile &File)
{
    // Status 0 means the file was read. A refusal can be emitted directly, since this already runs
    // from the event loop.
    if (File.Status != 0) {
        FErrorText = File.ErrorText;
        Q_EMIT SubmitFinished(File.Status, 0, QString(), QString());
        return;
    }
    const QByteArray boundary = boundaryFor(File.Bytes);
    const QByteArray body = UploadBody(boundary, FAPIKey, FileName, File.Bytes);
    request(QStringLiteral("POST"), endpoint(QStringLiteral("/vtapi/v2/file/scan")),
            "multipart/form-data; boundary=" + boundary, body, UploadTimeoutMs, [this](const TReply &reply) {
                // The body is parsed whatever the HTTP status, so an error answer can still supply
                // its message. Anything but a JSON object leaves 0 and empty texts.
                int responseCode = 0;
                QString message;
                QString permalink;
                if (!reply.Body.isEmpty()) {
                    const QJsonDocument document = QJsonDocument::fromJson(reply.Body);
                    if (document.isObject()) {
                        const QJsonObject object = document.object();
                        responseCode = object.value(QLatin1String("response_code")).toInt();
                        permalink = object.value(QLatin1String("permalink")).toString();
                        message = object.value(QLatin1String("verbose_msg")).toString();
                    }
                }
                Q_EMIT SubmitFinished(reply.Status, responseCode, message, permalink);
            });
}

} // namespace tools
