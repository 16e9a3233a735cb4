#include "foundation/uAssocHandlers.h"
#include "support/ArgumentRecorder.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace foundation;

// A desktop of its own: GIO reads the entries and the association list
// from the XDG folders, set before anything in this process asked GIO.
class AssocHandlersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Root = new QTemporaryDir;
        ASSERT_TRUE(Root->isValid());
        const QString root = Root->path();
        QDir().mkpath(root + "/data/applications");
        QDir().mkpath(root + "/config");
        QDir().mkpath(root + "/sys");
        // The file types come from the system's type database.
        QFile::link("/usr/share/mime", root + "/sys/mime");
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + "/sys"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        Recorder = WriteArgumentRecorder(root + "/recorder.sh", root + "/record");
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        ASSERT_TRUE(icon.save(root + "/alpha.png"));
        writeEntry("zed.desktop", "Zed Editor", "accessories-text-editor");
        writeEntry("alpha.desktop", "Alpha View", root + "/alpha.png");
        writeEntry("nameless.desktop", "", "");
        writeEntry("both.desktop", "Both Tool", "", "image/png;text/csv;", "%F");
        writeEntry("pngonly.desktop", "Png Only", "", "image/png;");
        writeEntry("make.desktop", "Make Tool", "", "text/x-makefile;");
        // The desktop's index of the entries by type, as its tools write it.
        writeFile(root + "/data/applications/mimeinfo.cache",
                  "[MIME Cache]\ntext/plain=zed.desktop;alpha.desktop;nameless.desktop;\n"
                  "text/csv=both.desktop;\nimage/png=both.desktop;pngonly.desktop;\ntext/x-makefile=make.desktop;\n");
        writeFile(root + "/config/mimeapps.list", "[Default Applications]\ntext/plain=zed.desktop\n");
    }
    static void TearDownTestSuite()
    {
        TAssocHandlerManager::FreeInstance();
        delete Root;
    }
    void SetUp() override
    {
        TAssocHandlerManager::FreeInstance();
        QFile::remove(Root->path() + "/record");
    }

    static void writeFile(const QString &Path, const QByteArray &Content)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Content);
    }
    static void writeEntry(const QString &Name, const QString &Caption, const QString &Icon,
                           const QByteArray &Types = "text/plain;", const QByteArray &Files = "%f")
    {
        writeFile(Root->path() + "/data/applications/" + Name,
                  "[Desktop Entry]\nType=Application\nName=" + Caption.toUtf8() + "\nExec=" + Recorder.toUtf8() + " "
                      + Files + "\nIcon=" + Icon.toUtf8() + "\nMimeType=" + Types + "\n");
    }
    static QStringList texts(const QMenu &Menu)
    {
        QStringList list;
        for (QAction *action : Menu.actions())
            list << (action->isSeparator() && action->text().isEmpty() ? "-" : action->text());
        return list;
    }
    static QStringList names(const TAssocHandlerList &Handlers)
    {
        QStringList list;
        for (const TAssocHandler &handler : Handlers)
            list << handler.sName + '|' + handler.sImage16NameInColl + '|' + handler.sImage32NameInColl;
        return list;
    }
    // Asks for the list and waits for it.
    static TAssocHandlerList load(const QString &Extension, TImageCollection &Images)
    {
        bool ready = false;
        TAssocHandlerList answered;
        TAssocHandlerManager::Instance().LoadHandlersAsync(
            Extension,
            [&](const QString &, const TAssocHandlerList &Handlers) {
                answered = Handlers;
                ready = true;
            },
            &Images);
        EXPECT_TRUE(WaitUntil([&] { return ready; }));
        return answered;
    }

    static inline QTemporaryDir *Root = nullptr;
    static inline QString Recorder;
};

// Named programs only, in name order, their images named by their place
// among the kept ones; one enumeration however many ask at once, the
// second request served from the cache.
TEST_F(AssocHandlersTest, RecommendedProgramsAreListedOnceInNameOrder)
{
    TImageCollection images;
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    int answers = 0;
    for (int i = 0; i < 2; ++i)
        manager.LoadHandlersAsync(".txt", [&](const QString &, const TAssocHandlerList &) { ++answers; }, &images);
    const TAssocHandlerList handlers = load(".txt", images);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(names(handlers), (QStringList{"Alpha View|.txt_0_16|.txt_0_32", "Zed Editor|.txt_1_16|.txt_1_32"}));
    EXPECT_EQ(manager.EnumerationCount(), 1);
    EXPECT_EQ(handlers[0].AppID, "alpha.desktop");
    EXPECT_EQ(handlers[0].sPath, Recorder);
    EXPECT_EQ(handlers[0].sIconLocation, Root->path() + "/alpha.png");
    EXPECT_EQ(handlers[1].sIconLocation, "accessories-text-editor");
    for (const char *name : {".txt_0_16", ".txt_0_32", ".txt_1_16", ".txt_1_32"})
        EXPECT_TRUE(images.Contains(name)) << name;

    load(".txt", images);
    EXPECT_EQ(manager.EnumerationCount(), 1);
    ASSERT_NE(manager.GetCachedHandlers(".txt"), nullptr);
    EXPECT_EQ(manager.GetCachedHandlers(".csv"), nullptr);
}

