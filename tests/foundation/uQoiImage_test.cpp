/*
 * Tests the QOI picture codec, the image class built on it and its registration as a Qt image
 * format. Encoding is checked against fixed bytes, by round trips, and against a second decoder
 * kept here so that an error shared by our encoder and decoder would still show. Other tests feed
 * in broken, truncated or oversized data and check what is refused and what is still decoded. The
 * file tests go through QImageReader and QImageWriter, so they need the format registered first.
 * Pixels are written as TARGB{B, G, R, A}, blue first, throughout.
 */
#include "foundation/uQoiImage.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>

#include <stdexcept>

using namespace foundation;

namespace {

QByteArray Hex(const char *Text)
{
    // fromHex skips characters that are not hex digits, and adjacent literals are joined, so
    // callers can split the text at chunk borders.
    return QByteArray::fromHex(Text);
}

TArrayOfARGB Filled(int Count, TARGB Px)
{
    return TArrayOfARGB(Count, Px);
}

// Builds the 14-byte header: the magic, width and height with the high byte first, then channels
// and colour space. Nothing is checked, so tests can also build headers the encoder would never
// write.
QByteArray RawHeader(quint32 Width, quint32 Height, quint8 Channels, quint8 Colorspace)
{
    QByteArray h("qoif");
    for (quint32 v : {Width, Height})
        for (int shift = 24; shift >= 0; shift -= 8)
            h.append(char((v >> shift) & 0xFF));
    h.append(char(Channels));
    h.append(char(Colorspace));
    return h;
}

// A second, deliberately plain decoder written from the published format,
// used to check that what we write is read the same way by others.
TArrayOfARGB ReferenceDecode(const QByteArray &Data, int &Width, int &Height)
{
    const auto *p = reinterpret_cast<const uchar *>(Data.constData());
    Width = int(quint32(p[4]) << 24 | quint32(p[5]) << 16 | quint32(p[6]) << 8 | p[7]);
    Height = int(quint32(p[8]) << 24 | quint32(p[9]) << 16 | quint32(p[10]) << 8 | p[11]);
    TArrayOfARGB out;
    // Decoding starts from opaque black, with a table of 64 seen colours that are all zero, alpha
    // included. Encoder and decoder must agree on both.
    uchar r = 0, g = 0, b = 0, a = 255;
    uchar seen[64][4] = {};
    int i = 14;
    // The loop ends on the pixel count alone and does not look for the end marker, so the data
    // must hold chunks for the whole picture. The test passes it fresh output of our own encoder.
    while (out.size() < qsizetype(Width) * Height) {
        const uchar tag = p[i++];
        int repeat = 1;
        // The two full-colour tags must be tested before the top two bits. Both have 11 there and
        // would otherwise be taken for runs of 63 and 64.
        if (tag == 0xFE) {
            r = p[i++], g = p[i++], b = p[i++];
        } else if (tag == 0xFF) {
            r = p[i++], g = p[i++], b = p[i++], a = p[i++];
        } else if (tag >> 6 == 0) {
            r = seen[tag][0], g = seen[tag][1], b = seen[tag][2], a = seen[tag][3];
        } else if (tag >> 6 == 1) {
            // Each channel moves by a two-bit step stored with 2 added, so from -2 to 1. The uchar
            // channels wrap, so 255 plus 1 gives 0.
            r += (tag >> 4 & 3) - 2, g += (tag >> 2 & 3) - 2, b += (tag & 3) - 2;
        } else if (tag >> 6 == 2) {
            const int dg = (tag & 63) - 32;
            const uchar next = p[i++];
            // Red and blue steps are stored relative to the green one. For a2 79, green moves by
            // 34 - 32 = 2, red by 2 + 7 - 8 = 1 and blue by 2 + 9 - 8 = 3.
            r += dg + (next >> 4) - 8, g += dg, b += dg + (next & 15) - 8;
        } else {
            repeat = (tag & 63) + 1;
        }
        // The table is updated after every kind of chunk, runs included. If one kind were left
        // out, later index chunks could pick a stale colour.
        uchar *slot = seen[(r * 3 + g * 5 + b * 7 + a * 11) % 64];
        slot[0] = r, slot[1] = g, slot[2] = b, slot[3] = a;
        for (int k = 0; k < repeat; ++k)
            out.append(TARGB{b, g, r, a});
    }
    return out;
}

// Pictures with long runs, small steps, big jumps and changing alpha, so
// that every chunk kind occurs.
TArrayOfARGB RandomPixels(QRandomGenerator &Rng, int Count)
{
    TArrayOfARGB px;
    TARGB cur{0, 0, 0, 255};
    while (px.size() < Count) {
        switch (Rng.bounded(5)) {
        case 0:
            cur = TARGB{quint8(Rng.bounded(256)), quint8(Rng.bounded(256)), quint8(Rng.bounded(256)), cur.A};
            break;
        case 1:
            // bounded leaves out its upper end, so the steps are -2 to 1, just what the smallest
            // difference chunk can hold.
            cur.R = quint8(cur.R + Rng.bounded(-2, 2));
            cur.B = quint8(cur.B + Rng.bounded(-2, 2));
            break;
        case 2:
            // Red and blue stay put, so their step relative to green is the green step negated.
            // That fits the range -8 to 7 only for green steps from -7 to 8; larger ones force a
            // full colour chunk.
            cur.G = quint8(cur.G + Rng.bounded(-20, 20));
            break;
        case 3:
            cur.A = quint8(Rng.bounded(256));
            break;
        default:
            // Up to 139 repeats go past the longest run of 62 and make the encoder split it.
            // Stopping at Count - 1 leaves room for the append after the switch, so the result has
            // exactly Count pixels.
            for (int n = Rng.bounded(1, 140); n > 0 && px.size() < Count - 1; --n)
                px.append(cur);
        }
        px.append(cur);
    }
    return px;
}

} // namespace

