/*
 * Works out where the process keeps its settings and does the file chores of a portable install.
 * InitSettingsPaths takes the layout from ResolveSettingsPaths, which touches no globals, and
 * copies it into them. HandlePortableFirstRun, DeleteObsoleteAppFiles and FinalizeSettings read
 * those globals, so they have to run after it. The marker Ini/Portable.ini both selects the
 * portable layout and holds state: the url key for the first run and the version last cleaned for.
 */
#include "foundation/uSettingsPaths.h"

#include "foundation/uSettingsLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>

namespace foundation {

QString AppFolder;
QString DataFolder;
QString IniFolder;
QString IniFolderShort;
QString IniFilePath;
bool IsPortable = false;
QString GUIFont;
int GUIFontSize = 0;

namespace {

// Set last in InitSettingsPaths and without a lock, so the first call has to finish before other
// threads use the paths.
bool PathsResolved = false;

constexpr QLatin1String PortableMarkerSection("General");
constexpr QLatin1String CleanedForVersionKey("ObsoleteFilesRemovedFor");

// "/opt/q" and "/opt/q/" both give "/opt/q/". An empty folder becomes "/", so callers must test
// for emptiness beforehand.
QString WithTrailingSlash(const QString &Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

QString ExecutableFolder()
{
    // applicationDirPath needs an application object; before one exists the running executable is
    // found through its /proc link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString PortableMarkerPath()
{
    return IniFolder + QLatin1String("Portable.ini");
}

} // namespace

void SeedInterfaceFont()
{
    // The cast yields null both without an application object and for a console one; the font
    // globals then keep their values.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    GUIFont = font.family();
    // pointSize is -1 for a font sized in pixels, which is then converted at 96 DPI: 16 px gives
    // 12 pt.
    GUIFontSize = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72.0 / 96.0);
}

TSettingsPaths ResolveSettingsPaths(const QString &ExecutableFolder, const QString &AppDataFolder)
{
    TSettingsPaths paths;
    paths.AppFolder = WithTrailingSlash(ExecutableFolder);
    paths.DataFolder = paths.AppFolder;
    paths.IniFolder = paths.AppFolder + QLatin1String("Ini/");
    paths.HasPortableMarker = QFileInfo(paths.IniFolder + QLatin1String("Portable.ini")).isFile();
    paths.IsPortable = paths.HasPortableMarker;
    if (!paths.IsPortable) {
        const QString perUser = WithTrailingSlash(AppDataFolder) + QLatin1String("Quillenmark/");
        // mkpath also succeeds when the folder already exists. On failure the data stays beside
        // the executable with IsPortable true but HasPortableMarker false.
        if (!AppDataFolder.isEmpty() && QDir().mkpath(perUser)) {
            paths.DataFolder = perUser;
        } else {
            paths.DataFolder = paths.AppFolder;
            paths.IsPortable = true;
        }
        paths.IniFolder = paths.DataFolder + QLatin1String("Ini/");
    }
    if (!QFileInfo::exists(paths.IniFolder))
        QDir().mkdir(paths.IniFolder);
    paths.IniFilePath = paths.IniFolder + QLatin1String("Quillenmark.ini");
    return paths;
}

void InitSettingsPaths()
{
    if (PathsResolved)
        return;
    SeedInterfaceFont();
    const TSettingsPaths paths = ResolveSettingsPaths(
        ExecutableFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    AppFolder = paths.AppFolder;
    DataFolder = paths.DataFolder;
    IniFolder = paths.IniFolder;
    IniFolderShort = paths.IniFolder;
    IniFilePath = paths.IniFilePath;
    IsPortable = paths.IsPortable;
    PathsResolved = true;
}

std::unique_ptr<TMemIniFile> OpenSettingsIniWithRetry(const QString &FileName, quint32 TimeoutMs,
                                                      QString *LastError)
{
    QString reason;
    std::unique_ptr<TMemIniFile> ini = TMemIniFile::OpenForUpdate(FileName, TimeoutMs, &reason);
    if (!ini)
        qWarning("Impossible de cr\u00e9er IniFile pour la sauvegarde: %s", qUtf8Printable(reason));
    // Assigned on success as well, so a caller's earlier text does not linger.
    if (LastError)
        *LastError = reason;
    return ini;
}

QUrl PortableWelcomePage()
{
    return QUrl(QStringLiteral("https://www.quillenmark.org/welcome-portable"));
}

void HandlePortableFirstRun(const std::function<bool(const QUrl &)> &OpenUrl)
{
    const QString marker = PortableMarkerPath();
    if (!QFileInfo(marker).isFile())
        return;
    TIniFile ini(marker);
    // The stored value only serves as a flag; the page opened is the fixed one. The key goes
    // whatever OpenUrl answers, so the page is not offered again.
    if (!ini.ReadString(PortableMarkerSection, QStringLiteral("url"), QString()).isEmpty()) {
        OpenUrl(PortableWelcomePage());
        ini.DeleteKey(PortableMarkerSection, QStringLiteral("url"));
    }
    if (!ini.SectionExists(PortableMarkerSection))
        ini.WriteString(PortableMarkerSection, QString(), QString());
}

void DeleteFileIfExists(const QString &Path)
{
    // isFile follows links, so a dangling link is caught only by isSymLink. A real folder is left
    // alone.
    if (QFileInfo(Path).isFile() || QFileInfo(Path).isSymLink())
        QFile::remove(Path);
}

void DeleteFolderTree(const QString &Folder)
{
    const QFileInfo info(Folder);
    // A link to a folder is skipped, so that the contents of its target are not deleted.
    if (info.isDir() && !info.isSymLink())
        QDir(Folder).removeRecursively();
}

void DeleteObsoleteAppFiles()
{
    // Only a real portable install, never the fall-back beside an executable
    // that may live in a shared folder.
    const QString markerPath = AppFolder + QLatin1String("Ini/Portable.ini");
    if (!QFileInfo(markerPath).isFile())
        return;
    try {
        TIniFile marker(markerPath);
        const QString version = QStringLiteral(QM_VERSION);
        if (marker.ReadString(PortableMarkerSection, CleanedForVersionKey, QString()) == version)
            return;
        static const char16_t *const obsoleteFiles[] = {
            u"Lang/Fran\u00e7ais.lng",
            u"Lang/Russian.lng",
            u"Lang/magyar nyelv (Hungarian).lng",
            u"Skins/Dark.skn",
            u"libeay32.dll",
            u"ssleay32.dll",
            u"Resources/Scintilla/SciLexer.dll",
            u"Lang/\u5b98\u8bdd (Chinese Simplified).lng",
            u"Resources/OpenImageApps/OpenWindowsPhotoViewerSource.url.url",
            u"Resources/7zip/7z.dll.9.20",
            u"Resources/VLC/OpenImageViewer.exe",
            u"Resources/VLC/OpenWindowsPhotoViewerSource.url.url",
        };
        for (const char16_t *file : obsoleteFiles)
            DeleteFileIfExists(AppFolder + QString::fromUtf16(file));
        for (const char *folder : {"Resources/SSL-TLS", "Resources/MediaInfo", "Resources/SoniqueVis"})
            DeleteFolderTree(AppFolder + QLatin1String(folder));
        // Written after the deletions, so an interrupted run is repeated at the next exit. Failed
        // deletions do not hold it back.
        marker.WriteString(PortableMarkerSection, CleanedForVersionKey, version);
    } catch (const EIniFileError &error) {
        qWarning("%s", error.what());
    }
}

void FinalizeSettings()
{
    FreeSettingsLists();
    // IsPortable is also true for the fall-back layout; DeleteObsoleteAppFiles checks the marker
    // itself.
    if (IsPortable)
        DeleteObsoleteAppFiles();
}

} // namespace foundation
