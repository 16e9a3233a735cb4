/*
 * Writes synthetic drawings from the fixtures to disk, loads them with SetDWGFile and checks the
 * preview picture, the version texts and the callbacks. Two kinds of failure are kept apart: a
 * broken file structure raises EDWGReadError after OnFileError, while a bitmap that cannot be used
 * only triggers OnNoPreview. The bitmap decoder and the version names are also tested on their
 * own, without a file.
 */
#include "foundation/uDWGView.h"

#include "DrawingFixtures.h"

#include "support/TempDir.h"

#include <QLabel>

using namespace foundation;
using namespace drawingfixtures;

namespace {

class DWGViewTest : public TempDirTest {
protected:
    // Count gives each written file a new name, so no case reads the bytes of another.
    QString Write(const QByteArray &Content) { return writeFile(QStringLiteral("d%1.dwg").arg(++Count), Content); }

    int Count = 0;
};

} // namespace

TEST_F(DWGViewTest, ReadsTheBitmapEntryAmongOthers)
{
    const QString file =
        Write(Drawing("AC1015", {{1, QByteArray(30, 'h')}, {2, PalettedDib4x2()}, {3, QByteArray(50, 'm')}}));
    TDWGView view;
    QLabel label;
    QLabel image;
    // Both labels are attached before the file is set, since loading is what fills them in.
    view.SetVersionLable(&label);
    view.SetImageCtrl(&image);
    view.SetDWGFile(file);

    EXPECT_EQ(view.DWGVersion(), QStringLiteral("AC1015"));
    EXPECT_EQ(label.text(), QStringLiteral("AutoCAD R2000"));
    const QImage picture = view.Picture();
    ASSERT_EQ(picture.size(), QSize(4, 2));
    // Rows are stored bottom-up.
    EXPECT_EQ(picture.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixmap().size(), QSize(4, 2));
}

TEST_F(DWGViewTest, ReadsTrueColourPreviewsWithoutAColourTable)
{
    TDWGView view;
    view.SetDWGFile(Write(Drawing("AC1032", {{2, TrueColourDib2x2()}})));
    const QImage picture = view.Picture();
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(picture.pixel(0, 1), qRgb(10, 20, 30));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(40, 50, 60));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(70, 80, 90));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(100, 110, 120));
}

TEST_F(DWGViewTest, RefusesEveryValueThatPointsOutsideTheFile)
{
    // Each copy below spoils one field of this same good file, so a failing case points at one
    // check. An entry record has its offset at +1 and its size at +5.
    const QByteArray good = Drawing("AC1015", {{2, PalettedDib4x2()}});
    QByteArray negativeArea = good;
    SetInt32(negativeArea, PreviewOffsetAt, -16);
    QByteArray areaPastEnd = good;
    SetInt32(areaPastEnd, PreviewOffsetAt, good.size() + 100);
    QByteArray hugeCount = good;
    // As a signed byte 200 is -56. This case expects no exception, only a missing preview, whereas
    // the count of 100 further down runs past the table and raises.
    hugeCount[AreaOffset + 20] = char(200);
    QByteArray entryPastEnd = good;
    // Starts 20 bytes before the end, too few for the 40-byte header.
    SetInt32(entryPastEnd, EntryRecordAt(0) + 1, good.size() - 20);
    QByteArray negativeEntry = good;
    SetInt32(negativeEntry, EntryRecordAt(0) + 1, -1);
    QByteArray hugeSize = good;
    SetInt32(hugeSize, EntryRecordAt(0) + 5, 0x7fffffff);
    QByteArray sizeBelowHeader = good;
    SetInt32(sizeBelowHeader, EntryRecordAt(0) + 5, 39);
    QByteArray moreEntriesThanTable = good;
    moreEntriesThanTable[AreaOffset + 20] = char(100);
    // 2^31 rows of 2^33 bytes: the byte count passes the 64-bit range.
    const QByteArray hugeBitmap =
        Drawing("AC1015", {{2, Dib(0x7fffffff, qint32(0x80000000), 32, {}, QByteArray(8, 0), 0)}});
    // Confirms that the fixture stored only the 8 pixel bytes given, so the claimed size has
    // nothing behind it. The height is the smallest qint32, whose absolute value does not fit in a
    // qint32.
    ASSERT_EQ(hugeBitmap.size(), 110);

    const struct {
        const char *Name;
        QByteArray Content;
        bool Raises;
    } cases[] = {
        {"shorter than the header", good.left(15), true},
        {"negative area offset", negativeArea, true},
        {"area past the end", areaPastEnd, true},
        {"cut inside the entry table", good.left(EntryRecordAt(0) + 4), true},
        {"count runs past the table", moreEntriesThanTable, true},
        {"count byte above 127", hugeCount, false},
        {"bitmap past the end", entryPastEnd, false},
        {"negative bitmap offset", negativeEntry, false},
        {"bitmap size past the end", hugeSize, false},
        {"bitmap smaller than its header", sizeBelowHeader, false},
        {"cut inside the bitmap", good.left(good.size() - 3), false},
        {"bitmap of 2^31 x 2^31 pixels", hugeBitmap, false},
    };
    for (const auto &c : cases) {
        TDWGView view;
        int noPreview = 0;
        int fileErrors = 0;
        view.OnNoPreview = [&](TDWGView &) { ++noPreview; };
        view.OnFileError = [&](TDWGView &, const QString &) { ++fileErrors; };
        const QString file = Write(c.Content);
        if (c.Raises)
            EXPECT_THROW(view.SetDWGFile(file), EDWGReadError) << c.Name;
        else
            EXPECT_NO_THROW(view.SetDWGFile(file)) << c.Name;
        EXPECT_TRUE(view.Picture().isNull()) << c.Name;
        // Exactly one of the two callbacks fires, and once: OnFileError with the exception,
        // OnNoPreview without it.
        EXPECT_EQ(fileErrors, c.Raises ? 1 : 0) << c.Name;
        EXPECT_EQ(noPreview, c.Raises ? 0 : 1) << c.Name;
    }
}

