/*
 * Gives connection tests a live FTP peer and a record of what reached it. TFTPServer writes an
 * embedded Python script to its own temporary folder, runs it as a child process and learns the
 * listening port from the script's first output line. The script appends connections and commands
 * to a log file in that folder, which Received and Count read back. For TLS, Certificates makes
 * the key files that a test passes to Start, and TrustingTestCA builds the client configuration
 * that accepts them. Login and the port are meaningful only once Start has returned true.
 */
#pragma once

// A real FTP server on loopback for the connection tests: pyftpdlib on a
// free port, serving a temporary root folder to the user "tester" with the
// password "secret", plain, with explicit or implicit TLS, announcing MLSD,
// refusing EPRT as servers older than it do, cutting every transfer short
// after 1 MiB while still answering 226 (with or without SIZE), sending
// every reply 5 s late, or sending listings that never end. It records the commands it receives (PASS shown as "PASS") and
// every connection, so a test can tell what reached the server.

#include "panels/uNonWinFSTypes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace ftptest {

// Debian's interpreter, where python3-pyftpdlib lives (a python3 found
// first on PATH may be another one).
inline QString Python()
{
    // The absolute path is tried first; the bare name, looked up on PATH, is only the fallback
    // when that file does not exist.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

// The six arguments are read by position, in the order Start passes them. A mode not listed in the
// tuple for base gets the TLS handler, so a new plain mode has to be added there too. The log is
// line-buffered, so a test can read it while the server runs, and a command is logged before
// silent mode drops it. The cut upload still reads everything: with 1000000 bytes received, a
// chunk of 65536 has room for 48576, and later chunks are discarded. The port must stay the first
// thing printed, because Start parses that line.
inline const char *ServerScript = R"PY(
import logging, socket, sys
logging.basicConfig(level=logging.WARNING)
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer
root, mode, cert, key, log_path, port = sys.argv[1:7]
log = open(log_path, 'a', buffering=1, errors='backslashreplace')
base = FTPHandler if mode in ('plain', 'mlsd', 'noeprt', 'cutshort', 'cutshortnosize', 'slow', 'endless', 'norename',
                              'cutshortnorename', 'silent', 'lagging') else TLS_FTPHandler
# Seconds each reply goes out late.
LATE = {'slow': 5, 'lagging': 0.3}
CUT = 1024 * 1024
class CutReader:
    """The first CUT bytes of a file, then its end."""
    def __init__(self, f):
        self.f, self.left = f, CUT
    def read(self, n=-1):
        n = self.left if n is None or n < 0 else min(n, self.left)
        data = self.f.read(n) if n > 0 else b''
        self.left -= len(data)
        return data
    def __getattr__(self, name):
        return getattr(self.f, name)
class CutFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        return CutReader(f) if 'r' in mode else f
class CutDTP(DTPHandler):
    """Reads the whole upload but keeps only its first CUT bytes."""
    def handle_read(self):
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except socket.error:
            return self.handle_error()
        if not chunk:
            self.transfer_finished = True
            return
        room = CUT - self.tot_bytes_received
        self.tot_bytes_received += len(chunk)
        if room > 0:
            self.file_obj.write(chunk[:room])
    handle_read_event = handle_read
class Handler(base):
    def push(self, data):
        if mode not in LATE:
            return super().push(data)
        # Every reply goes out late, in the order it was made.
        if not hasattr(self, '_late'):
            self._late = []
        self._late.append(data)
        self.call_later(LATE[mode], self._push_oldest)
    def _push_oldest(self):
        if self._late:
            super(Handler, self).push(self._late.pop(0))
    def on_connect(self):
        log.write('CONNECT\n')
    def pre_process_command(self, line, cmd, arg):
        log.write(('PASS' if cmd == 'PASS' else line) + '\n')
        # Logged in, the silent server never answers again.
        if mode == 'silent' and self.authenticated:
            return
        return super().pre_process_command(line, cmd, arg)
    def ftp_EPRT(self, line):
        if mode == 'noeprt':
            return self.respond('502 Command not implemented.')
        return super().ftp_EPRT(line)
    def ftp_RNFR(self, path):
        if mode.endswith('norename'):
            return self.respond('502 Command not implemented.')
        return super().ftp_RNFR(path)
    def ftp_SIZE(self, line):
        if mode == 'cutshortnosize':
            return self.respond('502 Command not implemented.')
        return super().ftp_SIZE(line)
    def ftp_LIST(self, path):
        if mode != 'endless':
            return super().ftp_LIST(path)
        # Lines without end: short ones when the folder asked for is named
        # "short", else long ones.
        line = b'x\r\n' if path.endswith('short') else b'-rw-r--r-- 1 u g 1 Jan 01 2024 ' + b'n' * 200 + b'\r\n'
        def lines():
            while True:
                yield line
        from pyftpdlib.handlers import BufferedIteratorProducer
        self.push_dtp_data(BufferedIteratorProducer(lines()), isproducer=True, cmd='LIST')
        return path
    def ftp_FEAT(self, line):
        if mode == 'mlsd':
            self._extra_feats = ['MLSD']
        return super().ftp_FEAT(line)
if base is TLS_FTPHandler:
    Handler.certfile = cert
    Handler.keyfile = key
    if mode == 'implicit':
        class Implicit(Handler):
            def __init__(self, conn, server, ioloop=None):
                super().__init__(conn, server, ioloop)
                if self.connected:
                    self.secure_connection(self.ssl_context)
        Handler = Implicit
if mode.startswith('cutshort'):
    Handler.abstracted_fs = CutFS
    Handler.dtp_handler = CutDTP
    Handler.use_sendfile = False
authorizer = DummyAuthorizer()
authorizer.add_user('tester', 'secret', root, perm='elradfmwMT')
Handler.authorizer = authorizer
# Names that are not UTF-8 are listed and taken by their own bytes.
Handler.unicode_errors = 'surrogateescape'
Handler.passive_ports = None
server = FTPServer(('127.0.0.1', int(port)), Handler)
print(server.address[1], flush=True)
server.serve_forever(timeout=0.2)
)PY";

