/*
 * Writes real pictures and drawings to a temporary folder, asks the thumbnail code for them and
 * checks the size, colour and text that come back. The fixture starts the shared services once per
 * suite and points the thumbnail cache into the temporary folder, so the existence of a cache file
 * tells whether the shell source delivered. The tests go from the program's own loaders, through
 * the choice among sources, to a request answered through a worker thread and an event. The
 * extract order, plug-in manager and Windows version are process-wide, so tests that change them
 * rely on their being put back.
 */
#include "foundation/uThumbnails.h"

#include "DrawingFixtures.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/uColors.h"
#include "foundation/uQMPlugins.h"
#include "foundation/uQoiImage.h"
#include "foundation/uWindowsVersion.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace foundation;
using namespace drawingfixtures;

namespace {

// Each marker occurs twice in the text, and one arg() call replaces both places, so two calls are
// enough.
QByteArray Svg(int Width, int Height)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='#0a141e'/></svg>")
        .arg(Width)
        .arg(Height)
        .toUtf8();
}

// Width and Height are the box on the way in and the size of the picture after a successful call,
// so each call needs a fresh request.
TThumbRequestFormats Box(int Edge, bool AllowIcon = false)
{
    TThumbRequestFormats thumb;
    thumb.Width = Edge;
    thumb.Height = Edge;
    thumb.AllowIcon = AllowIcon;
    return thumb;
}

class ThumbnailsTest : public TempDirTest {
protected:
    static void SetUpTestSuite()
    {
        InitializeWindowsVersion();
        InitShellGlobals();
        InitQMImageLists();
        // Has to run before Picture saves a "qoi" file, because Qt has no writer of its own for
        // that format.
        RegisterQoiImageFormat();
        InitThumbnails();
    }

    void SetUp() override
    {
        // Must be set before a test asks for its first thumbnail, or the cache files would land
        // outside the temporary folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(pathOf("cache")));
        SavedOrder = ThumbExtractOrder.load();
    }
    void TearDown() override
    {
        // The order outlives the test object. gtest runs TearDown even after a failed ASSERT, so
        // the next test still starts from the saved value.
        ThumbExtractOrder = SavedOrder;
        FreeThumbnailPluginManager();
        qunsetenv("XDG_CACHE_HOME");
    }

    // Format decides the contents and Name only the file name, so the two can disagree:
    // "bmp-named.JPEG" holds a BMP.
    QString Picture(const QString &Name, const QSize &Size, const char *Format, QRgb Colour = qRgb(200, 30, 40))
    {
        QImage image(Size, QImage::Format_ARGB32);
        image.fill(Colour);
        const QString file = pathOf(Name);
        // EXPECT rather than ASSERT, since gtest's fatal checks work only in functions that return
        // void.
        EXPECT_TRUE(image.save(file, Format)) << qPrintable(Name);
        return file;
    }

    // The drawing holds a single 4 x 2 preview under code 2. A drawing with only a code 1 entry,
    // as in "empty.dwg", is expected to give no thumbnail.
    QString PreviewDrawing(const QString &Name)
    {
        return writeFile(Name, Drawing("AC1015", {{2, PalettedDib4x2()}}));
    }

    static bool InShellCache(const QString &File)
    {
        // The cache is looked up at size 128 although the callers ask for a box of 100.
        return QFileInfo::exists(ThumbnailCacheFileOf(QFile::encodeName(File), 128));
    }

    quint8 SavedOrder = 0;
};

} // namespace

