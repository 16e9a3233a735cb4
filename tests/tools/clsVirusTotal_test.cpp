/*
 * Checks the VirusTotal client, the hash window that uses it and the key dialog, with a local
 * HTTPS server in place of the real service. The fixture makes a certificate authority and a
 * server certificate, starts a Python script and points client and window at its port. Two files
 * link the test to the server process: the test writes the canned replies into one, and the script
 * appends each request to the other. A typical test sets the replies, runs a look-up or upload
 * until its finishing signal, and then compares the results and the recorded requests.
 */
#include "foundation/SynTaskDialogVNX.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "tools/clsVirusTotal.h"
#include "tools/uFormHashes.h"
#include "tools/uFormVTAPI.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>

using namespace tools;

namespace {

// Sixty-four hex digits in both upper and lower case, so it also shows that a key may mix the two.
const QString UserKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123456789abcdef0123456789abcdef");

// An HTTPS server on loopback with a certificate of a test authority made
// for the run. It records every request and answers from a table of canned
// replies by path, which the test may change between requests.
const char *ServerScript = R"PY(
import http.server, json, ssl, sys, time
cert, key, log_path, canned_path = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, method):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length) if length else b''
        with open(log_path, 'a') as log:
            log.write(json.dumps({'method': method, 'path': self.path,
                                  'type': self.headers.get('Content-Type', ''), 'body': body.hex()}) + '\n')
        with open(canned_path) as canned:
            entry = json.load(canned).get(self.path.split('?')[0], {'status': 404, 'body': ''})
        time.sleep(entry.get('delay', 0))
        data = entry['body'].encode()
        self.send_response(entry['status'])
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self): self.answer('GET')
    def do_POST(self): self.answer('POST')
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// One line of the server's log. Path still carries the query string, and Body holds the raw bytes,
// which travel through the JSON log as hex.
struct TRecordedRequest {
    QString Method;
    QString Path;
    QByteArray ContentType;
    QByteArray Body;
};

