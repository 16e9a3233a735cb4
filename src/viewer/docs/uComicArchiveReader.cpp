/*
 * Turns the pictures inside an archive into the pages of a document. Open lists the archive once
 * and keeps the item numbers of the pictures in FPages, sorted by name, so a page index is a place
 * in that list and not an item number. PageSize and RenderPage both get a page's encoded bytes
 * from PictureBytes, which unpacks one item into memory and keeps the last one read. Asking a
 * page's size and then drawing it therefore unpacks it once. Pages can be read after Open has
 * returned an empty reason.
 */
#include "viewer/docs/uComicArchiveReader.h"

#include "fileops/sevenzip.h"
#include "fileops/uArcSignatures.h"
#include "fileops/uSevenZipFormats.h"

#include <QBuffer>
#include <QCollator>
#include <QImageReader>

#include <algorithm>

namespace viewer {

namespace {

using namespace fileops;

// Takes an extracted item into memory, refusing more than its limit.
class TMemoryOutStream final : public TComObject<TMemoryOutStream, ISequentialOutStream> {
public:
    // The library may hold the stream a little longer than the extraction
    // lasts: it shares the bytes rather than pointing into the caller.
    TMemoryOutStream(std::shared_ptr<QByteArray> Target, qint64 Limit) : FTarget(std::move(Target)), FLimit(Limit) {}

    // An item may arrive in several pieces, each added to the end of the shared bytes.
    HRESULT Write(const void *Data, quint32 Size, quint32 *ProcessedSize) override
    {
        // Set first, so that a refused piece reports nothing taken.
        if (ProcessedSize)
            *ProcessedSize = 0;
        // The sum is made in 64 bits, so a large Size cannot wrap round. A piece that ends exactly
        // at the limit is still taken.
        if (FTarget->size() + qint64(Size) > FLimit)
            return platform::E_OUTOFMEMORY;
        FTarget->append(static_cast<const char *>(Data), qsizetype(Size));
        if (ProcessedSize)
            *ProcessedSize = Size;
        return platform::S_OK;
    }

private:
    // The private destructor keeps the object off the stack and away from a plain delete; the base
    // reaches it, and InterfaceFor, as a friend.
    friend TComObject;
    ~TMemoryOutStream() = default;

    void *InterfaceFor(const GUID &Iid)
    {
        if (Iid == IID_IUnknown || Iid == IID_ISequentialOutStream)
            return static_cast<ISequentialOutStream *>(this);
        return nullptr;
    }

    std::shared_ptr<QByteArray> FTarget;
    qint64 FLimit;
};

// Goes by the end of the name alone, in either case ("A.JPG" passes). Whether the bytes really are
// a picture shows when RenderPage decodes them.
bool IsPictureName(const QString &Name)
{
    static const QStringList suffixes = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                         QStringLiteral(".gif"), QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                         QStringLiteral(".tif"), QStringLiteral(".tiff")};
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [&Name](const QString &ASuffix) { return Name.endsWith(ASuffix, Qt::CaseInsensitive); });
}

} // namespace

TComicArchiveReader::TComicArchiveReader() = default;

TComicArchiveReader::~TComicArchiveReader() = default;

QString TComicArchiveReader::Open(const QString &FileName)
{
    const TArchiveType type = DetectArchiveTypeOfFile(FileName);
    const std::optional<GUID> classId = ClassIDForType(type);
    // Tested before the missing class, so that a RAR file gets its own reason rather than being
    // called damaged.
    if (type == atRar)
        return QStringLiteral("it is a RAR archive, which the 7-Zip library of this system cannot read.");
    if (!classId)
        return QStringLiteral("it is damaged or is no archive.");
    std::vector<std::pair<QString, quint32>> pictures;
    try {
        SetForcedClassID(*classId);
        FArchive = CreateInArchiveFor(QString(DefaultSevenZipLibrary));
        FArchive->OpenArchiveFile(FileName);
        const quint32 count = FArchive->GetNumberOfItems();
        for (quint32 i = 0; i < count; ++i) {
            const QString path = FArchive->GetItemFullPath(i);
            // The item number stays with the name, because sorting loses the archive's order and
            // extraction needs the number.
            if (!FArchive->ItemIsDirectory(i) && IsPictureName(path))
                pictures.emplace_back(path, i);
        }
    } catch (const E7zError &error) {
        FArchive.reset();
        return QStringLiteral("it is damaged or is no archive (%1).").arg(error.Text());
    }
    if (pictures.empty())
        return QStringLiteral("it holds no pictures.");
    // The C locale's collation knows no numbers.
    QCollator natural{QLocale(QLocale::English)};
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as "A.jpg" and "a.jpg", keep the order they have in the
    // archive.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [&natural](const auto &A, const auto &B) { return natural.compare(A.first, B.first) < 0; });
    for (const auto &picture : pictures)
        FPages.push_back(picture.second);
    return {};
}

