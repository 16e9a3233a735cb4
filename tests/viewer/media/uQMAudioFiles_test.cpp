/*
 * Checks what the audio file reader reports, using files made on the spot: FLAC from the
 * command-line encoder, MP3 from generated frames, with tags and pictures added through TagLib.
 * Each file is finished and closed before the reader opens it. Pictures are told apart by their
 * sizes, and a stub thumbnail provider records the paths it is asked for, which shows when the
 * reader falls back on it. Files that are damaged, missing or not regular must give an error
 * naming the path, or neutral values, and must not block.
 */
#include "support/TempDir.h"
#include "viewer/media/AudioFixtures.h"
#include "viewer/media/uQMAudioFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace viewer;
using namespace fixtures;

namespace {

// Returns the encoded bytes of a plain image. The content doesn't matter; tests recognise a
// picture by its size after it is decoded again.
QByteArray Picture(const QSize &Size, const char *Format)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return bytes;
}

TagLib::ByteVector Bytes(const QByteArray &Data)
{
    // The length is passed along because encoded images contain zero bytes, at which a plain C
    // string would end.
    return TagLib::ByteVector(Data.constData(), uint(Data.size()));
}

class AudioFilesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The provider is static and captures this fixture, so TearDown has to remove it before
        // the fixture goes. The 7x7 stub has a size that no embedded picture in these tests uses.
        TQMAudioFiles::SetThumbnailProvider([this](const QString &Path, const QSize &Box) {
            FThumbnailAsked << Path;
            EXPECT_EQ(Box, QSize(600, 600));
            QImage stub(7, 7, QImage::Format_RGB32);
            stub.fill(Qt::green);
            return stub;
        });
    }
    void TearDown() override { TQMAudioFiles::SetThumbnailProvider({}); }

    // Encoded by the real FLAC encoder from a WAV file.
    QString MakeFlac(int Seconds)
    {
        const QString wav = writeFile(QStringLiteral("in.wav"), SilentWav(Seconds * 1000));
        const QString flac = pathOf(QStringLiteral("t.flac"));
        QProcess encoder;
        encoder.start(QStringLiteral("/usr/bin/flac"), {QStringLiteral("-s"), QStringLiteral("-f"),
                                                         QStringLiteral("-o"), flac, wav});
        // EXPECT and not ASSERT, because GoogleTest allows ASSERT only in functions returning
        // void. After a failure the path is still returned, and the test stops at its own checks.
        EXPECT_TRUE(encoder.waitForFinished(60000));
        EXPECT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
        return flac;
    }

    QStringList FThumbnailAsked;
};

TEST_F(AudioFilesTest, FlacPicturesComeLastBlockFirst)
{
    const QString path = MakeFlac(2);
    {
        TagLib::FLAC::File file(QFile::encodeName(path).constData());
        ASSERT_TRUE(file.isValid());
        for (const auto &[size, format, mime] : {std::tuple{QSize(10, 10), "JPEG", "image/jpeg"},
                                                 std::tuple{QSize(20, 30), "PNG", "image/png"}}) {
            auto *picture = new TagLib::FLAC::Picture;
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setMimeType(mime);
            picture->setData(Bytes(Picture(size, format)));
            // The file takes ownership of the picture, so nothing is deleted here.
            file.addPicture(picture);
        }
        // Added last, so in last-first order it would be picture 0. The reader has to skip it
        // without counting it or shifting the others.
        auto *broken = new TagLib::FLAC::Picture;
        broken->setData(TagLib::ByteVector("not a picture"));
        file.addPicture(broken);
        file.tag()->setAlbum("Album");
        ASSERT_TRUE(file.save());
    }
    const TQMAudioFiles audio(path);
    ASSERT_TRUE(audio.IsKnown()) << qPrintable(audio.Error());
    ASSERT_EQ(audio.PictureCount(), 2);
    EXPECT_EQ(audio.GetPicture(0).size(), QSize(20, 30));
    EXPECT_EQ(audio.GetPicture(1).size(), QSize(10, 10));
    EXPECT_TRUE(audio.GetPicture(2).isNull());
    EXPECT_EQ(audio.Album(), QStringLiteral("Album"));
    EXPECT_EQ(audio.DurationSec(), 2);
    EXPECT_EQ(audio.SampleRate(), 8000);
    EXPECT_EQ(audio.Channels(), 1);
    EXPECT_TRUE(FThumbnailAsked.isEmpty());
}

