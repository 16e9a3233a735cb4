#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>

// Client of a file-scanning service that speaks the VirusTotal public API
// version 2: report look-up by MD5 and file upload. HTTPS only, with the
// peer's certificate and host name checked. No key is built in: without a
// valid key of the user's nothing is sent.
namespace tools {

struct VTObject {
    QString sha256;
    QString md5;
    int total = 0;
    int positives = 0;
    int response_code = 0;
    QString permalink;
    QString verbose_msg;
    QString resource;
};

struct VTResponse {
    QList<VTObject> VTObjects;
    int VTResponseCode = 0; // HTTP status of the last report request; 0 when none came
};

class TVirusTotal : public QObject {
    Q_OBJECT
public:
    // Larger files are refused before any request.
    static constexpr qint64 MaxUploadSize = 33554432;

    TVirusTotal(const QUrl &ApiBase, const QString &APIKey, QObject *Parent = nullptr);

    // 64 hexadecimal digits, either case.
    static bool IsValidAPIKey(const QString &Key);
    // The reports of a report answer: a JSON array of them, or one object.
    static QList<VTObject> ParseReports(const QByteArray &Json);
    // The multipart body of an upload.
    static QByteArray UploadBody(const QByteArray &Boundary, const QString &APIKey, const QString &FileName,
                                 const QByteArray &Bytes);

    // Certificates trusted for this client's requests (tests add their own
    // authority); the system's are the default.
    void SetSslConfiguration(const QSslConfiguration &Configuration) { FSsl = Configuration; }
    void SetPOSTProgressCallback(std::function<void(quint64 Done, quint64 Total)> Callback)
    {
        FPOSTProgressCallback = std::move(Callback);
    }

    void AddHashResource(const QString &HashResource);
    // Starts the report request; ReportFinished follows on the event loop,
    // true when the service answered 200. Nothing waits for the network.
    void Execute();
    // Starts the upload of the file (read on a worker); SubmitFinished
    // follows with the HTTP status (400 when the file cannot be read, 413
    // when it is too big, 0 when no answer came) and, from the answer, the
    // scan's response code, message and report address.
    void SubmitFile(const QString &FilePath);

    const VTResponse &Response() const { return FResponse; }
    QString ErrorText() const { return FErrorText; }

Q_SIGNALS:
    void ReportFinished(bool Answered);
    void SubmitFinished(int Status, int VTResponse_Code, const QString &VTVerboseMsg, const QString &VTPermalink);

private:
    struct TReply {
        int Status = 0;
        QByteArray Body;
    };
    // The file's bytes for an upload, or the status and reason of a refusal.
    struct TUploadFile {
        int Status = 0;
        QString ErrorText;
        QByteArray Bytes;
    };
    static TUploadFile readUploadFile(const QString &FilePath);
    void sendUpload(const QString &FileName, const TUploadFile &File);
    void request(const QString &Method, const QUrl &Url, const QByteArray &ContentType, const QByteArray &Body,
                 int TimeoutMs, std::function<void(const TReply &)> Done);
    // Signals emitted from the event loop, never inside the caller's call.
    void finishReportLater(bool Answered);
    void finishSubmitLater(int Status);
    QUrl endpoint(const QString &Path) const;

    QUrl FApiBase;
    QString FAPIKey;
    QString FResource;
    QSslConfiguration FSsl = QSslConfiguration::defaultConfiguration();
    std::function<void(quint64, quint64)> FPOSTProgressCallback;
    QNetworkAccessManager *FManager;
    VTResponse FResponse;
    QString FErrorText;
};

} // namespace tools
