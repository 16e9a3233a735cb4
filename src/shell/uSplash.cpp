/*
 * Runs the program's start-up as a list of steps on a single-shot timer and, when that takes long,
 * shows a small window naming the program and the step under way. Start arms the timer; each
 * timeout enters RunNextStep, which ends the run, shows the splash, or runs one step and arms the
 * timer again. The splash reports its first paint by a signal, which cuts short the runner's wait
 * for it. The runner owns the splash through a QPointer, so null there means that no splash
 * exists.
 */
#include "shell/uSplash.h"

#include "foundation/uSettingsPaths.h"
#include "foundation/uWindowsVersion.h"
#include "shell/frmAbout.h"
#include "foundation/uLanguageManager.h"
#include "shell/uQMApplication.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace shell {

namespace {

// The next step waits at most this long for the splash's first paint: a
// window manager may never map it.
constexpr int FirstPaintWaitMs = 250;
constexpr int LogoSize = 48;

int SlowStartMs()
{
    bool read = false;
    // An unset variable or text that is no number leaves read false and gives 0, as does "-5";
    // "200" gives a pause of 200 ms.
    const int pause = qEnvironmentVariableIntValue("QM_SLOW_START_MS", &read);
    return read && pause > 0 ? pause : 0;
}

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QLatin1String(Name));
    return label;
}

} // namespace

TSplashTexts SplashTexts(const QString &ProductName, const QString &FileDescription, const QString &ProductVersion,
                         bool Portable)
{
    return {Portable ? ProductName + QLatin1String(" (Portable)") : ProductName, AboutTagLine(FileDescription),
            QLatin1String("Version ") + ProductVersion};
}

TSplash::TSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    // Closing the splash before the main window shows must not end the
    // program as the last window's close would.
    setAttribute(Qt::WA_QuitOnClose, false);
    const foundation::TCEVersionInfo version(QCoreApplication::applicationFilePath());
    const TSplashTexts texts =
        SplashTexts(version.ProductName(), version.FileDescription(), version.ProductVersion(), foundation::IsPortable);

    auto *pnlSplash = new QFrame(this);
    pnlSplash->setObjectName(QStringLiteral("pnlSplash"));
    pnlSplash->setFrameShape(QFrame::Box);
    auto *logo = new QToolButton(pnlSplash);
    logo->setObjectName(QStringLiteral("pnlAboutLogo"));
    logo->setAutoRaise(true);
    logo->setFocusPolicy(Qt::NoFocus);
    logo->setIconSize(QSize(LogoSize, LogoSize));
    logo->setIcon(QIcon::fromTheme(QStringLiteral("system-file-manager"),
                                   QApplication::style()->standardIcon(QStyle::SP_DirIcon)));
    lblAboutName = NewLabel(pnlSplash, "lblAboutName", texts.Name);
    QFont nameFont = lblAboutName->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2);
    lblAboutName->setFont(nameFont);
    lblAboutTagLine = NewLabel(pnlSplash, "lblAboutTagLine", texts.TagLine);
    QFont tagFont = lblAboutTagLine->font();
    tagFont.setBold(true);
    lblAboutTagLine->setFont(tagFont);
    lblAboutVersion = NewLabel(pnlSplash, "lblAboutVersion", texts.Version);
    // The size hint of a line edit does not follow its text, so status texts of different lengths
    // leave the splash at one size.
    Label2 = new QLineEdit(pnlSplash);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setReadOnly(true);
    Label2->setFrame(false);
    Label2->setFocusPolicy(Qt::NoFocus);

    auto *pnlAboutVersion = new QVBoxLayout;
    pnlAboutVersion->addWidget(lblAboutName);
    pnlAboutVersion->addWidget(lblAboutTagLine);
    pnlAboutVersion->addWidget(lblAboutVersion);
    auto *pnlAboutVersionLogo = new QHBoxLayout;
    pnlAboutVersionLogo->addWidget(logo, 0, Qt::AlignTop);
    pnlAboutVersionLogo->addLayout(pnlAboutVersion, 1);
    auto *panel = new QVBoxLayout(pnlSplash);
    panel->setContentsMargins(16, 16, 16, 12);
    panel->addLayout(pnlAboutVersionLogo);
    panel->addSpacing(12);
    panel->addWidget(Label2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlSplash);
    setMinimumWidth(420);
    adjustSize();
    // Needs the size adjustSize has just set. With 1920x1040 available at the origin and a splash
    // of 420x120, the centers are (959, 519) and (209, 59), so the window moves to (750, 460).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSplash::SetStatus(const QString &Text)
{
    Label2->setText(Text);
    // Painted now: the step that follows keeps the event loop busy.
    if (isVisible())
        repaint();
}