// A change of the user's associations empties the cached extension, its
// images go, and the next request asks the desktop again and sees it.
TEST_F(AssocHandlersTest, AChangedAssociationListEmptiesTheCache)
{
    TImageCollection images;
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    ASSERT_EQ(load(".txt", images).size(), 2u);
    QSignalSpy clearing(&manager, &TAssocHandlerManager::CacheClearForExt);
    QSignalSpy invalidated(&manager, &TAssocHandlerManager::ExtInvalidated);

    writeFile(Root->path() + "/config/mimeapps.list",
              "[Default Applications]\ntext/plain=zed.desktop\n[Removed Associations]\ntext/plain=alpha.desktop;\n");
    ASSERT_TRUE(WaitUntil([&] { return invalidated.count() > 0; }));
    ASSERT_EQ(clearing.count(), 2);
    EXPECT_EQ(clearing[0], (QVariantList{".txt", false}));
    EXPECT_EQ(clearing[1], (QVariantList{".txt", true}));
    EXPECT_EQ(invalidated[0], (QVariantList{".txt"}));
    EXPECT_EQ(manager.GetCachedHandlers(".txt"), nullptr);
    EXPECT_EQ(images.Count(), 0);

    // GIO notices the change on its own watch, which may come a moment later.
    EXPECT_TRUE(WaitUntil([&] {
        manager.InvalidateCacheFor(".txt");
        return names(load(".txt", images)) == QStringList{"Zed Editor|.txt_0_16|.txt_0_32"};
    }));
    EXPECT_GE(manager.EnumerationCount(), 2);
    writeFile(Root->path() + "/config/mimeapps.list", "[Default Applications]\ntext/plain=zed.desktop\n");
    ASSERT_TRUE(WaitUntil([&] { return invalidated.count() > 1; }));
}

// A menu item starts its program with the file as one argument, spaces and
// quotes kept; without a file to open (Abort left set) nothing starts.
TEST_F(AssocHandlersTest, MenuItemsStartTheirProgramWithTheFileAsOneArgument)
{
    TImageCollection images;
    load(".txt", images);
    const QString file = Root->path() + "/a \"quoted\" name's $HOME.txt";
    writeFile(file, "text");
    bool abort = false;
    TAssocHandlerSpTBXHelper helper([&](QStringList &FilePaths, bool &Abort) {
        FilePaths = {file};
        Abort = abort;
    });
    QMenu menu;
    helper.PopulateSubMenuItem(&menu, ".txt", &images, 16, true);
    EXPECT_EQ(texts(menu), (QStringList{"Open with\u2026", "Alpha View", "Zed Editor", "-", "Choose\u2026"}));
    EXPECT_FALSE(menu.actions()[1]->icon().isNull());
    EXPECT_EQ(menu.actions()[2]->toolTip(), Recorder);

    menu.actions()[2]->trigger();
    EXPECT_EQ(RecordedArguments(Root->path() + "/record"), QStringList{file});

    abort = true;
    menu.actions()[1]->trigger();
    menu.actions()[4]->trigger();
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(Root->path() + "/record"));
}

// A menu for several files names the programs all their types share, says
// it is looking until the desktop has answered, and hands the chosen
// program every file; once cached, the next menu fills at once.
TEST_F(AssocHandlersTest, AMenuForSeveralFilesOffersTheProgramsTheirTypesShare)
{
    const QStringList files{Root->path() + "/picture one.png", Root->path() + "/it's a table.csv"};
    for (const QString &file : files)
        writeFile(file, "data");
    TAssocHandlerSpTBXHelper helper([&](QStringList &FilePaths, bool &Abort) {
        FilePaths = files;
        Abort = false;
    });
    helper.OpenWithLabel.clear();
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    QMenu menu;
    helper.FillSubMenuItem(&menu, files, 16, true);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->objectName(), "OpenWithLoading");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return menu.actions().size() > 1; }));
    EXPECT_EQ(texts(menu), (QStringList{"Both Tool", "-", "Choose\u2026"}));
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    ASSERT_NE(manager.GetCachedHandlers(".png"), nullptr);
    EXPECT_EQ(manager.GetCachedHandlers(".png")->size(), 2u);
    EXPECT_EQ(manager.EnumerationCount(), 2);

    menu.actions()[0]->trigger();
    EXPECT_EQ(RecordedArguments(Root->path() + "/record"), files);

    QMenu again;
    helper.FillSubMenuItem(&again, {files[0]}, 16, true);
    EXPECT_EQ(texts(again), (QStringList{"Both Tool", "Png Only", "-", "Choose\u2026"}));
    EXPECT_EQ(manager.EnumerationCount(), 2);

    // A file without an extension is known by its name.
    QMenu named;
    helper.FillSubMenuItem(&named, {Root->path() + "/Makefile"}, 16, true);
    ASSERT_TRUE(WaitUntil([&] { return named.actions().size() > 1; }));
    EXPECT_EQ(texts(named), (QStringList{"Make Tool", "-", "Choose\u2026"}));
}
