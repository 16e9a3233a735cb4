#include "viewer/frmQMListerOut.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "platform/RawFile.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerSpare.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace viewer {

namespace {

const QString QuickViewSection = QStringLiteral("QuickView");
// The request waits this long for the connection and the answer, then
// polls ten times at this interval.
constexpr int RequestTimeoutMs = 5000;
constexpr int RequestPollMs = 100;
constexpr int RequestPolls = 10;

QString ViewerText(const char *Text)
{
    return QCoreApplication::translate("TQMQuickViewer", Text);
}

bool ArgumentIs(const QString &Argument, const char *Name)
{
    return Argument.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// Without a person to answer (tests, scripts), messages go to the error
// output and are answered with their default.
void AnswerQuestionsUnattended()
{
    foundation::SetTaskDialogAnswerHook([](const foundation::TTaskDialogQuestion &Question) {
        std::fprintf(stderr, "Quillenmark: %s: %s\n", qUtf8Printable(Question.Dialog.MainInstruction),
                     qUtf8Printable(Question.Dialog.Content));
        return foundation::TTaskDialogAnswer();
    });
}

} // namespace

TViewerCommandLine ParseViewerCommandLine(const QStringList &Arguments)
{
    TViewerCommandLine line;
    if (Arguments.isEmpty())
        return line;
    if (ArgumentIs(Arguments.first(), "-QMViewer")) {
        line.Path = Arguments.value(1);
        line.Skin = Arguments.value(2);
        line.Valid = !line.Path.isEmpty() && platform::PathExists(line.Path);
        if (line.Valid)
            line.Path = QFileInfo(line.Path).absoluteFilePath();
        return line;
    }
    if (!ArgumentIs(Arguments.first(), "-QMViewerIPC") || (Arguments.size() != 6 && Arguments.size() != 9))
        return line;
    line.IPC = true;
    // Only an explicit "-1" (or "1") hands the files over for deletion.
    line.DeleteFiles = Arguments.at(1) == QLatin1String("-1") || Arguments.at(1) == QLatin1String("1");
    line.Skin = Arguments.at(2);
    line.ServerName = Arguments.at(3);
    line.ID = Arguments.at(4);
    line.Embed = Arguments.at(5) == QLatin1String("1");
    line.Valid = line.ServerName.startsWith(QLatin1String("QM_")) && !line.ID.isEmpty();
    return line;
}

TViewerIPCClient::TViewerIPCClient(const QString &ServerName, const QString &ID, QObject *Parent)
    : QObject(Parent)
    , FServerName(ServerName)
    , FID(ID)
{
    connect(&FSocket, &QLocalSocket::readyRead, this, &TViewerIPCClient::ReadAvailable);
    connect(&FSocket, &QLocalSocket::disconnected, this, &TViewerIPCClient::ConnectionLost);
}

bool TViewerIPCClient::EnsureConnected()
{
    if (FSocket.state() == QLocalSocket::ConnectedState)
        return true;
    const QString path = shell::ViewerServerPath(FServerName);
    if (path.isEmpty())
        return false;
    FSocket.connectToServer(path);
    if (!FSocket.waitForConnected(RequestTimeoutMs))
        return false;
    // The list it answers decides which files are opened and deleted.
    if (!shell::PeerIsThisUser(FSocket)) {
        FSocket.abort();
        return false;
    }
    return true;
}

std::optional<shell::TIPCMessage> TViewerIPCClient::Request(const QString &Name, const QString &Value)
{
    if (!EnsureConnected())
        return std::nullopt;
    FAnswers.clear();
    shell::TIPCMessage request;
    request.ID = FID;
    request.Values.insert(Name, Value);
    FSocket.write(shell::EncodeIPCMessage(request));
    QDeadlineTimer deadline(RequestTimeoutMs + RequestPolls * RequestPollMs);
    while (FAnswers.isEmpty() && !deadline.hasExpired() && FSocket.state() == QLocalSocket::ConnectedState) {
        if (FSocket.bytesToWrite() > 0)
            FSocket.waitForBytesWritten(int(deadline.remainingTime()));
        else if (FSocket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), RequestPollMs))))
            ReadAvailable();
    }
    if (FAnswers.isEmpty())
        return std::nullopt;
    return FAnswers.takeFirst();
}

void TViewerIPCClient::ReadAvailable()
{
    FReader.Append(FSocket.readAll());
    while (std::optional<shell::TIPCMessage> message = FReader.Next()) {
        if (message->Has(QStringLiteral("msg")))
            FPushes << *message;
        else
            FAnswers << *message;
    }
    if (FReader.Damaged())
        FSocket.abort();
    if (!FPushes.isEmpty())
        QTimer::singleShot(0, this, &TViewerIPCClient::DeliverPushes);
}

