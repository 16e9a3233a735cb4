/*
 * Checks which row of a configuration table supplies the handler for a file. A factory of fake
 * handlers is passed to the chooser, and the tests read back the path of the handler chosen.
 * Without forcing, the extension decides; with forcing, the handlers that detect content are asked
 * in table order. AcceptingKinds must be set before a choice, and Made collects what the factory
 * built.
 */
#include "fileops/uNonWinFSChooser.h"

#include "FakeNonWinFS.h"
#include "support/TempDir.h"

using namespace fileops;
using foundation::TNonWinFSIniRecord;

namespace {

// Handlers made by the chooser, with the kind each was made for.
class NonWinFSChooserTest : public TempDirTest {
protected:
    TNonWinFSFactory factory()
    {
        return [this](int PIType) -> std::unique_ptr<TBaseNonWinFS> {
            if (PIType != 1 && PIType != 2)
                return nullptr;
            auto handler = std::make_unique<TFakeArcNonWinFS>();
            handler->Accepts = AcceptingKinds.contains(PIType);
            Made.append(PIType);
            return handler;
        };
    }
    QString choose(const QList<TNonWinFSIniRecord> &Table, const QString &File, bool Force = false)
    {
        const std::unique_ptr<TBaseNonWinFS> handler = DoYouHandleThisNonFSW(Table, factory(), File, Force);
        return handler ? handler->NonFSPIPath() : QStringLiteral("<none>");
    }

    QList<int> AcceptingKinds;
    QList<int> Made;
};

const QString DefaultExtensions = QStringLiteral(
    "7z;arj;bz2;cab;cpgz;cpio;deb;dmg;elf;gz;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;taz;wim;xar;z;zip");

} // namespace

TEST_F(NonWinFSChooserTest, ChoosesByExtension)
{
    // This library exists on disk, unlike missing.wcx. AcceptingKinds stays empty here, so the
    // choices by extension do not rest on a handler's acceptance.
    const QString plugin = writeFile("plugins/packer.wcx", "library");
    const QList<TNonWinFSIniRecord> table = {
        {"rar", pathOf("plugins/missing.wcx"), 0, 1},
        {"rar;lha", plugin, 0, 1},
        {DefaultExtensions, "QUILLENMARK.QMX", 192, 2},
        {"odd", "quillenmark.qmx", 0, 2},
        {"img", plugin, 0, 0},
        {"doc;;txt", plugin, 0, 1},
        {"arc", pathOf("plugins/missing.wcx"), 0, 1},
        {"arc", "gone.wcx", 0, 1},
    };
    const struct {
        const char *File;
        QString Expected;
    } cases[] = {
        {"/data/a.ZIP", "QUILLENMARK.QMX"},
        {"/data/archive.tar.gz", "QUILLENMARK.QMX"},
        // The missing library's row gives way to one that is there...
        {"/data/a.rar", plugin},
        // ...and is chosen when none is, so that its refusal is told.
        {"/data/a.arc", pathOf("plugins/missing.wcx")},
        {"/data/a.odd", "quillenmark.qmx"},
        {"/data/a.img", "<none>"},
        {"/data/a.xyz", "<none>"},
        {"/data/README", plugin},
        {"/data/dotted.folder/README", plugin},
        {"/data/.zip", "QUILLENMARK.QMX"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(choose(table, c.File), c.Expected);
    }
}

TEST_F(NonWinFSChooserTest, AFileWithoutExtensionNeedsAnEmptyElement)
{
    // An empty element may stand first, last or in the middle of the list.
    for (const char *extensions : {";zip", "zip;", "zip;;7z"}) {
        SCOPED_TRACE(extensions);
        EXPECT_EQ(choose({{extensions, "QUILLENMARK.QMX", 0, 2}}, "/data/README"), u"QUILLENMARK.QMX");
    }
    EXPECT_EQ(choose({{DefaultExtensions, "QUILLENMARK.QMX", 0, 2}}, "/data/README"), u"<none>");
}

TEST_F(NonWinFSChooserTest, ForcingAsksOnlyHandlersThatDetectContent)
{
    // The first row has capabilities 3, without the detection bit 64; the second has just that
    // bit.
    const QList<TNonWinFSIniRecord> table = {
        {"zip", "/nowhere/first.wcx", 1 + 2, 1},
        {"", "/nowhere/second.wcx", 64, 1},
        {"", "QUILLENMARK.QMX", 192, 2},
    };
    AcceptingKinds = {1, 2};
    EXPECT_EQ(choose(table, "/data/a.zip", true), u"/nowhere/second.wcx")
        << "the extension is ignored, the library's existence is not checked, and a row without content detection "
           "is never asked";

    AcceptingKinds = {2};
    Made.clear();
    EXPECT_EQ(choose(table, "/data/a.zip", true), u"QUILLENMARK.QMX");
    // The first row's handler is made too, though it is not asked; the second refuses and the
    // third accepts.
    EXPECT_EQ(Made, (QList<int>{1, 1, 2}));

    AcceptingKinds = {};
    EXPECT_EQ(choose(table, "/data/a.zip", true), u"<none>");
}