// Certificates made once for the test program: a test authority, a server
// certificate for 127.0.0.1 and one for another host name, both signed by it.
struct TTestCertificates {
    // Stays empty until the whole set has been made, so a test can check it to see whether
    // certificates are available.
    QString Folder;
    QString CaPem;
    QString ServerPem;
    QString ServerKey;
    QString OtherHostPem;
    QString OtherHostKey;
};

// Runs openssl on the first call and hands out the same set afterwards. After a failure every
// field is still empty, and the next call tries again from the start.
inline const TTestCertificates &Certificates()
{
    // Static, so the files outlive each test that uses their paths and are removed when the
    // program ends.
    static QTemporaryDir dir;
    static TTestCertificates made;
    if (!made.Folder.isEmpty())
        return made;
    // Runs in the temporary folder, which is why the bare file names in the argument lists below
    // work. A missing openssl counts as failure, since waitForFinished then returns false.
    const auto openssl = [&](const QStringList &Arguments) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("openssl"), Arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };
    const auto signedFor = [&](const QString &Name, const QString &AltName) {
        QFile ext(dir.filePath(Name + ".cnf"));
        if (!ext.open(QIODevice::WriteOnly) || ext.write(("subjectAltName=" + AltName + "\n").toUtf8()) <= 0)
            return false;
        // Closing flushes the text to disk before openssl, another process, reads it.
        ext.close();
        return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        Name + ".key", "-out", Name + ".csr", "-subj", "/CN=" + AltName.section(u':', 1)}) &&
               openssl({"x509", "-req", "-in", Name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                        "-out", Name + ".pem", "-days", "2", "-extfile", Name + ".cnf"});
    };
    // The authority comes first because both signatures need ca.pem and ca.key; the && chain stops
    // at the first step that fails.
    const bool ok =
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quillenmark FTP test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}) &&
        signedFor("server", "IP:127.0.0.1") && signedFor("other", "DNS:other.example");
    if (!ok)
        return made;
    // Paths are filled in only after all steps succeeded, so a caller never sees half a set.
    made.CaPem = dir.filePath("ca.pem");
    made.ServerPem = dir.filePath("server.pem");
    made.ServerKey = dir.filePath("server.key");
    made.OtherHostPem = dir.filePath("other.pem");
    made.OtherHostKey = dir.filePath("other.key");
    made.Folder = dir.path();
    return made;
}