void TViewerIPCClient::DeliverPushes()
{
    while (!FPushes.isEmpty()) {
        const shell::TIPCMessage push = FPushes.takeFirst();
        const int msg = push.Text(QStringLiteral("msg")).toInt();
        if (msg == shell::ViewerMsgTakeOver)
            Q_EMIT TakeOver(shell::TakeOverArguments(push));
        else
            Q_EMIT Pushed(msg, push.Text(QStringLiteral("wparam")).toInt());
    }
}

TQMQuickViewer::TQMQuickViewer(QWidget *Parent)
    : QMainWindow(Parent)
    , FrmViewerOut(new TFrmViewer(this))
{
    setWindowTitle(ViewerText("Quillenmark Viewer"));
    setCentralWidget(FrmViewerOut);
}

TQMQuickViewer::TQMQuickViewer(const QStringList &Arguments, QWidget *Parent)
    : TQMQuickViewer(Parent)
{
    Start(Arguments);
}

void TQMQuickViewer::Start(const QStringList &Arguments)
{
    FStarted = true;
    // The main program's options (forced view modes among them) are read
    // but never written back from here.
    try {
        foundation::LoadSettings(foundation::IniFilePath);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark viewer: %s", error.what());
    }
    FrmViewerOut->Settings().LoadFromFile(foundation::IniFilePath, QuickViewSection);
    FrmViewerOut->UpdateViewerSettings();
    FrmViewerOut->ForceFocusInTextMode = true;
    connect(FrmViewerOut, &TFrmViewer::OnFileOpened, this, &TQMQuickViewer::FileOpened);

    const TViewerCommandLine line = ParseViewerCommandLine(Arguments);
    if (!line.Valid) {
        FailAndClose(QApplication::applicationDisplayName(), ViewerText("Invalid parameters"));
        return;
    }
    if (line.IPC)
        StartIPC(line);
    else
        FFileList = QStringList{line.Path};
}

TQMQuickViewer::~TQMQuickViewer()
{
    // A spare that was never used has no settings of its own to keep.
    if (FStarted)
        SaveViewerSettings();
}

void TQMQuickViewer::PaintAhead()
{
    QTemporaryFile sample(QDir::tempPath() + QStringLiteral("/QMViewerSample-XXXXXX.txt"));
    if (!sample.open())
        return;
    QByteArray line;
    for (char c = ' '; c <= '~'; ++c)
        line += c;
    sample.write(line.append('\n').repeated(40));
    sample.flush();
    FitToScreen();
    FrmViewerOut->OpenFileList(QStringList{sample.fileName()}, false);
    grab();
    FrmViewerOut->OpenFileList(QStringList(), false);
}

void TQMQuickViewer::FitToScreen()
{
    if (const QScreen *screen = this->screen())
        resize(screen->size().width() / 4 * 3, screen->size().height() / 4 * 3);
}

void TQMQuickViewer::FailAndClose(const QString &Title, const QString &Text)
{
    FFailed = true;
    foundation::MessageDlgTask(Text, Title, foundation::cbOK, foundation::tdiError);
    QTimer::singleShot(0, this, &QWidget::close);
}

void TQMQuickViewer::StartIPC(const TViewerCommandLine &CommandLine)
{
    FDeleteFilesOnDestroy = CommandLine.DeleteFiles;
    IPCClient = new TViewerIPCClient(CommandLine.ServerName, CommandLine.ID, this);
    connect(IPCClient, &TViewerIPCClient::Pushed, this, &TQMQuickViewer::HandlePush);
    const QString title = ViewerText("Inter-process problem");
    if (!IPCClient->Request(QStringLiteral("myhandle"), QString::number(winId()))) {
        FailAndClose(title, ViewerText("Communication with main Quillenmark instance failed for embedding."));
        return;
    }
    if (CommandLine.Embed) {
        // Windows of other processes are not embedded here: the viewer stays
        // a window of its own, and says so by never claiming to be embedded.
        if (!IPCClient->Request(QStringLiteral("embedded"), QStringLiteral("True"))) {
            FailAndClose(title, ViewerText("Communication with main Quillenmark instance failed for positioning."));
            return;
        }
    }
    if (const auto answer = IPCClient->Request(QStringLiteral("searchparams"), QStringLiteral("ready")))
        ApplySearchParams(answer->Text(QStringLiteral("searchparams")));
    const auto list = IPCClient->Request(QStringLiteral("list"), QStringLiteral("ready"));
    if (!list) {
        FailAndClose(title, ViewerText("Communication with main Quillenmark instance failed during list file request."));
        return;
    }
    for (int i = 0;; ++i) {
        const QString file = list->Text(QStringLiteral("list_%1").arg(i));
        if (file.isEmpty())
            break;
        FFileList << file;
    }
}

