/*
 * Checks the parsing and sorting of the mount table twice over: on a fixed table with known
 * answers, and on the running system against findmnt and df. For the live checks both sides are
 * brought to sets of "target type" lines, so order and repeated lines do not matter. Where a tool
 * gives nothing, the check is skipped or passes over that mount. The volume figures are compared
 * in repeated attempts, as the disk changes while it is measured.
 */
#include "platform/MountTable.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Gives empty output when the program cannot start, takes over 30 seconds or exits with an error;
// the callers read that as "tool not available".
QByteArray Run(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// findmnt's raw output writes unsafe characters as "\xHH".
QByteArray DecodeFindmnt(const QByteArray &Field)
{
    QByteArray text;
    for (qsizetype i = 0; i < Field.size(); ++i) {
        // For "usb\x20stick" the two digits "20" become the byte 0x20, a space; i moves on by 3
        // and the loop adds 1, which passes the four characters of the escape. An escape cut short
        // at the end of the field is copied as it stands.
        if (Field.mid(i, 2) == "\\x" && i + 3 < Field.size()) {
            text.append(char(Field.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            text.append(Field[i]);
        }
    }
    return text;
}

// Target and type of every mount findmnt lists with these options.
QSet<QByteArray> FindmntMounts(const QStringList &Options)
{
    QSet<QByteArray> mounts;
    // Raw output without headings puts one space between the columns and escapes those inside a
    // target, so a split at spaces gives exactly two fields. The empty piece after the last
    // newline has one field and drops out.
    const QByteArray output = Run(QStringLiteral("findmnt"), QStringList{"-rn", "-o", "TARGET,FSTYPE"} + Options);
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            mounts.insert(DecodeFindmnt(fields[0]) + ' ' + fields[1]);
    }
    return mounts;
}

// Builds the same "target type" form as FindmntMounts, so that the two sets can be compared
// directly.
QSet<QByteArray> TargetsAndTypes(const QList<MountEntry> &Entries)
{
    QSet<QByteArray> mounts;
    for (const MountEntry &entry : Entries)
        mounts.insert(entry.MountPoint + ' ' + entry.FileSystemType);
    return mounts;
}

// Twelve good lines and three bad ones at the end: one without the fields, one with a relative
// mount point, and one that stops before the " - " and the file system type. /mnt/data appears
// twice, with ext4 and later with xfs.
const QByteArray FixtureTable =
    "22 1 0:21 / / rw,relatime - overlay overlay rw,lowerdir=/l\n"
    "23 22 0:22 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:23 / /sys rw - sysfs sysfs rw\n"
    "25 24 0:24 / /sys/fs/cgroup rw shared:3 - cgroup2 cgroup2 rw\n"
    "26 22 0:25 / /run/user/1000 rw shared:4 master:1 - tmpfs tmpfs rw\n"
    "27 22 8:17 / /media/usb\\040stick ro,nosuid - vfat /dev/sdb1 rw\n"
    "28 22 8:2 / /mnt/data rw - ext4 /dev/sda2 rw\n"
    "29 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "30 22 0:40 / /mnt/share rw - cifs //server/share rw\n"
    "31 22 8:3 / /mnt/data rw - xfs /dev/sda3 rw\n"
    "32 22 0:41 / /mnt/ram rw - tmpfs none rw\n"
    "33 22 8:4 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "not a mount line\n"
    "34 22 8:5 / relative rw - ext4 /dev/sda5 rw\n"
    "35 22 8:6 / /mnt/x rw shared:1\n";

} // namespace

TEST(MountTable, ParsesEveryWellFormedLineAndDecodesEscapes)
{
    const QList<MountEntry> entries = ParseMountTable(FixtureTable);
    ASSERT_EQ(entries.size(), 12);
    // The table holds "usb\040stick"; 040 is octal for a space.
    EXPECT_EQ(entries[5].MountPoint, "/media/usb stick");
    EXPECT_EQ(entries[5].FileSystemType, "vfat");
    EXPECT_EQ(entries[5].Source, "/dev/sdb1");
    // This line has "ro" among the mount's own options and "rw" among those of the file system
    // after the dash; the mount's own decide.
    EXPECT_TRUE(entries[5].ReadOnly);
    EXPECT_FALSE(entries[6].ReadOnly);
}

TEST(MountTable, UserMountsKeepRootFirstAndLeaveOutPseudoAndSystemPlaces)
{
    QList<MountEntry> entries = ParseMountTable(FixtureTable);
    // The root listed last still comes first.
    entries.append(entries.takeFirst());
    QList<QByteArray> roots;
    QList<QByteArray> types;
    for (const MountEntry &mount : UserMounts(entries)) {
        roots.append(mount.MountPoint);
        types.append(mount.FileSystemType);
    }
    // /mnt/data stands after /mnt/share because it takes the place of its later line, the xfs one,
    // and not that of the ext4 line before the share.
    EXPECT_EQ(roots, (QList<QByteArray>{"/", "/media/usb stick", "/mnt/share", "/mnt/data", "/mnt/ram"}));
    // A point mounted over again shows what was mounted last.
    EXPECT_EQ(types[3], "xfs");
}

TEST(MountTable, DriveKindFollowsTypeAndPlace)
{
    struct Case {
        QByteArray point, type, source;
        DriveKind kind;
    };
    // The type alone is not enough: vfat counts as removable here for its place under /media,
    // while an unfamiliar FUSE type under /mnt stays unknown.
    const Case cases[] = {
        {"/", "ext4", "/dev/vda", DriveKind::Fixed},
        {"/mnt/share", "cifs", "//server/share", DriveKind::Network},
        {"/mnt/nfs", "nfs4", "server:/export", DriveKind::Network},
        {"/mnt/ssh", "fuse.sshfs", "u@host:", DriveKind::Network},
        {"/mnt/cd", "iso9660", "/dev/sr0", DriveKind::Optical},
        {"/mnt/ram", "tmpfs", "none", DriveKind::Ram},
        {"/media/u/KEY", "vfat", "/dev/sdz1", DriveKind::Removable},
        {"/mnt/other", "fuse.weird", "weird", DriveKind::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DriveKindOf({c.point, c.type, c.source, false}), c.kind) << c.point.constData();
}

TEST(MountTable, ReadsTheSameMountsAsFindmnt)
{
    // A running system has at least its root mounted, so an empty set means that findmnt failed.
    const QSet<QByteArray> all = FindmntMounts({});
    if (all.isEmpty())
        GTEST_SKIP() << "findmnt is not available";
    EXPECT_EQ(TargetsAndTypes(ParseMountTable(ReadMountTable())), all);
}

// Every real file system findmnt names outside the system's places is a
// user mount; of the pseudo ones only RAM disks are.
TEST(MountTable, UserMountsAgreeWithFindmntOnRealAndPseudoFileSystems)
{
    const QSet<QByteArray> real = FindmntMounts({"--real"});
    if (real.isEmpty())
        GTEST_SKIP() << "findmnt cannot tell real file systems here";
    const QSet<QByteArray> pseudo = FindmntMounts({"--pseudo"});
    const QSet<QByteArray> user = TargetsAndTypes(UserMounts(ParseMountTable(ReadMountTable())));
    // The closing group ends the match at a whole path part: /dev and /dev/shm are system places,
    // /devices is not.
    const QRegularExpression systemPlace(QStringLiteral("^/(proc|sys|dev|run|boot|efi|snap|var/lib)(/|$)"));
    for (const QByteArray &mount : real) {
        // A target may hold spaces but a type does not, so the cut is at the last one: "/media/usb
        // stick vfat" gives "/media/usb stick".
        const QString target = QString::fromUtf8(mount.left(mount.lastIndexOf(' ')));
        if (target == QLatin1String("/") || !systemPlace.match(target).hasMatch()) {
            EXPECT_TRUE(user.contains(mount)) << mount.constData();
        }
    }
    for (const QByteArray &mount : pseudo) {
        if (user.contains(mount)) {
            EXPECT_TRUE(mount.endsWith(" tmpfs") || mount.endsWith(" ramfs")) << mount.constData();
        }
    }
}

// df's byte counts of a mount.
struct DfFigures {
    // Used is size less free, not size less available: blocks kept for the administrator are free
    // but not available. That is why the three figures are compared separately.
    quint64 total = 0, used = 0, available = 0;
};

std::optional<DfFigures> Df(const QByteArray &Root)
{
    // The first line is df's heading and the second the figures, padded into columns, hence
    // simplified() before the split. Empty output from a failed run splits into a single piece and
    // ends as no value.
    const QList<QByteArray> lines =
        Run(QStringLiteral("df"), {"-B1", "--output=size,used,avail", QString::fromLocal8Bit(Root)}).split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    const QList<QByteArray> fields = lines[1].simplified().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return DfFigures{fields[0].toULongLong(), fields[1].toULongLong(), fields[2].toULongLong()};
}

// Other programs write to the disk meanwhile, and free space as well as
// take it (even back to where it was while ours were read): our figures
// must equal those of two runs of df that agree around them, at least once.
TEST(MountTable, VolumeFiguresEqualDf)
{
    constexpr int Attempts = 200;
    for (const MountEntry &mount : UserMounts(ParseMountTable(ReadMountTable()))) {
        if (!QDir(QString::fromLocal8Bit(mount.MountPoint)).isReadable())
            continue;
        SCOPED_TRACE(mount.MountPoint.constData());
        bool matched = false;
        bool dfRan = false;
        QString last;
        for (int attempt = 0; attempt < Attempts && !matched; ++attempt) {
            // Our reading lies between two runs of df, so a change in between mostly shows as a
            // difference between those two, and the attempt is repeated.
            const std::optional<DfFigures> before = Df(mount.MountPoint);
            const std::optional<VolumeFigures> ours = QueryVolumeFigures(mount.MountPoint);
            const std::optional<DfFigures> after = Df(mount.MountPoint);
            // A mount another test takes down meanwhile, or a dead one,
            // is not read by df either.
            if (!before || !after)
                break;
            // df could read the mount on both sides, so a missing answer of ours is a real failure
            // and not a vanished mount.
            ASSERT_TRUE(ours.has_value());
            dfRan = true;
            const bool quiet = before->used == after->used && before->available == after->available;
            matched = quiet && ours->TotalBytes() == before->total
                      && ours->TotalBytes() - ours->FreeBytes() == before->used
                      && ours->AvailableBytes() == before->available;
            last = QStringLiteral("df %1/%2/%3, ours %4/%5/%6")
                       .arg(before->total)
                       .arg(before->used)
                       .arg(before->available)
                       .arg(ours->TotalBytes())
                       .arg(ours->TotalBytes() - ours->FreeBytes())
                       .arg(ours->AvailableBytes());
        }
        // When df failed at the first attempt, dfRan is still false and the mount is passed over.
        // After one complete attempt a match is required.
        EXPECT_TRUE(matched || !dfRan) << "never equal to two runs of df that agree; last: " << last.toStdString();
    }
    EXPECT_FALSE(QueryVolumeFigures("/no/such/mount/here").has_value());
}