// The system trust store plus the test authority.
inline QSslConfiguration TrustingTestCA()
{
    // This is a copy of the default, so the added authority counts only for connections given this
    // configuration, not for the rest of the process.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(Certificates().CaPem));
    return configuration;
}

// Owns one server process and the folder with its script and log. The log is opened for appending,
// so after a stop and a new Start on the same object, Received and Count still include the earlier
// run.
class TFTPServer {
public:
    // Slow: every reply 5 s late; Lagging: 0.3 s late.
    enum TMode { Plain, Explicit, Implicit, Mlsd, NoEprt, CutShort, CutShortNoSize, Slow, Endless, NoRename, CutShortNoRename,
                 // The values index the modes table in Start, so both lists must keep the same
                 // order: CutShort is 5 and picks "cutshort".
                 Silent, Lagging };

    // Ends the process before the members go, so that the folder is not removed under a running
    // server.
    ~TFTPServer() { Stop(); }

    // Starts the server on Root; Pem/Key name the certificate for TLS. A
    // port given (the one of a server stopped before) is taken again.
    bool Start(const QString &Root, TMode Mode, const QString &Pem = {}, const QString &Key = {}, quint16 OnPort = 0)
    {
        // These names are the ones the script compares with; a changed spelling here would
        // silently select another behaviour there.
        static const char *const modes[] = {"plain",    "explicit",       "implicit", "mlsd",    "noeprt",
                                            "cutshort", "cutshortnosize", "slow",     "endless",
                                            "norename", "cutshortnorename", "silent", "lagging"};
        QFile script(FDir.filePath("server.py"));
        if (!script.open(QIODevice::WriteOnly) || script.write(ServerScript) <= 0)
            return false;
        script.close();
        // Errors of the script appear in the test's own output, and standard output carries
        // nothing but the port line.
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Pem and Key are passed even when empty, so the log path and port keep their positions.
        // Port 0 lets the system choose a free one.
        FProcess.start(Python(), {script.fileName(), Root, modes[Mode], Pem, Key, LogPath(), QString::number(OnPort)});
        // The script prints once its socket is bound, so output means that clients can connect. An
        // interpreter that fails to start or exits early makes this return false.
        if (!FProcess.waitForReadyRead(30000))
            return false;
        // Text that is not a port number converts to 0, which is reported as a failed start.
        Port = FProcess.readLine().trimmed().toUShort();
        return Port != 0;
    }
    void Stop()
    {
        // Makes a second call harmless, such as the destructor's after an explicit Stop.
        if (FProcess.state() == QProcess::NotRunning)
            return;
        // The script serves until it is killed. Waiting for its end lets a following Start reuse
        // this object's process and ask for the same port.
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    // Ends the server at once, as a crash or a pulled cable would.
    void Kill() { ::kill(pid_t(FProcess.processId()), SIGKILL); }

    // Gives the log so far in order of arrival, one entry per connection ("CONNECT") or command
    // with its argument. It is empty when no log exists yet.
    QStringList Received() const
    {
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Compares the first word only, and case counts: "RETR a.txt" is counted for "RETR" but not
    // for "retr". Count("CONNECT") gives the number of connections.
    qsizetype Count(const QString &Command) const
    {
        const QStringList lines = Received();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString &line) { return line.section(u' ', 0, 0) == Command; });
    }

    // The login the server accepts, with a short time-out.
    panels::TFTPSettings Login() const
    {
        // Nothing about TLS is set here, so a test of a TLS mode has to add that to the returned
        // settings.
        panels::TFTPSettings settings;
        settings.TargetHost = "127.0.0.1";
        settings.TargetPort = QString::number(Port);
        settings.UserName = "tester";
        settings.Password = "secret";
        settings.Timeout = 10000;
        return settings;
    }

    // 0 until a Start has read it. Stop leaves it unchanged, so it can be passed back as OnPort to
    // bring the server up again at the same place.
    quint16 Port = 0;

private:
    QString LogPath() const { return FDir.filePath("commands.log"); }

    // Declared before the process, so it is destroyed after it.
    QTemporaryDir FDir;
    QProcess FProcess;
};

} // namespace ftptest
