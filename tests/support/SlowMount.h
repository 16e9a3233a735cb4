#pragma once

#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <sys/vfs.h>

// The tests' slow file system (qm_slowfs) mounted on a folder of the test:
// every call answered after DelayMs, its folder "slow" holding Files empty
// files "f0", "f1"... A call in progress there is a worker stuck in a system
// call, as on a hung network mount.
class TSlowMount {
public:
    TSlowMount(const QString &MountPoint, int Files, int DelayMs)
        : FMountPoint(MountPoint)
    {
        QDir().mkpath(MountPoint);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QM_SLOW_FS_FILES"), QString::number(Files));
        environment.insert(QStringLiteral("QM_SLOW_FS_DELAY_MS"), QString::number(DelayMs));
        // Ended by a signal, it would report libfuse's own allocations.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(qEnvironmentVariable("QM_SLOWFS"), {MountPoint, QStringLiteral("-f")});
        FMounted = WaitUntil([&] { return IsFuseMount(MountPoint) || FProcess.state() == QProcess::NotRunning; },
                             20000)
                   && IsFuseMount(MountPoint);
    }
    ~TSlowMount()
    {
        if (FMounted)
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), FMountPoint});
        FProcess.terminate();
        WaitUntil([&] { return FProcess.state() == QProcess::NotRunning; }, 20000);
    }
    TSlowMount(const TSlowMount &) = delete;
    TSlowMount &operator=(const TSlowMount &) = delete;

    bool Mounted() const { return FMounted; }
    QString FilePath(int Index) const { return FMountPoint + QStringLiteral("/slow/f%1").arg(Index); }

    static bool IsFuseMount(const QString &Path)
    {
        constexpr long FuseSuperMagic = 0x65735546;
        struct statfs info {};
        return ::statfs(QFile::encodeName(Path).constData(), &info) == 0 && long(info.f_type) == FuseSuperMagic;
    }

private:
    QString FMountPoint;
    QProcess FProcess;
    bool FMounted = false;
};
