#include "tools/clsVirusTotal.h"

#include "platform/RawFile.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tools {

Q_LOGGING_CATEGORY(lcVirusTotal, "qm.virustotal", QtWarningMsg)

namespace {

constexpr int ReportTimeoutMs = 60000;
constexpr int UploadTimeoutMs = 300000;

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
        for (int i = 0; i < 3; ++i)
            boundary += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
        boundary = boundary.toUpper() + "_boundary";
        if (!Bytes.contains(boundary))
            return boundary;
    }
}

} // namespace

TVirusTotal::TVirusTotal(const QUrl &ApiBase, const QString &APIKey, QObject *Parent)
    : QObject(Parent), FApiBase(ApiBase), FAPIKey(APIKey)
{
}

bool TVirusTotal::IsValidAPIKey(const QString &Key)
{
    if (Key.size() != 64)
        return false;
    for (QChar c : Key)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return true;
}

QList<VTObject> TVirusTotal::ParseReports(const QByteArray &Json)
{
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
    body += "\tfilename=\"" + FileName.toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += Bytes;
    body += "\r\n--" + Boundary + "--\r\n";
    return body;
}

void TVirusTotal::AddHashResource(const QString &HashResource)
{
    if (!FResource.isEmpty())
        FResource += QLatin1Char(',');
    FResource += HashResource;
}

QUrl TVirusTotal::endpoint(const QString &Path) const
{
    QUrl url = FApiBase;
    QString base = url.path();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + Path);
    return url;
}

TVirusTotal::TReply TVirusTotal::run(const QString &Method, const QUrl &Url, const QByteArray &ContentType,
                                     const QByteArray &Body, int TimeoutMs)
{
    TReply answer;
    if (Url.scheme() != QLatin1String("https")) {
        FErrorText = QStringLiteral("The service address \"%1\" is not an https address.").arg(Url.toString(QUrl::RemoveQuery));
        return answer;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(Url);
    request.setSslConfiguration(FSsl);
    request.setTransferTimeout(TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!ContentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, ContentType);
    QNetworkReply *reply = Method == QLatin1String("POST") ? manager.post(request, Body) : manager.get(request);
    if (FPOSTProgressCallback && Method == QLatin1String("POST"))
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (total > 0)
                FPOSTProgressCallback(quint64(sent), quint64(total));
        });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError && answer.Status == 0)
        FErrorText = reply->errorString();
    delete reply;
    return answer;
}

bool TVirusTotal::Execute()
{
    FResponse = {};
    if (!IsValidAPIKey(FAPIKey) || FResource.isEmpty()) {
        FErrorText = QStringLiteral("No valid API key of yours is set, so nothing was asked.");
        return false;
    }
    QUrl url = endpoint(QStringLiteral("/vtapi/v2/file/report"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), FAPIKey);
    query.addQueryItem(QStringLiteral("resource"), FResource);
    url.setQuery(query);
    const TReply reply = run(QStringLiteral("GET"), url, {}, {}, ReportTimeoutMs);
    FResponse.VTResponseCode = reply.Status;
    if (reply.Status != 200)
        return false;
    FResponse.VTObjects = ParseReports(reply.Body);
    return true;
}

int TVirusTotal::SubmitFile(const QString &FilePath, int &VTResponse_Code, QString &VTVerboseMsg,
                            QString &VTPermalink)
{
    VTResponse_Code = 0;
    VTVerboseMsg.clear();
    VTPermalink.clear();
    if (!IsValidAPIKey(FAPIKey)) {
        FErrorText = QStringLiteral("No valid API key of yours is set, so nothing was sent.");
        return 400;
    }
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FilePath);
    if (!file) {
        FErrorText =
            QStringLiteral("Cannot read \"%1\": %2").arg(FilePath, QString::fromLocal8Bit(std::strerror(errno)));
        return 400;
    }
    if (file->size() > MaxUploadSize) {
        FErrorText = QStringLiteral("The file is too big (Max. allowed: 32MB)");
        return 413;
    }
    const QByteArray bytes = file->read(MaxUploadSize + 1);
    if (bytes.size() > MaxUploadSize) {
        FErrorText = QStringLiteral("The file is too big (Max. allowed: 32MB)");
        return 413;
    }
    const QByteArray boundary = boundaryFor(bytes);
    const QByteArray body = UploadBody(boundary, FAPIKey, QFileInfo(FilePath).fileName(), bytes);
    const TReply reply = run(QStringLiteral("POST"), endpoint(QStringLiteral("/vtapi/v2/file/scan")),
                             "multipart/form-data; boundary=" + boundary, body, UploadTimeoutMs);
    if (!reply.Body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.Body);
        if (document.isObject()) {
            const QJsonObject object = document.object();
            VTResponse_Code = object.value(QLatin1String("response_code")).toInt();
            VTPermalink = object.value(QLatin1String("permalink")).toString();
            VTVerboseMsg = object.value(QLatin1String("verbose_msg")).toString();
        }
    }
    return reply.Status;
}

} // namespace tools
