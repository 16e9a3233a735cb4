#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLibrary;

// Thumbnail plug-ins: native shared libraries that draw the thumbnail of the
// file kinds listed for them in the settings (section PluginsQMX). A library
// exports, with C linkage:
//
//   bool IsPluginForQM(void);
//       must answer true, or the library is rejected.
//   void PluginName(const char **Name);
//       stores a pointer to the plug-in's name, zero-terminated UTF-8 text
//       that the plug-in owns and keeps while it is loaded.
//   bool DoYouGiveViewForThumbnail(void);
//       asked before every thumbnail; false means none now.
//   bool ViewForThumbnail(const char *Path, unsigned char *Pixels,
//                         int Width, int Height, int BytesPerLine);
//       draws the thumbnail of the file (its path as the raw bytes of the
//       name) into a Width x Height box of 32-bit pixels 0xffRRGGBB in the
//       machine's byte order, rows BytesPerLine apart; true when it drew.
//
// The box has a fixed size: a plug-in cannot change it. The calls come from
// the thumbnail worker thread, never from the GUI thread.
namespace foundation {

class TQMPlugin {
public:
    // Loads the library and checks that it is one of ours; a rejected
    // library is unloaded again at once.
    explicit TQMPlugin(const QString &QMXFullPath);
    ~TQMPlugin();
    TQMPlugin(const TQMPlugin &) = delete;
    TQMPlugin &operator=(const TQMPlugin &) = delete;

    // Lets the plug-in draw into Thumb (kept at its size); false when it
    // declines, lacks an export or fails.
    bool HandleThumb(const QString &aFilePath, QImage &Thumb);

    // The library's file name, " : " and the name the plug-in gives.
    QString QMPIName;
    bool IsValidQMXPlugin = false;
    // The extensions served, each lower case with its leading dot ("" for
    // files without one), sorted.
    QStringList Extensions;

private:
    using TPluginProc = void (*)();
    TPluginProc GetPluginProc(const char *ProcName);
    void FreeLibrary();

    QString FPath;
    std::unique_ptr<QLibrary> QMPIHandle;
};

class TQMPluginManagment {
public:
    TQMPluginManagment();
    ~TQMPluginManagment();
    TQMPluginManagment(const TQMPluginManagment &) = delete;
    TQMPluginManagment &operator=(const TQMPluginManagment &) = delete;

    // Registers the library at QMXFullPath for the extensions of ExtLst
    // (with or without their dot, any case); false, and nothing registered,
    // when it is not a valid plug-in.
    bool TestAndHandleQMX(const QString &QMXFullPath, const QStringList &ExtLst);
    // The first registered plug-in serving the file's extension draws into
    // Thumb; no other one is asked, whatever its answer.
    bool GiveMeThumbForThisFile(const QString &FilePath, QImage &Thumb);

    int Count() const { return int(QMPlugins.size()); }
    const TQMPlugin &Plugin(int Index) const { return *QMPlugins.at(size_t(Index)); }

private:
    std::vector<std::unique_ptr<TQMPlugin>> QMPlugins;
};

// The text from the last dot of the file name on, lower case; empty when the
// name has no dot.
QString PluginExtensionOf(const QString &FilePath);
// An extension list entry as the plug-ins compare it: trimmed, lower case,
// with a leading dot unless empty.
QString NormalizedPluginExtension(const QString &Entry);

// Where plug-ins may lie: "Plugins/" beside the executable, then "Plugins/"
// in the settings folder; none while those folders are not known.
QStringList ThumbnailPluginFolders();
// The library a settings entry names, looked up in those folders; empty
// when the name is not a bare file name (a path separator, "..") or no
// folder holds it. Names come from a file anyone may edit, and loading a
// library runs its code.
QString ThumbnailPluginPath(const QString &Name);

// The process's manager, or null when this process has none. A caller keeps
// the manager alive while it uses it, so freeing it at shutdown never pulls
// a plug-in from under a running thumbnail.
std::shared_ptr<TQMPluginManagment> ThumbnailPluginManager();
void SetThumbnailPluginManager(std::shared_ptr<TQMPluginManagment> Manager);
// Main window start-up: a new manager with every plug-in of ThumbnailPlugins
// (settings order) that is found and valid; the others are dropped silently
// and stay in the settings.
void CreateThumbnailPluginManager();
void FreeThumbnailPluginManager();

} // namespace foundation
