// qm-test-label: xvfb
#include "support/TempDir.h"
#include "support/WaveFixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// What a viewer process starts before its window first paints, from the
// kernel's own account (strace): every program it runs or tries to run,
// in the order of the log, up to the moment it notes its first paint. On
// a real X server, where the toolkit's accessibility looks for a session
// bus, and with none announced.
namespace {

class ViewerFirstPaintTest : public TempDirTest {
protected:
    struct TStartLog {
        bool Painted = false;
        QStringList ProgramsBefore; // ours not counted
    };

    TStartLog StartLogOf(const QString &File)
    {
        const QString log = pathOf(QStringLiteral("strace.log"));
        const QString stamp = pathOf(QStringLiteral("first-paint"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), pathOf(QStringLiteral("config")));
        environment.insert(QStringLiteral("QM_UNATTENDED"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QM_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QM_FIRST_PAINT_STAMP_FILE"), stamp);
        // The leak checker cannot run under a tracer.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        QProcess tracer;
        tracer.setProcessEnvironment(environment);
        tracer.start(QStringLiteral("strace"), {"-f", "-qq", "-e", "trace=execve,openat", "-o", log,
                                                QuillenmarkExecutable(), "-QMViewer", File});
        if (!tracer.waitForFinished(120000) || tracer.exitCode() != 0) {
            ADD_FAILURE() << "the viewer under strace: " << tracer.readAllStandardError().constData();
            return {};
        }
        QFile account(log);
        if (!account.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no strace log";
            return {};
        }
        static const QRegularExpression started(QStringLiteral("execve\\(\"([^\"]+)\""));
        TStartLog result;
        bool ours = true;
        for (const QByteArray &line : account.readAll().split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            if (text.contains(QStringLiteral("openat(")) && text.contains(stamp)) {
                result.Painted = true;
                break;
            }
            const QRegularExpressionMatch match = started.match(text);
            if (!match.hasMatch())
                continue;
            if (!std::exchange(ours, false))
                result.ProgramsBefore << match.captured(1);
        }
        return result;
    }
};

// Nothing for a text file, a picture or a sound: no bus daemon, no
// ExifTool, no media helper; metadata and players come after the paint.
TEST_F(ViewerFirstPaintTest, NoProgramIsStartedBeforeTheFirstPaint)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(pathOf(QStringLiteral("photo.jpg")), "JPEG"));
    const QStringList files = {writeFile(QStringLiteral("notes.txt"), "a text to view\n"),
                               pathOf(QStringLiteral("photo.jpg")),
                               writeFile(QStringLiteral("tone.wav"), fixtures::ToneWav(8000, 1, 500))};
    for (const QString &file : files) {
        const TStartLog start = StartLogOf(file);
        EXPECT_TRUE(start.Painted) << "no first paint noted for " << qPrintable(file);
        EXPECT_EQ(start.ProgramsBefore, QStringList()) << qPrintable(file);
    }
}

} // namespace
