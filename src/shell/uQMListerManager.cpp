#include "shell/uQMListerManager.h"

#include "foundation/uIniFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace shell {

namespace {

// How long a viewer asked to close may take before it is ended.
constexpr int CloseGraceMs = 300;
// A terminated viewer closes as the user would, its settings written within
// its own limit of a few seconds; only one stuck well past that is killed.
constexpr int KillWaitMs = 10000;
// A new spare viewer waits this long after a viewer was started without
// one, so its start-up does not compete with that viewer's own.
constexpr int SpareRestartDelayMs = 1000;
// Spares that end before they announce themselves are not started again
// after this many in a row: a spare that cannot start is not started over
// and over (the next viewer started without one tries again).
constexpr int MaxSparesFailed = 3;

QString &ViewerExecutable()
{
    static QString path;
    return path;
}

QString UniqueServerName()
{
    // Still "QM_" and digits when a process runs more than one manager.
    static int made = 0;
    QString name = QStringLiteral("QM_") + QString::number(QCoreApplication::applicationPid());
    if (made++ > 0)
        name += QString::number(made);
    return name;
}

const QString ValueList = QStringLiteral("list");
const QString ValueMyHandle = QStringLiteral("myhandle");
const QString ValueEmbedded = QStringLiteral("embedded");
const QString ValueDetaching = QStringLiteral("detachingembeddedwindow");
const QString ValueCloseQuery = QStringLiteral("closequery");
const QString ValueSkin = QStringLiteral("skin");
const QString ValueFilename = QStringLiteral("filename");
const QString ValueSearchParams = QStringLiteral("searchparams");
const QString ValueSpare = QStringLiteral("spare");
const QString ValueHandOver = QStringLiteral("handover");

} // namespace

TQMListerManager::TQMListerManager(QObject *Parent)
    : QObject(Parent)
    , FServerName(UniqueServerName())
    , FServer(std::make_unique<QLocalServer>())
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer.get(), &QLocalServer::newConnection, this, &TQMListerManager::AcceptConnections);
    Listen();
}

// A socket removed under the server (its folder cleaned by the session) is
// made again before a viewer is started that would not find it.
void TQMListerManager::Listen()
{
    const QString path = viewer::ViewerServerPath(FServerName);
    if (path.isEmpty()) {
        qWarning("Quillenmark: no private socket folder: viewers cannot reach the main window");
        return;
    }
    if (FServer->isListening() && FServer->fullServerName() == path && QFileInfo::exists(path))
        return;
    FServer->close();
    QLocalServer::removeServer(path);
    if (!FServer->listen(path))
        qWarning("Quillenmark: viewer server %s: %s", qUtf8Printable(path), qUtf8Printable(FServer->errorString()));
}

TQMListerManager::~TQMListerManager()
{
    Clear();
    LetViewersGo();
    EndSpareViewer();
    FServer->disconnect(this);
    FServer->close();
}

// With no event loop left for the grace timers, the viewers still open
// are asked to end as by their close box, which saves what they keep, and
// are let go rather than killed with their objects: nothing here waits for
// them.
void TQMListerManager::LetViewersGo()
{
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        auto *viewer = dynamic_cast<TViewerProcess *>(process);
        if (!viewer || viewer->state() == QProcess::NotRunning)
            continue;
        viewer->terminate();
        viewer->LetGo();
    }
}

void TQMListerManager::SetViewerExecutable(const QString &Path)
{
    ViewerExecutable() = Path;
}

bool TQMListerManager::Listening() const
{
    return FServer->isListening();
}

