/*
 * Tests the icon lists: shared system lists, which deliver theme icons by index, path, item list
 * or special folder, and private lists, which collect copies scaled to their own cell size. One
 * image index serves lists of different sizes, so tests look it up once and compare the pictures
 * drawn from it. Calls that add a picture return its position, or -1 on failure, and the checks on
 * Count() confirm that failures add nothing. Two tests ask for pictures from a worker thread and
 * depend on whether the GUI thread processes events meanwhile.
 */
#include "foundation/clsQMImageList.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QIcon>
#include <QImageWriter>
#include <QThread>

#include <stdexcept>

using namespace foundation;

namespace {

// Counts pixels that are at least partly visible, since any alpha above 0 qualifies. A null image
// has no width or height and gives 0.
int OpaquePixels(const QImage &Image)
{
    int count = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            count += qAlpha(Image.pixel(x, y)) > 0;
    return count;
}

} // namespace

class QMImageList : public TempDirTest {
protected:
    // Runs before each test, so InitQMImageLists is called repeatedly when several tests share a
    // process.
    void SetUp() override { InitQMImageLists(); }
};

TEST_F(QMImageList, SharedListsHaveTheirSizeAndDrawRealIcons)
{
    // List is a reference, so the cases work on the shared lists themselves; the address
    // comparison after the loop relies on that.
    struct Case {
        TQMImageList &List;
        TImgListStyle Style;
        int Size;
    };
    const Case cases[] = {
        {SmallSysImageList(), ilsSmall, 16},
        {LargeSysImageList(), ilsLarge, 32},
        {ExtraLargeSysImageList(), ilsExtraLarge, 48},
        {JumboSysImageList(), ilsJumbo, 256},
    };
    const int folder = SystemImageIndexOfIconName("folder");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Size);
        EXPECT_TRUE(c.List.SystemImgLst());
        EXPECT_EQ(c.List.ImagelistStyle(), c.Style);
        EXPECT_EQ(c.List.Width(), c.Size);
        EXPECT_EQ(c.List.Height(), c.Size);
        QImage icon;
        ASSERT_TRUE(c.List.ExtractIcon(folder, icon));
        EXPECT_EQ(icon.size(), QSize(c.Size, c.Size));
        // A quarter of the cell must be visible, 64 pixels at size 16 and 16384 at size 256, which
        // rules out an empty or nearly empty picture.
        EXPECT_GT(OpaquePixels(icon), c.Size * c.Size / 4);
    }
    EXPECT_EQ(&SmallSysImageList(), &cases[0].List) << "the accessor answers the same list every time";
    QImage none;
    // An index beyond the last image fails and leaves the output image null.
    EXPECT_FALSE(SmallSysImageList().ExtractIcon(SystemImageCount() + 5, none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(QMImageList, IconIndexFollowsTheKindOfPath)
{
    const QString existing = writeFile("notes.txt", "hello\n");
    makeDir("sub");
    TQMImageList &list = SmallSysImageList();

    // No such file exists, so the icon can only follow from the name; the existing text file must
    // then give the same index.
    const int textIndex = list.GetSystemIconIndex(pathOf("missing.txt"));
    EXPECT_EQ(SystemImageIconName(textIndex), "text-plain");
    EXPECT_EQ(list.GetSystemIconIndex(existing), textIndex);
    EXPECT_EQ(list.GetSystemIconIndex(pathOf("sub")), SystemImageIndexOfIconName("folder"));
    // The true argument asks for the open form of the folder, which is an entry of its own.
    EXPECT_EQ(SystemImageIndexOfPath(QFile::encodeName(pathOf("sub")), true), SystemImageIndexOfIconName("folder-open"));
    EXPECT_EQ(SystemImageIndexOfIconName(""), -1);

    // A name the theme lacks still gets a picture.
    QImage unknown;
    ASSERT_TRUE(list.ExtractIcon(SystemImageIndexOfIconName("quillenmark-no-such-icon"), unknown));
    EXPECT_GT(OpaquePixels(unknown), 16 * 16 / 4);
}

TEST_F(QMImageList, PrivateListsReceiveCopiesAtTheirOwnSize)
{
    // The false argument makes a private list, one that starts empty and is not backed by the
    // system images.
    TQMImageList target(false, ilsLarge);
    const int folder = SystemImageIndexOfIconName("folder");

    // The source is the list the method is called on. Here 0 is not a position, as the unchanged
    // count shows.
    EXPECT_EQ(target.CopyFromSysToImgList(folder, target), 0) << "a private list copies nothing";
    EXPECT_EQ(target.Count(), 0);

    EXPECT_EQ(SmallSysImageList().CopyFromSysToImgList(folder, target), 0);
    // The path overload adds to the same target, so the folder lands at position 1.
    EXPECT_EQ(SmallSysImageList().CopyFromSysToImgList(pathOf("."), target), 1);
    EXPECT_EQ(SmallSysImageList().CopyFromSysToImgList(SystemImageCount() + 1, target), -1);
    EXPECT_EQ(target.Count(), 2);
    // The target decides the size: its cells are 32 pixels although the source is the 16 pixel
    // list.
    EXPECT_EQ(target.Image(0).size(), QSize(32, 32));
    // A path that does not exist throws, whereas an index out of range only returns -1.
    EXPECT_THROW(SmallSysImageList().CopyFromSysToImgList(pathOf("gone"), target), std::runtime_error);

    TQMImageList stretched(false, ilsSmall);
    // SetSize replaces the 16 pixels that came with ilsSmall, and the 256 pixel source is scaled
    // to the new size.
    stretched.SetSize(20, 20);
    EXPECT_EQ(stretched.StretchCopyFromQMImgl(folder, JumboSysImageList()), 0);
    EXPECT_EQ(stretched.Image(0).size(), QSize(20, 20));
    EXPECT_EQ(SmallSysImageList().StretchCopyFromQMImgl(folder, JumboSysImageList()), -1)
        << "the system list takes no loose pictures";
    stretched.Clear();
    EXPECT_EQ(stretched.Count(), 0);
}

TEST_F(QMImageList, GlyphIsCentredOnTheWindowColour)
{
    TQMImageList list(false, ilsSmall);
    QImage glyph(10, 6, QImage::Format_ARGB32);
    glyph.fill(qRgb(255, 0, 0));
    // A 10 by 6 glyph in a 16 by 16 cell starts at x (16 - 10) / 2 = 3 and y (16 - 6) / 2 = 5, so
    // it covers x 3 to 12 and y 5 to 10. The pixels read below are two opposite corners of that
    // area and two points just outside it.
    ASSERT_EQ(list.InsertGlyphInImgl(glyph), 0);
    const QImage cell = list.Image(0);
    const QRgb background = QGuiApplication::palette().color(QPalette::Window).rgb();
    EXPECT_EQ(cell.pixel(3, 5), qRgb(255, 0, 0));
    EXPECT_EQ(cell.pixel(12, 10), qRgb(255, 0, 0));
    EXPECT_EQ(cell.pixel(2, 5), background);
    EXPECT_EQ(cell.pixel(13, 11), background);
    // A null image is refused and adds no cell.
    EXPECT_EQ(list.InsertGlyphInImgl(QImage()), -1);
}

TEST_F(QMImageList, IconsComeFromIconFilesAndDesktopEntries)
{
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(qRgb(0, 0, 255));
    const QString ico = pathOf("blue.ico");
    ASSERT_TRUE(QImageWriter(ico, "ico").write(square));
    const QString png = pathOf("blue.png");
    ASSERT_TRUE(square.save(png));
    // Icon= may hold the full path of a picture, as here, or the name of a theme icon, as in the
    // next entry.
    const QString byPath = writeFile("app.desktop", "[Desktop Entry]\nType=Application\nIcon=" + png.toUtf8() + "\n");
    const QString byName = writeFile("named.desktop", "[Desktop Entry]\nIcon=folder\n");
    // The literal is split after \x7f because the E of ELF is itself a hex digit and would be read
    // as part of the escape. The result is an ELF identification followed by zeros, with no icon
    // in it.
    const QString elf = writeFile("tool", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(120, '\0'));

    TQMImageList target(false, ilsSmall);
    struct Case {
        QString File;
        int Number;
        bool Found;
    };
    // Number counts icons from 0 within a file. The .ico holds a single one, so number 1 is not
    // found.
    const Case cases[] = {
        {ico, 0, true}, {ico, 1, false}, {byPath, 0, true}, {byName, 0, true}, {elf, 0, false}, {pathOf("none.ico"), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // A found icon is appended, so its index equals the count before the call.
        const int before = target.Count();
        const int index = SmallSysImageList().ExtractIconFromFile(c.File, c.Number, target);
        EXPECT_EQ(index, c.Found ? before : -1);
        EXPECT_EQ(target.Count(), before + (c.Found ? 1 : 0));
    }
    // Position 0 holds the first case, the blue .ico, scaled from 32 to 16 pixels.
    EXPECT_EQ(target.Image(0).size(), QSize(16, 16));
    EXPECT_EQ(target.Image(0).pixel(8, 8), qRgb(0, 0, 255));

    EXPECT_EQ(JumboSysImageList().ExtractIconFromFile(ico, 0, target), -1);
    EXPECT_EQ(ExtraLargeSysImageList().ExtractIconFromFile(ico, 0, target), -1);
    // Three of the six cases were found, and the two calls above left that count alone.
    EXPECT_EQ(target.Count(), 3) << "extra-large and jumbo lists add nothing";

    SmallSysImageList().ExtractAllIconsFromFile(ico, target);
    EXPECT_EQ(target.Count(), 1) << "the target is emptied first";
    // The picture is returned directly, at the size of the list it is called on, and is null when
    // the file has no icon.
    EXPECT_EQ(LargeSysImageList().ExtractHIconFromFile(ico, 0).size(), QSize(32, 32));
    EXPECT_TRUE(LargeSysImageList().ExtractHIconFromFile(elf, 0).isNull());

    TQMImageList fromFile(false, ilsLarge);
    EXPECT_EQ(fromFile.InsertGlyphInImgl(ico), 0);
    EXPECT_EQ(fromFile.InsertGlyphInImgl(pathOf("none.png")), -1);
    // The failed insert before it took no position, so this one gets 1.
    EXPECT_EQ(fromFile.InsertGlyphInImgl(QIcon(png)), 1);
    EXPECT_EQ(fromFile.Image(1).pixel(16, 16), qRgb(0, 0, 255));
}

TEST_F(QMImageList, WorkersGetPicturesDrawnByTheGuiThread)
{
    const int index = SystemImageIndexOfIconName("image-x-generic");
    QImage fromWorker;
    // The worker's request is drawn by the GUI thread, so the two threads have to cooperate until
    // it is done.
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = SystemImageOfIndex(index, 24); }));
    worker->start();
    // Waiting in 10 ms slices and processing events in between lets the GUI thread serve the
    // request. A plain wait() would block the very thread the worker is waiting for.
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    ASSERT_FALSE(fromWorker.isNull());
    EXPECT_EQ(fromWorker, SystemImageOfIndex(index, 24)) << "the worker's picture is the GUI thread's";
}

