/*
 * Maps icon names to small integer indexes and turns an index into a picture at a requested pixel
 * size, drawn from the icon theme, from a picture the program supplied, or from simple built-in
 * shapes. Paths, file names and item lists are first reduced to such an index; SystemImageOfIndex
 * then draws and caches the picture. Names, pictures and pending requests live in one registry
 * behind a mutex, so indexes agree across threads and list sizes. TQMImageList is either a
 * fixed-size window on that registry or a private store of fitted pictures. The theme has to be
 * prepared before the first picture is drawn, because cached pictures are not drawn again.
 */
#include "foundation/clsQMImageList.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

// Entries every process has from the start, in this order.
const char *const StandardIconNames[] = {
    "text-x-generic", "application-x-executable", "folder", "folder-open",
    "drive-harddisk", "user-home", "user-trash", "computer",
};

// How long a waiting worker sleeps before it looks again whether its thread
// was asked to stop.
constexpr int RenderWaitSliceMs = 50;

using TImageKey = QPair<int, int>; // index, size

// Emblems the views draw over an icon, by overlay number.
const char *const OverlayIconNames[] = {"emblem-shared", "emblem-symbolic-link"};

// Lock guards all the other members. Names is append-only and an entry's index is its position
// there, with Indexes as the reverse lookup, so removing or reordering names would break indexes
// already handed out. Images caches finished pictures per index and size; Pending holds the keys
// already queued for the GUI thread.
struct TIconRegistry {
    QMutex Lock;
    QWaitCondition Rendered;
    QStringList Names;
    QHash<QString, int> Indexes;
    QHash<int, QStringList> Fallbacks; // names to draw when the theme lacks an entry's own
    QHash<int, QImage> Pictures;       // entries the program drew itself
    QHash<TImageKey, QImage> Images;
    QSet<TImageKey> Pending;
};

TIconRegistry &Registry()
{
    static TIconRegistry registry;
    return registry;
}

// Icon themes and pixmaps need a QGuiApplication; under a plain QCoreApplication, or with no
// application at all, callers take the built-in drawing or a fixed colour.
bool IsGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// With no application object there is no event loop to hand work to, so any thread counts as the
// right one and draws for itself instead of waiting.
bool OnApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Scales a picture into a Width x Height box, keeping its proportions and
// centring it on transparency.
QImage FitInto(const QImage &Picture, int Width, int Height)
{
    // A picture of the right size needs no scaling, only the common pixel format.
    if (Picture.size() == QSize(Width, Height))
        return Picture.convertToFormat(QImage::Format_ARGB32);
    QImage box(Width, Height, QImage::Format_ARGB32);
    box.fill(Qt::transparent);
    const QImage scaled = Picture.scaled(Width, Height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&box);
    // Centres the shorter side: a 64 x 32 picture in a 16 x 16 box is scaled to 16 x 8 and drawn
    // at (0, 4).
    painter.drawImage((Width - scaled.width()) / 2, (Height - scaled.height()) / 2, scaled);
    return box;
}

bool IsFolderIconName(const QString &Name)
{
    return Name.startsWith(QLatin1String("folder")) || Name.startsWith(QLatin1String("inode-directory"));
}

