#include "foundation/uIniFiles.h"

#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <sys/stat.h>

using foundation::EIniFileError;
using foundation::TIniFile;
using foundation::TMemIniFile;

namespace {

bool SavesWritten()
{
    return WaitUntil([] { return foundation::PendingSettingsWrites() == 0; });
}

// What the disk holds once every save was written.
QByteArray ReadAll(const QString &Path)
{
    EXPECT_TRUE(SavesWritten());
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class IniFileTest : public TempDirTest {};

// Off the window's thread, where OpenForUpdate may wait for the lock.
std::unique_ptr<TMemIniFile> OpenOnWorker(const QString &Path, quint32 TimeoutMs, QString *Reason = nullptr)
{
    std::unique_ptr<TMemIniFile> ini;
    std::thread worker([&] { ini = TMemIniFile::OpenForUpdate(Path, TimeoutMs, Reason); });
    worker.join();
    return ini;
}

// Another program holding the file's lock for HoldMs, as a second instance
// saving its settings does.
class TOtherWriter {
public:
    TOtherWriter(const QString &IniPath, int HoldMs)
        : FIniPath(IniPath)
    {
        const QFileInfo ini(IniPath);
        const QString lockPath = ini.absolutePath() + QStringLiteral("/.") + ini.fileName() + QStringLiteral(".lock");
        FProcess.start(QStringLiteral("flock"),
                       {lockPath, QStringLiteral("sleep"), QString::number(HoldMs / 1000.0, 'f', 3)});
    }
    ~TOtherWriter()
    {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // Whether the lock is taken; the test's own try lets go at once.
    bool Holds() const
    {
        try {
            const TMemIniFile probe(FIniPath, TMemIniFile::omUpdate);
            return false;
        } catch (const EIniFileError &) {
            return true;
        }
    }
    bool Ended() const { return FProcess.state() == QProcess::NotRunning; }

private:
    QString FIniPath;
    QProcess FProcess;
};

} // namespace

TEST_F(IniFileTest, RewriteKeepsForeignTextAndOrderByteForByte)
{
    const QByteArray original = "; written by hand\r\n"
                                "[Other]\r\n"
                                "  Spaced Key =  spaced value  \r\n"
                                "no equals sign here\r\n"
                                "\r\n"
                                "[General]\r\n"
                                "Alpha=1\r\n"
                                "\r\n";
    const QString path = writeFile("a.ini", original);
    TMemIniFile ini(path);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), original);

    EXPECT_EQ(ini.ReadString("other", "SPACED KEY", "?"), "spaced value");
    ini.WriteString("GENERAL", "alpha", "2");
    ini.WriteString("General", "Beta", "3");
    ini.WriteString("New", "Gamma", "4");
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("; written by hand\r\n"
                                        "[Other]\r\n"
                                        "  Spaced Key =  spaced value  \r\n"
                                        "no equals sign here\r\n"
                                        "\r\n"
                                        "[General]\r\n"
                                        "alpha=2\r\n"
                                        "Beta=3\r\n"
                                        "\r\n"
                                        "[New]\r\n"
                                        "Gamma=4\r\n"
                                        "\r\n"));
}

namespace {

// The file's identity: a write through a temporary file gives a new one.
ino_t InodeOf(const QString &Path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

TEST_F(IniFileTest, SavingUnchangedSettingsLeavesTheFileAlone)
{
    const QString path = writeFile("same.ini", "[Window]\nLeft=10\nTop=20\n\n");
    const ino_t before = InodeOf(path);
    {
        const auto ini = OpenOnWorker(path, 1000);
        ASSERT_TRUE(ini);
        ini->WriteInteger("Window", "Left", 10);
        ini->WriteInteger("Window", "Top", 20);
        ini->UpdateFile();
    }
    EXPECT_EQ(InodeOf(path), before);
    EXPECT_EQ(ReadAll(path), QByteArray("[Window]\nLeft=10\nTop=20\n\n"));

    // A changed value, and a file changed behind the object's back, are
    // written as ever.
    TMemIniFile ini(path);
    ini.WriteInteger("Window", "Left", 11);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("[Window]\nLeft=11\nTop=20\n\n"));
    writeFile("same.ini", "[Window]\nLeft=12\n");
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("[Window]\nLeft=11\nTop=20\n\n"));

    // A new file with nothing in it is still made.
    const QString empty = pathOf("empty.ini");
    TMemIniFile(empty).UpdateFile();
    ASSERT_TRUE(SavesWritten());
    EXPECT_TRUE(QFileInfo::exists(empty));
}