// Index must be a valid page; both callers check it first. The reference is to FCachedBytes, which
// the next call for another page changes, so the callers take a copy, which shares the data.
const QByteArray &TComicArchiveReader::PictureBytes(int Index, QString &Error)
{
    if (Index == FCachedIndex)
        return FCachedBytes;
    // The old picture is dropped before the extraction: each failure below then returns empty
    // bytes, and a later call for the same page tries again instead of finding a stale entry.
    FCachedIndex = -1;
    FCachedBytes.clear();
    const quint32 item = FPages.at(size_t(Index));
    const auto bytes = std::make_shared<QByteArray>();
    qint64 failure = 0;
    try {
        FArchive->AssignProgressCallback(nullptr, [&failure](void *, bool ATotal, qint64 AValue) {
            // A negative value that is no total carries a result: -3 gives a failure of 2, while
            // -1 gives 0, which counts as none.
            if (!ATotal && AValue < 0)
                failure = -1 - AValue;
            return platform::S_OK;
        });
        FArchive->ExtractItems(&item, 1, false, nullptr,
                               [bytes](void *, quint32, ISequentialOutStream **AOut, qint32 AAskMode) {
                                   *AOut = AAskMode == NAskMode::kExtract ? new TMemoryOutStream(bytes, MaxPictureBytes)
                                                                          : nullptr;
                                   return platform::S_OK;
                               });
    } catch (const E7zError &error) {
        Error = error.Text();
        return FCachedBytes;
    }
    // A damaged item may have left some bytes behind; they are dropped here and never reach the
    // cache.
    if (failure != 0 || bytes->isEmpty()) {
        Error = failure != 0 ? QStringLiteral("the archive's data is damaged") : QStringLiteral("the picture is empty");
        return FCachedBytes;
    }
    FCachedIndex = Index;
    FCachedBytes = *bytes;
    return FCachedBytes;
}

QSizeF TComicArchiveReader::PageSize(int Index)
{
    if (Index < 0 || Index >= PageCount())
        return {};
    // The reason is not passed on: unreadable bytes are empty, the reader finds no size in them,
    // and the page's size comes back empty.
    QString error;
    QByteArray bytes = PictureBytes(Index, error);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize pixels = reader.size();
    if (!pixels.isValid())
        return {};
    // A picture of 960 x 1440 pixels gives 720 x 1080 points (960 * 72 / 96 = 720).
    return QSizeF(pixels) * (PointsPerInch / PictureDpi);
}

TDocPage TComicArchiveReader::RenderPage(int Index, double Dpi)
{
    TDocPage result;
    result.Index = Index;
    if (Index < 0 || Index >= PageCount()) {
        result.Error = QStringLiteral("there is no page %1.").arg(Index + 1);
        return result;
    }
    QString error;
    QByteArray bytes = PictureBytes(Index, error);
    if (bytes.isEmpty()) {
        result.Error = QStringLiteral("page %1 cannot be read (%2).").arg(Index + 1).arg(error);
        return result;
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize pixels = reader.size();
    if (pixels.isValid()) {
        const QSizeF points = QSizeF(pixels) * (PointsPerInch / PictureDpi);
        // The scale is output pixels per picture pixel. For 960 x 1440 pixels at 192 dpi it is 2,
        // giving 1920 x 2880, which is within the largest side.
        const double scale = DpiWithinLimit(points, Dpi) / PictureDpi;
        // Has to be set before read(). The lower bound of one pixel keeps a very narrow strip from
        // rounding to an empty size. A picture of unknown size skips this and is read at its own
        // size.
        reader.setScaledSize((QSizeF(pixels) * scale).toSize().expandedTo(QSize(1, 1)));
    }
    result.Image = reader.read();
    if (result.Image.isNull())
        result.Error = QStringLiteral("page %1 is no picture that can be shown (%2).")
                           .arg(Index + 1)
                           .arg(reader.errorString());
    return result;
}

} // namespace viewer
