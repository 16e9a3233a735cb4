#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// A plain HTTP server on 127.0.0.1 and a free port, serving the files of a
// folder of its own (404 for any other path) and recording the path of
// every request it answered. Started by the test, stopped with it.
class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        QDir().mkpath(FFolder.filePath(QStringLiteral("www")));
        QFile script(FFolder.filePath(QStringLiteral("server.py")));
        if (script.open(QIODevice::WriteOnly))
            script.write(R"PY(
import functools, http.server, sys
root, log_path = sys.argv[1:3]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code='-', size='-'):
        with open(log_path, 'a') as log:
            log.write(self.path + '\n')
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
print(server.server_address[1], flush=True)
server.serve_forever()
)PY");
        script.close();
        FProcess.start(QStringLiteral("python3"), {script.fileName(), FFolder.filePath(QStringLiteral("www")), logPath()});
        if (FProcess.waitForReadyRead(30000))
            FPort = FProcess.readLine().trimmed().toInt();
    }
    ~LoopbackHttpServer()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }

    bool Running() const { return FPort > 0; }
    QUrl Url(const QString &Path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(Path)); }
    void Serve(const QString &Path, const QByteArray &Content) const
    {
        QFile file(FFolder.filePath(QStringLiteral("www/") + Path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }
    // The paths asked for so far, in order.
    QStringList Requests() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString logPath() const { return FFolder.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir FFolder;
    QProcess FProcess;
    int FPort = 0;
};
