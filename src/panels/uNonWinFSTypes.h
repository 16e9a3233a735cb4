#pragma once

#include <QString>
#include <QtGlobal>

// What the panels share with the archive and FTP subsystem: the kinds of
// non-Windows file systems and the record of one FTP connection.
namespace panels {

// The ordinal is stored: the packer association rows keep 1 or 2 as their
// kind, so the order never changes.
enum TNonWinFSType : quint8 {
    nwtNone = 0,
    nwtARCWCX = 1, // an archive opened through a packer plug-in library
    nwtARCQMX = 2, // an archive opened through the built-in archive engine
    nwtFTP = 3,
};

// One FTP connection's parameters. Everything starts zero or empty; the
// panel fills the fields a typed address gives. Password and FWPassword are
// secrets: never write them to a log or a settings file.
struct TFTPSettings {
    QString TargetHost;
    QString TargetPort = QStringLiteral("21");
    QString InitDir;
    QString IPInterface;
    int Timeout = 15000; // milliseconds
    QString UserName;
    QString Password;
    QString Account;
    QString FWHost;
    QString FWPort;
    QString FWUsername;
    QString FWPassword;
    int FWMode = 0;
    bool PassiveMode = true;
    bool ForceDefaultPort = false;
    bool ForceOldPort = false;
    bool BinaryMode = true;
    bool AutoTLS = false; // explicit TLS on the control connection ("ftps://")
    bool FullSSL = false; // TLS from the first byte
};

} // namespace panels