TEST(DWGBitmap, RefusesHeadersItCannotReadSafely)
{
    // One fault per row. Depth 1 allows two colours, so three are too many; 4 x 2 pixels at 8 bits
    // need 8 bytes, so 7 are one short. The two WithHeaderField rows change the compression field
    // at 16 and the header size at 0.
    const struct {
        const char *Name;
        QByteArray Data;
    } cases[] = {
        {"palette above 256 entries", Dib(4, 2, 8, {}, QByteArray(8, 0), 1000)},
        {"palette larger than the depth allows", Dib(4, 2, 1, {qRgb(0, 0, 0), qRgb(1, 1, 1), qRgb(2, 2, 2)}, QByteArray(8, 0), 3)},
        {"true colour with a huge colour count", Dib(2, 2, 24, {}, QByteArray(16, 0), 300)},
        {"pixels shorter than the picture", Dib(4, 2, 8, {qRgb(0, 0, 0)}, QByteArray(7, 0), 1)},
        {"zero width", Dib(0, 2, 8, {qRgb(0, 0, 0)}, QByteArray(8, 0), 1)},
        {"width beyond the data", Dib(0x7fffffff, 1, 8, {qRgb(0, 0, 0)}, QByteArray(8, 0), 1)},
        {"odd depth", Dib(4, 2, 7, {}, QByteArray(8, 0), 0)},
        {"compressed", WithHeaderField(PalettedDib4x2(), 16, 1)},
        {"larger header kind", WithHeaderField(PalettedDib4x2(), 0, 108)},
        {"header only", PalettedDib4x2().left(40)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(DWGBitmapOfEntry(c.Data).isNull()) << c.Name;
    // Shows that the decoder does accept a good bitmap, without which refusing everything would
    // pass.
    EXPECT_FALSE(DWGBitmapOfEntry(PalettedDib4x2()).isNull());
}

TEST_F(DWGViewTest, AMissingFileRaisesAfterTellingOnFileError)
{
    TDWGView view;
    QString reported;
    view.OnFileError = [&](TDWGView &, const QString &FileName) { reported = FileName; };
    EXPECT_THROW(view.SetDWGFile(pathOf("none.dwg")), EDWGReadError);
    EXPECT_EQ(reported, pathOf("none.dwg"));
}

TEST(DWGRelease, NamesTheKnownVersionCodes)
{
    // An unknown code and an empty one both fall back to the bare product name.
    const struct {
        const char *Code;
        const char *Name;
    } cases[] = {
        {"AC1009", "AutoCAD R12"},   {"AC1012", "AutoCAD R13 - > R2000"}, {"AC1018", "AutoCAD R2004"},
        {"AC1032", "AutoCAD R2018"}, {"AC1099", "AutoCAD"},               {"", "AutoCAD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DWGReleaseName(QString::fromLatin1(c.Code)), QString::fromLatin1(c.Name)) << c.Code;
}
