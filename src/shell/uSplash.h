#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTimer;

// The splash that names the program while a slow start-up builds the main
// window, and the runner of that start-up: one construction step per turn
// of the event loop, so the splash paints between steps and a termination
// signal is read at once instead of after the whole build.
namespace shell {

// The name, tag line and version line the splash shows.
struct TSplashTexts {
    QString Name;
    QString TagLine;
    QString Version;
};
// The product name (with " (Portable)" in portable mode), the tag line of
// the file description (see AboutTagLine) and "Version " + the version.
TSplashTexts SplashTexts(const QString &ProductName, const QString &FileDescription, const QString &ProductVersion,
                         bool Portable);

class TSplash : public QWidget {
    Q_OBJECT
public:
    // Takes the texts from the program's own version information.
    TSplash();

    // The text of the step under way, painted at once.
    void SetStatus(const QString &Text);

    QLabel *lblAboutName = nullptr;
    QLabel *lblAboutTagLine = nullptr;
    QLabel *lblAboutVersion = nullptr;
    QLineEdit *Label2 = nullptr;

Q_SIGNALS:
    // The splash was painted the first time (it is on the screen).
    void FirstPainted();

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    bool FPainted = false;
};

// One step of building the main window: the language constant the splash
// shows while it runs, and the work.
struct TStartUpStep {
    const char *SplashText;
    std::function<void()> Run;
};

// Runs the steps in order, each on its own turn of the event loop. The
// splash shows once the start-up has taken SplashDelayMs and steps remain,
// and the next step waits for its first paint (at most a short while). A
// termination request lets the remaining steps run without pause, so the
// window closes complete, with everything it keeps saved. A step that
// throws ends the run with Failed; no later step runs.
class TStartUpRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int SplashDelayMs = 300;

    explicit TStartUpRunner(QList<TStartUpStep> Steps, QObject *Parent = nullptr);
    ~TStartUpRunner() override;

    // Starts the first step on the next turn of the event loop.
    void Start();
    void RequestTermination();
    bool IsRunning() const { return FRunning; }
    bool TerminationRequested() const { return FTerminationRequested; }
    // The splash while it shows, else null.
    TSplash *Splash() const { return FSplash; }
    // Hides and frees the splash (once the main window shows).
    void CloseSplash();

Q_SIGNALS:
    void Finished();
    void Failed(const QString &Message, const QString &ClassName);

private:
    void RunNextStep();
    void ScheduleNextStep();
    void ShowSplash();

    QList<TStartUpStep> FSteps;
    qsizetype FNext = 0;
    bool FRunning = false;
    bool FTerminationRequested = false;
    QElapsedTimer FClock;
    QPointer<TSplash> FSplash;
    QTimer *FStepTimer = nullptr;
    // A pause before each step and its name on standard error
    // (QM_SLOW_START_MS): a slow start made on purpose, for tests.
    int FSlowStartMs = 0;
};

} // namespace shell