// The built-in picture for names the icon theme does not know, drawn without
// text so that any thread may make it: a folder or a sheet of paper.
QImage DrawnIcon(const QStringList &Names, int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16-unit grid, u being one unit in pixels. At Size 32, u is 2, so
    // the folder body starts at (3, 8) and measures 26 x 19.
    const qreal u = Size / 16.0;
    // One folder-like name among the fallbacks is enough to choose the folder shape.
    if (std::any_of(Names.cbegin(), Names.cend(), IsFolderIconName)) {
        painter.setPen(QPen(QColor(0x9C, 0x6E, 0x14), u * 0.75));
        painter.setBrush(QColor(0xE8, 0xB8, 0x4A));
        painter.drawRect(QRectF(1.5 * u, 2.5 * u, 5.5 * u, 2.5 * u));
        painter.drawRect(QRectF(1.5 * u, 4 * u, 13 * u, 9.5 * u));
    } else {
        QPainterPath sheet;
        sheet.moveTo(3 * u, 1.5 * u);
        sheet.lineTo(10 * u, 1.5 * u);
        sheet.lineTo(13 * u, 4.5 * u);
        sheet.lineTo(13 * u, 14.5 * u);
        sheet.lineTo(3 * u, 14.5 * u);
        sheet.closeSubpath();
        painter.setPen(QPen(QColor(0x70, 0x70, 0x70), u * 0.75));
        painter.setBrush(Qt::white);
        painter.drawPath(sheet);
        painter.drawLine(QPointF(10 * u, 1.5 * u), QPointF(10 * u, 4.5 * u));
        painter.drawLine(QPointF(10 * u, 4.5 * u), QPointF(13 * u, 4.5 * u));
    }
    return image;
}

// Names tried in the theme for one entry: its own name and fallbacks, then
// the generic icon of its media type ("text-x-generic" for "text-plain"),
// as the shared MIME database names them, then the generic file.
QStringList ThemeCandidates(const QStringList &Names)
{
    // For "text-plain" alone the result is "text-plain", "text-x-generic",
    // "application-x-generic". The media part comes from the first name only, and the given
    // fallbacks stay ahead of the generic names.
    QStringList names = Names;
    const QString media = Names.value(0).section(QLatin1Char('-'), 0, 0);
    if (!media.isEmpty())
        names << QString(media + QLatin1String("-x-generic"));
    names << QStringLiteral("application-x-generic");
    names.removeDuplicates();
    return names;
}

// GUI thread only: the theme's picture of the first of Names it has, or the
// built-in drawing.
QImage RenderIcon(const QStringList &Names, int Size)
{
    if (IsGuiApplication() && !Names.value(0).isEmpty()) {
        for (const QString &candidate : ThemeCandidates(Names)) {
            const QIcon icon = QIcon::fromTheme(candidate);
            if (icon.isNull())
                continue;
            // A pixel ratio of 1.0 makes Size mean real pixels whatever the screen scaling. The
            // theme may still answer with a smaller pixmap, which FitInto brings to the exact
            // size.
            const QImage picture = icon.pixmap(QSize(Size, Size), 1.0).toImage();
            if (!picture.isNull())
                return FitInto(picture, Size, Size);
        }
    }
    return DrawnIcon(Names, Size);
}

// Runs on the GUI thread for a request queued by a worker. SystemImageOfIndex takes the registry
// lock itself, so it must be called before the lock here. The key leaves Pending only after the
// picture is cached, so a worker arriving in between finds the picture and queues nothing.
void RenderPendingImage(int Index, int Size)
{
    SystemImageOfIndex(Index, Size);
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    r.Pending.remove(TImageKey(Index, Size));
}

void PrepareIconTheme()
{
    if (!IsGuiApplication())
        return;
    // Without a desktop session (offscreen, minimal platforms) Qt knows no
    // folders to look in; give it the freedesktop ones.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList standard{QDir::homePath() + QLatin1String("/.icons")};
    standard << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                          QStandardPaths::LocateDirectory);
    // Paths Qt already knows keep their precedence; the added ones go behind them, without
    // duplicates.
    for (const QString &path : std::as_const(standard)) {
        if (!paths.contains(path))
            paths << path;
    }
    QIcon::setThemeSearchPaths(paths);
    // Nor a theme: "hicolor" alone draws almost no file type, so the
    // installed full theme (and the one it inherits) draws them.
    const QString full = QStringLiteral("Adwaita");
    const bool fullInstalled = std::any_of(paths.cbegin(), paths.cend(), [&full](const QString &Path) {
        return QFileInfo::exists(Path + u'/' + full + QLatin1String("/index.theme"));
    });
    const QString fallback = fullInstalled ? full : QStringLiteral("hicolor");
    // A theme chosen by the desktop is kept; only an empty name or bare "hicolor" is replaced. The
    // fallback theme follows the same rule independently.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(fallback);
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(fallback);
}

