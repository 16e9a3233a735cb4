#pragma once

#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <linux/magic.h>
#include <sys/vfs.h>

#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

inline bool IsFuseMount(const QString &Path)
{
    struct statfs info {};
    return ::statfs(QFile::encodeName(Path).constData(), &info) == 0 && long(info.f_type) == FUSE_SUPER_MAGIC;
}

// The tests' slow file system mounted on a folder of the test: every call
// answered after DelayMs, its folder "slow" holding Files files.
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

private:
    QString FMountPoint;
    QProcess FProcess;
    bool FMounted = false;
};