TEST_F(ThumbnailsTest, OwnLoadersFitEachKindIntoTheBoxWithItsSizeText)
{
    // Pictures shrink to the box with their proportions kept and are not enlarged. 4000 x 1000 in
    // a box of 200 is scaled by 200/4000 to 200 x 50, while 100 x 80 stays as it is. 400 x 101 is
    // halved to 200 x 50.5, and the expected height is 50, not 51.
    const struct {
        QString File;
        // A default QSize is -1 x -1 and so invalid, which marks the rows where no thumbnail may
        // be found.
        QSize Thumb;
        // Gives the size of the original, not of the thumbnail, and is empty on failure.
        const char *SizeText;
    } cases[] = {
        {Picture("wide.png", QSize(4000, 1000), "png"), QSize(200, 50), "4000 x 1000"},
        {Picture("small.jpg", QSize(100, 80), "jpg"), QSize(100, 80), "100 x 80"},
        {Picture("bmp-named.JPEG", QSize(400, 101), "bmp"), QSize(200, 50), "400 x 101"},
        {writeFile("tall.svg", Svg(100, 400)), QSize(50, 200), "100 x 400"},
        {Picture("odd.qoi", QSize(400, 101), "qoi"), QSize(200, 50), "400 x 101"},
        {PreviewDrawing("plan.dwg"), QSize(4, 2), "4 x 2"},
        {PreviewDrawing("plan.DXF"), QSize(4, 2), "4 x 2"},
        {Picture("icon.ico", QSize(32, 32), "ico"), QSize(), ""},
        {writeFile("fake.png", "not a picture"), QSize(), ""},
        {writeFile("bad.svg", "<svg"), QSize(), ""},
        {writeFile("empty.dwg", Drawing("AC1015", {{1, QByteArray(40, 'h')}})), QSize(), ""},
        {writeFile("notes.txt", "hello"), QSize(), ""},
        {pathOf("missing.png"), QSize(), ""},
    };
    for (const auto &c : cases) {
        TThumbRequestFormats thumb = Box(200);
        // Starts with text so that the failing rows prove that the call clears it.
        QString sizeText = QStringLiteral("stale");
        const bool found = GetPictureThumbnail(c.File, sizeText, thumb);
        EXPECT_EQ(found, c.Thumb.isValid()) << qPrintable(c.File);
        EXPECT_EQ(sizeText, QString::fromLatin1(c.SizeText)) << qPrintable(c.File);
        if (found) {
            EXPECT_EQ(thumb.Bitmap.size(), c.Thumb) << qPrintable(c.File);
            EXPECT_EQ(QSize(thumb.Width, thumb.Height), c.Thumb) << qPrintable(c.File);
        }
    }
}

// Qt's reader shrinks a palette PNG to black: such a file is read whole.
TEST_F(ThumbnailsTest, OnePalettePictureShrinksWithItsColour)
{
    QImage mono(400, 300, QImage::Format_Mono);
    // fill(0) below paints with entry 0 of this table, the red one.
    mono.setColorTable({qRgb(200, 30, 40), qRgb(255, 255, 255)});
    mono.fill(0);
    const QString file = pathOf("mono.png");
    ASSERT_TRUE(mono.save(file, "png"));
    TThumbRequestFormats thumb = Box(100);
    QString sizeText;
    ASSERT_TRUE(GetPictureThumbnail(file, sizeText, thumb));
    EXPECT_EQ(sizeText, "400 x 300");
    // 400 x 300 shrinks to 100 x 75, so this is the middle of the thumbnail.
    EXPECT_EQ(thumb.Bitmap.pixel(50, 37), qRgb(200, 30, 40));
}

TEST_F(ThumbnailsTest, PicturesLieOnTheWindowColour)
{
    // Fully transparent, so the only colour that can show is the background laid under it.
    const QString file = Picture("clear.png", QSize(20, 10), "png", qRgba(0, 0, 0, 0));
    TThumbRequestFormats thumb = Box(100);
    QString sizeText;
    ASSERT_TRUE(GetPictureThumbnail(file, sizeText, thumb));
    EXPECT_EQ(thumb.Bitmap.pixel(5, 5), ColorToQColor(clWindow).rgba());
}