TEST(QoiCodec, WritesTheExactBytesOfSmallPictures)
{
    struct Case {
        const char *Name;
        TQoiImageRec Rec;
        QByteArray Expected;
    };
    // In the first case blue rises by 3 from opaque black, too much for a small step, so the
    // two-byte chunk a2 79 is used. In the second, one full colour is followed by 63 repeats: fd
    // is c0 + 61, a run of 62, and c0 is a run of 1.
    const Case cases[] = {
        {"one pixel is one luma chunk", {1, 1, false, Filled(1, TARGB{3, 2, 1, 255})},
         Hex("716f6966000000010000000103" "00" "a279" "0000000000000001")},
        {"63 repeats become runs of 62 and 1", {8, 8, false, Filled(64, TARGB{30, 20, 10, 255})},
         Hex("716f6966000000080000000803" "00" "fe0a141e" "fd" "c0" "0000000000000001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = QoiImageRecToBytes(c.Rec);
        EXPECT_EQ(bytes.toHex(), c.Expected.toHex());
        const TQoiImageRec back = QoiBytesToImageRec(bytes);
        EXPECT_EQ(back.Width, c.Rec.Width);
        EXPECT_EQ(back.Height, c.Rec.Height);
        EXPECT_FALSE(back.HasTransparency);
        EXPECT_EQ(back.Pixels, c.Rec.Pixels);
    }
}

TEST(QoiCodec, RoundTripsRandomPicturesAndAgreesWithAnIndependentDecoder)
{
    // The fixed seed gives the same pictures on every run, so a failing round can be repeated.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 20; ++round) {
        const int width = rng.bounded(1, 70);
        const int height = rng.bounded(1, 50);
        TQoiImageRec rec{width, height, true, RandomPixels(rng, width * height)};
        const QByteArray bytes = QoiImageRecToBytes(rec);
        int refWidth = 0, refHeight = 0;
        // The reference result is compared first: if it differs, the encoder is the likely
        // culprit, while a failure of only the later check points to our decoder.
        ASSERT_EQ(ReferenceDecode(bytes, refWidth, refHeight), rec.Pixels) << "round " << round;
        EXPECT_EQ(refWidth, width);
        EXPECT_EQ(QoiBytesToImageRec(bytes).Pixels, rec.Pixels) << "round " << round;
    }
}

TEST(QoiCodec, AlphaChangingAtEveryPixelFitsFiveBytesAPixel)
{
    TQoiImageRec rec{300, 1, true, {}};
    // Alpha flips between 200 and 10, which rules out runs and difference chunks. The colours
    // repeat after 256 pixels, but the table slots repeat every 64, so pixel 256 finds pixel 192
    // in its slot and no index chunk is possible either. That leaves 300 chunks of 5 bytes.
    for (int i = 0; i < 300; ++i)
        rec.Pixels.append(TARGB{quint8(i), quint8(i * 7), quint8(i * 13), quint8(i % 2 ? 10 : 200)});
    const QByteArray bytes = QoiImageRecToBytes(rec);
    EXPECT_EQ(bytes.size(), 14 + 300 * 5 + 8);
    EXPECT_EQ(QoiBytesToImageRec(bytes).Pixels, rec.Pixels);
}

TEST(QoiCodec, ChannelCountFollowsTheDataNotTheHeader)
{
    const TQoiImageRec opaque{2, 2, true, Filled(4, TARGB{1, 2, 3, 255})};
    const QByteArray saved = QoiImageRecToBytes(opaque);
    // Byte 12 is the channel count, after 4 bytes of magic and two 4-byte sizes. It follows the
    // record's flag on saving, whereas the flag on loading comes from the decoded alpha values.
    EXPECT_EQ(saved.at(12), 4) << "a record marked transparent is saved with 4 channels";
    EXPECT_FALSE(QoiBytesToImageRec(saved).HasTransparency) << "no chunk carries an alpha below 255";

    const TQoiImageRec clear{2, 1, false, {TARGB{1, 2, 3, 255}, TARGB{1, 2, 3, 40}}};
    TQoiImageRec withAlpha = clear;
    withAlpha.HasTransparency = true;
    EXPECT_TRUE(QoiBytesToImageRec(QoiImageRecToBytes(withAlpha)).HasTransparency);
    EXPECT_EQ(QoiImageRecToBytes(TQoiImageRec{1, 1, false, Filled(1, TARGB{})}).at(12), 3);
}

TEST(QoiCodec, RefusesBadHeadersWithoutLargeAllocations)
{
    const QByteArray marker = Hex("0000000000000001");
    struct Case {
        const char *Name;
        QByteArray Data;
    };
    // The first case has 14 + 7 = 21 bytes, one short of a header and an end marker. In the last,
    // a million pixels at no more than 62 a byte would need over 16000 bytes of chunks, and there
    // are none.
    const Case cases[] = {
        {"fewer than 22 bytes", RawHeader(1, 1, 4, 0) + Hex("00000000000001")},
        {"wrong magic", QByteArray("qoix") + RawHeader(1, 1, 4, 0).mid(4) + Hex("a279") + marker},
        {"40000 x 40000", RawHeader(40000, 40000, 4, 0) + Hex("fe010203") + marker},
        {"a side above the signed range", RawHeader(0x80000000u, 1, 4, 0) + Hex("fe010203") + marker},
        {"more pixels than the data can describe", RawHeader(1000, 1000, 4, 0) + marker},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TQoiHeader header;
        EXPECT_TRUE(QoiDecode(c.Data, header).isEmpty());
        // A refused header is handed back with zero width, so a caller cannot size a buffer from
        // it.
        EXPECT_EQ(header.Width, 0u);
        const TQoiImageRec rec = QoiBytesToImageRec(c.Data);
        EXPECT_EQ(rec.Width * rec.Height, 0);
    }
}

TEST(QoiCodec, UnsupportedChannelsOrColourSpaceGiveTransparentBlackOfTheHeaderSize)
{
    const QByteArray marker = Hex("0000000000000001");
    // Each pair breaks one field and keeps the other valid. The data does hold a colour chunk, so
    // six clear pixels show that the chunks were not decoded.
    for (const auto &[channels, colorspace] : {std::pair{5, 0}, std::pair{4, 2}}) {
        const QByteArray data = RawHeader(3, 2, quint8(channels), quint8(colorspace)) + Hex("fe010203") + marker;
        TQoiHeader header;
        const TArrayOfARGB pixels = QoiDecode(data, header);
        EXPECT_EQ(header.Width, 3u);
        EXPECT_EQ(header.Channels, channels);
        EXPECT_EQ(pixels, Filled(6, TARGB{0, 0, 0, 0}));
    }
}

TEST(QoiCodec, TruncatedDataRepeatsTheLastDecodedPixel)
{
    TArrayOfARGB pixels;
    for (int i = 0; i < 10; ++i)
        pixels.append(TARGB{quint8(40 * i), quint8(255 - 20 * i), quint8(90 + 15 * i), 255});
    const QByteArray whole = QoiImageRecToBytes(TQoiImageRec{10, 1, false, pixels});
    // Every pixel is a 4-byte colour chunk; cut inside the fourth one.
    const QByteArray cut = whole.left(14 + 4 * 3 + 2);
    // The cut leaves 28 bytes, still above the minimum of 22. The third chunk ends at byte 26,
    // inside the last eight bytes where a whole file has its marker, so the decoder must read
    // chunks there too. Pixels 3 to 9 then repeat pixel 2.
    const TQoiImageRec rec = QoiBytesToImageRec(cut);
    ASSERT_EQ(rec.Pixels.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rec.Pixels[i], pixels[qMin(i, 2)]) << "pixel " << i;
}

TEST(QoiCodec, BitmapAlphaDecidesTransparency)
{
    struct Case {
        const char *Name;
        QImage::Format Format;
        QList<int> Alphas;
        bool Transparent;
        QList<int> StoredAlphas;
    };
    // Alpha 0 everywhere is taken as an unused channel and stored as 255, or the picture would
    // vanish. A single differing alpha is enough to keep the values as they are.
    const Case cases[] = {
        {"all alpha 0 is opaque", QImage::Format_ARGB32, {0, 0}, false, {255, 255}},
        {"only 0 and 255 is transparent", QImage::Format_ARGB32, {0, 255}, true, {0, 255}},
        {"a partial alpha is transparent", QImage::Format_ARGB32, {255, 128}, true, {255, 128}},
        {"all 255 is opaque", QImage::Format_ARGB32, {255, 255}, false, {255, 255}},
        {"a 24-bit bitmap is opaque", QImage::Format_RGB888, {255, 255}, false, {255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QImage bitmap(2, 1, QImage::Format_ARGB32);
        for (int x = 0; x < 2; ++x)
            bitmap.setPixel(x, 0, qRgba(10, 20, 30, c.Alphas[x]));
        // Converting to RGB888 drops the alpha channel, which is how the last case gets a bitmap
        // without one.
        const TQoiImageRec rec = BitmapToQoiImageRec(bitmap.convertToFormat(c.Format));
        EXPECT_EQ(rec.HasTransparency, c.Transparent);
        ASSERT_EQ(rec.Pixels.size(), 2);
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(rec.Pixels[x].A, c.StoredAlphas[x]);
            EXPECT_EQ(rec.Pixels[x].R, 10);
            EXPECT_EQ(rec.Pixels[x].B, 30);
        }
    }
    EXPECT_EQ(BitmapToQoiImageRec(QImage()).Width, 0);
}

TEST(QoiCodec, NegativeOrMismatchedSizesRaiseOnSaving)
{
    EXPECT_THROW(QoiImageRecToBytes(TQoiImageRec{-1, 1, false, {}}), std::range_error);
    // A 2 by 2 picture needs four pixels and the record has three, so saving raises instead of
    // reading past the array.
    EXPECT_THROW(QoiImageRecToBytes(TQoiImageRec{2, 2, false, Filled(3, TARGB{})}), std::range_error);
}

TEST(QoiImage, StreamsStartAtTheirPositionAndProbingKeepsIt)
{
    const TQoiImageRec rec{1, 1, false, Filled(1, TARGB{3, 2, 1, 255})};
    // Four foreign bytes in front make position 0 a wrong start, which tells probing at the
    // current position apart from probing at the start of the stream.
    QByteArray data = "lead" + QoiImageRecToBytes(rec);
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_FALSE(TQoiImage::CanLoadFromStream(&buffer));
    buffer.seek(4);
    EXPECT_TRUE(TQoiImage::CanLoadFromStream(&buffer));
    EXPECT_EQ(buffer.pos(), 4);
    TQoiImage image;
    int changes = 0;
    image.OnChange = [&] { ++changes; };
    image.LoadFromStream(&buffer);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image.ImageRec().Pixels, rec.Pixels);
    EXPECT_FALSE(TQoiImage::CanLoadFromStream(nullptr));
}

TEST(QoiImage, SetSizeKeepsLeadingPixelsAndClearsTransparency)
{
    TQoiImage image;
    image.SetImageRec(TQoiImageRec{2, 1, true, {TARGB{1, 1, 1, 9}, TARGB{2, 2, 2, 9}}});
    image.SetSize(3, 1);
    EXPECT_FALSE(image.GetTransparent());
    // The pixel array is lengthened as one flat list and the new place gets a default pixel. Old
    // alpha values such as 9 stay, even though the transparency flag is cleared.
    EXPECT_EQ(image.ImageRec().Pixels, (TArrayOfARGB{TARGB{1, 1, 1, 9}, TARGB{2, 2, 2, 9}, TARGB{}}));
    image.SetHeight(0);
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_THROW(image.SetWidth(-1), std::range_error);
}

TEST(QoiImage, DrawsOpaqueStretchedAndTransparentUnscaled)
{
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        TQoiImage image;
        image.SetImageRec(TQoiImageRec{2, 2, transparent, Filled(4, TARGB{0, 0, 255, 255})});
        QImage canvas(4, 4, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            image.Draw(painter, QRect(0, 0, 4, 4));
        }
        EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
        // Pixel (3, 3) lies outside the 2 by 2 picture, so it turns red only if the picture was
        // stretched to the 4 by 4 target. The transparent one is drawn at its own size and leaves
        // it white.
        EXPECT_EQ(canvas.pixel(3, 3), transparent ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
    }
}

TEST(QoiImage, CopiesThroughTheClipboard)
{
    TQoiImage image;
    image.SetImageRec(TQoiImageRec{1, 2, true, {TARGB{5, 6, 7, 8}, TARGB{9, 10, 11, 255}}});
    // A local QMimeData takes the place of the system clipboard, so the test needs no desktop
    // session and leaves the user's clipboard alone.
    QMimeData data;
    image.SaveToClipboardFormat(data);
    TQoiImage pasted;
    pasted.LoadFromClipboardFormat(data);
    EXPECT_EQ(pasted.ImageRec().Pixels, image.ImageRec().Pixels);
}

class QoiFiles : public TempDirTest {
protected:
    // Qt finds the format only once it is registered, so this must come before any reader or
    // writer is used.
    void SetUp() override { RegisterQoiImageFormat(); }
};

TEST_F(QoiFiles, QtReadersAndWritersHandleQoi)
{
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("qoi"));
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 128));
    picture.setPixel(4, 2, qRgba(1, 2, 3, 255));
    const QString file = pathOf("p.qoi");
    // No format is named, so the writer picks it from the file's suffix.
    ASSERT_TRUE(QImageWriter(file).write(picture));

    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "qoi");
    EXPECT_EQ(reader.size(), QSize(5, 3));
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.pixel(0, 0), qRgba(200, 100, 50, 128));
    EXPECT_EQ(read.pixel(4, 2), qRgba(1, 2, 3, 255));

    // Found by content even under another name.
    const QString renamed = writeFile("p.bin", QoiImageRecToBytes(TQoiImageRec{1, 1, false, Filled(1, TARGB{3, 2, 1, 255})}));
    const QImage byContent = QImage(renamed);
    ASSERT_FALSE(byContent.isNull());
    EXPECT_FALSE(byContent.hasAlphaChannel());
}

