#include "viewer/frmQMListerOut.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uLanguageManager.h"
#include "foundation/uTimeStamps.h"
#include "platform/ModuleLibrary.h"
#include "platform/RawFile.h"
#include "platform/SessionBus.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerInfoPane.h"
#include "viewer/uViewerPathLabel.h"
#include "viewer/uViewerSpare.h"
#include "viewer/uViewerToolBars.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace viewer {

namespace {

const QString QuickViewSection = QStringLiteral("QuickView");
// The request waits this long for the connection and the answer, then
// polls ten times at this interval.
constexpr int RequestTimeoutMs = 5000;
constexpr int RequestPollMs = 100;
constexpr int RequestPolls = 10;
// How long closing waits for another process's hold on the settings file.
constexpr quint32 SaveLockTimeoutMs = 5000;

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
    FDeadline.setSingleShot(true);
    FDeadline.setInterval(RequestTimeoutMs + RequestPolls * RequestPollMs);
    connect(&FDeadline, &QTimer::timeout, this, [this] { Finish(std::nullopt); });
    connect(&FSocket, &QLocalSocket::readyRead, this, &TViewerIPCClient::ReadAvailable);
    connect(&FSocket, &QLocalSocket::connected, this, &TViewerIPCClient::SocketConnected);
    connect(&FSocket, &QLocalSocket::errorOccurred, this, [this] {
        if (FInFlight && FSocket.state() != QLocalSocket::ConnectedState)
            Finish(std::nullopt);
    });
    connect(&FSocket, &QLocalSocket::disconnected, this, [this] {
        if (FInFlight)
            Finish(std::nullopt);
        Q_EMIT ConnectionLost();
    });
}

void TViewerIPCClient::Request(const QString &Name, const QString &Value, TAnswer Done)
{
    FQueue.append({Name, Value, std::move(Done)});
    if (!FInFlight)
        StartNext();
}

void TViewerIPCClient::StartNext()
{
    if (FQueue.isEmpty())
        return;
    FInFlight = true;
    FDeadline.start();
    if (FSocket.state() == QLocalSocket::ConnectedState) {
        Send();
        return;
    }
    const QString path = ViewerServerPath(FServerName);
    if (path.isEmpty()) {
        // Answered from the event loop, as every other answer.
        QTimer::singleShot(0, this, [this] { Finish(std::nullopt); });
        return;
    }
    if (FSocket.state() == QLocalSocket::UnconnectedState)
        FSocket.connectToServer(path);
}

void TViewerIPCClient::SocketConnected()
{
    // The list it answers decides which files are opened and deleted.
    if (!PeerIsThisUser(FSocket)) {
        FSocket.abort();
        if (FInFlight)
            Finish(std::nullopt);
        return;
    }
    if (FInFlight)
        Send();
}

void TViewerIPCClient::Send()
{
    TIPCMessage request;
    request.ID = FID;
    request.Values.insert(FQueue.first().Name, FQueue.first().Value);
    FSocket.write(EncodeIPCMessage(request));
    // Sent now, not when the event loop next runs: what follows a request
    // may keep the thread busy a while.
    FSocket.flush();
}

void TViewerIPCClient::Finish(const std::optional<TIPCMessage> &Answer)
{
    if (!FInFlight || FQueue.isEmpty())
        return;
    FDeadline.stop();
    FInFlight = false;
    const TAnswer done = FQueue.takeFirst().Done;
    const QPointer<TViewerIPCClient> alive(this);
    if (done)
        done(Answer);
    if (alive && !FInFlight)
        StartNext();
}

void TViewerIPCClient::ReadAvailable()
{
    FReader.Append(FSocket.readAll());
    QList<TIPCMessage> answers;
    while (std::optional<TIPCMessage> message = FReader.Next()) {
        if (message->Has(QStringLiteral("msg")))
            FPushes << *message;
        else
            answers << *message;
    }
    if (FReader.Damaged())
        FSocket.abort();
    if (!FPushes.isEmpty())
        QTimer::singleShot(0, this, &TViewerIPCClient::DeliverPushes);
    const QPointer<TViewerIPCClient> alive(this);
    for (const TIPCMessage &answer : std::as_const(answers)) {
        if (!alive)
            return;
        Finish(answer);
    }
}

