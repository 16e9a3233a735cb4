#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

// Network drives through GIO's virtual file systems (gvfs): "Connect drive"
// mounts a server address such as smb://host/share or sftp://host/ and opens
// it; "Disconnect drive" unmounts one of the mounted network places.
// Without gvfs's network back-ends both commands stay disabled.
namespace shell {

// The network address schemes the installed gvfs back-ends handle. Asking
// loads GIO's modules the first time.
QStringList NetworkSchemes();
// Asks for NetworkSchemes on a worker; Known gets them on Context's thread,
// unless Context is gone by then.
void ReadNetworkSchemes(QObject *Context, std::function<void(const QStringList &Schemes)> Known);
// Why Address cannot be connected (empty when it can): not an address,
// a local file, or a scheme no back-end handles.
QString NetAddressProblem(const QString &Address, const QStringList &Schemes);

// Asks for the address and mounts it; the user name and password, and any
// question of the server, are asked on the way. Opened reaches the mounted
// place's local path, when it has one.
void ConnectNetDrive(QWidget *Owner, const std::function<void(const QString &Path)> &Opened);
// Lists the mounted network places and unmounts the chosen one.
void DisconnectNetDrive(QWidget *Owner);

extern QString QMNetConnectCaption;
extern QString QMNetConnectPrompt;
extern QString QMNetNotAnAddress;
extern QString QMNetSchemeNotHandled;
extern QString QMNetConnectFailed;
extern QString QMNetNoLocalPath;
extern QString QMNetNoDrive;
extern QString QMNetDisconnectCaption;
extern QString QMNetDisconnectFailed;
extern QString QMNetNoBackEnd;

} // namespace shell
