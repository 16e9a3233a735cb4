#pragma once

#include "foundation/libMsgDlgFcts.h"
#include "platform/ItemIDList.h"

#include <QIcon>
#include <QImage>
#include <QMimeType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The launcher bar's entries: programs, documents, folders and separators,
// kept in the "[AppBar]" section of "QMFavorites.ini", one small and one
// large cached icon file per entry, and the starting of an entry (also with
// files dropped on it). The toolbar that shows them is TAppBarView.
namespace shell {

struct TRecAppBar {
    // The entry's index, set at every rebuild of the buttons.
    int PositionInBar = 0;
    // Null for a separator.
    platform::UniqueIDList FullPidl;
    // A file holding the icon, or an icon name of the desktop's theme.
    QString IconFilePath;
    // The image of the entry; null shows the generic one.
    QIcon Icon;
    // The image's number inside IconFilePath (negative numbers are kept as
    // they are).
    int SysIconID = -1;
    QString FileOp;
    QString Parameters;
    QString StartDir;
    // Window mode: 0 hidden, 1 normal, 2 minimized, 3 maximized, 4 not
    // activated; stored and shown, the desktop decides the window.
    int ShowCmd = 1;
    // The parsing name of the target.
    QString Path;
    QString Hint;
    // The user's own info tip; may hold line breaks.
    QString PersonalHint;
    bool Clickable = true;
    bool RunAs = false;
    bool IsExecutable = false;

    bool IsSeparator() const { return !FullPidl; }
    TRecAppBar Clone() const;
    // A copy a worker may hold: the image stays on the window's thread.
    std::shared_ptr<const TRecAppBar> CloneForWorker() const;
};

// One program start: never through a shell.
struct TAppCommand {
    QString Program;
    QStringList Arguments;
    QString WorkingFolder;
};

// What starting an entry comes to.
struct TAppLaunch {
    enum TKind { lkBeep, lkBrowse, lkPrograms, lkDocument, lkError };
    TKind Kind = lkBeep;
    QList<TAppCommand> Commands;
    // The programs start with raised rights.
    bool Elevated = false;
    // lkBrowse: the folder to show and the item to select in it (or null).
    platform::UniqueIDList BrowseTo;
    platform::UniqueIDList Preselect;
    // lkDocument: the file or folder handed to the desktop's application.
    QString Document;
    // lkError: what went wrong, in the user's words. Also set, for raised
    // rights, when a program of the launch is not found: the commands
    // before it still start.
    QString Error;
    // Set where the launch was started (StartLaunch): the first program
    // that did not start and the shell result code of the failure.
    QString NotStarted;
    int StartCode = foundation::ShellExecuteSucceeded;
    // lkDocument: what opening it came to.
    foundation::TLaunchResult Opened;
};

// Where an item's icon comes from, as far as its file tells: an icon's
// location, or the item's type when the desktop's theme is to pick the
// type's icon or its generic one.
struct TIconSource {
    QString Location;
    QMimeType Type;
};

// A new entry as its item tells it, read off the disk on any thread; the
// bar finishes it (icon, cache files) on the window's thread.
struct TPreparedAppEntry {
    // Without its icon, and IconFilePath not yet chosen.
    TRecAppBar Entry;
    TIconSource IconSource;
    // The image of an icon source that is a file.
    QImage Image;
    bool IsFolder = false;
};

// What the disk tells of an entry for its button, read on a worker after a
// change of the entries.
struct TEntryLooks {
    bool IsExecutable = false;
    // Asked only for an entry that has no image yet.
    bool WantsIcon = false;
    // The entry's two icon cache files; null when missing or unreadable.
    QImage Small;
    QImage Large;
    // Without cached images: where the icon comes from (when the entry
    // names no icon source), the image of an icon file, and the kind.
    TIconSource Source;
    QImage SourceImage;
    bool IsFolder = false;
};

// The two icon cache files of an entry and their images.
struct TIconCacheWrite {
    QString SmallFile;
    QString LargeFile;
    QImage Small;
    QImage Large;
};

extern QString frmAppBarSendTo;
extern QString frmAppBarSendToHint;
extern QString frmAppBarPath;
extern QString frmAppBarParams;
extern QString frmAppBarStartDir;
extern QString frmAppBarRunAs;
extern QString QMAppBarBadCommand;
extern QString QMAppBarNoCacheFolder;
extern QString QMAppBarNotSaved;

class TAppBar : public QObject {
    Q_OBJECT
public:
    explicit TAppBar(QObject *Parent = nullptr);