void TSplash::paintEvent(QPaintEvent *Event)
{
    QWidget::paintEvent(Event);
    // Each status change paints again, but FirstPainted must go out once only.
    if (FPainted)
        return;
    FPainted = true;
    // Told after the paint has returned.
    QTimer::singleShot(0, this, &TSplash::FirstPainted);
}

TStartUpRunner::TStartUpRunner(QList<TStartUpStep> Steps, QObject *Parent)
    : QObject(Parent)
    , FSteps(std::move(Steps))
    , FStepTimer(new QTimer(this))
    , FSlowStartMs(SlowStartMs())
{
    FStepTimer->setSingleShot(true);
    connect(FStepTimer, &QTimer::timeout, this, &TStartUpRunner::RunNextStep);
}

TStartUpRunner::~TStartUpRunner()
{
    CloseSplash();
}

void TStartUpRunner::Start()
{
    FRunning = true;
    FClock.start();
    ScheduleNextStep();
}

void TStartUpRunner::RequestTermination()
{
    // Starting an active timer restarts it, so a pause or a wait for the first paint is cut to 0
    // and no step is run twice.
    FTerminationRequested = true;
    // The rest runs at once: nothing waits for a splash any more.
    if (FRunning)
        FStepTimer->start(0);
}

void TStartUpRunner::CloseSplash()
{
    // Deleting the splash clears the QPointer, so the destructor may call this again after an
    // earlier close.
    if (!FSplash)
        return;
    FSplash->hide();
    // Called from the runner's own events, never from the splash's.
    delete FSplash.data();
}

void TStartUpRunner::ScheduleNextStep()
{
    FStepTimer->start(FTerminationRequested ? 0 : FSlowStartMs);
}

void TStartUpRunner::ShowSplash()
{
    FSplash = new TSplash;
    connect(FSplash, &TSplash::FirstPainted, this, [this] {
        // An active timer means the next step is still waiting. A paint after 20 ms then replaces
        // the rest of the 250 ms wait with the usual pause. A paint that comes after the wait ran
        // out, or after the run ended, must not start another timeout.
        if (FStepTimer->isActive())
            FStepTimer->start(FTerminationRequested ? 0 : FSlowStartMs);
    });
    // Set before show, so the first paint already carries a text; SetStatus does not repaint a
    // hidden window.
    FSplash->SetStatus(foundation::LangConst(FSteps.at(FNext).SplashText));
    FSplash->show();
}

void TStartUpRunner::RunNextStep()
{
    // A termination request made during a step that then throws leaves the timer armed; this test
    // drops that late timeout.
    if (!FRunning)
        return;
    // Tested before the splash is considered, so a finished run shows none and ShowSplash can read
    // FSteps.at(FNext). An empty list finishes here on the first timeout.
    if (FNext == FSteps.size()) {
        FRunning = false;
        Q_EMIT Finished();
        return;
    }
    if (!FSplash && !FTerminationRequested && FClock.elapsed() >= SplashDelayMs) {
        // The next step waits until the splash is on the screen.
        ShowSplash();
        FStepTimer->start(FirstPaintWaitMs);
        return;
    }
    // The index moves on before the work runs, so a step that throws still counts as taken.
    const TStartUpStep &step = FSteps.at(FNext++);
    if (FSlowStartMs > 0)
        std::fprintf(stderr, "Quillenmark: start-up step %s\n", step.SplashText);
    if (FSplash)
        FSplash->SetStatus(foundation::LangConst(step.SplashText));
    try {
        step.Run();
    } catch (...) {
        // Cleared before the signal, so a slot that asks IsRunning gets false.
        FRunning = false;
        QString message;
        QString className;
        DescribeException(std::current_exception(), message, className);
        Q_EMIT Failed(message, className);
        return;
    }
    ScheduleNextStep();
}

} // namespace shell
