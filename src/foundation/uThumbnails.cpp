/*
 * Finds a thumbnail for an item by asking one source after another, and converts system icons to
 * bitmaps. The request record travels through the whole chain: its Width and Height come in as the
 * box and go out as the size of the stored bitmap. The plug-in step and the own loaders write to
 * it only once they have succeeded, so after a failure the next source still sees the box that was
 * asked for. The extraction order and the window colour are atomics because worker threads read
 * them, while the shield icons are plain globals. InitThumbnails should run before the first
 * request, as pictures lie on plain white until it has.
 */
#include "foundation/uThumbnails.h"

#include "foundation/clsQMImageList.h"
#include "foundation/uColors.h"
#include "foundation/uDWGView.h"
#include "foundation/uQMPlugins.h"
#include "foundation/uWindowsVersion.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>

#include <algorithm>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcThumbnails, "qm.thumbnails")

namespace foundation {

std::atomic<quint8> ThumbExtractOrder{0};
QIcon ShieldIcon;
QImage ShieldIconPNG;

namespace {

// Both limits are compared with the codes of DetectWindowsVersion, where 14 stands for NT 6.0 on a
// workstation. The unknown code 0 therefore counts as too old for either feature.
constexpr quint8 FirstVersionWithJumboIcons = 14;
constexpr quint8 FirstVersionWithShield = 14;
constexpr int DefaultSmallIconSize = 16;

// Read on the worker, so kept as a plain value taken from the desktop's
// palette at start-up.
std::atomic<QRgb> WindowColour{0xffffffffu};

// stat follows symbolic links, so a link whose target is gone counts as missing, while a directory
// counts as existing.
bool FileExists(const QString &Path)
{
    struct stat st {};
    return ::stat(platform::TextToFileName(Path).constData(), &st) == 0;
}

// The directory part is cut off first, so that a dot in a folder name is not taken for an
// extension: "/a.b/readme" gives an empty text and "/a.b/Photo.JPG" gives "jpg".
QString LowerExtensionOf(const QString &Path)
{
    const QString name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString SizeTextOf(const QSize &Size)
{
    return QString::number(Size.width()) + QLatin1String(" x ") + QString::number(Size.height());
}

// The binary search needs List in ascending order. Both extension lists are lower-cased before
// they are sorted, so Value must be lower case too.
bool SortedListHolds(const QStringList &List, const QString &Value)
{
    return std::binary_search(List.cbegin(), List.cend(), Value);
}

// An empty Size or a failed allocation gives a null image, which StoreOnWindowColour turns into
// failure.
QImage WindowColouredBitmap(const QSize &Size)
{
    QImage bitmap(Size, QImage::Format_ARGB32);
    if (!bitmap.isNull())
        bitmap.fill(WindowColour.load());
    return bitmap;
}

// The picture stretched into its fitted size on the window colour; the
// thumbnail takes it with that size.
bool StoreOnWindowColour(const QSize &Fitted, const std::function<void(QPainter &, const QRect &)> &Draw,
                         TThumbRequestFormats &thumb)
{
    QImage bitmap = WindowColouredBitmap(Fitted);
    if (bitmap.isNull())
        return false;
    {
        // The inner block destroys the painter, and so ends the painting, before the bitmap is
        // shared with thumb.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        Draw(painter, QRect(QPoint(0, 0), Fitted));
    }
    thumb.Bitmap = bitmap;
    thumb.Width = Fitted.width();
    thumb.Height = Fitted.height();
    return true;
}

// Original is the source picture's size; Picture may have been read
// shrunk already.
bool StorePicture(const QImage &Picture, const QSize &Original, QString &sizeText, TThumbRequestFormats &thumb)
{
    if (Picture.isNull())
        return false;
    // The fit starts from the source's size and not from Picture's, which the reader may already
    // have reduced. The size text below also reports the source.
    const QSize fitted = FitThumbnailSize(Original, QSize(thumb.Width, thumb.Height));
    if (!StoreOnWindowColour(
            fitted, [&](QPainter &painter, const QRect &target) { painter.drawImage(target, Picture); }, thumb))
        return false;
    // Set last, so a failed store leaves the text as empty as the callers made it.
    sizeText = SizeTextOf(Original);
    return true;
}

// The renderer draws straight at the fitted size, so the lines are rasterised at their final
// resolution instead of being scaled from a bitmap. A drawing with an empty default size is
// refused, since there are no proportions to fit.
bool StoreSvg(QSvgRenderer &Renderer, QString &sizeText, TThumbRequestFormats &thumb)
{
    const QSize original = Renderer.defaultSize();
    if (original.isEmpty())
        return false;
    const QSize fitted = FitThumbnailSize(original, QSize(thumb.Width, thumb.Height));
    if (!StoreOnWindowColour(
            fitted, [&](QPainter &painter, const QRect &target) { Renderer.render(&painter, QRectF(target)); }, thumb))
        return false;
    sizeText = SizeTextOf(original);
    return true;
}

// Original is the size of the source in pixels and may be larger than Picture. A default-made
// value, with its null Picture, means that reading failed, and StorePicture rejects it.
struct TReadPicture {
    QImage Picture;
    QSize Original;
};

// Reads the picture already shrunk towards the box where the format can.
TReadPicture ReadPicture(const QString &Path, const QByteArray &Format, const QSize &Box)
{
    // The reader works on the raw pointer, so the file is declared first and is therefore
    // destroyed after it.
    const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(platform::TextToFileName(Path));
    if (!file)
        return {};
    QImageReader reader(file.get(), Format);
    // A format given by name has to count: a reader told to decide from the content would ignore
    // it.
    if (!Format.isEmpty())
        reader.setDecideFormatFromContent(false);
    TReadPicture read;
    // Some formats cannot tell their size before decoding. The picture is then read in full and
    // its own size is taken as the original further down.
    read.Original = reader.size();
    if (read.Original.isValid()) {
        const QSize fitted = FitThumbnailSize(read.Original, Box);
        if (fitted != read.Original)
            ReadShrunkWherePossible(reader, fitted);
    }
    read.Picture = reader.read();
    if (!read.Original.isValid())
        read.Original = read.Picture.size();
    return read;
}

bool StoreReadPicture(const TReadPicture &Read, QString &sizeText, TThumbRequestFormats &thumb)
{
    return StorePicture(Read.Picture, Read.Original, sizeText, thumb);
}

// Two attempts with the same box. The first lets the content decide, so a PNG saved as "photo.jpg"
// still loads; the second names the format after the extension, for formats that are hard to
// recognise by content. An extension on neither list fails without the file being opened.
bool ReaderThumbnail(const QString &Path, const QString &Extension, QString &sizeText, TThumbRequestFormats &thumb)
{
    const QSize box(thumb.Width, thumb.Height);
    if (SortedListHolds(WICExtensions(), Extension)
        && StoreReadPicture(ReadPicture(Path, QByteArray(), box), sizeText, thumb))
        return true;
    return SortedListHolds(PictureExtensions(), Extension)
           && StoreReadPicture(ReadPicture(Path, Extension.toLatin1(), box), sizeText, thumb);
}

// Kind must already be checked against ilsJumbo, as ListIconOnWhite does, because it is cast
// without a test here.
TImgListStyle StyleOfKind(quint8 Kind)
{
    if (Kind == ilsJumbo && WindowsVersion < FirstVersionWithJumboIcons)
        return ilsExtraLarge;
    return TImgListStyle(Kind);
}

// The entry drawn on white at the list's size, shrunk to width x height
// when either is smaller; null for an unknown entry or kind.
QImage ListIconOnWhite(int Index, int Width, int Height, quint8 Kind, bool &Shrunk)
{
    Shrunk = false;
    if (Kind > ilsJumbo)
        return {};
    const int listSize = ImgListStyleSize(StyleOfKind(Kind));
    const QImage icon = SystemImageOfIndex(Index, listSize);
    if (icon.isNull()) {
        qCDebug(lcThumbnails) << "no system image for index" << Index;
        return {};
    }
    QImage bitmap(icon.size(), QImage::Format_ARGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, icon);
    }
    // One side below the list's size is enough to force scaling, and the result is then exactly
    // Width x Height with the proportions ignored. For a list size of 32, a request for 48 x 48
    // returns the icon unscaled, while 32 x 16 flattens it.
    if (Width >= listSize && Height >= listSize)
        return bitmap;
    Shrunk = true;
    return bitmap.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

int SmallIconSize()
{
    // The style's metric needs a QApplication. With a plain QGuiApplication, or none at all, the
    // cast gives null and the default applies.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app->style()->pixelMetric(QStyle::PM_SmallIconSize);
    return DefaultSmallIconSize;
}

// With an id, the item is asked for through its parent folder and path plays no part; only a null
// id makes the shell work from the path.
bool RunShellStep(PCItemIDList id, const QString &path, TThumbRequestFormats &thumb)
{
    if (!id)
        return GetShellThumbnail(platform::TextToFileName(path), thumb);
    PShellFolder parent;
    PCItemIDList child = nullptr;
    if (platform::Failed(BindToParentFolder(id, DesktopFolder, parent, child)))
        return false;
    return GetShellItemThumbnail(parent, child, thumb);
}

bool RunOwnLoaders(const QString &path, TThumbRequestFormats &thumb)
{
    QString sizeText;
    return GetPictureThumbnail(path, sizeText, thumb);
}

// An exception from a plug-in counts as no answer, so the remaining sources still get their turn.
// The size is taken from the returned bitmap and not from the request, as a plug-in is free to
// replace the one it was handed.
bool RunPluginStep(const QString &path, TThumbRequestFormats &thumb)
{
    try {
        QImage bitmap;
        if (!GetPluginThumbnail(path, bitmap, thumb.Height, thumb.Width))
            return false;
        thumb.Bitmap = bitmap;
        thumb.Height = bitmap.height();
        thumb.Width = bitmap.width();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool GetPIDLThumbnail(PCItemIDList id, TThumbRequestFormats &thumb)
{
    return GetItemThumbnail(id, PIDLToParsingName(id), thumb);
}

bool GetItemThumbnail(PCItemIDList id, const QString &path, TThumbRequestFormats &thumb)
{
    if (RunPluginStep(path, thumb))
        return true;
    const bool allowIcon = thumb.AllowIcon;
    // Icons are forbidden during the first pass. Otherwise, with order 0, the shell could answer
    // with a mere icon before the own loaders had tried for a real picture.
    thumb.AllowIcon = false;
    bool found = false;
    switch (ThumbExtractOrder.load()) {
    case 0:
        found = RunShellStep(id, path, thumb) || RunOwnLoaders(path, thumb);
        break;
    case 1:
        found = RunOwnLoaders(path, thumb) || RunShellStep(id, path, thumb);
        break;
    case 2:
        found = RunOwnLoaders(path, thumb);
        break;
    // Any other order asks neither source here, which leaves the plug-ins and the icon pass below.
    default:
        break;
    }
    if (found || !allowIcon)
        return found;
    // Second pass, for the icon. With order 0 and a file that nobody can draw, the sequence is
    // plug-ins, shell, own loaders, then the shell again with icons allowed. With order 2 this is
    // the one time the shell is asked.
    thumb.AllowIcon = true;
    return RunShellStep(id, path, thumb);
}

bool GetItemThumbnail(const QByteArray &RawPath, TThumbRequestFormats &thumb)
{
    return GetItemThumbnail(nullptr, platform::FileNameToText(RawPath), thumb);
}

bool GetPluginThumbnail(const QString &path, QImage &bitmap, int height, int width)
{
    // The local shared pointer keeps the manager alive during the call, even if FinalizeThumbnails
    // lets go of it meanwhile.
    const std::shared_ptr<TQMPluginManagment> manager = ThumbnailPluginManager();
    if (!manager || width <= 0 || height <= 0)
        return false;
    bitmap = QImage(width, height, QImage::Format_RGB32);
    if (bitmap.isNull())
        return false;
    bitmap.fill(Qt::white);
    // The canvas is already filled with white, so it is dropped on refusal; otherwise a blank
    // sheet would pass for a thumbnail.
    if (!manager->GiveMeThumbForThisFile(path, bitmap))
        bitmap = QImage();
    return !bitmap.isNull();
}

bool GetShellItemThumbnail(const PShellFolder &parentFolder, PCItemIDList child, TThumbRequestFormats &thumb)
{
    return ExtractShellThumbnail(parentFolder, child, thumb);
}

bool GetPictureThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb)
{
    // Cleared before the checks, so every early return leaves it empty.
    sizeText.clear();
    if (thumb.Width <= 0 || thumb.Height <= 0 || !FileExists(path))
        return false;
    const QString extension = LowerExtensionOf(path);
    // These two branches are final: an SVG, QOI or drawing file that fails to load is not offered
    // to the picture readers afterwards.
    if (extension == QLatin1String("svg") || extension == QLatin1String("qoi"))
        return GetSvgQoiThumbnail(path, sizeText, thumb);
    if (extension == QLatin1String("dwg") || extension == QLatin1String("dwf") || extension == QLatin1String("dxf"))
        return GetDrawingThumbnail(path, sizeText, thumb);
    if (extension == QLatin1String("ico"))
        return false;
    return ReaderThumbnail(path, extension, sizeText, thumb);
}

bool GetSvgQoiThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb)
{
    sizeText.clear();
    const QString extension = LowerExtensionOf(path);
    if (extension == QLatin1String("qoi"))
        return StoreReadPicture(ReadPicture(path, "qoi", QSize(thumb.Width, thumb.Height)), sizeText, thumb);
    if (extension != QLatin1String("svg"))
        return false;
    const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(platform::TextToFileName(path));
    if (!file)
        return false;
    // The renderer gets the whole content in memory, so nothing is read from the file after this.
    QSvgRenderer renderer(file->readAll());
    return renderer.isValid() && StoreSvg(renderer, sizeText, thumb);
}

bool GetDrawingThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb)
{
    sizeText.clear();
    QImage preview;
    // A standard exception raised while the drawing is opened is reported as no picture, which
    // lets GetItemThumbnail go on to its next source.
    try {
        TDWGView view;
        view.SetDWGFile(path);
        preview = view.Picture();
    } catch (const std::exception &) {
        return false;
    }
    // A drawing without a preview is no answer, so that later sources are
    // still asked.
    return StorePicture(preview, preview.size(), sizeText, thumb);
}

QIcon ImageListIconToIcon(int index, int width, int height, quint8 kind)
{
    bool shrunk = false;
    const QImage onWhite = ListIconOnWhite(index, width, height, kind, shrunk);
    if (onWhite.isNull())
        return {};
    if (shrunk)
        return QIcon(QPixmap::fromImage(onWhite));
    // The version on white served to check the entry and the size. At full size the entry is
    // fetched again, which keeps its transparency.
    return QIcon(QPixmap::fromImage(SystemImageOfIndex(index, ImgListStyleSize(StyleOfKind(kind)))));
}

QImage ImageListIconToBitmap(int index, int width, int height, quint8 kind)
{
    bool shrunk = false;
    return ListIconOnWhite(index, width, height, kind, shrunk);
}

QImage IconToBitmap(const QIcon &icon, int height, int width)
{
    QImage bitmap(width, height, QImage::Format_ARGB32);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An icon may deliver a smaller pixmap than requested; drawing into the full rectangle
    // stretches it to fill the bitmap.
    painter.drawPixmap(bitmap.rect(), icon.pixmap(QSize(width, height)));
    return bitmap;
}

QRect GetWorkAreaRect()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    return area.isValid() ? area : QRect(QPoint(0, 0), screen->size());
}

// Several formats can share a suffix, so the list may receive duplicates; WICExtensions sorts them
// and removes them.
void GetWICFileExtensions(QStringList &list)
{
    const QMimeDatabase mimeDatabase;
    for (const QByteArray &mimeName : QImageReader::supportedMimeTypes()) {
        for (const QString &suffix : mimeDatabase.mimeTypeForName(QString::fromLatin1(mimeName)).suffixes())
            list.append(suffix.toLower());
    }
}

void InitShieldIcon()
{
    // Needs InitializeWindowsVersion to have run, since the unknown code ends here. An icon
    // already made is kept, while a theme without one is asked again at the next call.
    if (WindowsVersion < FirstVersionWithShield || !ShieldIcon.isNull())
        return;
    const QIcon shield = QIcon::fromTheme(QStringLiteral("security-high"));
    if (shield.isNull())
        return;
    const int size = SmallIconSize();
    ShieldIcon = QIcon(shield.pixmap(size, size));
    ShieldIconPNG = ShieldIcon.pixmap(size, size).toImage();
}

// The static is built once, even when several threads arrive together, and is not changed later,
// so the reference can be read from any thread. Sorting is what SortedListHolds depends on.
const QStringList &PictureExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            list.append(QString::fromLatin1(format).toLower());
        list.sort();
        list.removeDuplicates();
        return list;
    }();
    return extensions;
}

const QStringList &WICExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        GetWICFileExtensions(list);
        list.sort();
        list.removeDuplicates();
        return list;
    }();
    return extensions;
}

void InitThumbnails()
{
    WindowColour = ColorToQColor(clWindow).rgba();
}

// Icons hold pixmaps, which need a living application object, so they are released here and not
// left to static destruction.
void FinalizeThumbnails()
{
    FreeThumbnailPluginManager();
    ShieldIcon = QIcon();
    ShieldIconPNG = QImage();
}

} // namespace foundation
