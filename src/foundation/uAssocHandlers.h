#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;
class QMenu;
class QTimer;
class QWidget;

// The programs the desktop recommends for a file extension (its open-with
// handlers): asked for on a worker, kept per extension with their 16 and 32
// pixel images until the desktop's associations change, and started on
// files, each as one argument, never through a shell. The menu builder
// turns cached lists into an "Open with" menu ending in "Choose…"; the main
// window's menus, the panels' item menu and the viewer all build theirs
// with it.
namespace foundation {

struct TAssocHandler {
    QString sName;
    // What the hint shows: the program the desktop entry runs.
    QString sPath;
    QString sIconLocation;
    int iIconIndex = 0;
    QString sImage16NameInColl;
    QString sImage32NameInColl;
    bool bIsRecommended = false;
    // The desktop entry that starts the program.
    QString AppID;
};
using TAssocHandlerList = std::vector<TAssocHandler>;

// Images by name, filled by the manager and read by the menus.
class TImageCollection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void Add(const QString &Name, const QIcon &Image) { FImages.insert(Name, Image); }
    void Delete(const QString &Name) { FImages.remove(Name); }
    bool Contains(const QString &Name) const { return FImages.contains(Name); }
    QIcon Image(const QString &Name) const { return FImages.value(Name); }
    int Count() const { return int(FImages.size()); }
    void Clear() { FImages.clear(); }

private:
    QHash<QString, QIcon> FImages;
};

using THandlersReadyEvent = std::function<void(const QString &Extension, const TAssocHandlerList &Handlers)>;

// One object per process. Every read and change of the cache runs on the
// GUI thread; the worker only asks the desktop for the list.
class TAssocHandlerManager : public QObject {
    Q_OBJECT
public:
    static TAssocHandlerManager &Instance();
    static void FreeInstance();
    ~TAssocHandlerManager() override;

    // A cached extension answers at once; otherwise its list is asked for
    // in the background (once, however many ask meanwhile) and OnReady runs
    // when it has come.
    void LoadHandlersAsync(const QString &Extension, const THandlersReadyEvent &OnReady, TImageCollection *AImageList);
    // The cached list; none when the extension is not cached.
    const TAssocHandlerList *GetCachedHandlers(const QString &Extension) const;
    // The images every menu of the process shares.
    TImageCollection *SharedImages() const { return FSharedImages; }
    bool InvokeHandler(const TAssocHandler &Handler, const QString &FilePath, QString *Error = nullptr);
    // Several files at once: the program is started as its desktop entry
    // says (once with all, or once per file).
    bool InvokeHandler(const TAssocHandler &Handler, const QStringList &FilePaths, QString *Error = nullptr);
    bool InvokeHandlerByIndex(const QString &Extension, int HandlerIndex, const QString &FilePath,
                              QString *Error = nullptr);
    // Our own chooser: every program of the file's type, and whether the
    // chosen one becomes the default. With several files, the programs of
    // the first one's type are listed and the chosen one gets them all.
    void ShowOpenWithDialog(const QStringList &FilePaths, QWidget *Parent);
    void InvalidateCacheFor(const QString &Extension);
    void InvalidateAllCache();
    // How many lists were asked from the desktop.
    int EnumerationCount() const { return FEnumerations; }

Q_SIGNALS:
    void BeforeCacheClear();
    void AfterCacheClear();
    void CacheClearForExt(const QString &Extension, bool ClearingDone);
    void ExtInvalidated(const QString &Extension);

private:
    TAssocHandlerManager();
    void DeliverHandlers(const QString &Extension, TAssocHandlerList Handlers);
    void AddHandlerImages(const TAssocHandlerList &Handlers);
    void WatchAssociations();
    void AssociationsChanged();

    std::map<QString, TAssocHandlerList> HandlerCache;
    QHash<QString, std::vector<THandlersReadyEvent>> FInFlight;
    QPointer<TImageCollection> HandlerImageCollection;
    TImageCollection *FSharedImages = nullptr;
    QFileSystemWatcher *FWatcher = nullptr;
    QTimer *FChangeDelay = nullptr;
    int FEnumerations = 0;
};

// The desktop's recommended programs for an extension (with its dot), in
// name order; those without a name are left out. Runs on any thread.
TAssocHandlerList EnumerateHandlers(const QString &Extension);

// The extension of a file as the cache knows it: with its dot. A file
// without one ("Makefile", "README") is known by its name, whose type the
// desktop also tells.
QString HandlerExtensionOf(const QString &FilePath);

// Fills menus from the manager's cache.
class TAssocHandlerSpTBXHelper : public QObject {
    Q_OBJECT
public:
    // Answers the files to open; leaving Abort true stops the item.
    using TBeforeExecuteEvent = std::function<void(QStringList &FilePaths, bool &Abort)>;
    explicit TAssocHandlerSpTBXHelper(TBeforeExecuteEvent OnBeforeExecute, QObject *Parent = nullptr);

    QString MoreLabel = QStringLiteral("Choose\u2026");
    // The menu's heading; none when empty.
    QString OpenWithLabel = QStringLiteral("Open with\u2026");
    QString LoadingLabel = QStringLiteral("Looking for programs\u2026");
    // Where the "Choose…" dialog and error messages belong.
    QPointer<QWidget> Owner;

    // The programs of one extension, from the cache (none when it is not
    // cached); each item's data is its index, "Choose…" has -1.
    void PopulateSubMenuItem(QMenu *ASubMenuItem, const QString &FileExt, const TImageCollection *Images,
                             int ImageSize, bool IncludeOpenWithButton);
    // The programs every one of the extensions has, in the first one's
    // order.
    void PopulateSubMenuItem(QMenu *ASubMenuItem, const QStringList &FileExts, const TImageCollection *Images,
                             int ImageSize, bool IncludeOpenWithButton);
    // The menu for these files with the shared images: filled at once when
    // their extensions are cached, otherwise a disabled LoadingLabel entry
    // (named "OpenWithLoading") stands in until the desktop has answered,
    // also while the menu shows.
    void FillSubMenuItem(QMenu *ASubMenuItem, const QStringList &FilePaths, int ImageSize, bool IncludeOpenWithButton);
    // Starts Handler on the files the event answers; without a handler
    // ("Choose…") the chooser asks for the program.
    void HandlerItemClick(const TAssocHandler *Handler);

private:
    TBeforeExecuteEvent FOnBeforeExecute;
};

} // namespace foundation