TEST_F(QoiFiles, BrokenFilesAreReportedNotRead)
{
    const QByteArray marker = QByteArray::fromHex("0000000000000001");
    // The first has a full header with an impossible size, the second ends right after the magic.
    // Naming the format makes sure the QOI handler is the one asked.
    for (const QByteArray &data : {QByteArray(RawHeader(40000, 40000, 4, 0) + marker), QByteArray("qoif")}) {
        QImageReader reader(writeFile("bad.qoi", data), "qoi");
        EXPECT_TRUE(reader.read().isNull());
        EXPECT_FALSE(reader.errorString().isEmpty());
    }
}

namespace {

// The process's peak resident memory in KiB since the last reset.
qint64 PeakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line holds a label, padding, a number and a unit. mid(6) cuts the label, trimming
    // removes the padding, and the first word left is the number in KiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void ResetPeakResident()
{
    QFile refs("/proc/self/clear_refs");
    ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
    // Writing 5 makes Linux set the peak back to the present resident size, so that memory used by
    // earlier tests does not hide a new peak.
    ASSERT_EQ(refs.write("5"), 1);
}

} // namespace

// Runs of 62 pixels let a small file describe a large picture: the reader's
// allocation limit must refuse it before anything is decoded.
TEST_F(QoiFiles, APictureAboveTheAllocationLimitIsRefusedBeforeDecoding)
{
    // The limit applies to the whole process, so it is put back at the end for the tests that
    // follow.
    const int savedLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8); // MiB; the picture needs 16
    const int side = 2048;
    // Each FD byte is a run of 62 pixels. 2048 * 2048 / 62 is 67650 with a remainder, and the
    // added byte covers it, so the data does describe the full picture and only the limit can
    // refuse it.
    const QByteArray runs(side * side / QoiMaxPixelsPerByte + 1, char(0xFD));
    const QString file =
        writeFile("large.qoi", RawHeader(side, side, 4, 0) + runs + QByteArray::fromHex("0000000000000001"));

    QImageReader reader(file, "qoi");
    // The size is still readable, which shows that the header is accepted and the refusal comes
    // later, in read.
    EXPECT_EQ(reader.size(), QSize(side, side));
    ResetPeakResident();
    const qint64 before = PeakResidentKiB();
    EXPECT_TRUE(reader.read().isNull());
    // Decoding 2048 by 2048 pixels at 4 bytes each would raise the peak by about 16 MiB, twice the
    // growth allowed here.
    EXPECT_LT(PeakResidentKiB() - before, 8 * 1024) << "the pixels were decoded";
    QImageReader::setAllocationLimit(savedLimit);
}

