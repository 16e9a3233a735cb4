/*
 * Tests how a picture file or shell item becomes a bitmap that fits a requested box, how that
 * bitmap is premultiplied and drawn, and how results are kept in the desktop's shared thumbnail
 * cache. A request goes in with Width, Height and AllowIcon; on success the same object comes back
 * with Bitmap filled and the size replaced by the real one, on failure it is unchanged. The
 * ShellThumbnail tests write real files into a temporary folder and point XDG_CACHE_HOME there
 * before the first request, then inspect both the request and the PNG stored in the cache.
 */
#include "foundation/uThumbRequestFormats.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>
#include <utime.h>

using namespace foundation;

namespace {

// Filling happens in ARGB32, where the value is a plain colour, and the conversion comes after.
// Filling the target format directly would give the number another meaning in some formats.
QImage Filled(int Width, int Height, QRgb Colour, QImage::Format Format = QImage::Format_ARGB32)
{
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Colour);
    return image.convertToFormat(Format);
}

// Allows 2 steps per colour channel for rounding in blending and scaling: half red over white may
// come out as 127 or 128. Alpha is not compared.
bool Near(QRgb Actual, QRgb Expected)
{
    return qAbs(qRed(Actual) - qRed(Expected)) <= 2 && qAbs(qGreen(Actual) - qGreen(Expected)) <= 2
           && qAbs(qBlue(Actual) - qBlue(Expected)) <= 2;
}

// Keeps just the permission bits, dropping the file type, so results compare with octal modes such
// as 0600. The struct is zeroed first so that a failed stat is meant to show as mode 0, which
// matches no expected value.
mode_t ModeOf(const QString &Path)
{
    struct stat st {};
    ::stat(QFile::encodeName(Path).constData(), &st);
    return st.st_mode & 0777;
}

// Takes raw bytes, so names that are not valid text work too. utime sets whole seconds, which
// makes the Thumb::MTime text predictable. ASSERT_EQ needs a void function and leaves only this
// helper, not the calling test.
void SetModificationTime(const QByteArray &RawPath, time_t When)
{
    const utimbuf times{When, When};
    ASSERT_EQ(::utime(RawPath.constData(), &times), 0);
}

} // namespace

TEST(PremultTable, HoldsTheProductRoundedDown)
{
    struct Case {
        int Alpha, Value, Expected;
    };
    // Entries are Alpha * Value / 255 with the fraction cut off: 200 * 200 / 255 is 156.86 and
    // gives 156, 254 * 254 / 255 is just above 253 and gives 253.
    const Case cases[] = {{0, 200, 0}, {255, 77, 77}, {200, 200, 156}, {128, 255, 128}, {1, 254, 0}, {254, 254, 253}};
    for (const Case &c : cases) {
        EXPECT_EQ(PremultTable[c.Alpha * 256 + c.Value], c.Expected) << c.Alpha << " x " << c.Value;
        EXPECT_EQ(PremultTable[c.Value * 256 + c.Alpha], c.Expected) << "the table is symmetric";
    }
}

TEST(ThumbRequestFormats, PremultipliedCopyUsesTheTableAndIsKept)
{
    TThumbRequestFormats thumb;
    EXPECT_TRUE(thumb.AllowIcon);
    EXPECT_FALSE(thumb.HasBitmap());
    // Without a bitmap the premultiplied copy is a null image, so callers may ask for it before
    // anything is loaded.
    EXPECT_TRUE(thumb.BitmapPremult().isNull());

    thumb.Bitmap = Filled(2, 2, qRgba(200, 100, 50, 200));
    const QImage premult = thumb.BitmapPremult();
    ASSERT_TRUE(thumb.HasBitmapPremult());
    EXPECT_EQ(premult.format(), QImage::Format_ARGB32_Premultiplied);
    // Rounded down, where a rounding conversion would give red 157.
    EXPECT_EQ(reinterpret_cast<const QRgb *>(premult.constScanLine(0))[0], qRgba(156, 78, 39, 200));

    // Replacing Bitmap does not renew the copy once it is made; an equal cacheKey shows that the
    // same image data is returned. New content therefore calls for a new request object, as used
    // for the next check.
    thumb.Bitmap = Filled(2, 2, qRgba(0, 0, 0, 0));
    EXPECT_EQ(thumb.BitmapPremult().cacheKey(), premult.cacheKey()) << "the first copy stays";

    TThumbRequestFormats clear;
    clear.Bitmap = Filled(1, 1, qRgba(90, 90, 90, 0));
    EXPECT_EQ(reinterpret_cast<const QRgb *>(clear.BitmapPremult().constScanLine(0))[0], 0u) << "alpha 0 gives black";
}