    QString IniPath;
    QString IniSection = QStringLiteral("AppBar");
    // Its items fill an empty bar at first start.
    QString SendToFolder;
    // Holds "Small/" and "Large/" with one ".ico" file per icon source.
    QString IconCacheFolder;
    // Shows a folder entry (Preselect: the item to select in it, or null).
    std::function<void(PCItemIDList Folder, PCItemIDList Preselect)> OnFolderToBrowse;
    // Where the messages of the bar belong.
    QWidget *Owner = nullptr;
    // While set (the settings dialog writes entries back) nothing rebuilds.
    bool IsUpdating = false;

    int Count() const { return int(FEntries.size()); }
    const TRecAppBar &Entry(int Index) const { return FEntries.at(size_t(Index)); }
    TRecAppBar &Entry(int Index) { return FEntries.at(size_t(Index)); }

    // An empty or missing section gives the Send To items and a separator,
    // written only at the next save. Ends with a rebuild, which brings the
    // images from the cache.
    void LoadFromIni();
    // Replaces the section at once, the rest of the file kept; on failure
    // the file keeps its previous content and the reason is answered.
    bool SaveToIni(QString *ErrorMessage = nullptr) const;

    // Null appends a separator, unless the last entry is one.
    void AppendAppToBar(PCItemIDList FullPidl, bool UpdateButtons);
    // Index 0..Count; a separator is not put right after another one.
    void InsertIntoBar(PCItemIDList FullPidl, int Index);
    // A made entry, at Index (appended past the end).
    void InsertEntry(TRecAppBar Entry, int Index);
    bool IsAlreadyInAppBar(PCItemIDList FullPidl) const;
    // ClearCache deletes the entry's icon files unless another entry uses
    // the same ones.
    void RemoveAppFromBar(int Index, bool ClearCache);
    void ClearAppBar(bool ClearCache);
    std::vector<TRecAppBar> CloneEntries() const;
    // Takes these entries (the settings dialog's Apply); their images come
    // again from the cache, read on a worker.
    void ReplaceEntries(std::vector<TRecAppBar> Entries);

    // An entry for an item or an existing path; null or a path that does
    // not exist give a separator.
    TRecAppBar NewEntryFromPIDL(PCItemIDList FullPidl) const;
    // The prepared entry with its icon, written to the cache.
    TRecAppBar EntryOfPrepared(TPreparedAppEntry Prepared) const;
    // Prepared entries in their order at Index (appended when -1 or past
    // the end), then one rebuild; nothing of the disk is looked at but the
    // icon cache.
    void InsertPreparedEntries(std::vector<TPreparedAppEntry> Entries, int Index);
    TRecAppBar NewEntryFromPath(const QString &Path) const;
    static QString ComposeButtonHint(const TRecAppBar &Entry);
    // The folder of the entry's path, with a trailing "/".
    QString GetAppDir(int Index) const;

    // 32 upper-case hex digits: MD5 of the UTF-16LE text
    // IconFilePath + "," + SysIconID.
    static QString IconCacheName(const TRecAppBar &Entry);
    QString SmallIconFile(const TRecAppBar &Entry) const;
    QString LargeIconFile(const TRecAppBar &Entry) const;
    // Writes both cache files of the entry's icon (resolved again when it
    // has none); false after telling the user when the folders cannot be
    // made.
    bool ExtractAndSaveIcon(TRecAppBar &Entry) const;
    // Icon becomes the entry's image and is written to both cache files;
    // false (after telling the user when the folders cannot be made) when
    // it is not.
    bool SaveIcon(TRecAppBar &Entry, const QIcon &Icon) const;
    // The entry's icon from the cache (filled first when missing), else
    // from its source; false when it has none.
    bool LoadIconFromDiskAndApply(TRecAppBar &Entry) const;