void TViewerIPCClient::DeliverPushes()
{
    while (!FPushes.isEmpty()) {
        const TIPCMessage push = FPushes.takeFirst();
        const int msg = push.Text(QStringLiteral("msg")).toInt();
        if (msg == ViewerMsgTakeOver)
            Q_EMIT TakeOver(TakeOverArguments(push));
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
    FrmViewerOut->InfoPane()->HoldFills(true);
}

TQMQuickViewer::TQMQuickViewer(const QStringList &Arguments, QWidget *Parent)
    : TQMQuickViewer(Parent)
{
    Start(Arguments);
}

void TQMQuickViewer::Start(const QStringList &Arguments)
{
    FStarted = true;
    FrmViewerOut->ForceFocusInTextMode = true;
    connect(FrmViewerOut, &TFrmViewer::OnFileOpened, this, &TQMQuickViewer::FileOpened);
    connect(FrmViewerOut, &TFrmViewer::OnCloseQuery, this, &TQMQuickViewer::CloseQuery);
    connect(FrmViewerOut, &TFrmViewer::OnDetachQuery, this, &TQMQuickViewer::DetachFromParent);

    const TViewerCommandLine line = ParseViewerCommandLine(Arguments);
    if (!FSettingsRead || *FSettingsRead != SettingsFilesContent()) {
        ReadSettings(line.Skin);
    } else if (!line.Skin.isEmpty()
               && line.Skin.compare(foundation::SkinManager().CurrentSkinName(), Qt::CaseInsensitive) != 0) {
        // A skin added since the files were read is found too.
        foundation::LoadSkinFiles();
        ApplySkin(line.Skin);
    }
    if (!line.Valid) {
        FailAndClose(QApplication::applicationDisplayName(), ViewerText("Invalid parameters"));
        return;
    }
    if (line.IPC) {
        StartIPC(line);
    } else {
        FFileList = QStringList{line.Path};
        FStartFinished = true;
    }
}

// Both files whole: a settings file a few kilobytes long is read in
// less time than its settings are applied.
QByteArray TQMQuickViewer::SettingsFilesContent()
{
    QByteArray content;
    for (const QString &path : {foundation::IniFilePath, ToolBarLayoutFile()}) {
        QFile file(path);
        content += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        content += '\0';
    }
    return content;
}

void TQMQuickViewer::ReadSettings(const QString &SkinName)
{
    FSettingsRead = SettingsFilesContent();
    // The main program's options (forced view modes among them) are read
    // but never written back from here.
    try {
        foundation::LoadSettings(foundation::IniFilePath);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark viewer: %s", error.what());
    }
    FrmViewerOut->Settings().LoadFromFile(foundation::IniFilePath, QuickViewSection);
    FrmViewerOut->UpdateViewerSettings();
    FrmViewerOut->ToolBars()->LoadLayout(ToolBarLayoutFile());
    FrmViewerOut->FindBar()->cbFindValue->clear();
    FrmViewerOut->FindBar()->cbFindValue->addItems(foundation::ContentHistory);
    foundation::LoadSkinFiles();
    ApplySkin(SkinName);
    ApplyLanguageTexts();
}

void TQMQuickViewer::PrepareAhead()
{
    // The native window too, not shown.
    winId();
    ReadSettings(QString());
    PaintAhead();
    // The pointer's shape is loaded from the cursor theme when first set:
    // set on the window not yet shown, it is there before the first show.
    windowHandle()->setCursor(cursor());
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
    FStartFinished = true;
    foundation::MessageDlgTask(Text, Title, foundation::cbOK, foundation::tdiError);
    QTimer::singleShot(0, this, &QWidget::close);
}

void TQMQuickViewer::StartIPC(const TViewerCommandLine &CommandLine)
{
    FDeleteFilesOnDestroy = CommandLine.DeleteFiles;
    IPCClient = new TViewerIPCClient(CommandLine.ServerName, CommandLine.ID, this);
    connect(IPCClient, &TViewerIPCClient::Pushed, this, &TQMQuickViewer::HandlePush);
    IPCClient->Request(QStringLiteral("myhandle"), QString::number(winId()),
                       [this, embed = CommandLine.Embed](const std::optional<TIPCMessage> &AAnswer) {
                           if (!AAnswer) {
                               FailAndClose(ViewerText("Inter-process problem"),
                                            ViewerText("Communication with main Quillenmark instance failed for "
                                                       "embedding."));
                               return;
                           }
                           AskEmbedding(embed);
                       });
}

void TQMQuickViewer::AskEmbedding(bool Embed)
{
    if (!Embed) {
        AskSearchAndList();
        return;
    }
    // Windows of other processes are not embedded here: the viewer stays a
    // window of its own, and says so by never claiming to be embedded.
    if (FrmViewerOut->OpenWithModeIni == vQMOpenWithAuto)
        FrmViewerOut->OpenWithModeOverride = vQMOpenWithCompact;
    IPCClient->Request(QStringLiteral("embedded"), QStringLiteral("True"),
                       [this](const std::optional<TIPCMessage> &AAnswer) {
                           if (!AAnswer) {
                               FailAndClose(ViewerText("Inter-process problem"),
                                            ViewerText("Communication with main Quillenmark instance failed for "
                                                       "positioning."));
                               return;
                           }
                           AskSearchAndList();
                       });
}

void TQMQuickViewer::AskSearchAndList()
{
    IPCClient->Request(QStringLiteral("searchparams"), QStringLiteral("ready"),
                       [this](const std::optional<TIPCMessage> &AAnswer) {
                           if (AAnswer)
                               ApplySearchParams(AAnswer->Text(QStringLiteral("searchparams")));
                       });
    IPCClient->Request(QStringLiteral("list"), QStringLiteral("ready"),
                       [this](const std::optional<TIPCMessage> &AAnswer) {
                           if (!AAnswer) {
                               FailAndClose(ViewerText("Inter-process problem"),
                                            ViewerText("Communication with main Quillenmark instance failed during "
                                                       "list file request."));
                               return;
                           }
                           for (int i = 0;; ++i) {
                               const QString file = AAnswer->Text(QStringLiteral("list_%1").arg(i));
                               if (file.isEmpty())
                                   break;
                               FFileList << file;
                           }
                           FinishStart();
                       });
}

void TQMQuickViewer::FinishStart()
{
    FStartFinished = true;
    if (FPainted && !FFailed)
        FrmViewerOut->OpenFileList(FFileList, FDeleteFilesOnDestroy);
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
    switch (Msg) {
    case ViewerMsgChangeFile:
        ChangeFile();
        break;
    case ViewerMsgActivateEmbedded:
        FrmViewerOut->ReloadIfNeeded();
        break;
    case ViewerMsgClose:
        close();
        break;
    case ViewerMsgReloadSkin:
        IPCClient->Request(QStringLiteral("skin"), QStringLiteral("ready"),
                           [this](const std::optional<TIPCMessage> &AAnswer) {
                               if (AAnswer && !AAnswer->Text(QStringLiteral("skin")).isEmpty())
                                   ApplySkin(AAnswer->Text(QStringLiteral("skin")));
                           });
        break;
    case ViewerMsgChangeLanguage:
        // An identifier without a language file gives the built-in texts.
        foundation::LanguageManager().SetCurrentLanguageID(WParam);
        ApplyLanguageTexts();
        break;
    default:
        break;
    }
}

void TQMQuickViewer::ApplySkin(const QString &SkinName)
{
    foundation::ReadImmersiveSkinOption();
    foundation::TSkinManager &skins = foundation::SkinManager();
    if (!SkinName.isEmpty() && SkinName.compare(skins.CurrentSkinName(), Qt::CaseInsensitive) != 0)
        skins.SetSkin(SkinName);
    else
        Q_EMIT skins.SkinChanged();
    foundation::SkinControlTree(this);
    TFrmViewer &frame = *FrmViewerOut;
    frame.ColorBackGround = foundation::GetSkinColor(1, false);
    frame.ColorForeGround = foundation::GetSkinColor(0, false);
    frame.ColorBackGroundSel = foundation::GetSkinColor(3, false);
    frame.ColorForeGroundSel = foundation::GetSkinColor(2, false);
    frame.ColorBackGroundFoc = foundation::GetSkinColor(5, false);
    frame.ColorForeGroundFoc = foundation::GetSkinColor(4, false);
    const foundation::TSkinOptions &skin = skins.CurrentSkin();
    if (const foundation::TColor panel = skin.Options(foundation::skncPanel, foundation::sknsNormal).Body.Color1;
        panel != foundation::clNone)
        frame.ColorPanelBackGround = panel;
    if (const foundation::TColor text = skin.Options(foundation::skncButton, foundation::sknsNormal).TextColor;
        text != foundation::clNone)
        frame.ColorPanelForeGround = text;
    frame.ColorAccent = 0x00C0C0C0;
    frame.CommitColorChanges(skins.CurrentSkinName().compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0);
}

void TQMQuickViewer::ApplyLanguageTexts()
{
    // The built-in caption of each named item is kept the first time, so a
    // language without a text for it gives the built-in one back.
    static const char DefaultCaption[] = "QMDefaultCaption";
    for (QAction *action : FrmViewerOut->findChildren<QAction *>()) {
        if (action->objectName().isEmpty())
            continue;
        if (!action->property(DefaultCaption).isValid())
            action->setProperty(DefaultCaption, action->text());
        action->setText(foundation::LanguageManager().FormText(QStringLiteral("QMViewer"),
                                                          action->objectName() + QLatin1String(".Caption"),
                                                          action->property(DefaultCaption).toString()));
    }
}

void TQMQuickViewer::CloseQuery()
{
    if (!FEmbedded || !IPCClient) {
        close();
        return;
    }
    const QPointer<TQMQuickViewer> self(this);
    IPCClient->Request(QStringLiteral("closequery"), QStringLiteral("ready"),
                       [self](const std::optional<TIPCMessage> &AAnswer) {
                           // Answered: the main window closes the viewer.
                           if (self && !AAnswer)
                               self->close();
                       });
}

void TQMQuickViewer::DetachFromParent()
{
    if (FEmbedded && IPCClient)
        IPCClient->Request(QStringLiteral("detachingembeddedwindow"), QStringLiteral("ready"), nullptr);
    FEmbedded = false;
    FrmViewerOut->ForceFocusInTextMode = true;
    FrmViewerOut->DetachAction()->setVisible(false);
    FrmViewerOut->CloseAction()->setVisible(false);
    FitToScreen();
    show();
    activateWindow();
}

void TQMQuickViewer::SaveContentHistory()
{
    // Only the search texts: the main window's other settings saved
    // meanwhile stay as they are.
    foundation::ContentHistory.clear();
    for (int i = 0; i < FrmViewerOut->FindBar()->cbFindValue->count(); ++i)
        foundation::ContentHistory << FrmViewerOut->FindBar()->cbFindValue->itemText(i);
    QString reason;
    try {
        // A failure to write it, told later, goes to the log as one now.
        const auto logFailure = [](const QString &Message) {
            qWarning("Quillenmark viewer: search history not saved: %s", qUtf8Printable(Message));
        };
        if (const auto ini = foundation::TMemIniFile::OpenForUpdate(foundation::IniFilePath, SaveLockTimeoutMs, &reason,
                                                                    logFailure)) {
            ini->WriteString(QStringLiteral("Files"), QStringLiteral("ContentStrings"),
                             foundation::ToDelimitedText(foundation::ContentHistory, QLatin1Char('%')));
            ini->UpdateFile();
            return;
        }
    } catch (const foundation::EIniFileError &error) {
        reason = error.Message();
    }
    qWarning("Quillenmark viewer: search history not saved to %s: %s", qUtf8Printable(foundation::IniFilePath),
             qUtf8Printable(reason));
}

void TQMQuickViewer::ChangeFile()
{
    IPCClient->Request(QStringLiteral("filename"), QStringLiteral("ready"),
                       [this](const std::optional<TIPCMessage> &AAnswer) {
                           if (!AAnswer)
                               return;
                           const QString file = AAnswer->Text(QStringLiteral("filename"));
                           if (file == FrmViewerOut->FilePlaying())
                               return;
                           if (file.isEmpty()) {
                               FrmViewerOut->Clear();
                               return;
                           }
                           const foundation::TWaitCursor wait;
                           FrmViewerOut->OpenFileList(QStringList{file}, false);
                       });
}

void TQMQuickViewer::FileOpened()
{
    const QString name = QFileInfo(FrmViewerOut->FilePlaying()).fileName();
    setWindowTitle(name.isEmpty() ? ViewerText("Quillenmark Viewer") : name);
}

// The files open once the window is on screen and painted: opening a sound
// (its player, its tags) or reading metadata takes a while, and a window
// left unpainted meanwhile looks hung.
void TQMQuickViewer::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FitToScreen();
    windowHandle()->installEventFilter(this);
}