void TQMQuickViewer::ApplySearchParams(const QString &Params)
{
    if (Params.size() <= 3)
        return;
    FrmViewerOut->LastSearchCaseSensitive = Params.at(0) == u'1';
    FrmViewerOut->LastSearchWholeWord = Params.at(1) == u'1';
    FrmViewerOut->LastSearchHexa = Params.at(2) == u'1';
    FrmViewerOut->LastSearchContent = Params.mid(3);
}

void TQMQuickViewer::HandlePush(int Msg, int WParam)
{
    Q_UNUSED(WParam);
    switch (Msg) {
    case shell::ViewerMsgChangeFile:
        ChangeFile();
        break;
    case shell::ViewerMsgActivateEmbedded:
        FrmViewerOut->ReloadIfNeeded();
        break;
    case shell::ViewerMsgClose:
        close();
        break;
    default:
        // Skin and language changes have nothing to apply here yet.
        break;
    }
}

void TQMQuickViewer::ChangeFile()
{
    const auto answer = IPCClient->Request(QStringLiteral("filename"), QStringLiteral("ready"));
    if (!answer)
        return;
    const QString file = answer->Text(QStringLiteral("filename"));
    if (file == FrmViewerOut->FilePlaying())
        return;
    if (file.isEmpty()) {
        FrmViewerOut->Clear();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FrmViewerOut->OpenFileList(QStringList{file}, false);
    QApplication::restoreOverrideCursor();
}

void TQMQuickViewer::FileOpened()
{
    const QString name = QFileInfo(FrmViewerOut->FilePlaying()).fileName();
    setWindowTitle(name.isEmpty() ? ViewerText("Quillenmark Viewer") : name);
}

void TQMQuickViewer::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FitToScreen();
    if (!FFailed)
        FrmViewerOut->OpenFileList(FFileList, FDeleteFilesOnDestroy);
}

void TQMQuickViewer::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

void TQMQuickViewer::changeEvent(QEvent *Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, FrmViewerOut, &TFrmViewer::ReloadIfNeeded);
}

void TQMQuickViewer::SaveViewerSettings()
{
    // Only the viewer's own section is merged into the current file: the
    // main window's options saved meanwhile stay as they are.
    FrmViewerOut->Settings().SaveToFile(foundation::IniFilePath, QuickViewSection);
}

void PrepareViewerProcess()
{
    // Web pages render in software: the engine's GPU process shows black
    // pages on virtual displays, and a file viewer gains nothing from it.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

namespace {

// For start-up measurements: the steady clock's nanoseconds (the same
// clock in every process) written to the file QM_PAINTED_STAMP_FILE names.
void NotePaintTime()
{
    const QString path = qEnvironmentVariable("QM_PAINTED_STAMP_FILE");
    if (path.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    QFile stamp(path);
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.write(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
}

void ShowViewer(TQMQuickViewer &Viewer)
{
    Viewer.show();
    // Start-up measurements end the viewer once its first file painted.
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &Viewer, [&Viewer] {
            Viewer.repaint();
            NotePaintTime();
            Viewer.close();
        });
}

} // namespace

int RunViewerRole(const QStringList &Arguments)
{
    if (qEnvironmentVariableIsSet("QM_UNATTENDED"))
        AnswerQuestionsUnattended();
    QApplication::setApplicationDisplayName(ViewerText("Quillenmark viewer"));
    int exitCode = 0;
    {
        TQMQuickViewer viewer;
        viewer.setAttribute(Qt::WA_QuitOnClose);
        TViewerSpare spare(Arguments);
        if (IsSpareCommandLine(Arguments)) {
            // Ready only once all that can be done ahead is done.
            viewer.winId();
            viewer.PaintAhead();
            // Nobody asked for a spare's window: a spare that cannot
            // serve ends without a word.
            if (!spare.Announce())
                return 1;
            QObject::connect(&spare, &TViewerSpare::Abandoned, qApp, &QCoreApplication::quit);
            QObject::connect(&spare, &TViewerSpare::TakeOver, &viewer, [&viewer](const QStringList &ViewerArguments) {
                viewer.Start(ViewerArguments);
                ShowViewer(viewer);
            });
        } else {
            viewer.Start(Arguments);
            ShowViewer(viewer);
        }
        exitCode = QApplication::exec();
        if (viewer.Failed())
            exitCode = 1;
    }
    return exitCode;
}

} // namespace viewer