TEST_F(IniFileTest, NewFileHasOneBlankLineAfterEachSection)
{
    const QString path = pathOf("new.ini");
    TMemIniFile ini(path);
    ini.WriteInteger("A", "One", 1);
    ini.WriteBool("B", "Two", true);
    ini.WriteInteger("A", "Three", -16777211);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), QByteArray("[A]\nOne=1\nThree=-16777211\n\n[B]\nTwo=1\n\n"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    const QString path = writeFile("a.ini", "[A]\nx=1\ny=2\n\n[B]\nz=3\n\n[C]\nw=4\n");
    TMemIniFile ini(path);
    ini.EraseSection("b");
    ini.DeleteKey("a", "X");
    ini.DeleteKey("missing", "x");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "C"}));
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"y"}));
    EXPECT_EQ(ini.ReadSectionValues("C"), QStringList({"w=4"}));
    EXPECT_EQ(ini.ToBytes(), QByteArray("[A]\ny=2\n\n[C]\nw=4\n"));
    ini.WriteString("c", "v", "5");
    EXPECT_EQ(ini.ToBytes(), QByteArray("[A]\ny=2\n\n[C]\nw=4\nv=5\n")) << "found again after an erase";
}

TEST_F(IniFileTest, ARepeatedSectionNameMeansItsFirstSection)
{
    TMemIniFile ini(writeFile("r.ini", "[A]\nx=1\n[B]\nx=2\n[a]\nx=3\ny=4\n"));
    EXPECT_EQ(ini.ReadString("A", "x", {}), "1");
    EXPECT_EQ(ini.ReadString("A", "y", "none"), "none");
    ini.WriteString("a", "z", "5");
    ini.EraseSection("B");
    EXPECT_EQ(ini.ToBytes(), QByteArray("[A]\nx=1\nz=5\n[a]\nx=3\ny=4\n"));
    ini.EraseSection("A");
    EXPECT_EQ(ini.ReadString("A", "y", {}), "4") << "the next of that name takes over";
}

TEST_F(IniFileTest, EncodingIsDetectedAndKeptOnRewrite)
{
    const QString text = QStringLiteral("[S]\nName=Fran\u00e7ais \u5b98\n");
    const auto encoded = [&](QStringConverter::Encoding encoding, const QByteArray &mark) -> QByteArray {
        return mark + QByteArray(QStringEncoder(encoding, QStringConverter::Flag::Stateless).encode(text));
    };
    const struct {
        const char *name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"utf8", encoded(QStringConverter::Utf8, {}), QStringLiteral("Fran\u00e7ais \u5b98")},
        {"utf8 bom", encoded(QStringConverter::Utf8, "\xEF\xBB\xBF"), QStringLiteral("Fran\u00e7ais \u5b98")},
        {"utf16le bom", encoded(QStringConverter::Utf16LE, "\xFF\xFE"), QStringLiteral("Fran\u00e7ais \u5b98")},
        {"utf16be bom", encoded(QStringConverter::Utf16BE, "\xFE\xFF"), QStringLiteral("Fran\u00e7ais \u5b98")},
        // Not UTF-8: each byte is kept as it was.
        {"8-bit", QByteArray("[S]\nName=Fran\xe7" "ais\n"), QStringLiteral("Fran\u00e7ais")},
    };
    for (const auto &c : cases) {
        const QString path = writeFile(QString::fromLatin1(c.name) + ".ini", c.bytes);
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "Name", {}), c.expected) << c.name;
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(path), c.bytes) << c.name;
    }
}