// The raw bytes go to the system calls, since a file name need not be valid text; the decoded name
// serves only for MIME matching.
QString IconNameOfPath(const QByteArray &RawPath, bool Open)
{
    QMimeDatabase db;
    const QString fileName = platform::FileNameToText(RawPath);
    struct stat st {};
    // stat follows links, so a link to a folder gets the folder icon, while a dangling link fails
    // here and is judged by its extension.
    if (::stat(RawPath.constData(), &st) != 0)
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).iconName();
    if (S_ISDIR(st.st_mode))
        return QString::fromLatin1(Open ? "folder-open" : "folder");
    // Pipes, devices and sockets are not opened: opening a FIFO for reading would block until a
    // writer appears.
    if (!S_ISREG(st.st_mode))
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).iconName();
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).iconName();
    QFile file;
    // AutoCloseHandle passes ownership of the descriptor to the QFile, which closes it when the
    // function returns.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return db.mimeTypeForFileNameAndData(QFileInfo(fileName).fileName(), &file).iconName();
}

// The entry of an .ico or .cur file closest to Size: the smallest one at
// least that large, else the largest.
QImage LoadIconFile(const QString &FileName, int Size)
{
    QImageReader reader(FileName);
    QImage best;
    // The count can be zero or negative when the format does not report one; one read is still
    // attempted.
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage entry = reader.read();
        if (entry.isNull())
            continue;
        const bool bigEnough = entry.width() >= Size;
        const bool bestBigEnough = !best.isNull() && best.width() >= Size;
        // With entries of 16, 32 and 48 and Size 24, 16 is taken first, 32 replaces it as the
        // first one big enough, and 48 loses for being wider than 32. With Size 64 nothing is big
        // enough, so the widest, 48, wins.
        if (best.isNull() || (bigEnough && (!bestBigEnough || entry.width() < best.width()))
            || (!bigEnough && !bestBigEnough && entry.width() > best.width()))
            best = entry;
    }
    return best.isNull() ? best : FitInto(best, Size, Size);
}

// Reads the Icon key of the main group only; a line opening another group switches matching off,
// so icons of additional actions are not picked up. Localised keys such as "Icon[de]=" do not
// match. Empty when the file cannot be read or has no such key.
QString DesktopEntryIcon(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

// Decided by Qt's image format detection, not by comparing the file extension; an unreadable file
// gives an empty format and so false.
bool IsIconFile(const QString &FileName)
{
    const QByteArray format = QImageReader::imageFormat(FileName);
    return format == "ico" || format == "cur";
}

int IconCountOfFile(const QString &FileName)
{
    if (FileName.endsWith(QLatin1String(".desktop")))
        return DesktopEntryIcon(FileName).isEmpty() ? 0 : 1;
    return IsIconFile(FileName) ? 1 : 0;
}

// The count is 0 or 1, so 0 is the only number that passes the range check. A desktop entry's icon
// is either an absolute picture path or an icon name; a name is registered in the system list as a
// side effect and drawn from there.
QImage IconOfFile(const QString &FileName, int IconNumber, int Size)
{
    if (IconNumber < 0 || IconNumber >= IconCountOfFile(FileName))
        return {};
    if (!FileName.endsWith(QLatin1String(".desktop")))
        return LoadIconFile(FileName, Size);
    const QString icon = DesktopEntryIcon(FileName);
    if (QDir::isAbsolutePath(icon)) {
        const QImage picture(icon);
        return picture.isNull() ? picture : FitInto(picture, Size, Size);
    }
    return SystemImageOfIndex(SystemImageIndexOfIconName(icon), Size);
}

void RequireExistingPath(const QString &Path)
{
    struct stat st {};
    // lstat looks at the link itself, so a dangling link counts as existing and still gets an icon
    // by name.
    if (::lstat(platform::TextToFileName(Path).constData(), &st) != 0)
        throw std::runtime_error(QStringLiteral("The item \"%1\" was not found.").arg(Path).toStdString());
}

struct TSharedLists {
    QMutex Lock;
    std::array<std::unique_ptr<TQMImageList>, 4> Lists;
};

TSharedLists &SharedLists()
{
    static TSharedLists lists;
    return lists;
}

// Creates the list on first request and again after FinalizeQMImageLists. The style is the array
// index, so the enum must keep values 0 to 3 in step with the array size. Initialising takes the
// registry lock while this lock is held; code holding the registry lock must therefore not call
// here, or the two could deadlock.
TQMImageList &SharedList(TImgListStyle Style)
{
    TSharedLists &shared = SharedLists();
    QMutexLocker lock(&shared.Lock);
    std::unique_ptr<TQMImageList> &list = shared.Lists[Style];
    if (!list) {
        list = std::make_unique<TQMImageList>(true, Style);
        list->InitInstanceImageList();
    }
    return *list;
}

} // namespace