TEST_F(AudioFilesTest, LengthBeyondRangeReadsAsUnknown)
{
    // A stream header claiming 2^36 - 1 samples at 1 Hz: the length in
    // milliseconds overflows TagLib's int.
    const QString path = MakeFlac(1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The offsets below count from this marker. With 4 bytes of marker, 4 of block header and 10
    // of block and frame sizes, the sample rate starts at byte 18.
    ASSERT_TRUE(bytes.startsWith("fLaC"));
    bytes[18] = 0;
    bytes[19] = 0;
    // The rate is 20 bits wide: bytes 18 and 19 and the upper half of byte 20. Setting that half
    // to 1 gives 1 Hz, while the lower half, which holds other fields, is kept.
    bytes[20] = char((1 << 4) | (uchar(bytes[20]) & 0x0F));
    // The sample count has 36 bits, the lower half of this byte and the four after it. All set,
    // they give 68719476735 samples, at 1 Hz about 6.9e13 ms, where an int ends near 2.1e9.
    bytes[21] = char(uchar(bytes[21]) | 0x0F);
    for (int i = 22; i < 26; ++i)
        bytes[i] = char(0xFF);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Closing writes out what QFile still buffers; the reader opens the file by its path and has
    // to find the changed header.
    file.close();

    const TQMAudioFiles audio(path);
    ASSERT_TRUE(audio.IsKnown()) << qPrintable(audio.Error());
    EXPECT_EQ(audio.SampleRate(), 1);
    EXPECT_EQ(audio.DurationSec(), 0);
}

TEST_F(AudioFilesTest, OnlyRegularFilesReachTheReader)
{
    const QString fifo = pathOf(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = makeDir(QStringLiteral("folder.flac"));
    // The FIFO and the folder carry audio extensions, so a check by name would let them pass.
    // Opening a FIFO for reading waits for a writer, and /dev/zero never ends.
    for (const QString &path : {fifo, folder, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        // Read on another thread so that a blocked open shows as a timeout and doesn't hang the
        // whole test run.
        auto reading = std::async(std::launch::async, [path] { return TQMAudioFiles(path).Error(); });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Lets a reader that waits for a writer on the FIFO go on.
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the reader blocked on " << qPrintable(path);
        }
        // Waits for the thread to end, which is why a blocked reader has to be released first.
        const QString error = reading.get();
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
    }
    EXPECT_TRUE(FThumbnailAsked.isEmpty());
}

// Unlike the FLAC blocks, which come out in reverse, ID3v2 pictures keep the order in which their
// frames were added.
TEST_F(AudioFilesTest, Mp3TagsAndPicturesInTagOrder)
{
    const QString path = writeFile(QStringLiteral("t.mp3"), SilentMp3(200));
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        // The argument true makes TagLib create the tag when the file has none, so the pointer can
        // be used directly.
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        // Without the encoding TagLib takes the bytes as Latin-1, and the two bytes of ï would
        // become two characters.
        tag->setTitle(TagLib::String("Tïtle", TagLib::String::UTF8));
        tag->setArtist("Artist");
        tag->setAlbum("Album");
        tag->setGenre("Jazz");
        tag->setTrack(7);
        tag->setYear(1999);
        for (const auto &[size, format] : {std::pair{QSize(40, 40), "PNG"}, std::pair{QSize(12, 8), "JPEG"}}) {
            auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setPicture(Bytes(Picture(size, format)));
            tag->addFrame(frame);
        }
        ASSERT_TRUE(file.save());
    }
    const TQMAudioFiles audio(path);
    ASSERT_TRUE(audio.IsKnown());
    EXPECT_EQ(audio.Title(), QStringLiteral("Tïtle"));
    EXPECT_EQ(audio.Artist(), QStringLiteral("Artist"));
    EXPECT_EQ(audio.Album(), QStringLiteral("Album"));
    EXPECT_EQ(audio.Genre(), QStringLiteral("Jazz"));
    EXPECT_EQ(audio.Track(), QStringLiteral("7"));
    EXPECT_EQ(audio.Year(), QStringLiteral("1999"));
    // 200 frames of 1152 samples at 44.1 kHz: 5.2 s.
    EXPECT_EQ(audio.DurationSec(), 5);
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_GT(audio.FileSize(), 200 * 417);
    ASSERT_EQ(audio.PictureCount(), 2);
    EXPECT_EQ(audio.GetPicture(0).size(), QSize(40, 40));
    EXPECT_EQ(audio.GetPicture(1).size(), QSize(12, 8));
}

TEST_F(AudioFilesTest, ThumbnailOnlyForKnownFilesWithoutPictures)
{
    const QString mp3 = writeFile(QStringLiteral("bare.mp3"), SilentMp3(10));
    const TQMAudioFiles bare(mp3);
    ASSERT_TRUE(bare.IsKnown());
    ASSERT_EQ(bare.PictureCount(), 1);
    EXPECT_EQ(bare.GetPicture(0).size(), QSize(7, 7));
    // One entry, although both the count and the picture were read: the provider is asked once per
    // file.
    EXPECT_EQ(FThumbnailAsked, QStringList{mp3});

    for (const QString &unknown : {writeFile(QStringLiteral("x.bin"), "\x01\x02\x03 not audio"),
                                   pathOf(QStringLiteral("missing.mp3"))}) {
        const TQMAudioFiles audio(unknown);
        EXPECT_FALSE(audio.IsKnown());
        EXPECT_EQ(audio.PictureCount(), 0);
        EXPECT_TRUE(audio.Title().isEmpty() && audio.Artist().isEmpty() && audio.Album().isEmpty());
        EXPECT_EQ(audio.DurationSec(), 0);
        EXPECT_TRUE(audio.Error().contains(unknown)) << qPrintable(audio.Error());
    }
    // Still the single entry from the known file, so neither the unknown nor the missing file
    // reached the provider.
    EXPECT_EQ(FThumbnailAsked, QStringList{mp3});
}

} // namespace