class VirusTotalTest : public TempDirTest {
protected:
    // The order matters: the authority must exist before it can sign the server's certificate, and
    // the script, its certificate and the reply table must be on disk before the server starts. A
    // failing ASSERT ends the set-up, and the test body is then not run.
    void SetUp() override
    {
        const QString folder = makeDir(QStringLiteral("server"));
        const auto openssl = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(folder);
            process.start(QStringLiteral("openssl"), arguments);
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        // The client connects to an IP address, so the certificate has to name that address as an
        // alternative name.
        writeFile(QStringLiteral("server/ext.cnf"), "subjectAltName=IP:127.0.0.1\n");
        ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quillenmark test CA",
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}));
        ASSERT_TRUE(openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                             "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
        ASSERT_TRUE(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
        writeFile(QStringLiteral("server/server.py"), ServerScript);
        // The script opens the table on each request, so an empty one is written now; until a test
        // fills it, every path answers 404.
        setCanned({});
        FServer.start(QStringLiteral("python3"),
                      {folder + "/server.py", folder + "/server.pem", folder + "/server.key", logPath(), cannedPath()});
        // The script binds port 0, which lets the system pick a free port, and prints the number
        // once its socket is ready. Waiting for that line gives both the port and the sign that
        // connections are accepted.
        ASSERT_TRUE(FServer.waitForReadyRead(30000));
        const int port = FServer.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
        FBase = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
        // The list of authorities is replaced, not extended: with this configuration just the
        // authority made above is trusted.
        FSsl = QSslConfiguration::defaultConfiguration();
        FSsl.setCaCertificates(QSslCertificate::fromPath(folder + "/ca.pem"));
        // Both occurrences of %1 are filled by the one arg call, so the API and the web site share
        // the server's address.
        writeFile(QStringLiteral("Quillenmark.ini"),
                  QStringLiteral("[HashTool]\r\nVirusTotalAPIURL=%1\r\nVirusTotalWebURL=%1\r\n").arg(FBase.toString()).toUtf8());
    }
    void TearDown() override
    {
        // The script serves for ever, so it has to be killed; waiting then makes sure the process
        // has ended before its QProcess is destroyed.
        FServer.kill();
        FServer.waitForFinished();
    }

    QString logPath() const { return pathOf(QStringLiteral("server/requests.log")); }
    QString cannedPath() const { return pathOf(QStringLiteral("server/canned.json")); }
    // Status and body by path, answered after DelaySeconds.
    void setCanned(const QMap<QString, QPair<int, QByteArray>> &Replies, int DelaySeconds = 0)
    {
        QJsonObject table;
        for (auto it = Replies.cbegin(); it != Replies.cend(); ++it)
            table.insert(it.key(), QJsonObject{{"status", it->first}, {"body", QString::fromUtf8(it->second)},
                                               {"delay", DelaySeconds}});
        // The script reads the file anew for each request, so a change holds from the next request
        // on.
        writeFile(QStringLiteral("server/canned.json"), QJsonDocument(table).toJson());
    }
    // The client's upload, run to its end.
    struct TSubmitted {
        // Minus one stands for "no answer yet"; submit waits for it to change.
        int Status = -1;
        int Code = 0;
        QString Message;
        QString Permalink;
    };
    static TSubmitted submit(TVirusTotal &Client, const QString &File)
    {
        TSubmitted result;
        // Connected before the upload starts, because a refused file may be reported while
        // SubmitFile is still running. The handler writes to a local variable, so it is
        // disconnected before the function returns.
        const QMetaObject::Connection connection = QObject::connect(
            &Client, &TVirusTotal::SubmitFinished, &Client,
            [&](int Status, int Code, const QString &Message, const QString &Permalink) {
                result = {Status, Code, Message, Permalink};
            });
        Client.SubmitFile(File);
        EXPECT_TRUE(WaitUntil([&] { return result.Status != -1; }));
        QObject::disconnect(connection);
        return result;
    }
    // The client's report request, run to its end.
    static bool execute(TVirusTotal &Client)
    {
        // The spy must exist before Execute, or a signal sent during that call would be missed.
        QSignalSpy finished(&Client, &TVirusTotal::ReportFinished);
        Client.Execute();
        EXPECT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
        // If the wait timed out there is no signal to read, so the list is checked before first()
        // and the result is false.
        return !finished.isEmpty() && finished.first().first().toBool();
    }
    QList<TRecordedRequest> requests() const
    {
        QList<TRecordedRequest> recorded;
        QFile log(logPath());
        // The log does not exist until the first request arrives, so a file that cannot be opened
        // means an empty list.
        if (!log.open(QIODevice::ReadOnly))
            return recorded;
        for (const QByteArray &line : log.readAll().split('\n')) {
            // Every entry ends in a line break, so splitting leaves an empty last piece.
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            recorded.append({object["method"].toString(), object["path"].toString(), object["type"].toString().toUtf8(),
                             QByteArray::fromHex(object["body"].toString().toLatin1())});
        }
        return recorded;
    }
    std::unique_ptr<TformHashes> window()
    {
        auto form = std::make_unique<TformHashes>(pathOf(QStringLiteral("Quillenmark.ini")));
        // The TLS settings and the key are in place before the look-up is switched on.
        form->SetVirusTotalSsl(FSsl);
        form->SetUserKey(UserKey);
        // The box is clicked, not set, so that the window reacts as it does to a user; an already
        // ticked box is left alone, since a click would switch the look-up off.
        if (!form->chkVirusTotal->isChecked())
            form->chkVirusTotal->click();
        return form;
    }
    static QString md5Of(const QByteArray &Data)
    {
        // Upper case matters: tests compare this text exactly with the resource parameter the
        // window sends.
        return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Md5).toHex().toUpper());
    }
    static void computeAndWait(TformHashes &Form)
    {
        QSignalSpy finished(&Form, &TformHashes::ComputationFinished);
        Form.ComputeHashes();
        // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper alone:
        // the calling test runs on.
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
    }

    QProcess FServer;
    QUrl FBase;
    QSslConfiguration FSsl;
};

