// One FTP transfer on the command line, for ftp_vs_curl.sh:
//   qmftp get|put HOST PORT USER PASSWORD REMOTE LOCAL
// "get" downloads the remote file REMOTE (a name in the login folder) to
// LOCAL, "put" uploads LOCAL as REMOTE. Exit status 0 on success.
#include "fileops/uQMFTPSend.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

using namespace fileops;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8 || (args[1] != "get" && args[1] != "put")) {
        std::fprintf(stderr, "usage: qmftp get|put HOST PORT USER PASSWORD REMOTE LOCAL\n");
        return 2;
    }
    TQMFTPSend client;
    client.TargetHost = args[2];
    client.TargetPort = args[3];
    client.UserName = args[4];
    client.Password = args[5];
    if (!client.Login()) {
        std::fprintf(stderr, "qmftp: %s\n", qPrintable(client.ResultString()));
        return 1;
    }
    bool ok = false;
    if (args[1] == "get") {
        QSaveFile local(args[7]);
        client.DirectFile = true;
        ok = local.open(QIODevice::WriteOnly) && client.RetrieveFileStream(&local, args[6].toUtf8(), false) &&
             local.commit();
    } else {
        QFile local(args[7]);
        ok = local.open(QIODevice::ReadOnly) && client.StoreFileStream(&local, args[6].toUtf8(), false);
    }
    if (!ok)
        std::fprintf(stderr, "qmftp: %s\n", qPrintable(client.ResultString()));
    client.Logout();
    return ok ? 0 : 1;
}