int ImgListStyleSize(TImgListStyle Style)
{
    switch (Style) {
    case ilsSmall:
        return 16;
    case ilsLarge:
        return 32;
    case ilsExtraLarge:
        return 48;
    case ilsJumbo:
        return 256;
    }
    return 16;
}

int SystemImageIndexOfIconName(const QString &IconName)
{
    if (IconName.isEmpty())
        return -1;
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    if (const auto it = r.Indexes.constFind(IconName); it != r.Indexes.constEnd())
        return *it;
    // Appending and indexing happen under the same lock as the lookup above, so two threads asking
    // for a new name get one index.
    r.Names << IconName;
    const int index = int(r.Names.size()) - 1;
    r.Indexes.insert(IconName, index);
    return index;
}

int SystemImageIndexOfIconNames(const QStringList &IconNames)
{
    const int index = SystemImageIndexOfIconName(IconNames.value(0));
    if (index < 0 || IconNames.size() < 2)
        return index;
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    // The first call that brings fallbacks for an index decides them; later lists are ignored.
    // Sizes already cached keep their picture, since fallbacks are read only when drawing.
    QStringList &fallbacks = r.Fallbacks[index];
    if (fallbacks.isEmpty())
        fallbacks = IconNames.mid(1);
    return index;
}

// A null Picture still registers the name, and the theme then draws it. A supplied picture takes
// precedence over the theme for sizes not cached yet.
int SystemImageIndexOfPicture(const QString &Name, const QImage &Picture)
{
    const int index = SystemImageIndexOfIconName(Name);
    if (index < 0 || Picture.isNull())
        return index;
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    if (!r.Pictures.contains(index))
        r.Pictures.insert(index, Picture);
    return index;
}

QString SystemImageIconName(int Index)
{
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    // An index out of range gives an empty string.
    return r.Names.value(Index);
}

int SystemImageCount()
{
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    return int(r.Names.size());
}