// Builds the JSON of one report. The digest fills both places marked %1, then come the two
// numbers: 10 and 70 give "positives": 10, "total": 70.
QByteArray report(const QString &Md5, int Positives, int Total)
{
    return QStringLiteral(R"({"response_code": 1, "resource": "%1", "md5": "%1", "sha256": "x", "positives": %2,)"
                          R"( "total": %3, "permalink": "https://example.org/r", "verbose_msg": "Scan finished"})")
        .arg(Md5)
        .arg(Positives)
        .arg(Total)
        .toUtf8();
}

} // namespace

TEST_F(VirusTotalTest, OneReportRequestForAllFilesAndItsAnswersShown)
{
    const QList<QByteArray> contents = {"one", "two", "three"};
    QStringList md5s;
    QByteArray answer = "[";
    const int positives[] = {0, 10, 20};
    auto form = window();
    for (int i = 0; i < contents.size(); ++i) {
        form->AddFile(writeFile(QStringLiteral("f%1.bin").arg(i), contents[i]));
        md5s << md5Of(contents[i]);
        // A comma goes before each report but the first, and the closing bracket is added when the
        // reply is set, so the three reports form one JSON array.
        answer += (i ? "," : "") + report(md5s[i], positives[i], 70);
    }
    setCanned({{"/vtapi/v2/file/report", {200, answer + "]"}}});
    computeAndWait(*form);

    const QList<TRecordedRequest> recorded = requests();
    // Three files but a single request: the digests travel together, joined by commas in the order
    // the files were added.
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].Method, "GET");
    const QUrl asked(recorded[0].Path);
    EXPECT_EQ(asked.path(), "/vtapi/v2/file/report");
    // The recorded path has no host but does have the query, so QUrl can split the two. The values
    // are compared fully decoded because the commas may be percent-encoded on the way.
    const QUrlQuery query(asked);
    EXPECT_EQ(query.queryItemValue("apikey", QUrl::FullyDecoded), UserKey);
    EXPECT_EQ(query.queryItemValue("resource", QUrl::FullyDecoded), md5s.join(','));

    const QStringList texts = {"0/70", "10/70", "20/70"};
    // The icon depends on the number of positives: none gives 1, 10 of 70 gives 3 and 20 of 70
    // gives 0.
    const int icons[] = {1, 3, 0};
    ASSERT_EQ(form->HashList().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->HashList()[i].VTColText, texts[i]);
        EXPECT_EQ(form->HashList()[i].VTColIcon, icons[i]);
        EXPECT_EQ(form->VTV->topLevelItem(i)->text(2), texts[i]);
    }
    EXPECT_EQ(form->lblVTNumberOfFilesSubmitted->text(), "Number of files submitted: 3");
    EXPECT_EQ(form->lblVTNumberOfReports->text(), "Number of files returned: 3");
    // The sums over all reports: 0 + 10 + 20 positives out of 3 * 70 checks.
    EXPECT_EQ(form->lblVTNbrPositives->text(), "Number of positives: 30/210");
    EXPECT_EQ(form->lblVTUnknownFiles->text(), "Number of unknown files: 0");
}

TEST_F(VirusTotalTest, FilesWithTheSameContentShareTheirReport)
{
    auto form = window();
    form->AddFile(writeFile(QStringLiteral("a.bin"), "same"));
    form->AddFile(writeFile(QStringLiteral("b.bin"), "same"));
    // The reply is a single object instead of an array, and both rows have to be filled from it
    // because their digests are equal.
    setCanned({{"/vtapi/v2/file/report", {200, report(md5Of("same"), 0, 60)}}});
    computeAndWait(*form);
    ASSERT_EQ(form->HashList().size(), 2);
    EXPECT_EQ(form->HashList()[0].VTColText, "0/60");
    EXPECT_EQ(form->HashList()[1].VTColText, "0/60");
}