TEST_F(QoiFiles, TheSizeOptionIsTheHeadersOrNone)
{
    const QByteArray marker = QByteArray::fromHex("0000000000000001");
    // QSize holds signed ints, so 0x7fffffff is the largest side it can report. One more would
    // turn negative, and an invalid size is given instead.
    const struct {
        quint32 Width, Height;
        QSize Expected;
    } cases[] = {
        {7, 3, QSize(7, 3)},
        {0x7fffffff, 1, QSize(0x7fffffff, 1)},
        {0x80000000, 1, QSize()},
        {1, 0xffffffff, QSize()},
    };
    for (const auto &c : cases) {
        QImageReader reader(writeFile("sized.qoi", RawHeader(c.Width, c.Height, 4, 0) + marker), "qoi");
        EXPECT_EQ(reader.size(), c.Expected) << c.Width << "x" << c.Height;
    }
}

TEST_F(QoiFiles, SaveToFileReportsAnUnwritableTarget)
{
    // A plain file stands where the path needs a folder, so creating the target fails whatever
    // rights the user running the test has.
    const QString blocker = writeFile("notafolder", "x");
    TQoiImage image;
    image.SetImageRec(TQoiImageRec{1, 1, false, Filled(1, TARGB{1, 1, 1, 255})});
    EXPECT_THROW(image.SaveToFile(blocker + "/p.qoi"), std::runtime_error);

    const QString good = pathOf("ok.qoi");
    image.SaveToFile(good);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold the encoder's bytes exactly, with nothing before or after them.
    EXPECT_EQ(file.readAll(), QoiImageRecToBytes(image.ImageRec()));
}
