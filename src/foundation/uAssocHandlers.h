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
// pixel images until the desktop's associations change, and started on a
// file as one argument, never through a shell. The menu builder turns a
// cached list into an "Open with" menu ending in "Choose…".
namespace shell {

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
    bool InvokeHandler(const TAssocHandler &Handler, const QString &FilePath, QString *Error = nullptr);
    bool InvokeHandlerByIndex(const QString &Extension, int HandlerIndex, const QString &FilePath,
                              QString *Error = nullptr);
    // Our own chooser: every program of the file's type, and whether the
    // chosen one becomes the default.
    void ShowOpenWithDialog(const QString &FilePath, QWidget *Parent);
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
    QFileSystemWatcher *FWatcher = nullptr;
    QTimer *FChangeDelay = nullptr;
    int FEnumerations = 0;
};

// The desktop's recommended programs for an extension (with its dot), in
// name order; those without a name are left out. Runs on any thread.
TAssocHandlerList EnumerateHandlers(const QString &Extension);

// Fills menus from the manager's cache.
class TAssocHandlerSpTBXHelper {
public:
    // Answers the file to open; leaving Abort true stops the item.
    using TBeforeExecuteEvent = std::function<void(QString &FilePath, bool &Abort)>;
    explicit TAssocHandlerSpTBXHelper(TBeforeExecuteEvent OnBeforeExecute);

    QString MoreLabel = QStringLiteral("Choose\u2026");
    QString OpenWithLabel = QStringLiteral("Open with\u2026");
    // Where the "Choose…" dialog and error messages belong.
    QPointer<QWidget> Owner;

    void PopulateSubMenuItem(QMenu *ASubMenuItem, const QString &FileExt, const TImageCollection *Images,
                             int ImageSize, bool IncludeOpenWithButton);
    // Tag -1 is "Choose…", any other tag the handler of that index.
    void HandlerItemClick(int Tag);

private:
    TBeforeExecuteEvent FOnBeforeExecute;
};

} // namespace shell