QImage SystemImageOfIndex(int Index, int Size)
{
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    if (Index < 0 || Index >= r.Names.size() || Size <= 0)
        return {};
    const TImageKey key(Index, Size);
    if (const auto it = r.Images.constFind(key); it != r.Images.constEnd())
        return *it;
    if (const auto it = r.Pictures.constFind(Index); it != r.Pictures.constEnd()) {
        const QImage picture = FitInto(*it, Size, Size);
        r.Images.insert(key, picture);
        return picture;
    }
    // Copied while locked, because other threads may append to Names once the lock is released for
    // drawing.
    const QStringList names = QStringList{r.Names.at(Index)} + r.Fallbacks.value(Index);
    if (OnApplicationThread()) {
        // Theme lookup and drawing can be slow, so other threads may use the registry meanwhile;
        // the lock is taken again before the result is stored.
        lock.unlock();
        const QImage picture = RenderIcon(names, Size);
        lock.relock();
        r.Images.insert(key, picture);
        // Waiters may want different keys, so all are woken and each checks for its own.
        r.Rendered.wakeAll();
        return picture;
    }
    // Several workers wanting the same picture share one queued request. It runs only when the
    // application thread returns to its event loop, so that thread must not block on a worker
    // waiting here unless it has requested the worker's interruption.
    if (!r.Pending.contains(key)) {
        r.Pending.insert(key);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [Index, Size] { RenderPendingImage(Index, Size); }, Qt::QueuedConnection);
    }
    while (!r.Images.contains(key)) {
        if (QThread::currentThread()->isInterruptionRequested())
            return DrawnIcon(names, Size);
        // wait releases the lock while sleeping, which lets the GUI thread store the picture. The
        // time limit is needed because an interruption request does not wake the condition.
        r.Rendered.wait(&r.Lock, RenderWaitSliceMs);
    }
    return r.Images.value(key);
}

int SystemImageIndexOfPath(const QByteArray &RawPath, bool Open)
{
    return SystemImageIndexOfIconName(IconNameOfPath(RawPath, Open));
}

int SystemImageIndexOfName(const QString &Name, bool Folder, bool Open)
{
    if (Folder)
        return SystemImageIndexOfIconName(QString::fromLatin1(Open ? "folder-open" : "folder"));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Name, QMimeDatabase::MatchExtension);
    // For "photo.png" this gives "image-png" with "image-x-generic" as fallback. An unknown
    // extension yields the default binary type.
    return SystemImageIndexOfIconNames({type.iconName(), type.genericIconName()});
}

// The number is the position in OverlayIconNames, so "emblem-symbolic-link" gives 1; reordering
// that array would change the numbers the views use.
int SystemOverlayOfIconName(const QString &EmblemName)
{
    const auto *end = std::end(OverlayIconNames);
    const auto *found = std::find(std::begin(OverlayIconNames), end, EmblemName);
    return found == end ? -1 : int(found - std::begin(OverlayIconNames));
}

int SystemImageIndexOfOverlay(int Overlay)
{
    if (Overlay < 0 || Overlay >= int(std::size(OverlayIconNames)))
        return -1;
    return SystemImageIndexOfIconName(QString::fromLatin1(OverlayIconNames[Overlay]));
}

// The style sets both edges, so a list starts square; a system list stays so because SetSize
// ignores it.
TQMImageList::TQMImageList(bool aSystem, TImgListStyle imgStyle)
    : FSystemImgList(aSystem)
    , FWidth(ImgListStyleSize(imgStyle))
    , FHeight(ImgListStyleSize(imgStyle))
    , FImagelistStyle(imgStyle)
{
}

// Repeating this is harmless, as known names keep their index. In a fresh registry the names take
// 0 to 7 in array order, which puts "folder" at 2.
void TQMImageList::InitInstanceImageList()
{
    if (!FSystemImgList)
        return;
    for (const char *name : StandardIconNames)
        SystemImageIndexOfIconName(QString::fromLatin1(name));
}

// A system list ignores this, since its entries are shared with the other lists.
void TQMImageList::Clear()
{
    if (!FSystemImgList)
        FImages.clear();
}

void TQMImageList::SetSize(int AWidth, int AHeight)
{
    if (FSystemImgList || AWidth <= 0 || AHeight <= 0)
        return;
    // Stored pictures were fitted to the old size, and each picture in a private list must match
    // the list's current size.
    FImages.clear();
    FWidth = AWidth;
    FHeight = AHeight;
}

int TQMImageList::Count() const
{
    return FSystemImgList ? SystemImageCount() : int(FImages.size());
}

QImage TQMImageList::Image(int Index) const
{
    return FSystemImgList ? SystemImageOfIndex(Index, FWidth) : FImages.value(Index);
}