TEST_F(QMImageList, AWorkerAskedToStopDoesNotWaitForTheGuiThread)
{
    const int index = SystemImageIndexOfIconName("video-x-generic");
    QImage fromWorker;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The stop request is made before the picture is asked for, so the call already finds it
        // set.
        QThread::currentThread()->requestInterruption();
        fromWorker = SystemImageOfIndex(index, 40);
    }));
    worker->start();
    // The GUI thread is blocked until the worker ends. If the worker still waited for a picture
    // drawn there, neither would ever continue.
    worker->wait(); // no events are processed meanwhile
    // Only the size is checked: an interrupted worker still gets an image of the requested 40
    // pixels, with no promise about its content.
    EXPECT_EQ(fromWorker.size(), QSize(40, 40));
}

TEST_F(QMImageList, ItemListsAndSpecialFoldersGetTheirIcons)
{
    InitShellGlobals();
    const QString notes = writeFile("notes.txt", "hello\n");
    // Holds the item list for the rest of the test; get() lends it to the calls below.
    const platform::UniqueIDList pidl(PathToPIDL(notes));
    TQMImageList &small = SmallSysImageList();
    const int textIndex = small.GetSystemIconIndex(notes);
    // A file must have the same icon whether it is named by its path or by its item list.
    EXPECT_EQ(small.GetSystemIconIndex(pidl.get()), textIndex);

    QImage byList, byIndex;
    ASSERT_TRUE(LargeSysImageList().ExtractIcon(pidl.get(), byList));
    ASSERT_TRUE(LargeSysImageList().ExtractIcon(textIndex, byIndex));
    EXPECT_EQ(byList, byIndex);
    QImage handle;
    EXPECT_TRUE(small.ExtractHIcon(pidl.get(), handle));
    EXPECT_EQ(handle.size(), QSize(16, 16));
    TQMImageList own(false, ilsSmall);
    QImage untouched;
    // A private list cannot look up icons for item lists; it reports failure and leaves the image
    // null.
    EXPECT_FALSE(own.ExtractHIcon(pidl.get(), untouched));
    EXPECT_TRUE(untouched.isNull());

    // The bin has two accepted names because its icon depends on whether the machine's trash is
    // empty.
    const struct {
        int Folder;
        QStringList IconNames;
    } folders[] = {
        {platform::CSIDL_BITBUCKET, {"user-trash", "user-trash-full"}},
        {platform::CSIDL_DRIVES, {"computer"}},
        {platform::CSIDL_DESKTOP, {"user-desktop"}},
    };
    for (const auto &f : folders) {
        SCOPED_TRACE(f.Folder);
        QImage icon;
        // TCSIDL keeps a folder number apart from a plain int, which ExtractIcon takes as an image
        // index.
        ASSERT_TRUE(small.ExtractIcon(TCSIDL{f.Folder}, icon));
        EXPECT_GT(OpaquePixels(icon), 0);
        const platform::UniqueIDList folder(GetSpecialFolderPIDL(f.Folder));
        EXPECT_TRUE(f.IconNames.contains(SystemImageIconName(small.GetSystemIconIndex(folder.get()))));
    }
    QImage none;
    EXPECT_FALSE(small.ExtractIcon(TCSIDL{platform::CSIDL_NETWORK}, none)) << "no network folder here";
    // The cast selects the item list overload, which answers false for a null list.
    EXPECT_FALSE(small.ExtractIcon(static_cast<PCItemIDList>(nullptr), none));

    TQMImageList stretched(false, ilsSmall);
    stretched.SetSize(24, 24);
    // The item list overload scales in the same way, here from 256 to 24 pixels.
    EXPECT_EQ(stretched.StretchCopyFromQMImgl(RecycleBinPIDL, JumboSysImageList()), 0);
    EXPECT_EQ(stretched.Image(0).size(), QSize(24, 24));
}