QString TQMListerManager::NewID()
{
    // The start time as a decimal fraction, made unique by a counter: two
    // viewers started within one clock tick must not share requests.
    return QStringLiteral("%1.%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++FStarted);
}

QString TQMListerManager::CreateNewQMLister(const QStringList &Files, bool DeleteFilesOnExit, QObject *Host,
                                            const QString &SearchParams)
{
    FSearchParams = SearchParams;
    Listen();
    if (Host)
        for (int i = Count() - 1; i >= 0; --i)
            if (FProcesses.at(i)->EmbedParent == Host)
                DeleteProcess(i, false);
    auto entry = std::make_shared<TIPCProcess>();
    entry->ID = NewID();
    entry->FileList = Files;
    entry->EmbedParent = Host;
    entry->DeleteFileOnExit = DeleteFilesOnExit;
    FProcesses << entry;
    if (HandToSpare(entry)) {
        // The next spare starts at once, so that the next F3, however soon,
        // meets one too; after a spare still starting, once that one has
        // announced itself: the two starts would share the processor while
        // someone waits for the first.
        if (entry->AwaitedSpareID.isEmpty())
            StartSpareViewer();
        return entry->ID;
    }
    StartViewerProcess(entry);
    if (FKeepSpare)
        QTimer::singleShot(SpareRestartDelayMs, this, &TQMListerManager::StartSpareViewer);
    return entry->ID;
}

std::unique_ptr<QProcess> TQMListerManager::NewViewerProcess() const
{
    auto process = std::make_unique<TViewerProcess>();
    // A viewer does not outlive the main window that started it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(ViewerExecutable().isEmpty() ? QCoreApplication::applicationFilePath() : ViewerExecutable());
    return process;
}

QStringList TQMListerManager::ViewerArguments(const TIPCProcess &Entry) const
{
    return {QStringLiteral("-QMViewerIPC"), Entry.DeleteFileOnExit ? QStringLiteral("-1") : QStringLiteral("0"),
            FSkinName, FServerName, Entry.ID, Entry.EmbedParent ? QStringLiteral("1") : QStringLiteral("0")};
}

void TQMListerManager::WatchViewerProcess(QProcess *Process)
{
    connect(Process, &QProcess::finished, this, [this, Process] { ListerProcessTerminated(Process); });
    connect(Process, &QProcess::errorOccurred, this, [this, Process](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart)
            ListerProcessTerminated(Process);
    });
}

// A viewer reads the settings files first thing: it is started once the
// saves of ours still on their way to the disk are there (see
// WhenSettingsWritten), without a wait on the window's thread.
void TQMListerManager::StartViewerProcess(const std::shared_ptr<TIPCProcess> &Entry)
{
    Entry->FromSpare = false;
    Entry->AwaitedSpareID.clear();
    Entry->Process = NewViewerProcess();
    QProcess *process = Entry->Process.get();
    WatchViewerProcess(process);
    process->setArguments(ViewerArguments(*Entry));
    // Weak: the entry may be closed, or its process replaced, meanwhile.
    const std::weak_ptr<TIPCProcess> starting = Entry;
    const QPointer<QProcess> started(process);
    foundation::WhenSettingsWritten(this, [starting, started] {
        const std::shared_ptr<TIPCProcess> entry = starting.lock();
        if (entry && started && entry->Process.get() == started)
            started->start();
    });
}

// Alive and, once announced, still connected: a spare whose connection
// went is on its way out.
bool TQMListerManager::SpareViewerUsable() const
{
    return FSpare && FSpare->Process->state() != QProcess::NotRunning
           && (!FSpare->Announced || SpareViewerReady());
}

bool TQMListerManager::HandToSpare(const std::shared_ptr<TIPCProcess> &Entry)
{
    if (!SpareViewerUsable())
        return false;
    const std::unique_ptr<TSpareViewer> spare = std::move(FSpare);
    spare->Process->disconnect(this);
    if (spare->Connection)
        SendTakeOver(*spare->Connection, Entry);
    else
        Entry->AwaitedSpareID = spare->ID;
    Entry->Process = std::move(spare->Process);
    Entry->FromSpare = true;
    WatchViewerProcess(Entry->Process.get());
    return true;
}