// The answer is an index into the system registry even when asked of a private list; it must not
// be passed to that list's Image, which counts its own pictures.
int TQMImageList::GetSystemIconIndex(const QByteArray &RawPath) const
{
    return SystemImageIndexOfPath(RawPath);
}

int TQMImageList::GetSystemIconIndex(const QString &Path) const
{
    return GetSystemIconIndex(platform::TextToFileName(Path));
}

bool TQMImageList::ExtractIcon(int Index, QImage &Icon) const
{
    const QImage picture = SystemImageOfIndex(Index, FWidth);
    if (picture.isNull())
        return false;
    // Matters for lists that are not square: at 32 x 16 the 32 x 32 system picture shrinks to 16 x
    // 16 and sits at x = 8.
    Icon = FitInto(picture, FWidth, FHeight);
    return true;
}

int TQMImageList::GetSystemIconIndex(PCItemIDList PIDL) const
{
    return GetPIDLIconIndex(PIDL);
}

bool TQMImageList::ExtractIcon(PCItemIDList PIDL, QImage &Icon) const
{
    return ExtractIcon(GetSystemIconIndex(PIDL), Icon);
}

bool TQMImageList::ExtractIcon(TCSIDL Folder, QImage &Icon) const
{
    // The smart pointer owns the item list and frees it on return; a null one makes the result
    // false and leaves Icon untouched.
    const platform::UniqueIDList pidl(GetSpecialFolderPIDL(Folder.Value));
    return pidl && ExtractIcon(pidl.get(), Icon);
}

bool TQMImageList::ExtractHIcon(PCItemIDList PIDL, QImage &Icon) const
{
    return FSystemImgList && ExtractIcon(PIDL, Icon);
}

bool TQMImageList::ExtractIcon(const QString &Path, QImage &Icon) const
{
    RequireExistingPath(Path);
    return ExtractIcon(GetSystemIconIndex(Path), Icon);
}

int TQMImageList::CopyFromSysToImgList(int Index, TQMImageList &Target) const
{
    if (!FSystemImgList)
        return 0;
    const QImage picture = SystemImageOfIndex(Index, FWidth);
    // Target fits the picture to its own size; a system list as Target refuses it with -1.
    return picture.isNull() ? -1 : Target.Append(picture);
}

int TQMImageList::CopyFromSysToImgList(const QString &Path, TQMImageList &Target) const
{
    if (!FSystemImgList)
        return 0;
    RequireExistingPath(Path);
    return CopyFromSysToImgList(GetSystemIconIndex(Path), Target);
}