TEST_F(ThumbnailsTest, SourcesAreAskedInTheChosenOrder)
{
    // Shared, so the manager survives the rows that set none and is still there for the last one.
    auto manager = std::make_shared<TQMPluginManagment>();
    ASSERT_TRUE(manager->TestAndHandleQMX(QStringLiteral(QMX_TEST_PLUGIN_DIR "/qmx_red.so"), {QStringLiteral("png")}));

    // Order 0 asks the shell and then the own loaders, 1 puts the own loaders first, 2 leaves the
    // shell out, and 3 asks neither. Each row has its own file, so a cache file made for one row
    // cannot count for another.
    const struct {
        const char *Name;
        quint8 Order;
        bool AllowIcon;
        QString File;
        bool WithPlugin;
        bool Found;
        bool ShellCached;
        // The flag is also an answer: it is cleared when the shell or an own loader delivers the
        // picture, and stays set when an icon or a plug-in image is returned.
        bool AllowIconAfter;
    } cases[] = {
        {"shell first", 0, true, Picture("a.png", QSize(300, 150), "png"), false, true, true, false},
        {"own loaders first", 1, true, Picture("b.png", QSize(300, 150), "png"), false, true, false, false},
        {"own loaders only", 2, true, Picture("c.png", QSize(300, 150), "png"), false, true, false, false},
        {"shell fails, own loader reads", 0, false, PreviewDrawing("d.dwg"), false, true, false, false},
        {"nothing reads it, icon allowed", 2, true, writeFile("e.txt", "x"), false, true, false, true},
        {"nothing reads it, no icon", 2, false, writeFile("f.txt", "x"), false, false, false, false},
        {"unknown order", 3, false, Picture("g.png", QSize(300, 150), "png"), false, false, false, false},
        {"plug-in first whatever the order", 0, true, Picture("h.png", QSize(300, 150), "png"), true, true, false, true},
    };
    for (const auto &c : cases) {
        SetThumbnailPluginManager(c.WithPlugin ? manager : nullptr);
        ThumbExtractOrder = c.Order;
        TThumbRequestFormats thumb = Box(100, c.AllowIcon);
        EXPECT_EQ(GetItemThumbnail(QFile::encodeName(c.File), thumb), c.Found) << c.Name;
        EXPECT_EQ(InShellCache(c.File), c.ShellCached) << c.Name;
        EXPECT_EQ(thumb.AllowIcon, c.AllowIconAfter) << c.Name;
        if (c.WithPlugin) {
            // A 300 x 150 picture would shrink to 100 x 50, whose last row is 49. Row 50 therefore
            // exists only in the plug-in's own image.
            EXPECT_EQ(thumb.Bitmap.pixel(50, 50), qRgb(255, 0, 0)) << c.Name;
        } else if (c.Found && QFileInfo(c.File).suffix() == QLatin1String("png")) {
            // Only PNG rows are checked, as the drawing's 4 x 2 preview has no such pixel and the
            // text file yields an icon.
            EXPECT_EQ(thumb.Bitmap.pixel(50, 25), qRgb(200, 30, 40)) << c.Name;
        }
    }
}

TEST_F(ThumbnailsTest, ThePIDLFormFindsTheShellThumbnailThroughTheItemsFolder)
{
    const QString file = Picture("listed.png", QSize(300, 150), "png");
    const platform::UniqueIDList pidl(PathToPIDL(file));
    // The shell goes first with order 0, and the cache file checked below proves that it
    // delivered.
    ThumbExtractOrder = 0;
    TThumbRequestFormats thumb = Box(100);
    ASSERT_TRUE(GetPIDLThumbnail(pidl.get(), thumb));
    EXPECT_EQ(thumb.Bitmap.size(), QSize(100, 50));
    EXPECT_TRUE(InShellCache(file));
}

namespace {

// Plays the window that gets the finished request. Qt delivers posted events in the thread the
// object lives in, here the test's own, so the fields need no lock.
class TThumbReceiver : public QObject {
public:
    QImage Thumbnail;
    // Set even when no image came, so a failed job ends the wait and is then caught by the size
    // check.
    bool Answered = false;

protected:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        TCommonThreadRequest *request = static_cast<TWMThreadRequest *>(Event)->Request;
        if (auto *thumb = dynamic_cast<TThumbnailThreadRequest *>(request))
            Thumbnail = thumb->ThumbRqstFrmt.Bitmap;
        Answered = true;
        // The bitmap is taken before this call, because the request may be gone after it.
        request->Release();
        return true;
    }
};

} // namespace