// Whatever was read comes back byte for byte, however often it is saved.
TEST_F(IniFileTest, RepeatedSavesKeepEveryByte)
{
    const auto utf16le = [](const QString &text) -> QByteArray {
        return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
    };
    const struct {
        const char *name;
        QByteArray bytes;
        bool sectionS; // whether "[S]" reads as a section
        QString valueA;
    } cases[] = {
        {"U+FEFF after a UTF-8 mark is text", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nA=1\n", false, {}},
        {"U+FEFF after a UTF-16 mark is text", utf16le(QStringLiteral("\uFEFF[S]\nA=1\n")), false, {}},
        {"invalid bytes after a UTF-8 mark", "\xEF\xBB\xBF[S]\nA=Fran\xe7" "ais \xc3\xa9 \xed\xa0\x80\n", true,
         QString::fromUtf16(u"Fran\xDCE7" u"ais \u00e9 \xDCED\xDCA0\xDC80")},
        {"lone CR before the last break of an LF file", "[S]\nA=1\nb=2\r\r", true, QStringLiteral("1")},
        {"CR LF lines after an LF first line", "[S]\nA=1\r\nb=2\r\n", true, QStringLiteral("1")},
        {"no break after the last line", "[S]\nA=1", true, QStringLiteral("1")},
        {"CR LF file with a lone CR", "[S]\r\nA=1\r\r\n\r\n", true, QStringLiteral("1")},
        {"CR LF file whose last line ends in CRs without a break", "[S]\r\nA=1\r\nb=2\r\r", true,
         QStringLiteral("1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile("kept.ini", c.bytes);
        for (int save = 1; save <= 2; ++save) {
            TMemIniFile ini(path);
            EXPECT_EQ(ini.SectionExists("S"), c.sectionS);
            EXPECT_EQ(ini.ReadString("S", "A", {}), c.valueA);
            ini.UpdateFile();
            EXPECT_EQ(ReadAll(path), c.bytes) << "save " << save;
        }
    }
}

TEST_F(IniFileTest, NumbersBooleansAndDates)
{
    const QString path = writeFile("n.ini", "[N]\n"
                                            "dec=42\nneg=-16777211\nhex=$FF000005\nhex0x=0x1F\n"
                                            "word=12abc\nempty=\nhuge=99999999999\n"
                                            "b0=0\nb5=5\nbx=yes\n"
                                            "iso=2024-03-05T14:07:09\nlocal=3/5/2024 2:07:09 PM\nbad=someday\n");
    const TMemIniFile ini(path);
    const struct {
        const char *key;
        int expected;
    } integers[] = {{"dec", 42},     {"neg", -16777211}, {"hex", -16777211}, {"hex0x", 31},
                    {"word", -7},    {"empty", -7},      {"huge", -7},       {"missing", -7}};
    for (const auto &c : integers)
        EXPECT_EQ(ini.ReadInteger("n", c.key, -7), c.expected) << c.key;

    EXPECT_FALSE(ini.ReadBool("N", "b0", true));
    EXPECT_TRUE(ini.ReadBool("N", "b5", false));
    EXPECT_TRUE(ini.ReadBool("N", "bx", true));
    EXPECT_FALSE(ini.ReadBool("N", "bx", false));

    const QDateTime expected(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(ini.ReadDateTime("N", "iso", fallback), expected);
    EXPECT_EQ(ini.ReadDateTime("N", "local", fallback).date(), expected.date());
    EXPECT_EQ(ini.ReadDateTime("N", "bad", fallback), fallback);
    EXPECT_EQ(ini.ReadDateTime("N", "empty", fallback), fallback);
}

TEST_F(IniFileTest, LineBreaksInValuesCannotAddKeysOrSections)
{
    const QString path = pathOf("inject.ini");
    TMemIniFile ini(path);
    ini.WriteString("S", "Text", "a\r\n[General]\nRunOnce=1");
    ini.UpdateFile();
    const TMemIniFile reread(path);
    EXPECT_FALSE(reread.SectionExists("General"));
    EXPECT_EQ(reread.ReadString("S", "Text", {}), "a [General] RunOnce=1");
}

TEST_F(IniFileTest, UnreadableOrUnwritablePlacesRaise)
{
    makeDir("folder.ini");
    EXPECT_THROW(TMemIniFile(pathOf("folder.ini")), EIniFileError);

    // A file where a folder is expected; written off the window's thread,
    // whose failures are told later (see below).
    writeFile("plain", "x");
    TMemIniFile ini(pathOf("plain/settings.ini"));
    ini.WriteString("S", "K", "V");
    std::thread([&] { EXPECT_THROW(ini.UpdateFile(), EIniFileError); }).join();
}

TEST_F(IniFileTest, UpdateModeHoldsTheLockUntilDestroyed)
{
    const QString path = writeFile("locked.ini", "[S]\nK=1\n");
    {
        const TMemIniFile holder(path, TMemIniFile::omUpdate);
        EXPECT_THROW(TMemIniFile(path, TMemIniFile::omUpdate), EIniFileError);
        EXPECT_EQ(TMemIniFile(path).ReadInteger("S", "K", 0), 1) << "readers need no lock";
        QString reason;
        EXPECT_EQ(OpenOnWorker(path, 250, &reason), nullptr);
        EXPECT_TRUE(reason.contains("in use by another process")) << reason.toStdString();
    }
    EXPECT_NE(OpenOnWorker(path, 0), nullptr);
}

TEST_F(IniFileTest, OpenForUpdateWaitsForAWriterThatFinishes)
{
    const QString path = writeFile("busy.ini", "[S]\nK=1\n");
    auto otherWriter = std::make_unique<TMemIniFile>(path, TMemIniFile::omUpdate);
    std::thread release([&otherWriter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        otherWriter.reset();
    });
    const std::unique_ptr<TMemIniFile> ini = OpenOnWorker(path, 5000);
    release.join();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->ReadInteger("S", "K", 0), 1);
}

TEST_F(IniFileTest, OpenForUpdateGivesUpOnAFolderInPlaceOfTheFile)
{
    makeDir("settings.ini");
    QString reason;
    EXPECT_EQ(OpenOnWorker(pathOf("settings.ini"), 200, &reason), nullptr);
    EXPECT_TRUE(reason.contains("it is a folder")) << reason.toStdString();
    // The window's thread hears it at once: waiting would not change it.
    reason.clear();
    EXPECT_EQ(TMemIniFile::OpenForUpdate(pathOf("settings.ini"), 200, &reason), nullptr);
    EXPECT_TRUE(reason.contains("it is a folder")) << reason.toStdString();
}

// The window's thread does not wait for another writer: it reads the file as
// it is, and its changes reach the file, in the order they were made, once
// the other writer lets go.
TEST_F(IniFileTest, TheWindowsThreadWritesABusyFileOnceItIsFree)
{
    const QString path = writeFile("busy.ini", "[S]\nK=1\nKeep=yes\n");
    QStringList failures;
    foundation::SetSettingsWriteFailureReporter([&](const QString &Message) { failures << Message; });
    TOtherWriter other(path, 2000);
    ASSERT_TRUE(WaitUntil([&] { return other.Holds() || other.Ended(); }));
    ASSERT_TRUE(other.Holds());
    {
        TStallWatch watch;
        const auto first = TMemIniFile::OpenForUpdate(path, 10000);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->WritesLater());
        EXPECT_EQ(first->ReadInteger("S", "K", 0), 1);
        first->WriteInteger("S", "K", 2);
        first->DeleteKey("S", "Keep");
        first->UpdateFile();
        const auto second = TMemIniFile::OpenForUpdate(path, 10000);
        ASSERT_NE(second, nullptr);
        second->WriteInteger("S", "K", 3);
        second->WriteString("T", "New", "x");
        second->UpdateFile();
        QCoreApplication::processEvents();
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    EXPECT_EQ(TMemIniFile(path).ReadInteger("S", "K", 0), 1) << "nothing is written while the file is held";
    ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
    const TMemIniFile written(path);
    EXPECT_EQ(written.ReadInteger("S", "K", 0), 3);
    EXPECT_FALSE(written.ValueExists("S", "Keep"));
    EXPECT_EQ(written.ReadString("T", "New", {}), "x");
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    foundation::SetSettingsWriteFailureReporter({});
}

// A file held past the caller's time is left as it was, and the failure is
// told, to the caller's own handler or else to the settings reporter, naming
// the file and the reason.
TEST_F(IniFileTest, AFileHeldPastItsTimeIsLeftAloneAndTheFailureTold)
{
    for (const bool ownHandler : {true, false}) {
        SCOPED_TRACE(ownHandler ? "the caller's handler" : "the settings reporter");
        const QString path = writeFile("held.ini", "[S]\nK=1\n");
        QStringList told;
        QStringList reported;
        foundation::SetSettingsWriteFailureReporter([&](const QString &Message) { reported << Message; });
        TOtherWriter other(path, 4000);
        ASSERT_TRUE(WaitUntil([&] { return other.Holds() || other.Ended(); }));
        TStallWatch watch;
        std::function<void(const QString &)> handler;
        if (ownHandler)
            handler = [&](const QString &Message) { told << Message; };
        const auto ini = TMemIniFile::OpenForUpdate(path, 300, nullptr, handler);
        ASSERT_NE(ini, nullptr);
        ini->WriteInteger("S", "K", 2);
        ini->UpdateFile();
        ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        const QStringList &messages = ownHandler ? told : reported;
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QDir::toNativeSeparators(path))) << messages.first().toStdString();
        EXPECT_TRUE(messages.first().contains("in use by another process")) << messages.first().toStdString();
        EXPECT_TRUE((ownHandler ? reported : told).isEmpty());
        EXPECT_EQ(ReadAll(path), "[S]\nK=1\n");
    }
    foundation::SetSettingsWriteFailureReporter({});
}

TEST_F(IniFileTest, DirectWriteIniReachesTheDiskAtOnce)
{
    const QString path = pathOf("direct.ini");
    TIniFile ini(path);
    ini.WriteString("S", "A", "1");
    EXPECT_EQ(TMemIniFile(path).ReadString("S", "A", {}), "1");
    ini.ReplaceSection("S", {{"x;y", "5,a.wcx"}, {"z", "7,b.qmx"}});
    EXPECT_EQ(ini.ReadSectionValues("s"), QStringList({"x;y=5,a.wcx", "z=7,b.qmx"}));
    ini.DeleteKey("S", "z");
    EXPECT_EQ(TMemIniFile(path).ReadSection("S"), QStringList({"x;y"}));
    ini.EraseSection("S");
    EXPECT_FALSE(ini.SectionExists("S"));
}

namespace {

// A settings file on the tests' slow file system, which cannot be written:
// its save keeps the settings writer busy for a while, then fails.
constexpr int SlowCallMs = 50;

std::string Joined(const QStringList &Texts)
{
    return Texts.join(u'\n').toStdString();
}

} // namespace

// Saves of the window's thread return without a call to the disk, even for
// a file on a file system slow to answer: the settings writer writes them in
// order on its own thread. A read before the save was written sees the saved
// bytes, a newer save of a file wins over an older one, and a save that
// cannot be written is told on the window's thread, naming the file.
TEST_F(IniFileTest, SavesOfTheWindowsThreadAreWrittenByTheSettingsWriter)
{
    const TSlowMount mount(pathOf("mnt"), 1, SlowCallMs, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    QStringList reported;
    foundation::SetSettingsWriteFailureReporter([&](const QString &Message) { reported << Message; });
    TMemIniFile slow(mount.FilePath(0));
    slow.WriteString("S", "K", "slow");
    const QString path = writeFile("fast.ini", "[S]\nK=0\n");
    TMemIniFile first(path);
    first.WriteString("S", "K", "1");

    const qsizetype callsBefore = mount.CallsFrom().size();
    TStallWatch watch;
    slow.UpdateFile();
    first.UpdateFile();
    EXPECT_EQ(TMemIniFile(path).ReadString("S", "K", {}), "1") << "a read sees the save the writer has still to write";
    const auto second = TMemIniFile::OpenForUpdate(path, 5000);
    ASSERT_NE(second, nullptr);
    second->WriteString("S", "K", "2");
    second->WriteString("T", "New", "x");
    second->UpdateFile();
    EXPECT_EQ(TMemIniFile(path).ReadString("T", "New", {}), "x");
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";

    EXPECT_EQ(ReadAll(path), "[S]\nK=2\n\n[T]\nNew=x\n\n");
    ASSERT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }));
    ASSERT_EQ(reported.size(), 1) << Joined(reported);
    EXPECT_TRUE(reported.first().contains(QDir::toNativeSeparators(mount.FilePath(0)))) << Joined(reported);
    EXPECT_TRUE(reported.first().contains("could not be saved")) << Joined(reported);
    foundation::SetSettingsWriteFailureReporter({});
}