int TQMImageList::StretchCopyFromQMImgl(int Index, const TQMImageList &Source)
{
    QImage picture;
    if (!Source.ExtractIcon(Index, picture))
        return -1;
    // Proportions are given up here, so a square icon fills a 48 x 24 list completely. The size
    // then matches exactly and Append only converts the format.
    return Append(picture.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

int TQMImageList::StretchCopyFromQMImgl(PCItemIDList PIDL, const TQMImageList &Source)
{
    return StretchCopyFromQMImgl(Source.GetSystemIconIndex(PIDL), Source);
}

int TQMImageList::StretchCopyFromQMImgl(const QString &Path, const TQMImageList &Source)
{
    RequireExistingPath(Path);
    return StretchCopyFromQMImgl(GetSystemIconIndex(Path), Source);
}

int TQMImageList::InsertGlyphInImgl(const QImage &Bitmap)
{
    if (Bitmap.isNull())
        return -1;
    QImage cell(FWidth, FHeight, QImage::Format_ARGB32);
    cell.fill(IsGuiApplication() ? QGuiApplication::palette().color(QPalette::Window) : QColor(Qt::white));
    {
        // The inner block ends the painter before the cell is read. The glyph is not scaled: one
        // of 24 pixels in a 16 pixel cell starts at -4 and loses 4 pixels on each side.
        QPainter painter(&cell);
        painter.drawImage((FWidth - Bitmap.width()) / 2, (FHeight - Bitmap.height()) / 2, Bitmap);
    }
    return Append(cell);
}

int TQMImageList::InsertGlyphInImgl(const QIcon &Icon)
{
    return Icon.isNull() ? -1 : Append(Icon.pixmap(QSize(FWidth, FHeight), 1.0).toImage());
}

int TQMImageList::InsertGlyphInImgl(const QString &aFileIconShortPath)
{
    // For icon files the longer edge chooses the entry, so Append has to shrink rather than
    // enlarge when the file holds one big enough.
    const QImage picture = IsIconFile(aFileIconShortPath) ? LoadIconFile(aFileIconShortPath, qMax(FWidth, FHeight))
                                                          : QImage(aFileIconShortPath);
    return picture.isNull() ? -1 : Append(picture);
}

int TQMImageList::ExtractIconFromFile(const QString &FileName, int IconNumber, TQMImageList &Target) const
{
    if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo)
        return -1;
    // The size follows the style fixed at construction, not a width set later by SetSize; Target
    // fits the result to its own size.
    const QImage picture = IconOfFile(FileName, IconNumber, FImagelistStyle == ilsSmall ? 16 : 32);
    return picture.isNull() ? -1 : Target.Append(picture);
}

void TQMImageList::ExtractAllIconsFromFile(const QString &FileName, TQMImageList &Target) const
{
    if (FImagelistStyle == ilsExtraLarge || FImagelistStyle == ilsJumbo)
        return;
    // Target is emptied only after the style check, so an extra-large or jumbo list leaves it as
    // it was.
    Target.Clear();
    const int count = IconCountOfFile(FileName);
    for (int i = 0; i < count; ++i)
        ExtractIconFromFile(FileName, i, Target);
}

QImage TQMImageList::ExtractHIconFromFile(const QString &FileName, int IconNumber) const
{
    // A private list of the same style serves as a one-picture buffer. A failed extraction gives
    // -1, for which Image answers a null picture.
    TQMImageList temporary(false, FImagelistStyle);
    return temporary.Image(ExtractIconFromFile(FileName, IconNumber, temporary));
}

// Private lists only: the system list holds icons by name, not loose pictures.
int TQMImageList::Append(const QImage &Picture)
{
    if (FSystemImgList || Picture.isNull())
        return -1;
    // Every addition to a private list passes here, which keeps the stored pictures at FWidth x
    // FHeight and the new index equal to the last position.
    FImages << FitInto(Picture, FWidth, FHeight);
    return int(FImages.size()) - 1;
}

TQMImageList &SmallSysImageList()
{
    return SharedList(ilsSmall);
}

TQMImageList &LargeSysImageList()
{
    return SharedList(ilsLarge);
}

TQMImageList &ExtraLargeSysImageList()
{
    return SharedList(ilsExtraLarge);
}

TQMImageList &JumboSysImageList()
{
    return SharedList(ilsJumbo);
}

// Must run on the GUI thread, since it sets the icon theme. Creating the lists only registers
// names; pictures are drawn when first requested.
void InitQMImageLists()
{
    PrepareIconTheme();
    SmallSysImageList();
    LargeSysImageList();
    ExtraLargeSysImageList();
    JumboSysImageList();
}

// References obtained from the four list functions dangle after this. Names, fallbacks and
// supplied pictures stay in the registry, so indexes remain valid and their pictures can be drawn
// again. The two locks are taken one after the other, not nested.
void FinalizeQMImageLists()
{
    {
        TSharedLists &shared = SharedLists();
        QMutexLocker lock(&shared.Lock);
        for (auto &list : shared.Lists)
            list.reset();
    }
    TIconRegistry &r = Registry();
    QMutexLocker lock(&r.Lock);
    r.Images.clear();
}

} // namespace foundation