// Runs one look-up for each refused status. Statuses 204 and 403 each bring up one warning, while
// 500 passes without a question; in all three cases the row ends as "No response" with code -1.
TEST_F(VirusTotalTest, FailedReportRequestsLeaveNoResponse)
{
    const struct {
        int Status;
        const char *Warning;
    } cases[] = {
        {204, "This report request has been ignored by VirusTotal\r\nThe request rate limit has been exceeded (max. 4 "
              "requests/minutes)"},
        {403, "This request has been refused. The API key used is probably invalid."},
        {500, nullptr},
    };
    for (const auto &row : cases) {
        auto form = window();
        form->AddFile(writeFile(QStringLiteral("a.bin"), "abc"));
        setCanned({{"/vtapi/v2/file/report", {row.Status, ""}}});
        // Set up before the computation so that it can catch the questions asked during it; a new
        // object for each row starts the count afresh.
        foundation::TScriptedTaskDialogAnswers answers;
        computeAndWait(*form);
        if (row.Warning) {
            ASSERT_EQ(answers.Questions().size(), 1) << row.Status;
            EXPECT_EQ(answers.Questions()[0].Dialog.Content, row.Warning);
        } else {
            EXPECT_TRUE(answers.Questions().isEmpty()) << row.Status;
        }
        EXPECT_EQ(form->HashList()[0].VTColText, "No response") << row.Status;
        EXPECT_EQ(form->HashList()[0].VTResponseCode, -1) << row.Status;
    }
}

TEST_F(VirusTotalTest, UploadBodyByteForByte)
{
    // Bytes that look like parts of a multipart body.
    const QByteArray bytes("\r\n--X\r\n\0\xff data", 14);
    // The length 14 is passed explicitly because the content has a NUL in the middle: 7 bytes up
    // to the second line break, the NUL, the 0xff and the 5 bytes of " data". Measured as a C
    // string it would stop after 7.
    const QString file = writeFile(QStringLiteral("a.bin"), bytes);
    const QByteArray permalink = "https://127.0.0.1/file/a/analysis/";
    setCanned({{"/vtapi/v2/file/scan",
                {200, R"({"response_code": 1, "permalink": ")" + permalink + R"(", "verbose_msg": "queued"})"}}});
    TVirusTotal client(FBase, UserKey);
    client.SetSslConfiguration(FSsl);
    const TSubmitted sent = submit(client, file);
    EXPECT_EQ(sent.Status, 200);
    EXPECT_EQ(sent.Code, 1);
    EXPECT_EQ(sent.Message, "queued");
    EXPECT_EQ(sent.Permalink, QString::fromLatin1(permalink));

    const QList<TRecordedRequest> recorded = requests();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].Path, "/vtapi/v2/file/scan");
    // The boundary is the client's own choice, so it is taken from the header and used to build
    // the expected body.
    ASSERT_TRUE(recorded[0].ContentType.startsWith("multipart/form-data; boundary="));
    const QByteArray boundary = recorded[0].ContentType.mid(int(qstrlen("multipart/form-data; boundary=")));
    // If the content held the boundary, a receiver would end the file part too early.
    EXPECT_FALSE(bytes.contains(boundary));
    // The whole body is compared, so the spelling and case of the header names, the tab before the
    // file name and each line break are part of what is checked. The last boundary ends in two
    // more dashes.
    const QByteArray expected = "--" + boundary + "\r\n" + "content-disposition: form-data; name=\"apikey\"\r\n"
                              + "Content-Type: text/plain\r\n" + "\r\n" + UserKey.toLatin1() + "\r\n" + "--"
                              + boundary + "\r\n" + "content-disposition: form-data; name=\"file\";\r\n"
                              + "\tfilename=\"a.bin\"\r\n" + "Content-Type: application/octet-stream\r\n" + "\r\n"
                              + bytes + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(recorded[0].Body, expected);
}