// A save of the window's thread that cannot be written is told there, to
// the settings failure reporter, or to the handler the file was opened
// with, naming the file and the reason. Nothing is left on the disk.
TEST_F(IniFileTest, AFailedSaveOfTheWindowsThreadIsToldThere)
{
    const auto onWindowsThread = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    QStringList reported;
    foundation::SetSettingsWriteFailureReporter([&](const QString &Message) {
        EXPECT_TRUE(onWindowsThread());
        reported << Message;
    });
    // A file where a folder is expected.
    writeFile("plain", "x");
    const QString underAFile = pathOf("plain/settings.ini");
    TMemIniFile ini(underAFile);
    ini.WriteString("S", "K", "V");
    EXPECT_NO_THROW(ini.UpdateFile());
    // A folder removed while its file was open for an update.
    const QString removed = writeFile("gone/settings.ini", "[S]\nK=1\n");
    QStringList toldTheCaller;
    {
        const auto opened = TMemIniFile::OpenForUpdate(removed, 1000, nullptr, [&](const QString &Message) {
            EXPECT_TRUE(onWindowsThread());
            toldTheCaller << Message;
        });
        ASSERT_NE(opened, nullptr);
        opened->WriteInteger("S", "K", 2);
        ASSERT_TRUE(QDir(pathOf("gone")).removeRecursively());
        EXPECT_NO_THROW(opened->UpdateFile());
    }

    ASSERT_TRUE(WaitUntil([&] { return !reported.isEmpty() && !toldTheCaller.isEmpty(); }));
    ASSERT_TRUE(SavesWritten());
    ASSERT_EQ(reported.size(), 1) << Joined(reported);
    EXPECT_TRUE(reported.first().contains(QDir::toNativeSeparators(underAFile))) << Joined(reported);
    EXPECT_TRUE(reported.first().contains("Not a directory")) << Joined(reported);
    ASSERT_EQ(toldTheCaller.size(), 1) << Joined(toldTheCaller);
    EXPECT_TRUE(toldTheCaller.first().contains(QDir::toNativeSeparators(removed))) << Joined(toldTheCaller);
    EXPECT_TRUE(toldTheCaller.first().contains("No such file or directory")) << Joined(toldTheCaller);
    EXPECT_EQ(ReadAll(pathOf("plain")), "x");
    EXPECT_FALSE(QFileInfo::exists(pathOf("gone")));
    foundation::SetSettingsWriteFailureReporter({});
}

