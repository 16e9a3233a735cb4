#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

// Tags, technical facts and cover pictures of an audio file, read through
// TagLib. Plain data and QImage only: made on any thread.
namespace viewer {

class TQMAudioFiles {
public:
    // The picture shown for a known audio file that carries none (the
    // desktop's thumbnail by default); a null image when there is none.
    using TThumbnailProvider = std::function<QImage(const QString &Path, const QSize &Box)>;
    static void SetThumbnailProvider(TThumbnailProvider Provider);
    static inline const QSize ThumbnailBox{600, 600};

    // Reads the file at once.
    explicit TQMAudioFiles(const QString &aFilePath);

    // Reads another file; a file no reader knows leaves the fields as they
    // were, with no pictures and Error() naming it.
    void SetFilepath(const QString &Path);

    // True when a reader knew the file.
    bool IsKnown() const { return FKnown; }
    QString Error() const { return FError; }

    QString Filepath() const { return FFilepath; }
    int SampleRate() const { return FSampleRate; }
    // Whole seconds; 0 when the length is unknown, never negative.
    int DurationSec() const { return FDurationSec; }
    QString Year() const { return FYear; }
    QString Genre() const { return FGenre; }
    int Channels() const { return FChannels; }
    QString Track() const { return FTrack; }
    QString Title() const { return FTitle; }
    int Bitrate() const { return FBitrate; }
    QString Artist() const { return FArtist; }
    qint64 FileSize() const { return FFileSize; }
    QString Album() const { return FAlbum; }

    int PictureCount() const { return int(FPictures.size()); }
    // A null image for an index outside the list.
    QImage GetPicture(int Index) const;

private:
    void ReadPictures(const QByteArray &RawPath);

    bool FKnown = false;
    QString FError;
    QString FFilepath;
    int FSampleRate = 0;
    int FDurationSec = 0;
    QString FYear;
    QString FGenre;
    int FChannels = 0;
    QString FTrack;
    QString FTitle;
    int FBitrate = 0;
    QString FArtist;
    qint64 FFileSize = 0;
    QString FAlbum;
    QList<QImage> FPictures;
};

} // namespace viewer