TEST(ThumbRequestFormats, DrawsBlendedStretchedOrGhosted)
{
    struct Case {
        const char *Name;
        QImage::Format Format;
        bool Ghosted;
        QRgb AtCorner; // pixel (5,5): inside the 8x8 rectangle, outside the 4x4 bitmap
        QRgb AtOrigin; // pixel (1,1)
    };
    const QRgb white = qRgb(255, 255, 255);
    // The 4x4 red bitmap is asked to fill 8x8. In 32-bit it reaches pixel (5,5); in 24-bit it
    // keeps its size, leaves (5,5) white and ignores the ghosted flag. Ghosted red over white
    // gives about (255,128,128).
    const Case cases[] = {
        {"32-bit is stretched", QImage::Format_ARGB32, false, qRgb(255, 0, 0), qRgb(255, 0, 0)},
        {"ghosted is half transparent", QImage::Format_ARGB32, true, qRgb(255, 128, 128), qRgb(255, 128, 128)},
        {"24-bit is drawn unscaled and never ghosted", QImage::Format_RGB888, true, white, qRgb(255, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TThumbRequestFormats thumb;
        thumb.Bitmap = Filled(4, 4, qRgb(255, 0, 0), c.Format);
        QImage canvas = Filled(10, 10, white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            thumb.DrawWithTransparency(painter, 0, 0, 8, 8, c.Ghosted);
        }
        EXPECT_TRUE(Near(canvas.pixel(5, 5), c.AtCorner)) << std::hex << canvas.pixel(5, 5);
        EXPECT_TRUE(Near(canvas.pixel(1, 1), c.AtOrigin)) << std::hex << canvas.pixel(1, 1);
        // Pixel (9,9) lies outside the 8x8 target, so drawing must not touch it. The premultiplied
        // copy in the next check is made only on the blended 32-bit path.
        EXPECT_EQ(canvas.pixel(9, 9), white);
        EXPECT_EQ(thumb.HasBitmapPremult(), c.Format != QImage::Format_RGB888);
    }
}

TEST(ThumbRequestFormats, FitShrinksToTheBoxAndNeverEnlarges)
{
    struct Case {
        QSize Picture, Box, Expected;
    };
    // The tighter side sets one factor for both: 300x200 in 128x128 shrinks by 128/300, so the
    // height is 85.33 and becomes 85. For 400x100 in 200x10 the height is the limit, giving 40x10.
    // A picture that already fits, such as 100x50, is returned unchanged.
    const Case cases[] = {
        {{1000, 500}, {128, 128}, {128, 64}},
        {{500, 1000}, {128, 128}, {64, 128}},
        {{300, 200}, {128, 128}, {128, 85}},
        {{100, 50}, {128, 128}, {100, 50}},
        {{400, 100}, {200, 10}, {40, 10}},
        {{8, 5}, {4, 10}, {4, 2}}, // 2.5 rounds to the even 2
        {{8, 7}, {4, 10}, {4, 4}}, // 3.5 rounds to the even 4
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitThumbnailSize(c.Picture, c.Box), c.Expected) << c.Picture.width() << "x" << c.Picture.height();
}

TEST(ThumbnailCache, NamesFollowTheDesktopRules)
{
    // Escaping works on bytes, not characters, so the lone byte FF is kept as %FF and the two
    // bytes of the accented letter become %C3%A9. Slashes and marks such as !$&'() stay as they
    // are, while space, semicolon, #, % and brackets are escaped. The exact choice matters because
    // the cache file name is a hash of this text.
    EXPECT_EQ(ThumbnailUriOfPath("/tmp/a b;c#%\xff\xc3\xa9!$&'()*+,:=@~[]"),
              "file:///tmp/a%20b%3Bc%23%25%FF%C3%A9!$&'()*+,:=@~%5B%5D");
    qputenv("XDG_CACHE_HOME", "/cachehome");
    // The name is the MD5 of the file's URI in hex, and size 128 selects the folder "normal". A
    // size without a cache folder, such as 200, gives an empty name.
    EXPECT_EQ(ThumbnailCacheFileOf("/home/jens/photos/me.png", 128),
              "/cachehome/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_TRUE(ThumbnailCacheFileOf("/x", 200).isEmpty());
    qunsetenv("XDG_CACHE_HOME");
}

// Gives each test its own cache inside the temporary folder, so stored entries neither leak
// between tests nor reach the user's real cache.
class ShellThumbnail : public TempDirTest {
protected:
    void SetUp() override
    {
        InitQMImageLists();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(pathOf("cache")));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    // Writes a one-colour PNG and returns its path as raw bytes, the form GetShellThumbnail takes.
    // One colour means that scaling cannot alter the pixels a test samples.
    QByteArray Picture(const QString &Name, QSize Size, QRgb Colour)
    {
        const QString file = pathOf(Name);
        EXPECT_TRUE(Filled(Size.width(), Size.height(), Colour).save(file, "png"));
        return QFile::encodeName(file);
    }

    // With AllowIcon false, success can only mean that a real thumbnail was made, since the icon
    // is ruled out as a substitute.
    static TThumbRequestFormats Request(int Width, int Height, bool AllowIcon)
    {
        TThumbRequestFormats thumb;
        thumb.Width = Width;
        thumb.Height = Height;
        thumb.AllowIcon = AllowIcon;
        return thumb;
    }
};

TEST_F(ShellThumbnail, MakesAThumbnailAndStoresItPrivately)
{
    const QByteArray file = Picture("wide.png", {400, 200}, qRgb(0, 128, 255));
    TThumbRequestFormats thumb = Request(100, 100, false);
    ASSERT_TRUE(GetShellThumbnail(file, thumb));
    // The 400x200 picture is limited by its width, so the request's 100x100 box is overwritten
    // with 100x50.
    EXPECT_EQ(QSize(thumb.Width, thumb.Height), QSize(100, 50));
    EXPECT_EQ(thumb.Bitmap.size(), QSize(100, 50));
    EXPECT_EQ(thumb.Bitmap.format(), QImage::Format_ARGB32);
    EXPECT_EQ(thumb.Bitmap.pixel(50, 25), qRgb(0, 128, 255));

    // The stored entry is made for the 128 box, not for the 100 asked for: 400x200 becomes 128x64,
    // and later requests of other sizes can be served from it.
    const QString cached = ThumbnailCacheFileOf(file, 128);
    const QImage entry(cached, "png");
    EXPECT_EQ(entry.text("Thumb::URI").toLatin1(), "file://" + file);
    struct stat st {};
    ::stat(file.constData(), &st);
    // The modification time is stored as decimal seconds; together with the URI it lets a reader
    // judge whether the entry still belongs to the file.
    EXPECT_EQ(entry.text("Thumb::MTime"), QString::number(qint64(st.st_mtime)));
    EXPECT_EQ(entry.size(), QSize(128, 64));
    // Thumbnails show private content, so the file is readable by its owner alone, and both folder
    // levels created on the way are closed to others as well.
    EXPECT_EQ(ModeOf(cached), 0600u);
    EXPECT_EQ(ModeOf(pathOf("cache/thumbnails/normal")), 0700u);
    EXPECT_EQ(ModeOf(pathOf("cache/thumbnails")), 0700u);

    // A 200x150 box is beyond what the 128 entry can fill, so an entry of size 256 is made next to
    // it.
    TThumbRequestFormats large = Request(200, 150, false);
    ASSERT_TRUE(GetShellThumbnail(file, large));
    EXPECT_EQ(QSize(large.Width, large.Height), QSize(200, 100));
    EXPECT_TRUE(QFile::exists(ThumbnailCacheFileOf(file, 256)));
}

// A picture of one colour in a PNG of the given pixel format: 1-bit and
// 8-bit palette files are what drawing programs write for such a picture.
QString PaletteOrTrueColourPng(const QString &File, QImage::Format Format, QRgb Colour)
{
    QImage image(400, 300, Format);
    // In palette formats fill takes an index, not a colour. The colour is therefore put at index 0
    // of the table and the image filled with 0; the second table entry is there so that a wrong
    // index would show as white.
    if (Format == QImage::Format_Mono || Format == QImage::Format_Indexed8) {
        image.setColorTable({Colour, qRgb(255, 255, 255)});
        image.fill(0);
    } else {
        image.fill(Colour);
    }
    EXPECT_TRUE(image.save(File, "png"));
    return File;
}

// The thumbnail keeps the picture's colour whatever the file's pixel format;
// a 1-bit palette PNG once came out black or as grey noise.
TEST_F(ShellThumbnail, EveryPixelFormatKeepsItsColours)
{
    const QRgb colour = qRgb(200, 30, 40);
    const struct {
        const char *Name;
        QImage::Format Format;
    } cases[] = {
        {"mono.png", QImage::Format_Mono},
        {"indexed.png", QImage::Format_Indexed8},
        {"rgb.png", QImage::Format_RGB32},
        {"alpha.png", QImage::Format_ARGB32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = PaletteOrTrueColourPng(pathOf(c.Name), c.Format, colour);
        // The three boxes cover strong shrinking, a size near the 128 entry and one that goes
        // beyond it.
        for (int box : {32, 100, 200}) {
            TThumbRequestFormats thumb = Request(box, box, false);
            ASSERT_TRUE(GetShellThumbnail(QFile::encodeName(file), thumb)) << box;
            // A 4:3 picture fills the width of a square box. This is asserted first because the
            // sample points below are computed from the box and must lie inside the bitmap: for
            // 100 the height is 75 and the second point is (50,36).
            ASSERT_EQ(thumb.Bitmap.width(), box);
            for (const QPoint at : {QPoint(1, 1), QPoint(box / 2, box * 3 / 8 - 1)})
                EXPECT_TRUE(Near(thumb.Bitmap.pixel(at), colour))
                    << box << ": " << std::hex << thumb.Bitmap.pixel(at);
        }
    }
}

// The types of the chunks of a PNG file, in file order.
QList<QByteArray> PngChunkTypes(const QString &File)
{
    // A file that cannot be opened gives an empty list, so the caller's chunk count fails rather
    // than passing by accident.
    QFile png(File);
    if (!png.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = png.readAll();
    QList<QByteArray> types;
    // Starts behind the 8-byte signature. A chunk is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte checksum, so the step is 12 plus the length: a header chunk with 13
    // data bytes at 8 is followed by the next at 33. The condition keeps length and type within
    // the file.
    for (qsizetype at = 8; at + 8 <= bytes.size();) {
        const auto length = qFromBigEndian<quint32>(bytes.constData() + at);
        types.append(bytes.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return types;
}

TEST_F(ShellThumbnail, OtherProgramsAcceptTheThumbnailsWeStore)
{
    // GLib, which most other programs read the cache through, is the judge.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin) is needed";
    // The second name makes the stored URI long and full of escapes, the case in which text might
    // land in a compressed or international chunk instead of plain tEXt.
    for (const char *name : {"p.png", "a picture whose name takes its URI far past forty characters, \xC3\xBC.png"}) {
        SCOPED_TRACE(name);
        const QByteArray file = Picture(QString::fromUtf8(name), {300, 200}, qRgb(20, 200, 20));
        TThumbRequestFormats thumb = Request(128, 128, false);
        ASSERT_TRUE(GetShellThumbnail(file, thumb));
        const QString cached = ThumbnailCacheFileOf(file, 128);
        const QList<QByteArray> chunks = PngChunkTypes(cached);
        EXPECT_EQ(chunks.count("tEXt"), 6);
        EXPECT_FALSE(chunks.contains("zTXt") || chunks.contains("iTXt"));

        QProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // gio runs as its own process and must look in the same cache folder as the fixture, or it
        // would search the user's.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), pathOf("cache"));
        info.setProcessEnvironment(environment);
        info.start(gio, {QStringLiteral("info"), QStringLiteral("-a"),
                         QStringLiteral("thumbnail::path,thumbnail::is-valid"), QFile::decodeName(file)});
        ASSERT_TRUE(info.waitForFinished(30000));
        const QString answer = QString::fromUtf8(info.readAllStandardOutput());
        // A matching path shows that GLib derives the same file name from the URI; the validity
        // answer shows that it also accepts the stored text as current.
        EXPECT_TRUE(answer.contains(QStringLiteral("thumbnail::path: ") + cached)) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("thumbnail::is-valid: TRUE"))) << answer.toStdString();

        // Our own reader takes the entry back as current.
        TThumbRequestFormats again = Request(128, 128, false);
        ASSERT_TRUE(GetShellThumbnail(file, again));
        EXPECT_EQ(QImage(cached, "png").text(QStringLiteral("Thumb::URI")).toLatin1(), ThumbnailUriOfPath(file));
    }
}

TEST_F(ShellThumbnail, UsesACurrentCacheEntryAndReplacesAnOutdatedOne)
{
    const QByteArray file = Picture("p.png", {300, 300}, qRgb(255, 0, 0));
    // A fixed time lets the test write a matching Thumb::MTime by hand further down.
    SetModificationTime(file, 1000000);
    TThumbRequestFormats first = Request(128, 128, false);
    // This first request also creates the cache folders and the entry that the foreign picture
    // then overwrites.
    ASSERT_TRUE(GetShellThumbnail(file, first));

    // Another program's entry for the same file and time is taken as it is.
    QImage foreign = Filled(128, 128, qRgb(0, 255, 0));
    foreign.setText("Thumb::URI", QString::fromLatin1(ThumbnailUriOfPath(file)));
    foreign.setText("Thumb::MTime", "1000000");
    ASSERT_TRUE(foreign.save(ThumbnailCacheFileOf(file, 128), "png"));
    TThumbRequestFormats cachedThumb = Request(64, 64, false);
    ASSERT_TRUE(GetShellThumbnail(file, cachedThumb));
    EXPECT_EQ(cachedThumb.Bitmap.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(cachedThumb.Bitmap.size(), QSize(64, 64));

    // The content stays the same; the changed time alone must make the entry outdated. The red
    // pixel shows that the file was read again, and the last check that the entry was rewritten
    // with the new time.
    SetModificationTime(file, 2000000);
    TThumbRequestFormats fresh = Request(64, 64, false);
    ASSERT_TRUE(GetShellThumbnail(file, fresh));
    EXPECT_EQ(fresh.Bitmap.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(QImage(ThumbnailCacheFileOf(file, 128)).text("Thumb::MTime"), "2000000");
}

TEST_F(ShellThumbnail, FilesWithoutPictureGiveTheirIconOnlyWhenAllowed)
{
    const QByteArray text = QFile::encodeName(writeFile("notes.txt", "not a picture\n"));
    struct Case {
        const char *Name;
        QByteArray Path;
        bool AllowIcon;
        bool Found;
    };
    // The last row also covers a path that does not exist: without icons the answer is plain
    // failure.
    const Case cases[] = {
        {"text with icons allowed", text, true, true},
        {"text without icons", text, false, false},
        {"folder with icons allowed", QFile::encodeName(makeDir("sub")), true, true},
        {"missing file without icons", QFile::encodeName(pathOf("gone.png")), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TThumbRequestFormats thumb = Request(48, 40, c.AllowIcon);
        EXPECT_EQ(GetShellThumbnail(c.Path, thumb), c.Found);
        if (c.Found) {
            // Icons are square and take the smaller side of the box, so 48x40 gives 40x40.
            EXPECT_EQ(thumb.Bitmap.size(), QSize(40, 40));
            EXPECT_EQ(QSize(thumb.Width, thumb.Height), QSize(40, 40));
        } else {
            EXPECT_FALSE(thumb.HasBitmap());
            EXPECT_EQ(QSize(thumb.Width, thumb.Height), QSize(48, 40)) << "the request stays as it was";
        }
    }
    // An empty box fails even though icons are allowed and the file has one.
    TThumbRequestFormats empty = Request(0, 0, true);
    EXPECT_FALSE(GetShellThumbnail(text, empty));
    // Checked after all the requests, so neither the icons nor the failed lookups may have created
    // the cache folder.
    EXPECT_FALSE(QFile::exists(pathOf("cache/thumbnails"))) << "nothing is cached for non-pictures";
}

TEST_F(ShellThumbnail, WorksWithoutAWritableCacheAndWithRawNames)
{
    // The byte FF is not valid UTF-8, so such a name may not survive a trip through QString. The
    // picture is saved under an ordinary name and then renamed with raw bytes.
    const QByteArray raw = QFile::encodeName(path()) + "/pic\xff.png";
    ASSERT_TRUE(Filled(20, 10, qRgb(9, 9, 9)).save(QString(pathOf("plain.png")), "png"));
    ASSERT_EQ(::rename(QFile::encodeName(pathOf("plain.png")).constData(), raw.constData()), 0);
    TThumbRequestFormats thumb = Request(128, 128, false);
    ASSERT_TRUE(GetShellThumbnail(raw, thumb));
    // At 20x10 the picture is smaller than the box and is not enlarged.
    EXPECT_EQ(thumb.Bitmap.size(), QSize(20, 10));
    EXPECT_TRUE(ThumbnailCacheFileOf(raw, 128).contains(QString::fromLatin1(
        QCryptographicHash::hash(ThumbnailUriOfPath(raw), QCryptographicHash::Md5).toHex())));
    EXPECT_TRUE(ThumbnailUriOfPath(raw).endsWith("/pic%FF.png"));

    // The cache folder is blocked by a file: the thumbnail still comes.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(writeFile("blocker", "x")));
    const QByteArray other = Picture("other.png", {30, 30}, qRgb(1, 2, 3));
    TThumbRequestFormats unstored = Request(16, 16, false);
    ASSERT_TRUE(GetShellThumbnail(other, unstored));
    EXPECT_EQ(unstored.Bitmap.size(), QSize(16, 16));
}

TEST_F(ShellThumbnail, PicturesInsideTheCacheAreNotCachedAgain)
{
    const QByteArray file = Picture("a.png", {300, 300}, qRgb(7, 7, 7));
    TThumbRequestFormats thumb = Request(128, 128, false);
    ASSERT_TRUE(GetShellThumbnail(file, thumb));
    // The stored entry is itself a PNG and is now used as the source. It must still yield a
    // thumbnail but leave no entry of its own; otherwise browsing the cache folder would keep
    // adding thumbnails of thumbnails.
    const QByteArray entry = QFile::encodeName(ThumbnailCacheFileOf(file, 128));
    TThumbRequestFormats ofEntry = Request(100, 100, false);
    ASSERT_TRUE(GetShellThumbnail(entry, ofEntry));
    EXPECT_FALSE(QFile::exists(ThumbnailCacheFileOf(entry, 128)));
}

TEST_F(ShellThumbnail, ShellItemsGiveTheThumbnailOfTheirPathOrTheirIcon)
{
    InitShellGlobals();
    const QByteArray file = Picture("tall.png", {100, 300}, qRgb(200, 10, 10));
    const platform::UniqueIDList pidl(PathToPIDL(QFile::decodeName(file)));
    platform::PShellFolder folder, trashParent;
    PCItemIDList child = nullptr, trash = nullptr;
    // ExtractShellThumbnail takes a parent folder and a child relative to it, so both items are
    // split that way first. These are assertions because the calls below cannot be judged without
    // the folders.
    ASSERT_EQ(BindToParentFolder(pidl.get(), nullptr, folder, child), platform::S_OK);
    ASSERT_EQ(BindToParentFolder(RecycleBinPIDL, nullptr, trashParent, trash), platform::S_OK);

    TThumbRequestFormats byItem = Request(60, 60, false);
    ASSERT_TRUE(ExtractShellThumbnail(folder, child, byItem));
    TThumbRequestFormats byPath = Request(60, 60, false);
    ASSERT_TRUE(GetShellThumbnail(file, byPath));
    // 100x300 in a 60x60 box is limited by its height, giving 20x60. Equal bitmaps show that the
    // item route ends in the same result as the path route.
    EXPECT_EQ(QSize(byItem.Width, byItem.Height), QSize(20, 60));
    EXPECT_EQ(byItem.Bitmap, byPath.Bitmap);

    TThumbRequestFormats trashIcon = Request(48, 40, true);
    ASSERT_TRUE(ExtractShellThumbnail(trashParent, trash, trashIcon));
    // The recycle bin has no picture to shrink, so its system icon is used, again at the smaller
    // side of the 48x40 box.
    EXPECT_EQ(trashIcon.Bitmap, SystemImageOfIndex(GetPIDLIconIndex(RecycleBinPIDL), 40));
    EXPECT_EQ(QSize(trashIcon.Width, trashIcon.Height), QSize(40, 40));

    // One request object serves all three refusals: no icon allowed, no folder, no child. Since
    // each must leave it untouched, a single look at the end covers them together.
    TThumbRequestFormats noIcon = Request(48, 40, false);
    EXPECT_FALSE(ExtractShellThumbnail(trashParent, trash, noIcon));
    EXPECT_FALSE(ExtractShellThumbnail(nullptr, child, noIcon));
    EXPECT_FALSE(ExtractShellThumbnail(folder, nullptr, noIcon));
    EXPECT_FALSE(noIcon.HasBitmap());
    EXPECT_EQ(QSize(noIcon.Width, noIcon.Height), QSize(48, 40));
}