// What another process of ours is handed waits for the saves made before
// it: it goes at once when none waits; after a save the settings writer is
// still busy with (behind one on a slow file system), it goes once the file
// holds the saved bytes; and not at all once its context is gone.
TEST_F(IniFileTest, WhatWaitsForTheSavesGoesOnceTheyAreWritten)
{
    QObject context;
    int atOnce = 0;
    foundation::WhenSettingsWritten(&context, [&] { ++atOnce; });
    EXPECT_EQ(atOnce, 1) << "nothing waited";

    // Slow enough that the writer cannot be done before the test looks.
    constexpr int SlowWriterCallMs = 500;
    const TSlowMount mount(pathOf("mnt"), 1, SlowWriterCallMs, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    foundation::SetSettingsWriteFailureReporter([](const QString &) {});
    TMemIniFile slow(mount.FilePath(0));
    slow.WriteString("S", "K", "slow");
    slow.UpdateFile();
    const QString path = pathOf("saved.ini");
    TMemIniFile saved(path);
    saved.WriteString("S", "K", "saved");
    saved.UpdateFile();
    std::optional<QByteArray> seen;
    foundation::WhenSettingsWritten(&context, [&] {
        QFile file(path);
        seen = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    });
    bool ranForAContextGone = false;
    {
        QObject gone;
        foundation::WhenSettingsWritten(&gone, [&] { ranForAContextGone = true; });
    }
    bool last = false;
    foundation::WhenSettingsWritten(&context, [&] { last = true; });
    EXPECT_FALSE(seen.has_value()) << "not before the writer wrote";

    ASSERT_TRUE(WaitUntil([&] { return last; }));
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->contains("K=saved")) << seen->toStdString();
    EXPECT_EQ(*seen, ReadAll(path));
    EXPECT_FALSE(ranForAContextGone);
    foundation::SetSettingsWriteFailureReporter({});
}