TEST_F(VirusTotalTest, NothingIsSentForOversizedFilesOrWithoutAKey)
{
    QFile big(pathOf(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. Resizing gives the file its
    // length without a buffer of that size.
    ASSERT_TRUE(big.resize(TVirusTotal::MaxUploadSize + 1));
    big.close();
    const QString small = writeFile(QStringLiteral("small.bin"), "abc");
    TVirusTotal keyed(FBase, UserKey);
    keyed.SetSslConfiguration(FSsl);
    // The statuses 413 and 400 come from the client itself, as the empty request log at the end
    // shows.
    EXPECT_EQ(submit(keyed, big.fileName()).Status, 413);
    EXPECT_EQ(keyed.ErrorText(), "The file is too big (Max. allowed: 32MB)");
    EXPECT_EQ(submit(keyed, pathOf("missing.bin")).Status, 400);

    // No key, a key that is too short, and a valid key with a further query parameter behind it,
    // which must not get into the address.
    for (const QString &key : QStringList{QString(), QStringLiteral("abc"), UserKey + QStringLiteral("&x=1")}) {
        TVirusTotal client(FBase, key);
        client.SetSslConfiguration(FSsl);
        client.AddHashResource(md5Of("abc"));
        // The helper also expects ReportFinished to arrive, so a request refused for its key still
        // has to signal its end.
        EXPECT_FALSE(execute(client));
        EXPECT_EQ(submit(client, small).Status, 400);
    }
    EXPECT_TRUE(requests().isEmpty());
}

// Without the test authority the server's certificate is not trusted, and
// nothing is taken from it.
TEST_F(VirusTotalTest, UntrustedCertificateFailsClosed)
{
    // The reply would be a valid report with code 1; were it accepted, the checks below would see
    // it.
    setCanned({{"/vtapi/v2/file/report", {200, report(md5Of("abc"), 1, 2)}}});
    TVirusTotal client(FBase, UserKey);
    client.AddHashResource(md5Of("abc"));
    EXPECT_FALSE(execute(client));
    EXPECT_EQ(client.Response().VTResponseCode, 0);
    EXPECT_TRUE(client.Response().VTObjects.isEmpty());
    // The connection fails in the TLS handshake, before the request with the key is sent.
    EXPECT_TRUE(requests().isEmpty());
}

// The look-up waits for the service on the event loop the window already
// runs: a timer of the GUI thread keeps ticking with no event loop nested
// inside another, while the service takes 5 s to answer.
TEST_F(VirusTotalTest, TheWindowStaysResponsiveWhileTheServiceIsSlow)
{
    auto form = window();
    form->AddFile(writeFile(QStringLiteral("a.bin"), "slow"));
    setCanned({{"/vtapi/v2/file/report", {200, report(md5Of("slow"), 0, 60)}}}, 5);
    QElapsedTimer clock;
    // Ticks are measured from the start of the clock. With ticks at 10, 20 and 1520 ms the longest
    // gap is 1500 ms, which would fail the bound below.
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int deepestLoop = 0;
    int ticks = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        deepestLoop = std::max(deepestLoop, QThread::currentThread()->loopLevel());
        ++ticks;
    });
    QSignalSpy finished(form.get(), &TformHashes::ComputationFinished);
    form->ComputeHashes();
    // The clock and probe start once the window waits for the service, so time spent hashing the
    // file is not counted as a gap.
    ASSERT_TRUE(WaitUntil([&] { return form->BusyWithService(); }));
    clock.start();
    probe.start();
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
    probe.stop();
    EXPECT_EQ(form->HashList()[0].VTColText, "0/60");
    // At one tick every 10 ms a wait of 5 s allows about 500; asking for more than 100 leaves room
    // for a slow machine, yet a blocked thread would stay far below it.
    EXPECT_GT(ticks, 100);
    // WaitUntil only handles events, it runs no event loop: any loop seen
    // is one the look-up nested.
    EXPECT_EQ(deepestLoop, 0);
    // The service answers after 5 s; the bound leaves room for a loaded
    // machine without letting that wait through.
    EXPECT_LT(longestGap, 1000);
}

