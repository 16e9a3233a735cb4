/*
 * Resolves thumbnail plug-in names from the settings to library files, loads the libraries and
 * lets them draw thumbnails. Start-up fills a new manager with each library that passes the
 * handshake, stored with its normalized extensions, and only then publishes it. A thumbnail
 * request takes the published pointer, finds the first plug-in by the file's extension and hands
 * it the caller's image. The published pointer is the state shared between threads, and a mutex
 * guards it.
 */
#include "foundation/uQMPlugins.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "platform/FileNameCodec.h"

#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <mutex>

namespace foundation {

namespace {

using TIsPluginForQM = bool (*)();
using TPluginName = void (*)(const char **);
using TDoYouGiveViewForThumbnail = bool (*)();
using TViewForThumbnail = bool (*)(const char *, unsigned char *, int, int, int);

// Guards the pointer below, not the object it leads to: calls into a plug-in run without this
// lock.
std::mutex ManagerLock;
std::shared_ptr<TQMPluginManagment> Manager;

// A plug-in may leave the top byte of its pixels at zero; the views take
// 32-bit pixels as carrying alpha, so every pixel is made opaque.
void MakeOpaque(QImage &Picture)
{
    for (int y = 0; y < Picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(Picture.scanLine(y));
        for (int x = 0; x < Picture.width(); ++x)
            line[x] |= 0xff000000u;
    }
}

bool IsBareFileName(const QString &Name)
{
    // The ".." test looks at the whole text, so a name such as "a..b.so" is refused too.
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\'))
           && !Name.contains(QLatin1String("..")) && !Name.contains(QChar(0));
}

} // namespace

TQMPlugin::TQMPlugin(const QString &QMXFullPath)
    : FPath(QMXFullPath)
{
    // This first lookup is what loads the library; null means that loading failed or the export is
    // absent.
    const auto isPlugin = reinterpret_cast<TIsPluginForQM>(GetPluginProc("IsPluginForQM"));
    if (!isPlugin || !isPlugin()) {
        FreeLibrary();
        return;
    }
    const auto pluginName = reinterpret_cast<TPluginName>(GetPluginProc("PluginName"));
    if (!pluginName) {
        FreeLibrary();
        return;
    }
    IsValidQMXPlugin = true;
    // Stays null if the plug-in stores nothing; the label then ends after " : ".
    const char *name = nullptr;
    pluginName(&name);
    QMPIName = QFileInfo(FPath).fileName() + QLatin1String(" : ") + QString::fromUtf8(name);
}

TQMPlugin::~TQMPlugin()
{
    FreeLibrary();
}

bool TQMPlugin::HandleThumb(const QString &aFilePath, QImage &Thumb)
{
    const auto givesView = reinterpret_cast<TDoYouGiveViewForThumbnail>(GetPluginProc("DoYouGiveViewForThumbnail"));
    if (!givesView || !givesView())
        return false;
    const auto view = reinterpret_cast<TViewForThumbnail>(GetPluginProc("ViewForThumbnail"));
    // The plug-in writes four bytes per pixel through a raw pointer, so an image of another depth
    // would not match the layout it is told.
    if (!view || Thumb.isNull() || Thumb.format() != QImage::Format_RGB32)
        return false;
    bool drawn = false;
    // An exception becomes a plain refusal here, though Thumb may already hold part of a drawing.
    try {
        const QByteArray path = platform::TextToFileName(aFilePath);
        drawn = view(path.constData(), Thumb.bits(), Thumb.width(), Thumb.height(), int(Thumb.bytesPerLine()));
    } catch (...) {
        return false;
    }
    if (!drawn)
        return false;
    MakeOpaque(Thumb);
    return true;
}

TQMPlugin::TPluginProc TQMPlugin::GetPluginProc(const char *ProcName)
{
    if (!QMPIHandle) {
        // Only the exact file: QLibrary would otherwise try other names
        // built from it.
        if (!QFileInfo(FPath).isFile())
            return nullptr;
        QMPIHandle = std::make_unique<QLibrary>(FPath);
        if (!QMPIHandle->load()) {
            // A handle that is kept means a loaded library; dropping it here lets a later call try
            // again.
            QMPIHandle.reset();
            return nullptr;
        }
    }
    return reinterpret_cast<TPluginProc>(QMPIHandle->resolve(ProcName));
}

void TQMPlugin::FreeLibrary()
{
    if (QMPIHandle) {
        // Destroying a QLibrary does not unload it, so the unload has to come first.
        QMPIHandle->unload();
        QMPIHandle.reset();
    }
}

TQMPluginManagment::TQMPluginManagment() = default;
TQMPluginManagment::~TQMPluginManagment() = default;

bool TQMPluginManagment::TestAndHandleQMX(const QString &QMXFullPath, const QStringList &ExtLst)
{
    auto plugin = std::make_unique<TQMPlugin>(QMXFullPath);
    if (!plugin->IsValidQMXPlugin)
        return false;
    for (const QString &entry : ExtLst)
        plugin->Extensions.append(NormalizedPluginExtension(entry));
    // The lookup by extension is a binary search and needs this order. Entries "JPG" and ".jpg"
    // both become ".jpg", of which one is kept.
    plugin->Extensions.sort();
    plugin->Extensions.removeDuplicates();
    QMPlugins.push_back(std::move(plugin));
    return true;
}

bool TQMPluginManagment::GiveMeThumbForThisFile(const QString &FilePath, QImage &Thumb)
{
    const QString extension = PluginExtensionOf(FilePath);
    const auto serving = std::find_if(QMPlugins.begin(), QMPlugins.end(), [&](const auto &plugin) {
        return std::binary_search(plugin->Extensions.cbegin(), plugin->Extensions.cend(), extension);
    });
    return serving != QMPlugins.end() && (*serving)->HandleThumb(FilePath, Thumb);
}

QString PluginExtensionOf(const QString &FilePath)
{
    // Cutting the folders off first keeps their dots out: "/a.b/readme" gives an empty extension,
    // "/a.b/X.PNG" gives ".png". Without a slash the search returns -1 and the whole name is used.
    const QString name = FilePath.mid(FilePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString NormalizedPluginExtension(const QString &Entry)
{
    const QString extension = Entry.trimmed().toLower();
    if (extension.isEmpty() || extension.startsWith(QLatin1Char('.')))
        return extension;
    return QLatin1Char('.') + extension;
}

QStringList ThumbnailPluginFolders()
{
    QStringList folders;
    // Before the settings paths are known the folders would count from the
    // current directory, which is no place to load code from.
    for (const QString &base : {AppFolder, IniFolder}) {
        // The base has to end in a slash itself, as the folder name is appended directly.
        if (base.startsWith(QLatin1Char('/')))
            folders.append(base + QLatin1String("Plugins/"));
    }
    return folders;
}

QString ThumbnailPluginPath(const QString &Name)
{
    if (!IsBareFileName(Name))
        return {};
    // The first folder holding the file wins, so a library beside the executable hides one of the
    // same name in the settings folder.
    for (const QString &folder : ThumbnailPluginFolders()) {
        const QString candidate = folder + Name;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

std::shared_ptr<TQMPluginManagment> ThumbnailPluginManager()
{
    const std::lock_guard<std::mutex> guard(ManagerLock);
    return Manager;
}

void SetThumbnailPluginManager(std::shared_ptr<TQMPluginManagment> Value)
{
    // Declared before the guard so that it is destroyed after the lock is released: dropping the
    // last reference unloads libraries, which should not happen while other threads wait for the
    // pointer.
    std::shared_ptr<TQMPluginManagment> previous;
    const std::lock_guard<std::mutex> guard(ManagerLock);
    previous = std::exchange(Manager, std::move(Value));
}

void CreateThumbnailPluginManager()
{
    // Filled privately and published at the end, so no other thread sees a half-built list.
    auto manager = std::make_shared<TQMPluginManagment>();
    for (const QMXPlugins &entry : ThumbnailPlugins) {
        const QString path = ThumbnailPluginPath(entry.Name);
        if (!path.isEmpty())
            manager->TestAndHandleQMX(path, entry.ExtLst);
    }
    SetThumbnailPluginManager(std::move(manager));
}

void FreeThumbnailPluginManager()
{
    SetThumbnailPluginManager(nullptr);
}

} // namespace foundation