// The child process of the next test: a save waits behind one the writer is
// slow to fail, and the process ends at once.
TEST(IniFileChild, SaveAndQuit)
{
    const QString slowFile = qEnvironmentVariable("QM_INI_CHILD_SLOW_FILE");
    if (slowFile.isEmpty())
        GTEST_SKIP() << "child process only";
    TMemIniFile slow(slowFile);
    slow.WriteString("S", "K", "slow");
    slow.UpdateFile();
    TMemIniFile kept(qEnvironmentVariable("QM_INI_CHILD_FILE"));
    kept.WriteString("S", "K", "kept");
    kept.UpdateFile();
}

// A process that ends right after a save of its window's thread writes it
// before it goes; a save that fails then is told in the log.
TEST_F(IniFileTest, QuittingRightAfterASaveKeepsIt)
{
    const TSlowMount mount(pathOf("mnt"), 1, SlowCallMs, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString path = pathOf("kept.ini");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QM_INI_CHILD_SLOW_FILE", mount.FilePath(0));
    environment.insert("QM_INI_CHILD_FILE", path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IniFileChild.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(ReadAll(path), "[S]\nK=kept\n\n");
    EXPECT_TRUE(output.contains(QDir::toNativeSeparators(mount.FilePath(0)))) << output.toStdString();
}