    // A click, and files dropped on an entry: nothing is started here.
    TAppLaunch PlanLaunch(int Index, const QStringList &Files, bool ForceRunAs = false) const;
    // Beeps, browses, starts or opens; failures are told to the user. The
    // launch is planned and started on a worker, after the launches asked
    // before it.
    void ExecuteApp(int Index, bool ForceRunAs = false);
    // The window's part of a launch planned and started (StartLaunch) on a
    // worker: beeps, browses, starts with raised rights, tells failures.
    void CarryOut(TAppLaunch Launch);
    // Files dropped on entry Index, on the calling thread: a folder entry
    // answers its list (the caller copies or moves into it) and starts
    // nothing; otherwise the target is run with each file as one argument,
    // and null is answered.
    platform::UniqueIDList ExecuteAppWithParams(int Index, const QStringList &Files);

    // Positions, then Changed; the executable flags and the missing images
    // follow from a worker (Changed again when a button looks different).
    // Skipped while IsUpdating.
    void RebuildButtons();

Q_SIGNALS:
    void Changed();

private:
    void AddSendToItems();
    // Positions, then Changed; skipped while IsUpdating.
    void ShowEntries();
    bool IconFilesUsedByOthers(int Index) const;
    void StartNextLaunch();
    void LookAtEntries();
    // Skipped when the entries changed since they were looked at.
    void ApplyLooks(quint64 Generation, const QStringList &Paths, std::vector<TEntryLooks> &Looks);
    // The image of Looks; false when the cache had none.
    bool ApplyIcon(TRecAppBar &Entry, const TEntryLooks &Looks) const;
    TIconCacheWrite IconCacheWriteOf(const TRecAppBar &Entry, const QIcon &Icon) const;
    // Writes the cache files of these entries' images.
    void CacheIcons(const std::vector<size_t> &Indexes);

    struct TPendingLaunch {
        std::shared_ptr<const TRecAppBar> Entry;
        bool ForceRunAs = false;
    };

    std::vector<TRecAppBar> FEntries;
    // Clicks wait here while an earlier launch is planned and started.
    std::deque<TPendingLaunch> FPendingLaunches;
    bool FLaunching = false;
    // Counts the changes of the entries: a late look at older ones is dropped.
    quint64 FGeneration = 0;
};

// The icon a source names: an image file (image Index of an ".ico"), or an
// icon of the desktop's theme.
QIcon IconOfSource(const QString &Source, int Index);
// The image of an icon file (image Index of an ".ico"); any thread.
QImage ImageOfSource(const QString &Source, int Index);
// Where an item's icon comes from: a desktop entry's or folder's own icon,
// an image file itself, else the icon name of its type.
QString ResolveIconLocation(const QString &Path);
// The same in two steps: what the disk tells (any thread), then the
// desktop theme's choice for a type (the window's thread).
TIconSource LookUpIconSource(const QString &Path);
QString IconLocationOf(const TIconSource &Source);
// A new entry for an item, looked at on the disk; any thread.
TPreparedAppEntry PrepareAppEntry(PCItemIDList FullPidl);
// What starting Entry (with Files dropped on it) comes to, looked at on
// the disk; any thread.
TAppLaunch PlanEntryLaunch(const TRecAppBar &Entry, const QStringList &Files, bool ForceRunAs = false);
// Starts what of a planned launch needs no window, on any thread: programs
// in their order (up to the first that fails), the document with the
// desktop's application, the folder too when nothing browses it here; for
// raised rights it finds the programs, which the window starts.
void StartLaunch(TAppLaunch &Launch, bool CanBrowse);
// What the disk tells of an entry's button; any thread. Small and Large
// are the entry's icon cache files (empty without a cache).
TEntryLooks LookAtEntry(const TRecAppBar &Entry, bool WantsIcon, const QString &Small, const QString &Large);
// An executable program (binary or "#!" script) or an application entry.
bool IsExecutableTarget(const QString &Path);

} // namespace shell