// Closing the window while the service has not answered abandons the
// request; nothing reaches the window afterwards.
TEST_F(VirusTotalTest, ClosingTheWindowDuringTheLookUpEndsCleanly)
{
    // The first pass closes the window but keeps the object, the second destroys it while the
    // request is open.
    for (const bool destroy : {false, true}) {
        auto form = window();
        form->AddFile(writeFile(QStringLiteral("a.bin"), "slow"));
        setCanned({{"/vtapi/v2/file/report", {200, report(md5Of("slow"), 0, 60)}}}, 5);
        form->show();
        QSignalSpy finished(form.get(), &TformHashes::ComputationFinished);
        form->ComputeHashes();
        // The script logs a request before it sleeps, so the entry shows that the server has the
        // request while the reply is still held back.
        ASSERT_TRUE(WaitUntil([&] { return form->BusyWithService() && !requests().isEmpty(); }));
        if (destroy)
            form.reset();
        else
            form->close();
        // Events are handled for a while so that a signal or deletion already queued would take
        // effect here and show up.
        QTest::qWait(200);
        if (form) {
            EXPECT_TRUE(finished.isEmpty());
            EXPECT_EQ(form->HashList()[0].VTColText, "No response");
        }
    }
}

// A permalink comes from the reply, so it is offered only if it matches the configured site. The
// cases differ from that site by host, by scheme with the same host and port, and by being a local
// file.
TEST_F(VirusTotalTest, ReportLinksOpenOnlyOnTheServiceSite)
{
    auto form = window();
    THashInput file;
    file.VTResponseCode = 1;
    const QList<QPair<QString, bool>> cases = {
        {FBase.toString() + "/file/abc/analysis/", true},
        {"https://elsewhere.example/file/abc/", false},
        {"http://" + FBase.authority() + "/file/abc/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &[permalink, opens] : cases) {
        file.VTPermalink = permalink;
        EXPECT_EQ(!form->VTReportLink(file).isEmpty(), opens) << qPrintable(permalink);
    }
    // Without a report the permalink field holds a digest, and the link is put together from the
    // site's address: BA7816BF becomes /en/file/BA7816BF/analysis/ there.
    file.VTResponseCode = -1;
    file.VTPermalink = QStringLiteral("BA7816BF");
    EXPECT_EQ(form->VTReportLink(file).toString(), FBase.toString() + "/en/file/BA7816BF/analysis/");
}

TEST(VirusTotalKeyDialog, DoneOnlyForSixtyFourHexDigits)
{
    // The braces matter: with QString() this line would declare a function instead of a dialog.
    TfrmVirusTotalKey dialog(QString{});
    EXPECT_FALSE(dialog.btnDone->isEnabled());
    // Covers both sides of the length limit, 63 and 64, and a text of the right length whose last
    // character is not a hex digit.
    const QList<QPair<QString, bool>> cases = {
        {QString(64, 'A'), true},
        {UserKey, true},
        {QString(63, 'a'), false},
        {QString(63, 'a') + 'g', false},
        {QString(), false},
    };
    for (const auto &[text, enabled] : cases) {
        dialog.edUserKey->setText(text);
        EXPECT_EQ(dialog.btnDone->isEnabled(), enabled) << qPrintable(text);
    }
    const QString upper(64, 'F');
    dialog.edUserKey->setText(upper);
    dialog.btnDone->click();
    EXPECT_EQ(dialog.UserKey(), upper);

    // A dialog opened with a valid key starts with Done enabled. Forgetting has a result of its
    // own, so the caller can tell it from a plain cancel, and it empties the key.
    TfrmVirusTotalKey forget(upper);
    EXPECT_TRUE(forget.btnDone->isEnabled());
    forget.btnForgetKey->click();
    EXPECT_EQ(forget.result(), TfrmVirusTotalKey::ForgetKeyResult);
    EXPECT_TRUE(forget.UserKey().isEmpty());
}
