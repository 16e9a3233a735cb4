/*
 * Feeds raw FTP listing text to the list parser and checks the records that come out. Most cases
 * go through one helper that builds a parser, parses the lines, applies link targets, drops the
 * total line and keeps the records of one mask, in that order. The total-line and machine-listing
 * cases call the parser's own steps directly, so that no other step can change the result. No
 * connection is opened: a case is input lines and the fields expected from them.
 */
#include "fileops/uFTPList.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace fileops;

namespace {

// A parser set up as a connection sets it up.
TFTPList ConnectionParser()
{
    TFTPList list;
    // Put in front, so this mask stands ahead of those the list already holds.
    list.Masks.prepend(AnyMonthNameMask());
    // The French rows get their months from here. "juin" and "juil." share their first three
    // letters, so three letters are not enough to tell June from July.
    list.CustomMonthNames = FrenchMonthNames();
    return list;
}

QList<TFTPListRec> Parsed(const QList<QByteArray> &Lines)
{
    // A fresh parser for each call, so no mask or record carries over from one set of lines to the
    // next.
    TFTPList list = ConnectionParser();
    list.Lines = Lines;
    list.ParseLines();
    list.ApplyLinkTargets();
    // The total line has to be gone before the majority is taken. True stands for a Unix server;
    // DOS lines pass through unharmed, as they hold no such line.
    list.RemoveTotalLine(true);
    list.KeepMajorityMask();
    return list.Items;
}

struct TListingRow {
    const char *Line;
    const char *Name;
    bool Directory;
    qint64 Size;
    const char *Time; // "yyyy-MM-dd hh:mm"; empty: the year is inferred
};

// Each line is parsed alone, so the majority step has a single mask to choose and cannot drop the
// record. A Unix line with a year has no time and gives midnight; 03:45PM becomes 15:45 and
// 12:05AM becomes 00:05. Names keep their inner blanks, and "../../.bashrc" comes through
// unchanged: the parser does not judge names, IsSafeLocalName does.
TEST(FTPListTest, ListingLinesOfUnixAndDosServers)
{
    const TListingRow rows[] = {
        {"-rw-r--r--    1 user     group        1234 Jan 15  2021 file.txt", "file.txt", false, 1234, "2021-01-15 00:00"},
        {"drwxr-xr-x   2 ftp ftp 4096 Mar  5  2021 folder", "folder", true, 4096, "2021-03-05 00:00"},
        {"-rw-r--r-- 1 u g 5 Jan 01  2024 my file with  blanks.txt", "my file with  blanks.txt", false, 5,
         "2024-01-01 00:00"},
        {"-rw-r--r-- 1 owner 77 Dec 31  1999 nogroup", "nogroup", false, 77, "1999-12-31 00:00"},
        {"-rw-r--r--+ 1 u g 9 Jul 04  2020 acl.txt", "acl.txt", false, 9, "2020-07-04 00:00"},
        {"lrwxrwxrwx 1 u g 14 Jan 01  2024 docs -> /usr/share/doc", "docs", true, 14, "2024-01-01 00:00"},
        {"lrwxrwxrwx 1 u g 10 Jan 01  2024 notes -> readme.txt", "notes", false, 10, "2024-01-01 00:00"},
        {"-rw-r--r-- 1 u g 5 f\xc3\xa9v 02  2022 fr.txt", "fr.txt", false, 5, "2022-02-02 00:00"},
        {"-rw-r--r-- 1 u g 5 f\xc3\xa9vr. 03  2022 fr2.txt", "fr2.txt", false, 5, "2022-02-03 00:00"},
        {"-rw-r--r-- 1 u g 5 juil. 14  2019 juillet", "juillet", false, 5, "2019-07-14 00:00"},
        {"-rw-r--r-- 1 u g 5 juin 14  2019 juin", "juin", false, 5, "2019-06-14 00:00"},
        {"-rw-r--r-- 1 u g 5 ao\xc3\xbb 15  2018 aout", "aout", false, 5, "2018-08-15 00:00"},
        {"-rw-r--r-- 1 a a 5 Jan 01  2024 ../../.bashrc", "../../.bashrc", false, 5, "2024-01-01 00:00"},
        {"-rw-r--r-- 1 u g 3 Feb 29 10:30 leap", "leap", false, 3, ""},
        {"-rw-r--r-- 1 u g 3 Dec 31 23:59 recent", "recent", false, 3, ""},
        {"01-15-24  03:45PM       <DIR>          Folder", "Folder", true, 0, "2024-01-15 15:45"},
        {"12-31-1999  12:05AM             1024 old file.txt", "old file.txt", false, 1024, "1999-12-31 00:05"},
        {"06-30-21  17:20                  77 iis.log", "iis.log", false, 77, "2021-06-30 17:20"},
    };
    for (const TListingRow &row : rows) {
        const QList<TFTPListRec> items = Parsed({row.Line});
        ASSERT_EQ(items.size(), 1) << row.Line;
        const TFTPListRec &item = items[0];
        EXPECT_EQ(item.FileName, QString::fromUtf8(row.Name)) << row.Line;
        EXPECT_EQ(item.Directory, row.Directory) << row.Line;
        EXPECT_EQ(item.FileSize, row.Size) << row.Line;
        EXPECT_EQ(item.OriginalLine, QByteArray(row.Line));
        // Without a year in the line the result depends on the day the test runs, so there is just
        // an upper bound to check: a listed file may not lie further ahead than tomorrow.
        if (*row.Time)
            EXPECT_EQ(item.FileTime.toString("yyyy-MM-dd hh:mm"), row.Time) << row.Line;
        else
            EXPECT_LE(item.FileTime.date(), QDate::currentDate().addDays(1)) << row.Line;
    }
}

TEST(FTPListTest, LinesNoMaskReadsAreLeftOut)
{
    // The last three lines look like Unix ones but fail in one field: a month nobody knows, day
    // 41, and a line that ends after the date without a name.
    EXPECT_TRUE(Parsed({"total 12", "", "garbage line", "-rw-r--r-- 1 u g 5 Foo 01  2024 badmonth",
                        "-rw-r--r-- 1 u g 5 Jan 41  2024 badday", "drwxr-xr-x 1 u g 5 Jan 01  2024 "})
                    .isEmpty());
    const QList<TFTPListRec> items = Parsed({"total 12", "-rw-r--r-- 1 u g 5 Jan 01  2024 kept"});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].FileName, "kept");
}