bool TQMQuickViewer::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == windowHandle() && Event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // Queued: the window paints while it handles this very exposure.
        QMetaObject::invokeMethod(this, &TQMQuickViewer::FirstPaintDone, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TQMQuickViewer::FirstPaintDone()
{
    if (FPainted)
        return;
    FPainted = true;
    // Start-up measurements: the window first painted, before its file opens.
    foundation::NoteTimeStamp("QM_FIRST_PAINT_STAMP_FILE");
    FrmViewerOut->InfoPane()->HoldFills(false);
    if (!FFailed && FStartFinished)
        FrmViewerOut->OpenFileList(FFileList, FDeleteFilesOnDestroy);
}

void TQMQuickViewer::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Escape leaves the innermost thing first: the find bar, a rename
        // in the path box, and only then the window.
        if (FrmViewerOut->FindBar()->isVisible())
            FrmViewerOut->FindBar()->Done();
        else if (!FrmViewerOut->PathLabel()->edCurFile->hasFocus())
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
    // The find bar stores its search settings when it closes.
    FrmViewerOut->FindBar()->Done();
    SaveContentHistory();
    // Only the viewer's own section is merged into the current file: the
    // main window's options saved meanwhile stay as they are.
    FrmViewerOut->SaveToIni(foundation::IniFilePath, QuickViewSection);
    FrmViewerOut->ToolBars()->SaveLayout(ToolBarLayoutFile());
}