// Taken over, a spare reads the settings files again when they changed
// since it read them ahead: the notice goes once the saves of ours still on
// their way to the disk are there (see WhenSettingsWritten), so that it
// never reads the files they replace, and the window's thread waits for
// nothing. A spare gone or an entry closed meanwhile gets no notice.
void TQMListerManager::SendTakeOver(QLocalSocket &Spare, const std::shared_ptr<TIPCProcess> &Entry)
{
    const QByteArray notice =
        viewer::EncodeIPCMessage(viewer::TakeOverNotice(FServerName.mid(3), ViewerArguments(*Entry)));
    const std::weak_ptr<TIPCProcess> handed = Entry;
    const QPointer<QLocalSocket> spare(&Spare);
    foundation::WhenSettingsWritten(this, [handed, spare, notice] {
        if (handed.expired() || !spare || spare->state() != QLocalSocket::ConnectedState)
            return;
        spare->write(notice);
        spare->flush();
    });
}

void TQMListerManager::SetKeepSpareViewer(bool Keep)
{
    FKeepSpare = Keep;
    if (Keep)
        StartSpareViewer();
    else
        EndSpareViewer();
}

void TQMListerManager::RenewSpareViewer()
{
    if (!FSpare)
        return;
    EndSpareViewer();
    StartSpareViewer();
}

bool TQMListerManager::SpareViewerReady() const
{
    return FSpare && FSpare->Connection && FSpare->Connection->state() == QLocalSocket::ConnectedState
           && FSpare->Process->state() == QProcess::Running;
}

qint64 TQMListerManager::SpareViewerProcessId() const
{
    return FSpare ? FSpare->Process->processId() : 0;
}

void TQMListerManager::StartSpareViewer()
{
    if (!FKeepSpare || FSpare || !Listening())
        return;
    FSpare = std::make_unique<TSpareViewer>();
    FSpare->ID = NewID();
    FSpare->Process = NewViewerProcess();
    QProcess *process = FSpare->Process.get();
    connect(process, &QProcess::finished, this, [this, process] { SpareViewerEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart)
            SpareViewerEnded(process);
    });
    process->setArguments({QStringLiteral("-QMViewerSpare"), FServerName, FSpare->ID});
    process->start();
}

void TQMListerManager::SpareViewerEnded(QProcess *Process)
{
    if (!FSpare || FSpare->Process.get() != Process)
        return;
    FSparesFailed = FSpare->Announced ? 0 : FSparesFailed + 1;
    // The process object sends this very signal.
    FSpare->Process.release()->deleteLater();
    FSpare.reset();
    // Killed or crashed while it waited: the next F3 is to meet a spare
    // all the same.
    if (FSparesFailed < MaxSparesFailed)
        StartSpareViewer();
}

void TQMListerManager::EndSpareViewer()
{
    if (!FSpare)
        return;
    const std::unique_ptr<TSpareViewer> spare = std::move(FSpare);
    spare->Process->disconnect(this);
    // An unused spare holds nothing that a hard end could lose.
    spare->Process->kill();
    Retire(std::move(spare->Process), 0);
}

