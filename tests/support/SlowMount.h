#pragma once

#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <QStringList>

#include <sys/vfs.h>
#include <unistd.h>

// The tests' slow file system (qm_slowfs) mounted on a folder of the test:
// every call answered after DelayMs, its folder "slow" holding Files empty
// files "f0", "f1"... A call in progress there is a worker stuck in a system
// call, as on a hung network mount.
class TSlowMount {
public:
    // Cached: the kernel keeps what a lookup found for a second, as most
    // network file systems let it. Uncached: every access reaches the file
    // system, so even one from a thread that would have found the answer
    // cached shows in CallsFrom.
    enum class TCaching { Cached, Uncached };

    // Shown: a folder of the test whose files appear, as slowly, in the
    // mount's folder "shown" (ShownPath).
    TSlowMount(const QString &MountPoint, int Files, int DelayMs, TCaching Caching = TCaching::Cached,
               const QString &Shown = QString())
        : FMountPoint(MountPoint)
        , FCallersFile(MountPoint + QStringLiteral(".calls"))
    {
        QDir().mkpath(MountPoint);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QM_SLOW_FS_FILES"), QString::number(Files));
        environment.insert(QStringLiteral("QM_SLOW_FS_DELAY_MS"), QString::number(DelayMs));
        environment.insert(QStringLiteral("QM_SLOW_FS_CALLERS"), FCallersFile);
        environment.insert(QStringLiteral("QM_SLOW_FS_SHOWN"), Shown);
        // Ended by a signal, it would report libfuse's own allocations.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{MountPoint, QStringLiteral("-f")};
        if (Caching == TCaching::Uncached)
            arguments << QStringLiteral("-o") << QStringLiteral("entry_timeout=0,attr_timeout=0,negative_timeout=0");
        FProcess.start(qEnvironmentVariable("QM_SLOWFS"), arguments);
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
    QString ShownPath(const QString &Name) const { return FMountPoint + QStringLiteral("/shown/") + Name; }

    // The calls that reached the file system from a thread, "<call> <path>";
    // by default the calling one.
    QStringList CallsFrom(pid_t Thread = ::gettid()) const
    {
        QFile file(FCallersFile);
        QStringList calls;
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        const QByteArray prefix = QByteArray::number(Thread) + ' ';
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(prefix))
                calls << QString::fromUtf8(line.mid(prefix.size()));
        return calls;
    }

    static bool IsFuseMount(const QString &Path)
    {
        constexpr long FuseSuperMagic = 0x65735546;
        struct statfs info {};
        return ::statfs(QFile::encodeName(Path).constData(), &info) == 0 && long(info.f_type) == FuseSuperMagic;
    }

private:
    QString FMountPoint;
    QString FCallersFile;
    QProcess FProcess;
    bool FMounted = false;
};