namespace {

// Start-up measurements end the viewer once its first file painted, that
// is once the main window's answers brought the file list and the library
// of the file's mode is there.
void QuitWhenPainted(TQMQuickViewer &Viewer)
{
    const auto shown = [&Viewer] {
        return Viewer.StartFinished() && Viewer.Painted() && !platform::IsAnyModuleLoading();
    };
    QTimer::singleShot(shown() ? 0 : 10, &Viewer, [&Viewer, shown] {
        if (!shown()) {
            QuitWhenPainted(Viewer);
            return;
        }
        Viewer.repaint();
        foundation::NoteTimeStamp("QM_PAINTED_STAMP_FILE");
        Viewer.close();
    });
}

void ShowViewer(TQMQuickViewer &Viewer)
{
    Viewer.show();
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN"))
        QuitWhenPainted(Viewer);
}

} // namespace

int RunViewerRole(const QStringList &Arguments)
{
    if (qEnvironmentVariableIsSet("QM_UNATTENDED"))
        AnswerQuestionsUnattended();
    // Before the first widget, whose accessibility would look for a bus.
    platform::KeepSessionBusFromStarting();
    QApplication::setApplicationDisplayName(ViewerText("Quillenmark viewer"));
    int exitCode = 0;
    {
        TViewerSpare spare(Arguments);
        const bool isSpare = IsSpareCommandLine(Arguments);
        if (isSpare) {
            // Queued: a main window already gone refuses the spare inside
            // Announce, before the event loop that exit ends runs.
            QObject::connect(&spare, &TViewerSpare::Refused, qApp, [] { QCoreApplication::exit(1); },
                             Qt::QueuedConnection);
            QObject::connect(&spare, &TViewerSpare::Abandoned, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            // Announced before the window is built, so that the answer is
            // there once it is: a hand-over that comes after the answer is
            // read once all that can be done ahead is done.
            // Nobody asked for a spare's window: a spare that cannot serve
            // ends without a word.
            if (!spare.Announce())
                return 1;
        }
        TQMQuickViewer viewer;
        viewer.setAttribute(Qt::WA_QuitOnClose);
        if (isSpare) {
            // A spare handed a viewer before it could announce itself
            // becomes that viewer at once: painting a sample first would
            // only keep the user waiting longer.
            QObject::connect(&spare, &TViewerSpare::Accepted, &viewer, [&viewer](bool HandOverWaiting) {
                if (!HandOverWaiting)
                    viewer.PrepareAhead();
                foundation::NoteTimeStamp("QM_SPARE_READY_STAMP_FILE");
            });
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