TEST_F(ThumbnailsTest, TheWorkersThumbnailJobUsesEverySource)
{
    TCommonThreadManager manager;
    manager.SetEnabled(true);
    TThumbReceiver panel;
    auto request = std::make_unique<TThumbnailThreadRequest>();
    request->SetWindow(&panel);
    request->SetID(ThumbnailThreadRequestID);
    const platform::UniqueIDList pidl(PathToPIDL(PreviewDrawing("job.dwg")));
    request->SetPIDL(pidl.get());
    request->ThumbRqstFrmt.Width = 96;
    request->ThumbRqstFrmt.Height = 96;
    // Without this an icon could stand in for the drawing's preview.
    request->ThumbRqstFrmt.AllowIcon = false;
    manager.AddRequest(std::move(request));

    // The limit only keeps a broken build from hanging.
    const QDeadlineTimer limit(30000);
    // The answer arrives as an event, so this thread has to keep processing events while it waits.
    while (!panel.Answered && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(panel.Answered);
    EXPECT_EQ(panel.Thumbnail.size(), QSize(4, 2));
}

TEST_F(ThumbnailsTest, SystemListIconsComeAtTheListSizeOrShrunk)
{
    const quint8 savedVersion = WindowsVersion;
    const int index = SystemImageIndexOfIconName(QStringLiteral("text-x-generic"));
    // Kind 1 has 32 x 32 icons: a request for 32 x 40 gets 32 x 32, but 16 x 40 is narrower than
    // the icon and comes back as exactly 16 x 40, proportions not kept. Kind 3 depends on the
    // version, with 256 x 256 for 22 and 48 x 48 for 13. Kind 4 gives no image.
    const struct {
        quint8 Kind;
        quint8 Version;
        int Width;
        int Height;
        // A null QImage reports 0 x 0, so the failing row needs QSize(0, 0); a default QSize would
        // not match.
        QSize Expected;
    } cases[] = {
        {3, 22, 300, 300, QSize(256, 256)},
        {3, 13, 300, 300, QSize(48, 48)},
        {1, 22, 32, 40, QSize(32, 32)},
        {1, 22, 16, 40, QSize(16, 40)},
        {0, 22, 8, 8, QSize(8, 8)},
        {4, 22, 16, 16, QSize(0, 0)},
    };
    for (const auto &c : cases) {
        WindowsVersion = c.Version;
        const QImage bitmap = ImageListIconToBitmap(index, c.Width, c.Height, c.Kind);
        EXPECT_EQ(bitmap.size(), c.Expected) << int(c.Kind) << " " << c.Width;
        if (!bitmap.isNull()) {
            EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 255) << "drawn on white";
        }
        EXPECT_EQ(ImageListIconToIcon(index, c.Width, c.Height, c.Kind).isNull(), c.Expected.isEmpty());
    }
    // The loop holds only EXPECT checks, which do not leave the function, so this line is reached
    // even after a failure.
    WindowsVersion = savedVersion;
    EXPECT_TRUE(ImageListIconToBitmap(SystemImageCount() + 100, 16, 16, 0).isNull());
}

TEST_F(ThumbnailsTest, ListsThePictureFormatsAndMakesTheShield)
{
    for (const char *extension : {"png", "jpg", "qoi", "svg", "bmp"})
        EXPECT_TRUE(PictureExtensions().contains(QLatin1String(extension))) << extension;
    for (const char *extension : {"png", "jpg", "jpeg", "jpe", "svg"})
        EXPECT_TRUE(WICExtensions().contains(QLatin1String(extension))) << extension;
    EXPECT_TRUE(std::is_sorted(PictureExtensions().cbegin(), PictureExtensions().cend()));
    EXPECT_TRUE(std::is_sorted(WICExtensions().cbegin(), WICExtensions().cend()));
    InitShieldIcon();
    EXPECT_FALSE(ShieldIconPNG.isNull());
}
