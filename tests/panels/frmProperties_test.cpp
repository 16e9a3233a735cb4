/*
 * Exercises the properties window on real files, symbolic links and permission bits in a temporary
 * directory. Each test hands the window one or more paths as raw bytes, waits until its size count
 * has ended, and then compares its totals, labels and check boxes with what lstat and stat report.
 * The wait comes before any look at the totals, since the count goes on after the constructor
 * returns.
 */
#include "support/EventWait.h"
#include "support/TempDir.h"

#include "panels/frmProperties.h"
#include "platform/FileNameCodec.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to sit in QString's own namespace,
// the global one, and not in the unnamed namespace below.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace panels;

namespace {

// 10 + 20 + 30 bytes in nested folders, a link back to the top (a loop if
// it were followed) and a link to a large file outside, neither entered.
class PropertiesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        writeFile(QStringLiteral("tree/a.bin"), QByteArray(10, 'a'));
        writeFile(QStringLiteral("tree/sub/b.bin"), QByteArray(20, 'b'));
        writeFile(QStringLiteral("tree/sub/deeper/c.bin"), QByteArray(30, 'c'));
        writeFile(QStringLiteral("big.bin"), QByteArray(100000, 'x'));
        // Made after the files, because creating a link does not create the folders it lies in.
        QFile::link(pathOf(QStringLiteral("tree")), pathOf(QStringLiteral("tree/sub/loop")));
        QFile::link(pathOf(QStringLiteral("big.bin")), pathOf(QStringLiteral("tree/big-link")));
    }

    QByteArray Raw(const QString &Relative) const { return platform::TextToFileName(pathOf(Relative)); }

    static void WaitForSize(TfrmProperties &Window)
    {
        // ASSERT_TRUE needs a function returning void, and on a timeout it returns from this
        // helper only.
        ASSERT_TRUE(WaitUntil([&Window] { return Window.SizeDone(); }));
    }
};

TEST_F(PropertiesTest, AFolderShowsItsTotalWithoutFollowingLinks)
{
    TfrmProperties window({Raw(QStringLiteral("tree"))});
    WaitForSize(window);
    struct stat loop {};
    struct stat big {};
    ::lstat(Raw(QStringLiteral("tree/sub/loop")).constData(), &loop);
    ::lstat(Raw(QStringLiteral("tree/big-link")).constData(), &big);
    // The links count with their own size, never their target's.
    EXPECT_EQ(window.Totals().Bytes, 60 + loop.st_size + big.st_size);
    // Three regular files plus the two links. The folders are sub and deeper: the one the window
    // was opened on is not counted.
    EXPECT_EQ(window.Totals().Files, 5);
    EXPECT_EQ(window.Totals().Folders, 2);
    EXPECT_EQ(window.lblName->text(), QStringLiteral("tree"));
    EXPECT_EQ(window.lblLocation->text(), path());
    EXPECT_EQ(window.lblType->text(), QMPropFolder);
    EXPECT_TRUE(window.lblSize->text().contains(QLocale().toString(window.Totals().Bytes)));
    EXPECT_FALSE(window.btnStopSize->isVisible());
}

TEST_F(PropertiesTest, SeveralItemsShowTheirTotals)
{
    TfrmProperties window({Raw(QStringLiteral("tree/a.bin")), Raw(QStringLiteral("tree/sub")),
                           Raw(QStringLiteral("big.bin"))});
    WaitForSize(window);
    struct stat loop {};
    ::lstat(Raw(QStringLiteral("tree/sub/loop")).constData(), &loop);
    EXPECT_EQ(window.Totals().Bytes, 10 + 20 + 30 + loop.st_size + 100000);
    // a.bin, b.bin, c.bin, big.bin and the loop link. Here sub was itself selected among several
    // items and does count, together with deeper.
    EXPECT_EQ(window.Totals().Files, 5);
    EXPECT_EQ(window.Totals().Folders, 2);
    EXPECT_EQ(window.lblName->text(), QStringLiteral("3 items"));
    // Not all in one folder.
    EXPECT_EQ(window.lblLocation->text(), QStringLiteral("-"));
}

TEST_F(PropertiesTest, AFileShowsItsTypeTimesOwnerAndPermissions)
{
    const QString file = writeFile(QStringLiteral("notes.txt"), "hello");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    TfrmProperties window({Raw(QStringLiteral("notes.txt"))});
    WaitForSize(window);
    EXPECT_EQ(window.Totals().Bytes, 5);
    // The description depends on the language in use, so it is looked up and not spelled out.
    EXPECT_EQ(window.lblType->text(), QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment());
    EXPECT_NE(window.lblModified->text(), QStringLiteral("-"));
    EXPECT_FALSE(window.lblOwner->text().isEmpty());
    // Read, write, execute for owner, group and others in turn: 0640 is rw-, r--, ---.
    const bool expected[9] = {true, true, false, true, false, false, false, false, false};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(window.cbPermissions[size_t(i)]->isChecked(), expected[i]) << i;
        EXPECT_TRUE(window.cbPermissions[size_t(i)]->isEnabled()) << i;
    }

    // The owner's execute bit and the others' read bit, set by clicks.
    window.cbPermissions[2]->click();
    window.cbPermissions[6]->click();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Each click reaches the file at once: 0640 + 0100 + 0004 = 0744. Unchecking the owner's write
    // bit below takes off 0200, leaving 0544.
    EXPECT_EQ(st.st_mode & 07777, 0744u);
    window.cbPermissions[1]->click();
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0544u);
}

TEST_F(PropertiesTest, ALinkIsDescribedAndItsPermissionsAreNotOffered)
{
    TfrmProperties window({Raw(QStringLiteral("tree/big-link"))});
    WaitForSize(window);
    EXPECT_EQ(window.lblType->text(), QString(QMPropLinkTo).replace(QLatin1String("%s"), pathOf(QStringLiteral("big.bin"))));
    // chmod follows links, so a change made here would land on big.bin.
    EXPECT_FALSE(window.cbPermissions[0]->isEnabled());
}

TEST_F(PropertiesTest, StoppingKeepsThePartialTotalAndClosingStopsTheWorker)
{
    for (int i = 0; i < 400; ++i)
        writeFile(QStringLiteral("many/d%1/f.bin").arg(i), QByteArray(3, 'f'));
    auto window = std::make_unique<TfrmProperties>(QList<QByteArray>{Raw(QStringLiteral("many"))});
    // The worker may have counted anything from nothing to the whole tree by now, so only the
    // upper bound is sure: 400 files of 3 bytes, 1200.
    window->StopSizing();
    WaitForSize(*window);
    EXPECT_TRUE(window->SizeStopped());
    EXPECT_LE(window->Totals().Bytes, 1200);
    EXPECT_TRUE(window->lblSize->text().contains(QStringLiteral("stopped")));

    // Freed while the worker runs: it is stopped and waited for.
    window = std::make_unique<TfrmProperties>(QList<QByteArray>{Raw(QStringLiteral("many"))});
    window.reset();
    // Delivers whatever is still queued, so that a late call into the freed window would show up
    // within this test.
    QCoreApplication::processEvents();
}

} // namespace
