#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

// Child processes of the real executable with a settings folder and a
// runtime folder of their own, so they neither see nor change the user's.
class MainRoleTest : public TempDirTest {
protected:
    void SetUp() override
    {
        makeDir("config");
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        foundation::InitShellGlobals();
    }

    QString runtimeFolder() const { return pathOf("run"); }
    QString iniFilePath() const { return pathOf("config/Quillenmark/Ini/Quillenmark.ini"); }
    QString socketPath() const { return runtimeFolder() + "/Quillenmark." QM_VERSION; }

    void writeSettings(const QByteArray &content) const { writeFile("config/Quillenmark/Ini/Quillenmark.ini", content); }

    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", pathOf("config"));
        env.insert("XDG_RUNTIME_DIR", runtimeFolder());
        return env;
    }

    // Starts the executable; with quitWhenShown it closes itself (saving its
    // settings) as soon as its main window shows.
    void start(QProcess &program, const QStringList &arguments, bool quitWhenShown = false,
               const QString &executable = QuillenmarkExecutable()) const
    {
        QProcessEnvironment env = childEnvironment();
        if (quitWhenShown)
            env.insert("QM_QUIT_WHEN_SHOWN", "1");
        program.setProcessEnvironment(env);
        program.start(executable, arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    static void expectNormalEnd(QProcess &program)
    {
        if (program.state() != QProcess::NotRunning) {
            ASSERT_TRUE(program.waitForFinished(30000)) << program.program().toStdString();
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    // Starts the executable with each start-up step waiting StepPauseMs
    // and naming itself on standard error.
    void startSlowly(QProcess &program, const QStringList &arguments, int StepPauseMs) const
    {
        QProcessEnvironment env = childEnvironment();
        env.insert("QM_SLOW_START_MS", QString::number(StepPauseMs));
        program.setProcessEnvironment(env);
        program.start(QuillenmarkExecutable(), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Reads the program's standard error until Text shows in it.
    static bool waitForStandardError(QProcess &program, const QByteArray &text)
    {
        const QDeadlineTimer deadline(60000);
        QByteArray seen;
        while (!seen.contains(text) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            seen += program.readAllStandardError();
        }
        return seen.contains(text);
    }

    // Waits until a main window listens for second starts.
    bool waitForMainWindow() const
    {
        const QDeadlineTimer deadline(30000);
        while (!QFileInfo::exists(socketPath()) && !deadline.hasExpired())
            QThread::msleep(50);
        return QFileInfo::exists(socketPath());
    }

    // The folder a panel showed when the program saved its settings.
    static QString savedPanelFolder(const QString &iniFile, const QByteArray &chemin)
    {
        foundation::LoadSettings(iniFile);
        const QByteArray &text = chemin == "CheminLV1" ? foundation::CheminLV1 : foundation::CheminLV2;
        if (text.isEmpty())
            return {};
        const platform::UniqueIDList pidl(foundation::StringToPIDL(text));
        return foundation::PIDLToParsingName(pidl.get());
    }
};
