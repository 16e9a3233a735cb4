#pragma once

#include "viewer/uViewerIPC.h"

#include <QLocalSocket>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The viewer process: "-QMViewer PATH [SKIN]" shows one file or folder on
// its own; "-QMViewerIPC DELETE SKIN SERVER ID EMBED [3 more]" is the form
// the main window starts it with. The IPC viewer asks the main window, over
// its private socket, for its handle, the last search and the file list,
// and follows the notices the main window pushes (another file, skin,
// activation, language, close).
namespace viewer {

class TFrmViewer;

struct TViewerCommandLine {
    bool Valid = false;
    bool IPC = false;
    QString Path;
    QString Skin;
    bool DeleteFiles = false;
    QString ServerName;
    QString ID;
    bool Embed = false;
};

// The arguments after the program name; Valid is false for a form neither
// role accepts (the stand-alone path must exist).
TViewerCommandLine ParseViewerCommandLine(const QStringList &Arguments);

// The viewer's end of the connection: one request at a time, each given
// 5000 ms for the connection and the answer and then ten times 100 ms more.
// Nothing waits: the answer (or nothing, when none came) arrives through
// the request's callback from the event loop.
class TViewerIPCClient : public QObject {
    Q_OBJECT
public:
    using TAnswer = std::function<void(const std::optional<TIPCMessage> &)>;

    TViewerIPCClient(const QString &ServerName, const QString &ID, QObject *Parent = nullptr);

    // Queues the request; Done gets the answer, or nothing (no server, a
    // server of another user, time out).
    void Request(const QString &Name, const QString &Value, TAnswer Done);
    bool Connected() const { return FSocket.state() == QLocalSocket::ConnectedState; }

Q_SIGNALS:
    // A notice of the main window, delivered from the event loop.
    void Pushed(int Msg, int WParam);
    // The command line handed to a spare viewer.
    void TakeOver(const QStringList &Arguments);
    // The main window closed the connection (or went away).
    void ConnectionLost();

private:
    struct TPending {
        QString Name;
        QString Value;
        TAnswer Done;
    };
    void StartNext();
    void SocketConnected();
    void Send();
    void Finish(const std::optional<TIPCMessage> &Answer);
    void ReadAvailable();
    void DeliverPushes();

    QString FServerName;
    QString FID;
    QLocalSocket FSocket;
    QTimer FDeadline;
    TIPCFrameReader FReader;
    QList<TPending> FQueue;
    bool FInFlight = false;
    QList<TIPCMessage> FPushes;
};

class TQMQuickViewer : public QMainWindow {
    Q_OBJECT
public:
    // The window and its frame alone, neither settings nor command line
    // read: what a spare viewer builds ahead of its use.
    explicit TQMQuickViewer(QWidget *Parent = nullptr);
    explicit TQMQuickViewer(const QStringList &Arguments, QWidget *Parent = nullptr);
    ~TQMQuickViewer() override;

    // Reads the settings (unless read ahead and unchanged on disk since)
    // and the command line; the IPC form asks the main window for its
    // search and file list.
    void Start(const QStringList &Arguments);
    // What a spare does before it is used: reads the settings, skin and
    // language, makes the native window and paints ahead, so that Start has
    // little left to do.
    void PrepareAhead();
    // Shows a small text once, unseen, so that the first page after Start
    // finds the file detection, fonts, glyphs and styles already loaded.
    void PaintAhead();

    TFrmViewer *Frame() const { return FrmViewerOut; }
    // The files to show at the first show.
    QStringList FileList() const { return FFileList; }
    bool DeleteFilesOnDestroy() const { return FDeleteFilesOnDestroy; }
    // The command line or the main window failed it; it closes at once.
    bool Failed() const { return FFailed; }
    // The start's requests are answered (or failed): the file list is known.
    bool StartFinished() const { return FStartFinished; }
    // The window has painted on screen once, and the file list may open.
    bool Painted() const { return FPainted; }
    // Selects the skin (another than the current one) and gives its colours
    // to the viewer's hosts.
    void ApplySkin(const QString &SkinName);
    // The captions of the viewer's items in the language in force.
    void ApplyLanguageTexts();

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void StartIPC(const TViewerCommandLine &CommandLine);
    void AskEmbedding(bool Embed);
    void AskSearchAndList();
    void FinishStart();
    void CloseQuery();
    void DetachFromParent();
    void SaveContentHistory();
    void ApplySearchParams(const QString &Params);
    void HandlePush(int Msg, int WParam);
    void ChangeFile();
    void FileOpened();
    void FailAndClose(const QString &Title, const QString &Text);
    void FitToScreen();
    void SaveViewerSettings();
    void FirstPaintDone();
    void ReadSettings(const QString &SkinName);
    static QByteArray SettingsFilesContent();

    TFrmViewer *FrmViewerOut = nullptr;
    TViewerIPCClient *IPCClient = nullptr;
    QStringList FFileList;
    bool FDeleteFilesOnDestroy = false;
    bool FStarted = false;
    bool FShown = false;
    bool FPainted = false;
    bool FFailed = false;
    bool FStartFinished = false;
    bool FEmbedded = false;
    // The settings files as they were when last read.
    std::optional<QByteArray> FSettingsRead;
};

// Runs the viewer role until its window closes; answers the exit code.
int RunViewerRole(const QStringList &Arguments);

} // namespace viewer
