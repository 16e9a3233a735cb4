#pragma once

#include "viewer/uViewerIPC.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// The main window's viewer processes: it starts the viewer role of our own
// executable for a list of files, answers the viewers' requests on a
// private local socket ("QM_" + the main process id), pushes notices to
// them (another file, skin, language, activation, close) and closes them.
// A request is only acted on when it comes from this user, and a request
// about an entry only from the very process started for that entry.
namespace shell {

// A viewer's process that the manager can let go at its end: the process
// then runs on to its own end, which its close box or SIGTERM starts.
class TViewerProcess : public QProcess {
public:
    void LetGo() { setProcessState(QProcess::NotRunning); }
};

class TQMListerManager : public QObject {
    Q_OBJECT
public:
    explicit TQMListerManager(QObject *Parent = nullptr);
    ~TQMListerManager() override;

    // The program started in the viewer role; our own executable unless
    // set (tests set the one under test).
    static void SetViewerExecutable(const QString &Path);
    QString ServerName() const { return FServerName; }
    bool Listening() const;

    // Starts a viewer for Files; answers the new entry's identifier.
    // DeleteFilesOnExit hands the files to the viewer for deletion (it
    // deletes only those inside the private temporary folder). A viewer
    // already started for Host is closed first.
    QString CreateNewQMLister(const QStringList &Files, bool DeleteFilesOnExit, QObject *Host,
                              const QString &SearchParams);

    // Keeps one spare viewer process started ahead, so F3 meets a viewer
    // whose start-up is already paid: it is handed the next viewer's
    // command line, and a new spare is started as soon as it is used (a
    // moment after a viewer that had to start without one). A spare still
    // starting is used all the same: the command line waits for its
    // announcement, as it is further on than a process started then (the
    // next spare then starts once it has announced itself).
    // A spare that died is not used: that F3 starts a viewer as without,
    // and a spare that ends unused is replaced at once (unless spares keep
    // ending before they could announce themselves).
    // Off again, the spare is ended.
    void SetKeepSpareViewer(bool Keep);
    // The settings changed: a spare read the old ones at its start, so it is
    // replaced by one that reads them again.
    void RenewSpareViewer();
    // The spare has said it is ready to be used.
    bool SpareViewerReady() const;
    qint64 SpareViewerProcessId() const;

    int Count() const { return int(FProcesses.size()); }
    // The search handed to the viewers started last.
    QString SearchParams() const { return FSearchParams; }
    QString ID(int Index) const;
    QStringList FileList(int Index) const;
    // The handle the viewer reported; 0 until then.
    quint64 MainformHandle(int Index) const;
    qint64 ProcessId(int Index) const;
    // Started for a host (its window is not embedded: windows of other
    // processes are not placed inside ours).
    bool IsProcessEmbedded(int Index) const;
    bool ContainsChild(QObject *Host) const { return ContainedChildIdx(Host) >= 0; }
    int ContainedChildIdx(QObject *Host) const;
    // The file a hosted viewer is to show next (its name part unless FullPath).
    QString GetProcessFilenameInHost(QObject *Host, bool FullPath) const;

    // Notices: the hosted viewer shows Filename next (empty: nothing).
    void EmbeddedChangeFile(QObject *Host, const QString &Filename);
    void EmbeddedOnActivate(QObject *Host);
    void UpdateSkin(const QString &SkinName);
    void UpdateLang(int LanguageID);
    // The free-standing viewer is told to come to the front.
    void BringToFront(int Index);

    // Closes the viewer (or, with JustCloseIfEmbedded, empties a hosted
    // one); a viewer that does not end within 300 ms is terminated.
    void DeleteProcess(int Index, bool JustCloseIfEmbedded);
    // The same for every viewer showing Filename first or as its hosted file.
    void DeleteProcess(const QString &Filename, bool JustCloseIfEmbedded);
    void Clear();
    void ClearButEmbedded();

Q_SIGNALS:
    // A free-standing viewer ended.
    void ProcessTerminate();
    // A hosted viewer ended or left its host.
    void EmbeddedProcessTerminate(QObject *Host);
    // A hosted viewer asks to close.
    void EmbeddedProcessCloseQuery(QObject *Host);
    // The spare viewer process said it is ready.
    void SpareViewerStarted();
    // A request of a viewer was answered (ID empty when it named no entry
    // of the process that sent it); for the events log and tests.
    void ViewerRequest(const QString &ID, const QString &Request);

private:
    struct TIPCProcess {
        QString ID;
        std::unique_ptr<QProcess> Process;
        QStringList FileList;
        quint64 MainformHandle = 0;
        QPointer<QObject> EmbedParent;
        QString EmbedFilename;
        bool DeleteFileOnExit = false;
        QPointer<QLocalSocket> Connection;
        // Handed to a spare, which may die before it asks anything.
        bool FromSpare = false;
        // The spare's own identifier while it has not announced itself:
        // the command line goes to it once it does.
        QString AwaitedSpareID;
    };
    struct TSpareViewer {
        QString ID;
        std::unique_ptr<QProcess> Process;
        // Set once the spare said it is ready.
        QPointer<QLocalSocket> Connection;
        bool Announced = false;
    };

    void AcceptConnections();
    void Listen();
    void ReadRequests(QLocalSocket *Peer);
    viewer::TIPCMessage HandleViewerRequest(QLocalSocket &Peer, const viewer::TIPCMessage &Request);
    int EntryOf(const QString &ID, const QLocalSocket &Peer) const;
    bool Push(int Index, int Msg, int WParam = 0);
    bool PushTo(TIPCProcess &Entry, int Msg, int WParam = 0);
    void ListerProcessTerminated(QProcess *Process);
    QString NewID();
    std::unique_ptr<QProcess> NewViewerProcess() const;
    QStringList ViewerArguments(const TIPCProcess &Entry) const;
    void StartViewerProcess(const std::shared_ptr<TIPCProcess> &Entry);
    void WatchViewerProcess(QProcess *Process);
    bool SpareViewerUsable() const;
    bool HandToSpare(const std::shared_ptr<TIPCProcess> &Entry);
    void SendTakeOver(QLocalSocket &Spare, const std::shared_ptr<TIPCProcess> &Entry);
    bool AcceptAwaitedSpare(QLocalSocket &Peer, const QString &SpareID, pid_t Pid);
    bool AcceptSpare(QLocalSocket &Peer, const viewer::TIPCMessage &Request, viewer::TIPCMessage &Answer);
    void StartSpareViewer();
    void SpareViewerEnded(QProcess *Process);
    void EndSpareViewer();
    void LetViewersGo();
    void Retire(std::unique_ptr<QProcess> Process, int GraceMs);

    QString FServerName;
    std::unique_ptr<QLocalServer> FServer;
    QList<std::shared_ptr<TIPCProcess>> FProcesses;
    QString FSearchParams;
    QString FSkinName;
    quint64 FStarted = 0;
    bool FKeepSpare = false;
    // Spares in a row that ended before they announced themselves.
    int FSparesFailed = 0;
    std::unique_ptr<TSpareViewer> FSpare;
};

// The manager of the main window's process, made on first use.
TQMListerManager &GetListerManager();

} // namespace shell