TEST(FTPListTest, TheMaskMostLinesMatchedWinsAndTheFirstSeenWinsATie)
{
    // Two formats compete here. One DOS line against two Unix lines leaves a and b, although the
    // DOS line came first. With two of each the count is equal and the mask of the first line
    // wins, which leaves c and d.
    const QByteArray unixA = "-rw-r--r-- 1 u g 5 Jan 01  2024 a";
    const QByteArray unixB = "-rw-r--r-- 1 u g 5 Jan 01  2024 b";
    const QByteArray dos = "01-15-24  03:45PM                5 c";
    const QByteArray dos2 = "01-15-24  03:45PM                5 d";

    QList<TFTPListRec> items = Parsed({dos, unixA, unixB});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FileName, "a");
    EXPECT_EQ(items[1].FileName, "b");

    items = Parsed({dos, dos2, unixA, unixB});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FileName, "c");
    EXPECT_EQ(items[1].FileName, "d");
}

TEST(FTPListTest, TotalLineGoesOnlyFirstAndOnlyOnUnixServers)
{
    // The records are filled by hand, so nothing but RemoveTotalLine acts on them. The last call
    // finds the plain file in front and leaves it: being first is not enough to be removed.
    TFTPList list;
    TFTPListRec total;
    total.FileName = "12";
    total.OriginalLine = "Total 12";
    TFTPListRec file;
    file.FileName = "f";
    file.OriginalLine = "-rw-r--r-- 1 u g 5 Jan 01  2024 f";
    list.Items = {total, file};
    list.RemoveTotalLine(false);
    EXPECT_EQ(list.Items.size(), 2);
    list.RemoveTotalLine(true);
    ASSERT_EQ(list.Items.size(), 1);
    EXPECT_EQ(list.Items[0].FileName, "f");
    list.RemoveTotalLine(true);
    EXPECT_EQ(list.Items.size(), 1);
}

TEST(FTPListTest, MachineListingFacts)
{
    TFTPList list;
    // Seven lines give three records. The entries for the folder itself and its parent are
    // dropped, as are a line without a type fact and one with no blank before its name. Fact names
    // and values may come in either case, as in "Type=Dir".
    list.Lines = {"type=cdir;modify=20240101120000; /pub",
                  "type=pdir;modify=20240101120000; ..",
                  "type=file;size=12;modify=20240102030405.123;perm=adfrw; a b.txt",
                  "Type=Dir;Modify=20231231235959;Perm=flcdmpe; sub",
                  "type=OS.unix=symlink;size=4;modify=20240101000000; link",
                  "size=3; untyped",
                  "type=file;size=1;nameless"};
    list.ParseMLSDLines();
    ASSERT_EQ(list.Items.size(), 3);
    EXPECT_EQ(list.Items[0].FileName, "a b.txt");
    EXPECT_FALSE(list.Items[0].Directory);
    EXPECT_EQ(list.Items[0].FileSize, 12);
    // The stamp 20240102030405.123 is read as UTC and its fraction is dropped, leaving 03:04:05
    // exactly.
    EXPECT_EQ(list.Items[0].FileTime, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_EQ(list.Items[0].Permission, "adfrw");
    EXPECT_EQ(list.Items[1].FileName, "sub");
    EXPECT_TRUE(list.Items[1].Directory);
    EXPECT_EQ(list.Items[2].FileName, "link");
    EXPECT_TRUE(list.Items[2].IsLink);
    // The type fact says that this is a link but not what it points to, so it is not taken for a
    // folder.
    EXPECT_FALSE(list.Items[2].Directory);
}

TEST(FTPListTest, OnlyPlainNamesBecomeLocalNames)
{
    // A name passes when it is one plain path component. Both kinds of slash are refused whatever
    // the platform, and so is a NUL, which would end the name early in a system call. Leading dots
    // alone are no reason to refuse: "..x" is an ordinary name.
    const struct {
        QString Name;
        bool Safe;
    } rows[] = {
        {"file.txt", true},  {".hidden", true},   {"a b", true},         {"..x", true},
        {"", false},         {".", false},        {"..", false},         {"../x", false},
        {"a/b", false},      {"a\\b", false},     {"/etc", false},       {QString("a") + QChar(0) + "b", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(IsSafeLocalName(row.Name), row.Safe) << row.Name.toStdString();
}

} // namespace
