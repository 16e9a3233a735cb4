#include "viewer/media/uQMAudioFiles.h"

#include "foundation/uThumbRequestFormats.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/tstring.h>
#include <taglib/wavpackfile.h>

#include <QMutex>

namespace viewer {

namespace {

QImage DesktopThumbnail(const QString &Path, const QSize &Box)
{
    foundation::TThumbRequestFormats thumb;
    thumb.AllowIcon = false;
    thumb.Width = Box.width();
    thumb.Height = Box.height();
    return foundation::GetShellThumbnail(Path, thumb) ? thumb.Bitmap : QImage();
}

QMutex ProviderLock;
TQMAudioFiles::TThumbnailProvider &Provider()
{
    static TQMAudioFiles::TThumbnailProvider provider = DesktopThumbnail;
    return provider;
}

QString Text(const TagLib::String &Value)
{
    return QString::fromStdString(Value.to8Bit(true)).trimmed();
}

QString NumberText(unsigned int Value)
{
    return Value ? QString::number(Value) : QString();
}

// JPEG first, PNG when that fails; anything else is dropped.
QImage DecodePicture(const TagLib::ByteVector &Data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(Data.data());
    const int size = int(Data.size());
    QImage image;
    if (image.loadFromData(bytes, size, "JPEG") || image.loadFromData(bytes, size, "PNG"))
        return image;
    return {};
}

QList<TagLib::ByteVector> Id3v2Pictures(TagLib::ID3v2::Tag *Tag)
{
    QList<TagLib::ByteVector> pictures;
    if (!Tag)
        return pictures;
    for (TagLib::ID3v2::Frame *frame : Tag->frameList("APIC"))
        if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
            pictures << picture->picture();
    return pictures;
}

// APE binary cover items hold a file name, a zero byte, then the picture.
QList<TagLib::ByteVector> ApePictures(TagLib::APE::Tag *Tag)
{
    QList<TagLib::ByteVector> pictures;
    if (!Tag)
        return pictures;
    for (const auto &[key, item] : Tag->itemListMap()) {
        if (item.type() != TagLib::APE::Item::Binary || !key.upper().startsWith("COVER ART"))
            continue;
        const TagLib::ByteVector data = item.binaryData();
        const int zero = data.find(char(0));
        if (zero >= 0)
            pictures << data.mid(zero + 1);
    }
    return pictures;
}

QList<TagLib::ByteVector> EmbeddedPictures(TagLib::File *File)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(File))
        return Id3v2Pictures(mpeg->ID3v2Tag());
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(File)) {
        // The last picture block is the one shown first.
        QList<TagLib::ByteVector> pictures;
        for (TagLib::FLAC::Picture *picture : flac->pictureList())
            pictures.prepend(picture->data());
        return pictures;
    }
    if (auto *ape = dynamic_cast<TagLib::APE::File *>(File))
        return ApePictures(ape->APETag());
    if (auto *wavpack = dynamic_cast<TagLib::WavPack::File *>(File))
        return ApePictures(wavpack->APETag());
    if (auto *musepack = dynamic_cast<TagLib::MPC::File *>(File))
        return ApePictures(musepack->APETag());
    // TagLib keeps a TrueAudio file's tags in ID3v2, not APE.
    if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(File))
        return Id3v2Pictures(trueAudio->ID3v2Tag());
    return {};
}

} // namespace

void TQMAudioFiles::SetThumbnailProvider(TThumbnailProvider NewProvider)
{
    QMutexLocker lock(&ProviderLock);
    Provider() = NewProvider ? std::move(NewProvider) : DesktopThumbnail;
}

TQMAudioFiles::TQMAudioFiles(const QString &aFilePath)
{
    SetFilepath(aFilePath);
}

QImage TQMAudioFiles::GetPicture(int Index) const
{
    return Index >= 0 && Index < FPictures.size() ? FPictures.at(Index) : QImage();
}

void TQMAudioFiles::SetFilepath(const QString &Path)
{
    FPictures.clear();
    FKnown = false;
    FError.clear();
    // TagLib opens whatever it is given: a FIFO or a device named like a
    // song would block it for ever or read without end.
    if (!platform::IsFilePath(Path)) {
        FError = QStringLiteral("No audio tags can be read from \"%1\": it is missing or no regular file").arg(Path);
        return;
    }
    const QByteArray rawPath = platform::TextToFileName(Path);
    TagLib::FileRef reader(rawPath.constData(), true, TagLib::AudioProperties::Average);
    if (reader.isNull() || !reader.file()->isValid()) {
        FError = QStringLiteral("No audio tags can be read from \"%1\": the file is missing, not an audio file "
                                "or damaged")
                     .arg(Path);
        return;
    }
    FKnown = true;
    FFilepath = Path;
    if (const TagLib::Tag *tag = reader.tag()) {
        FArtist = Text(tag->artist());
        FAlbum = Text(tag->album());
        FTitle = Text(tag->title());
        FGenre = Text(tag->genre());
        FTrack = NumberText(tag->track());
        FYear = NumberText(tag->year());
    }
    FFileSize = reader.file()->length();
    if (const TagLib::AudioProperties *facts = reader.audioProperties()) {
        // A damaged header can give a negative length: that is no length.
        FDurationSec = std::max(facts->lengthInSeconds(), 0);
        FBitrate = facts->bitrate();
        FChannels = facts->channels();
        FSampleRate = facts->sampleRate();
    }
    for (const TagLib::ByteVector &data : EmbeddedPictures(reader.file())) {
        const QImage picture = DecodePicture(data);
        if (!picture.isNull())
            FPictures << picture;
    }
    if (FPictures.isEmpty()) {
        TThumbnailProvider provider;
        {
            QMutexLocker lock(&ProviderLock);
            provider = Provider();
        }
        const QImage thumbnail = provider(Path, ThumbnailBox);
        if (!thumbnail.isNull())
            FPictures << thumbnail;
    }
}

} // namespace viewer