// A process leaving the list is not waited for: it is given CloseGraceMs
// to end by itself, then terminated, then killed; its object goes once the
// process ended.
void TQMListerManager::Retire(std::unique_ptr<QProcess> Process, int GraceMs)
{
    QProcess *process = Process.release();
    process->setParent(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        // At the program's end the process is ended with this object.
        return;
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    const QPointer<QProcess> retiring(process);
    QTimer::singleShot(GraceMs, this, [retiring] {
        if (retiring && retiring->state() != QProcess::NotRunning)
            retiring->terminate();
    });
    QTimer::singleShot(GraceMs + KillWaitMs, this, [retiring] {
        if (retiring && retiring->state() != QProcess::NotRunning)
            retiring->kill();
    });
}

bool TQMListerManager::AcceptSpare(QLocalSocket &Peer, const viewer::TIPCMessage &Request,
                                   viewer::TIPCMessage &Answer)
{
    pid_t pid = 0;
    uid_t uid = 0;
    if (!viewer::PeerCredentials(Peer, pid, uid))
        return false;
    if (!FSpare || Request.ID != FSpare->ID || FSpare->Process->processId() != pid) {
        // Told so, the spare leaves out what it prepares for a later use.
        const bool handed = AcceptAwaitedSpare(Peer, Request.ID, pid);
        if (handed)
            Answer.Values.insert(ValueHandOver, true);
        return handed;
    }
    FSpare->Connection = &Peer;
    FSpare->Announced = true;
    FSparesFailed = 0;
    // After the answer is on its way: a spare used at once must not meet
    // its hand-over before the answer it waits for.
    QMetaObject::invokeMethod(this, &TQMListerManager::SpareViewerStarted, Qt::QueuedConnection);
    return true;
}

// A spare handed a viewer before it announced itself gets its command line
// now, after the answer it waits for.
bool TQMListerManager::AcceptAwaitedSpare(QLocalSocket &Peer, const QString &SpareID, pid_t Pid)
{
    for (const std::shared_ptr<TIPCProcess> &entry : std::as_const(FProcesses)) {
        if (entry->AwaitedSpareID.isEmpty() || entry->AwaitedSpareID != SpareID || entry->Process->processId() != Pid)
            continue;
        entry->AwaitedSpareID.clear();
        FSparesFailed = 0;
        // Weak: the entry may be closed, the spare gone, before this runs.
        const std::weak_ptr<TIPCProcess> awaiting = entry;
        const QPointer<QLocalSocket> spare(&Peer);
        QMetaObject::invokeMethod(
            this,
            [this, awaiting, spare] {
                const std::shared_ptr<TIPCProcess> handed = awaiting.lock();
                if (handed && spare && spare->state() == QLocalSocket::ConnectedState)
                    SendTakeOver(*spare, handed);
                StartSpareViewer();
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

QString TQMListerManager::ID(int Index) const
{
    return Index >= 0 && Index < Count() ? FProcesses.at(Index)->ID : QString();
}

QStringList TQMListerManager::FileList(int Index) const
{
    return Index >= 0 && Index < Count() ? FProcesses.at(Index)->FileList : QStringList();
}

quint64 TQMListerManager::MainformHandle(int Index) const
{
    return Index >= 0 && Index < Count() ? FProcesses.at(Index)->MainformHandle : 0;
}

qint64 TQMListerManager::ProcessId(int Index) const
{
    return Index >= 0 && Index < Count() ? FProcesses.at(Index)->Process->processId() : 0;
}

bool TQMListerManager::IsProcessEmbedded(int Index) const
{
    return Index >= 0 && Index < Count() && FProcesses.at(Index)->EmbedParent;
}

int TQMListerManager::ContainedChildIdx(QObject *Host) const
{
    if (!Host)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FProcesses.at(i)->EmbedParent == Host)
            return i;
    return -1;
}

QString TQMListerManager::GetProcessFilenameInHost(QObject *Host, bool FullPath) const
{
    const int index = ContainedChildIdx(Host);
    if (index < 0)
        return {};
    const QString path = FProcesses.at(index)->EmbedFilename;
    return FullPath ? path : QFileInfo(path).fileName();
}

bool TQMListerManager::Push(int Index, int Msg, int WParam)
{
    return PushTo(*FProcesses.at(Index), Msg, WParam);
}

bool TQMListerManager::PushTo(TIPCProcess &entry, int Msg, int WParam)
{
    if (entry.MainformHandle == 0 || !entry.Connection || entry.Connection->state() != QLocalSocket::ConnectedState)
        return false;
    viewer::TIPCMessage notice;
    notice.ID = FServerName.mid(3);
    notice.Values.insert(QStringLiteral("msg"), QString::number(Msg));
    notice.Values.insert(QStringLiteral("wparam"), QString::number(WParam));
    entry.Connection->write(viewer::EncodeIPCMessage(notice));
    entry.Connection->flush();
    return true;
}

void TQMListerManager::EmbeddedChangeFile(QObject *Host, const QString &Filename)
{
    const int index = ContainedChildIdx(Host);
    if (index < 0)
        return;
    FProcesses.at(index)->EmbedFilename = Filename;
    Push(index, viewer::ViewerMsgChangeFile);
}

void TQMListerManager::EmbeddedOnActivate(QObject *Host)
{
    const int index = ContainedChildIdx(Host);
    if (index >= 0)
        Push(index, viewer::ViewerMsgActivateEmbedded);
}

void TQMListerManager::UpdateSkin(const QString &SkinName)
{
    FSkinName = SkinName;
    for (int i = 0; i < Count(); ++i)
        Push(i, viewer::ViewerMsgReloadSkin);
}

void TQMListerManager::BringToFront(int Index)
{
    if (Index >= 0 && Index < Count())
        Push(Index, viewer::ViewerMsgActivateEmbedded);
}

void TQMListerManager::UpdateLang(int LanguageID)
{
    for (int i = 0; i < Count(); ++i)
        Push(i, viewer::ViewerMsgChangeLanguage, LanguageID);
    // The spare took the language at its start.
    if (FSpare) {
        EndSpareViewer();
        QTimer::singleShot(SpareRestartDelayMs, this, &TQMListerManager::StartSpareViewer);
    }
}

void TQMListerManager::DeleteProcess(int Index, bool JustCloseIfEmbedded)
{
    if (Index < 0 || Index >= Count())
        return;
    if (JustCloseIfEmbedded && FProcesses.at(Index)->EmbedParent) {
        EmbeddedChangeFile(FProcesses.at(Index)->EmbedParent, QString());
        return;
    }
    // Out of the list first: its end must not be reported as a viewer that
    // ended by itself.
    const std::shared_ptr<TIPCProcess> entry = FProcesses.takeAt(Index);
    QProcess *process = entry->Process.get();
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning)
        PushTo(*entry, viewer::ViewerMsgClose);
    if (entry->Connection) {
        entry->Connection->disconnect(this);
        entry->Connection->disconnectFromServer();
    }
    Retire(std::move(entry->Process), CloseGraceMs);
}

void TQMListerManager::DeleteProcess(const QString &Filename, bool JustCloseIfEmbedded)
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TIPCProcess &entry = *FProcesses.at(i);
        if (entry.FileList.value(0).compare(Filename, Qt::CaseInsensitive) == 0
            || entry.EmbedFilename.compare(Filename, Qt::CaseInsensitive) == 0)
            DeleteProcess(i, JustCloseIfEmbedded);
    }
}

void TQMListerManager::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        DeleteProcess(i, false);
}

