#pragma once

#include "viewer/docs/uDocReader.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace fileops {
class I7zInArchive;
}

namespace viewer {

// Comics in any archive the 7-Zip library reads (7z above all): the
// pictures of the archive are the pages, in the natural order of their
// names ("2.jpg" before "10.jpg").
class TComicArchiveReader final : public TDocReader {
public:
    TComicArchiveReader();
    ~TComicArchiveReader() override;

    QString Open(const QString &FileName) override;
    int PageCount() const override { return int(FPages.size()); }
    QSizeF PageSize(int Index) override;
    TDocPage RenderPage(int Index, double Dpi) override;

    // A picture is shown at this many dots per inch at zoom 1.
    static constexpr double PictureDpi = 96.0;
    // Pictures larger than this are not read.
    static constexpr qint64 MaxPictureBytes = 256 * 1024 * 1024;

private:
    // The picture's bytes, kept for the next call; empty when it cannot be
    // read, with the reason in Error.
    const QByteArray &PictureBytes(int Index, QString &Error);

    std::unique_ptr<fileops::I7zInArchive> FArchive;
    std::vector<quint32> FPages;
    int FCachedIndex = -1;
    QByteArray FCachedBytes;
};

} // namespace viewer