TEST_F(QMImageList, AnEntryMissingFromTheThemeIsDrawnAsItsFallback)
{
    const int folder = SystemImageIndexOfIconName("folder");
    // The entry belongs to the first name; the later names only supply a picture when the theme
    // lacks it. The index therefore differs from the folder's while the drawn pictures are equal.
    const int home = SystemImageIndexOfIconNames({"quillenmark-no-such-home", "folder"});
    EXPECT_NE(home, folder);
    // The same first name without a fallback finds the existing entry, so its picture still comes
    // from the names it was first given.
    EXPECT_EQ(SystemImageIndexOfIconNames({"quillenmark-no-such-home"}), home) << "one entry per first name";
    EXPECT_EQ(SystemImageIndexOfIconNames({}), -1);
    QImage drawnHome, drawnFolder;
    ASSERT_TRUE(SmallSysImageList().ExtractIcon(home, drawnHome));
    ASSERT_TRUE(SmallSysImageList().ExtractIcon(folder, drawnFolder));
    EXPECT_EQ(drawnHome, drawnFolder);
}

// File types and the link emblem show the installed icon theme's pictures,
// a type the theme has no picture of its type's generic one (an archive its
// package, a script its script), also without a desktop session telling Qt
// which theme to use.
TEST_F(QMImageList, FileTypesShowTheInstalledThemesPictures)
{
    // The fixed ratio of 1.0 keeps the picture at Size pixels on scaled screens, and the
    // conversion keeps a mere difference in pixel format from making equal pictures compare as
    // unequal.
    const auto themePicture = [](const char *IconName, int Size) {
        return QIcon::fromTheme(QLatin1String(IconName)).pixmap(QSize(Size, Size), 1.0).toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const struct {
        const char *extension;
        const char *icon;
    } kinds[] = {
        {"txt", "text-x-generic"},
        {"png", "image-x-generic"},
        {"zip", "package-x-generic"},
        {"sh", "text-x-script"},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.extension);
        // Stops here if the theme lacks the icon, since there would be no picture to compare with.
        ASSERT_FALSE(QIcon::fromTheme(QLatin1String(kind.icon)).isNull()) << "the theme is installed";
        const int index = GetSysIconIndexByExt(QLatin1String(kind.extension), false, FILE_ATTRIBUTE_NORMAL);
        // Size 16 and size 48 are both compared, because a theme may hold different drawings for
        // them.
        for (int size : {16, 48})
            EXPECT_EQ(SystemImageOfIndex(index, size), themePicture(kind.icon, size));
    }
    // An overlay has a number of its own, which must be turned into an image index before it can
    // be drawn like any other icon.
    const int link = SystemImageIndexOfOverlay(SystemOverlayOfIconName("emblem-symbolic-link"));
    EXPECT_EQ(SystemImageOfIndex(link, 16), themePicture("emblem-symbolic-link", 16));
}