void TQMListerManager::ClearButEmbedded()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (!FProcesses.at(i)->EmbedParent)
            DeleteProcess(i, false);
}

void TQMListerManager::ListerProcessTerminated(QProcess *Process)
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (FProcesses.at(i)->Process.get() != Process)
            continue;
        if (FProcesses.at(i)->FromSpare && FProcesses.at(i)->MainformHandle == 0) {
            // The spare died before it asked anything: the viewer is
            // started as it would have been without one, and so is the
            // next spare.
            const std::shared_ptr<TIPCProcess> entry = FProcesses.at(i);
            entry->Process.release()->deleteLater();
            StartViewerProcess(entry);
            QTimer::singleShot(SpareRestartDelayMs, this, &TQMListerManager::StartSpareViewer);
            return;
        }
        const std::shared_ptr<TIPCProcess> entry = FProcesses.takeAt(i);
        const QPointer<QObject> host = entry->EmbedParent;
        if (entry->Connection)
            entry->Connection->disconnect(this);
        // The process object sends this very signal: it is freed once
        // the signal has returned.
        entry->Process.release()->deleteLater();
        if (host)
            Q_EMIT EmbeddedProcessTerminate(host);
        else
            Q_EMIT ProcessTerminate();
        return;
    }
}

void TQMListerManager::AcceptConnections()
{
    while (QLocalSocket *peer = FServer->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!viewer::PeerIsThisUser(*peer)) {
            peer->abort();
            continue;
        }
        auto reader = std::make_shared<viewer::TIPCFrameReader>();
        const auto readRequests = [this, peer, reader] {
            reader->Append(peer->readAll());
            while (std::optional<viewer::TIPCMessage> request = reader->Next()) {
                const viewer::TIPCMessage answer = HandleViewerRequest(*peer, *request);
                const int index = EntryOf(request->ID, *peer);
                Q_EMIT ViewerRequest(index >= 0 ? request->ID : QString(),
                                     request->Values.isEmpty() ? QString() : request->Values.firstKey());
                if (peer->state() != QLocalSocket::ConnectedState)
                    return;
                peer->write(viewer::EncodeIPCMessage(answer));
            }
            if (reader->Damaged())
                peer->abort();
        };
        connect(peer, &QLocalSocket::readyRead, this, readRequests);
        // What the viewer wrote before the connection was taken.
        readRequests();
    }
}

