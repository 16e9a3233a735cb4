// Start-up of the main role until its main window shows, against the same
// measurement of a program that only shows one empty Qt window. Both run as
// fresh child processes on the platform named by QT_QPA_PLATFORM (offscreen
// when unset), with settings and runtime folders of their own. The
// executable is QM_EXECUTABLE, else "../bin/quillenmark" beside this one.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr const char *EmptyWindowSwitch = "--empty-window";

int RunEmptyWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 700);
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    return QApplication::exec();
}

QString QuillenmarkPath()
{
    const QString configured = qEnvironmentVariable("QM_EXECUTABLE");
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quillenmark")
                                : configured;
}

// Times one child from its start to its end, in a private settings folder.
void TimeChildStarts(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QM_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        child.start(program, arguments);
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not end normally");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_StartupToFirstWindow_Quillenmark(benchmark::State &state)
{
    TimeChildStarts(state, QuillenmarkPath(), {QStringLiteral("-New")});
}

void BM_StartupToFirstWindow_EmptyQtWindow(benchmark::State &state)
{
    TimeChildStarts(state, QCoreApplication::applicationFilePath(), {QLatin1String(EmptyWindowSwitch)});
}

BENCHMARK(BM_StartupToFirstWindow_EmptyQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartupToFirstWindow_Quillenmark)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], EmptyWindowSwitch) == 0)
        return RunEmptyWindow(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