int TQMListerManager::EntryOf(const QString &ID, const QLocalSocket &Peer) const
{
    pid_t pid = 0;
    uid_t uid = 0;
    if (!viewer::PeerCredentials(Peer, pid, uid))
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FProcesses.at(i)->ID == ID)
            // Only the process started for the entry speaks for it.
            return FProcesses.at(i)->Process->processId() == pid ? i : -1;
    return -1;
}

viewer::TIPCMessage TQMListerManager::HandleViewerRequest(QLocalSocket &Peer, const viewer::TIPCMessage &Request)
{
    viewer::TIPCMessage answer;
    answer.ID = FServerName.mid(3);
    const int index = EntryOf(Request.ID, Peer);
    TIPCProcess *entry = index >= 0 ? FProcesses.at(index).get() : nullptr;
    // One request carries one value; the events go last, as their handlers
    // may close this very entry.
    if (Request.Text(ValueList) == QLatin1String("ready")) {
        if (entry)
            for (int i = 0; i < entry->FileList.size(); ++i)
                answer.Values.insert(QStringLiteral("list_%1").arg(i), entry->FileList.at(i));
    } else if (Request.Has(ValueMyHandle)) {
        const quint64 handle = Request.Text(ValueMyHandle).toULongLong();
        if (entry && handle != 0) {
            entry->MainformHandle = handle;
            entry->Connection = &Peer;
        }
    } else if (Request.Text(ValueEmbedded) == QLatin1String("True")) {
        // Windows of other processes are not embedded: the hosted viewer
        // stays a window of its own and is told so by a handle of 0.
        if (entry)
            answer.Values.insert(QStringLiteral("parenthandle"), QStringLiteral("0"));
    } else if (Request.Text(ValueSkin) == QLatin1String("ready")) {
        answer.Values.insert(ValueSkin, FSkinName);
    } else if (Request.Text(ValueFilename) == QLatin1String("ready")) {
        if (entry)
            answer.Values.insert(ValueFilename, entry->EmbedFilename);
    } else if (Request.Text(ValueSearchParams) == QLatin1String("ready")) {
        answer.Values.insert(ValueSearchParams, FSearchParams);
    } else if (Request.Text(ValueDetaching) == QLatin1String("ready")) {
        answer.Values.insert(ValueDetaching, true);
        if (entry && entry->MainformHandle != 0) {
            const QPointer<QObject> host = entry->EmbedParent;
            entry->EmbedParent = nullptr;
            entry->EmbedFilename.clear();
            if (host)
                Q_EMIT EmbeddedProcessTerminate(host);
        }
    } else if (Request.Text(ValueSpare) == QLatin1String("ready")) {
        answer.Values.insert(ValueSpare, AcceptSpare(Peer, Request, answer));
    } else if (Request.Text(ValueCloseQuery) == QLatin1String("ready")) {
        answer.Values.insert(ValueCloseQuery, true);
        if (entry && entry->MainformHandle != 0) {
            if (entry->EmbedParent)
                Q_EMIT EmbeddedProcessCloseQuery(entry->EmbedParent);
            else
                PushTo(*entry, viewer::ViewerMsgClose);
        }
    }
    return answer;
}

TQMListerManager &GetListerManager()
{
    static TQMListerManager *manager = new TQMListerManager(QCoreApplication::instance());
    return *manager;
}

} // namespace shell
