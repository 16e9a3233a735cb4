/*
 * Finds the programs registered for a file type through GIO, offers them in "open with" menus and
 * starts the chosen one. The menu helper reduces the selected files to their extensions and asks
 * the manager for each one's handlers. The manager lists them on a worker, then stores the list
 * and its images on its own thread and calls everyone who was waiting. A file system watcher
 * empties the cache when the associations change, and a later request lists them again. A click
 * asks the helper's callback for the files, then launches the handler or opens the chooser dialog.
 */
#include "foundation/uAssocHandlers.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellFileFcts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>

namespace foundation {

namespace {

// Lets a unique_ptr drop one GObject reference; use it only for objects whose reference the caller
// owns.
struct TGObjectUnref {
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
struct TGFree {
    void operator()(gpointer Memory) const { g_free(Memory); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

// The content type a file of this extension (or, without a dot, of this
// name) has for the desktop.
QByteArray ContentTypeOf(const QString &Extension)
{
    // The guess needs a file name, so ".txt" is passed as "file.txt", while a name without a
    // suffix, such as "Makefile", is passed as it is.
    const QByteArray name = Extension.startsWith(u'.') ? "file" + Extension.toUtf8() : Extension.toUtf8();
    gboolean uncertain = FALSE;
    // No content is handed over, so the name alone decides. The returned string belongs to the
    // caller and is freed by TGString.
    const TGString type(g_content_type_guess(name.constData(), nullptr, 0, &uncertain));
    return type ? QByteArray(type.get()) : QByteArray();
}

// Answers either a file path or a theme icon name; IconOf tells them apart by whether the text is
// an absolute path.
QString IconLocationOf(GAppInfo *App)
{
    // The icon still belongs to the application object and must not be released here.
    GIcon *icon = g_app_info_get_icon(App);
    if (!icon)
        return {};
    if (G_IS_FILE_ICON(icon)) {
        // g_file_get_path gives a new string, or null when the icon has no local path.
        const TGString path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        return path ? QString::fromUtf8(path.get()) : QString();
    }
    if (G_IS_THEMED_ICON(icon)) {
        // A themed icon lists its names by preference, so the first is taken. The array belongs to
        // the icon.
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    return {};
}

QIcon IconOf(const TAssocHandler &Handler)
{
    const QString &location = Handler.sIconLocation;
    QIcon icon;
    if (QDir::isAbsolutePath(location)) {
        if (QFileInfo(location).isFile())
            icon = QIcon(location);
    } else if (!location.isEmpty()) {
        icon = QIcon::fromTheme(location);
    }
    // Reached for an empty location, a missing file or a name the theme does not know. The style's
    // own icon is the last resort for a theme without a general program icon.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                QApplication::style()->standardIcon(QStyle::SP_DesktopIcon));
    return icon;
}

// The folders whose desktop entries and association lists GIO reads.
QStringList AssociationPaths()
{
    QStringList paths;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The folder is listed beside the file so that a list created or replaced there is noticed
    // too.
    paths << config + QLatin1String("/mimeapps.list") << config;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << data + QLatin1String("/applications") << data + QLatin1String("/applications/mimeinfo.cache");
    // A path that does not exist cannot be watched. It is looked for again at the next
    // WatchAssociations.
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const QString &Path) { return !QFileInfo::exists(Path); }),
                paths.end());
    return paths;
}

// Created on first use by Instance and deleted by FreeInstance, both without a lock, so they
// belong on the main thread.
TAssocHandlerManager *TheManager = nullptr;

// Every program of a file's type, the default first; the chosen one starts
// on the file and, when asked, becomes the type's default.
class TOpenWithChooser : public QDialog {
public:
    // FilePaths must not be empty, which ShowOpenWithDialog ensures. The first file alone decides
    // which programs are listed, but the chosen one receives all the files.
    TOpenWithChooser(const QStringList &FilePaths, QWidget *Parent)
        : QDialog(Parent)
        , FFilePaths(FilePaths)
    {
        const QString &FilePath = FilePaths.first();
        setObjectName(QStringLiteral("frmOpenWithChooser"));
        setWindowTitle(QStringLiteral("Open with"));
        auto *layout = new QVBoxLayout(this);
        const QString what = FilePaths.size() == 1 ? QStringLiteral("\"%1\"").arg(QFileInfo(FilePath).fileName())
                                                   : QStringLiteral("%1 files").arg(FilePaths.size());
        layout->addWidget(new QLabel(QStringLiteral("Choose the program to open %1:").arg(what), this));
        FList = new QListWidget(this);
        for (const TAssociatedExececutable &app : GetFileApplications(FilePath)) {
            auto *row = new QListWidgetItem(QIcon::fromTheme(app.App_IconRef, QIcon::fromTheme(QStringLiteral("application-x-executable"))),
                                            app.FriendlyAppName, FList);
            // The row carries the desktop-entry id, as a shown name need not be unique.
            row->setData(Qt::UserRole, app.App_ID);
            row->setToolTip(app.ExecutablePath);
        }
        // The default program comes first in the list and so is preselected. An empty list leaves
        // no current row, and OK is disabled below.
        FList->setCurrentRow(0);
        layout->addWidget(FList);
        FDefault = new QCheckBox(QStringLiteral("Always use this program for this kind of file"), this);
        layout->addWidget(FDefault);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(FList->count() > 0);
        connect(buttons, &QDialogButtonBox::accepted, this, &TOpenWithChooser::Launch);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Activating a row, for instance by a double click, does the same as OK.
        connect(FList, &QListWidget::itemActivated, this, &TOpenWithChooser::Launch);
        layout->addWidget(buttons);
        resize(420, 360);
    }

private:
    void Launch()
    {
        const QListWidgetItem *row = FList->currentItem();
        if (!row)
            return;
        const QString appID = row->data(Qt::UserRole).toString();
        // Done before the start, so the new default stays even when the program then fails to
        // launch.
        if (FDefault->isChecked())
            SetAsDefault(appID);
        QString error;
        if (!LaunchApplicationWithFiles(appID, FFilePaths, error)) {
            ShowErrorMessage(this, QStringLiteral("\"%1\" could not be opened with %2: %3")
                                       .arg(FFilePaths.join(QLatin1String("\", \"")), row->text(), error));
            // The dialog stays open after a failure, so another program can be tried.
            return;
        }
        accept();
    }
    void SetAsDefault(const QString &AppID)
    {
        // Gives null when no desktop entry has this id, hence the check before the default is set.
        const std::unique_ptr<GDesktopAppInfo, TGObjectUnref> app(g_desktop_app_info_new(AppID.toUtf8().constData()));
        // The default changes for the type of the first file only, even when several files are
        // opened.
        const QByteArray type = ContentTypeOf(HandlerExtensionOf(FFilePaths.first()));
        GError *error = nullptr;
        if (app && !type.isEmpty() && !g_app_info_set_as_default_for_type(G_APP_INFO(app.get()), type.constData(), &error)) {
            ShowErrorMessage(this, QStringLiteral("The default program could not be set: %1")
                                                   .arg(QString::fromUtf8(error ? error->message : "")));
            g_clear_error(&error);
        }
    }

    QStringList FFilePaths;
    QListWidget *FList = nullptr;
    QCheckBox *FDefault = nullptr;
};

} // namespace

// The result is the key of the handler cache: "/a/x.tar.gz" gives ".gz" and "/a/Makefile" gives
// "Makefile". The leading dot tells ContentTypeOf which of the two it has. Case is kept, so ".TXT"
// and ".txt" are separate entries.
QString HandlerExtensionOf(const QString &FilePath)
{
    const QFileInfo file(FilePath);
    return file.suffix().isEmpty() ? file.fileName() : u'.' + file.suffix();
}

// Runs on a worker thread for LoadHandlersAsync, so it works with local data and GIO and makes no
// icons; DeliverHandlers adds those later.
TAssocHandlerList EnumerateHandlers(const QString &Extension)
{
    TAssocHandlerList handlers;
    const QByteArray type = ContentTypeOf(Extension);
    if (type.isEmpty())
        return handlers;
    // Both the list and a reference to each application are the caller's; g_list_free_full
    // releases them together after the loop.
    GList *apps = g_app_info_get_recommended_for_type(type.constData());
    for (GList *item = apps; item; item = item->next) {
        GAppInfo *app = G_APP_INFO(item->data);
        TAssocHandler handler;
        handler.sName = QString::fromUtf8(g_app_info_get_name(app));
        if (handler.sName.trimmed().isEmpty())
            continue;
        handler.sPath = QString::fromUtf8(g_app_info_get_executable(app));
        handler.AppID = QString::fromUtf8(g_app_info_get_id(app));
        handler.sIconLocation = IconLocationOf(app);
        handler.bIsRecommended = true;
        handlers.push_back(std::move(handler));
    }
    g_list_free_full(apps, g_object_unref);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Sorted as the user's locale orders names. Programs with equal names keep the order in which
    // GIO gave them.
    std::stable_sort(handlers.begin(), handlers.end(),
                     [&](const TAssocHandler &A, const TAssocHandler &B) { return collator.compare(A.sName, B.sName) < 0; });
    // Named by their place among the kept ones, so the names have no gaps.
    for (size_t i = 0; i < handlers.size(); ++i) {
        // For ".txt" the second handler's images are ".txt_1_16" and ".txt_1_32".
        // InvalidateCacheFor removes the images by these stored names.
        const QString stem = Extension + u'_' + QString::number(i);
        handlers[i].sImage16NameInColl = stem + QLatin1String("_16");
        handlers[i].sImage32NameInColl = stem + QLatin1String("_32");
    }
    return handlers;
}

TAssocHandlerManager &TAssocHandlerManager::Instance()
{
    if (!TheManager)
        TheManager = new TAssocHandlerManager;
    return *TheManager;
}

void TAssocHandlerManager::FreeInstance()
{
    // An enumeration still running loses its watcher here, so its result is dropped and its
    // waiting callbacks are not called.
    delete TheManager;
    TheManager = nullptr;
}

TAssocHandlerManager::TAssocHandlerManager()
{
    FSharedImages = new TImageCollection(this);
    FChangeDelay = new QTimer(this);
    FChangeDelay->setSingleShot(true);
    // An editor writes the list in several steps; one change is enough.
    FChangeDelay->setInterval(150);
    connect(FChangeDelay, &QTimer::timeout, this, &TAssocHandlerManager::AssociationsChanged);
}

TAssocHandlerManager::~TAssocHandlerManager() = default;

void TAssocHandlerManager::LoadHandlersAsync(const QString &Extension, const THandlersReadyEvent &OnReady,
                                             TImageCollection *AImageList)
{
    // Without an image list nothing is loaded and OnReady is not called.
    if (!AImageList)
        return;
    // One collection serves the whole manager: images of a list still on its way go to the
    // collection named by the latest call.
    HandlerImageCollection = AImageList;
    if (const auto cached = HandlerCache.find(Extension); cached != HandlerCache.end()) {
        // For a cached extension the callback runs before this function returns, so callers must
        // be ready for it at once.
        if (OnReady)
            OnReady(Extension, cached->second);
        return;
    }
    std::vector<THandlersReadyEvent> &waiting = FInFlight[Extension];
    // Added even when OnReady is empty, because the size tells whether an enumeration is already
    // under way. With three requests for ".png" the first starts it and the other two only wait.
    waiting.push_back(OnReady);
    if (waiting.size() > 1)
        return;
    ++FEnumerations;
    auto *watcher = new QFutureWatcher<TAssocHandlerList>(this);
    connect(watcher, &QFutureWatcher<TAssocHandlerList>::finished, this, [this, watcher, Extension] {
        // The watcher is still sending its signal, so it may not be deleted directly; its result
        // stays readable below.
        watcher->deleteLater();
        DeliverHandlers(Extension, watcher->result());
    });
    // Set only after the connection is made, so that a quickly finished run is not missed.
    watcher->setFuture(QtConcurrent::run(EnumerateHandlers, Extension));
}

void TAssocHandlerManager::DeliverHandlers(const QString &Extension, TAssocHandlerList Handlers)
{
    // Taken out before the callbacks run, so a callback that asks for the same extension again
    // does not join a list that is already being served.
    const std::vector<THandlersReadyEvent> waiting = FInFlight.take(Extension);
    // The images go in before the callbacks, since a menu filled by a callback looks them up right
    // away.
    AddHandlerImages(Handlers);
    const TAssocHandlerList &stored = HandlerCache.insert_or_assign(Extension, std::move(Handlers)).first->second;
    // Repeated at each delivery, which also picks up association files and folders that have
    // appeared since the last one.
    WatchAssociations();
    // A snapshot: a callback may invalidate the cache.
    const TAssocHandlerList snapshot = stored;
    for (const THandlersReadyEvent &ready : waiting)
        if (ready)
            ready(Extension, snapshot);
}

void TAssocHandlerManager::AddHandlerImages(const TAssocHandlerList &Handlers)
{
    if (!HandlerImageCollection)
        return;
    for (const TAssocHandler &handler : Handlers) {
        const QIcon icon = IconOf(handler);
        // Pixmaps are made here, on the manager's thread, and not in the worker.
        HandlerImageCollection->Add(handler.sImage16NameInColl, QIcon(icon.pixmap(16, 16)));
        HandlerImageCollection->Add(handler.sImage32NameInColl, QIcon(icon.pixmap(32, 32)));
    }
}

// Null means not loaded, while an empty list means loaded without any program. The pointer holds
// only until the extension is invalidated.
const TAssocHandlerList *TAssocHandlerManager::GetCachedHandlers(const QString &Extension) const
{
    const auto cached = HandlerCache.find(Extension);
    return cached == HandlerCache.end() ? nullptr : &cached->second;
}

bool TAssocHandlerManager::InvokeHandler(const TAssocHandler &Handler, const QString &FilePath, QString *Error)
{
    return InvokeHandler(Handler, QStringList{FilePath}, Error);
}

bool TAssocHandlerManager::InvokeHandler(const TAssocHandler &Handler, const QStringList &FilePaths, QString *Error)
{
    const bool blank = std::any_of(FilePaths.begin(), FilePaths.end(), [](const QString &Path) {
        return Path.trimmed().isEmpty();
    });
    // One blank path refuses the whole call. Error is left untouched in this case, and
    // HandlerItemClick shows no message for it.
    if (FilePaths.isEmpty() || blank || Handler.AppID.isEmpty())
        return false;
    QString error;
    const bool launched = LaunchApplicationWithFiles(Handler.AppID, FilePaths, error);
    if (!launched && Error)
        *Error = error;
    return launched;
}

bool TAssocHandlerManager::InvokeHandlerByIndex(const QString &Extension, int HandlerIndex, const QString &FilePath,
                                                QString *Error)
{
    const TAssocHandlerList *handlers = GetCachedHandlers(Extension);
    // The index counts in the sorted, cached list: three handlers allow 0 to 2. An extension not
    // loaded yet answers false and starts no loading.
    if (FilePath.trimmed().isEmpty() || HandlerIndex < 0 || !handlers || HandlerIndex >= int(handlers->size()))
        return false;
    return InvokeHandler((*handlers)[size_t(HandlerIndex)], FilePath, Error);
}

void TAssocHandlerManager::ShowOpenWithDialog(const QStringList &FilePaths, QWidget *Parent)
{
    if (FilePaths.isEmpty())
        return;
    TOpenWithChooser chooser(FilePaths, Parent);
    // Blocks until the dialog is closed; the dialog itself does the launching.
    chooser.exec();
}

void TAssocHandlerManager::InvalidateCacheFor(const QString &Extension)
{
    // The signal comes twice: with false while the list and its images still exist, and with true
    // when they are gone. Both come even if the extension was not cached.
    Q_EMIT CacheClearForExt(Extension, false);
    if (const auto cached = HandlerCache.find(Extension); cached != HandlerCache.end()) {
        if (HandlerImageCollection)
            for (const TAssocHandler &handler : cached->second) {
                HandlerImageCollection->Delete(handler.sImage16NameInColl);
                HandlerImageCollection->Delete(handler.sImage32NameInColl);
            }
        HandlerCache.erase(cached);
    }
    Q_EMIT CacheClearForExt(Extension, true);
}

void TAssocHandlerManager::InvalidateAllCache()
{
    Q_EMIT BeforeCacheClear();
    // The keys are copied first, because InvalidateCacheFor erases from the map and would break a
    // loop running over it.
    QStringList extensions;
    for (const auto &[extension, handlers] : HandlerCache)
        extensions << extension;
    for (const QString &extension : std::as_const(extensions))
        InvalidateCacheFor(extension);
    Q_EMIT AfterCacheClear();
}

// One watcher for the user's association list and the desktop entries'
// folders: any change there may change any extension's list.
void TAssocHandlerManager::WatchAssociations()
{
    if (!FWatcher) {
        FWatcher = new QFileSystemWatcher(this);
        // Each change restarts the single-shot timer, so a burst of changes leads to one
        // AssociationsChanged, 150 ms after the last of them.
        connect(FWatcher, &QFileSystemWatcher::fileChanged, FChangeDelay, qOverload<>(&QTimer::start));
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, FChangeDelay, qOverload<>(&QTimer::start));
    }
    const QStringList wanted = AssociationPaths();
    // The watcher drops a file that was removed or replaced, so its path is missing here and gets
    // added again below.
    const QStringList watched = FWatcher->files() + FWatcher->directories();
    for (const QString &path : wanted)
        if (!watched.contains(path))
            FWatcher->addPath(path);
}

// Each cached extension is emptied and asked for anew when next wanted.
void TAssocHandlerManager::AssociationsChanged()
{
    QStringList extensions;
    for (const auto &[extension, handlers] : HandlerCache)
        extensions << extension;
    for (const QString &extension : std::as_const(extensions)) {
        InvalidateCacheFor(extension);
        // Sent after the entry is gone, so a receiver that loads the extension again gets a fresh
        // list and not the old one.
        Q_EMIT ExtInvalidated(extension);
    }
    // A list replaced by an editor is a new file to watch.
    WatchAssociations();
}

TAssocHandlerSpTBXHelper::TAssocHandlerSpTBXHelper(TBeforeExecuteEvent OnBeforeExecute, QObject *Parent)
    : QObject(Parent)
    , FOnBeforeExecute(std::move(OnBeforeExecute))
{
}

void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(QMenu *ASubMenuItem, const QString &FileExt,
                                                   const TImageCollection *Images, int ImageSize,
                                                   bool IncludeOpenWithButton)
{
    PopulateSubMenuItem(ASubMenuItem, QStringList{FileExt}, Images, ImageSize, IncludeOpenWithButton);
}

namespace {

// The handlers of the first extension that every other one has too.
TAssocHandlerList CommonHandlers(const QStringList &FileExts)
{
    const TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    // Without extensions, or when the first one is not cached, there is nothing in common.
    const TAssocHandlerList *first = FileExts.isEmpty() ? nullptr : manager.GetCachedHandlers(FileExts.first());
    if (!first)
        return {};
    TAssocHandlerList common = *first;
    for (const QString &extension : FileExts) {
        const TAssocHandlerList *others = manager.GetCachedHandlers(extension);
        // Programs are compared by id, not by name. If the first list holds A, B and C and the
        // second C and A, then A and C remain, in the first list's order. An extension that is not
        // cached empties the result.
        std::erase_if(common, [others](const TAssocHandler &Handler) {
            return !others || std::none_of(others->begin(), others->end(), [&Handler](const TAssocHandler &Other) {
                return Other.AppID == Handler.AppID;
            });
        });
    }
    return common;
}

} // namespace

void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(QMenu *ASubMenuItem, const QStringList &FileExts,
                                                   const TImageCollection *Images, int ImageSize,
                                                   bool IncludeOpenWithButton)
{
    if (!ASubMenuItem)
        return;
    // Also removes the loading entry that FillSubMenuItem may have put there.
    ASubMenuItem->clear();
    ASubMenuItem->setToolTipsVisible(true);
    if (!OpenWithLabel.isEmpty())
        ASubMenuItem->addSection(OpenWithLabel)->setObjectName(QStringLiteral("OpenWithLabel"));
    const TAssocHandlerList handlers = CommonHandlers(FileExts);
    for (int i = 0; i < int(handlers.size()); ++i) {
        const TAssocHandler &handler = handlers[size_t(i)];
        // A single ampersand in a menu text marks a shortcut key, so "R&D" must become "R&&D" to
        // be shown as written.
        QAction *item = ASubMenuItem->addAction(QString(handler.sName).replace(u'&', QLatin1String("&&")));
        item->setData(i);
        item->setToolTip(handler.sPath);
        // There are two sizes: 24 takes the 16 pixel image, 32 and 48 take the 32 pixel one.
        const QString image = ImageSize >= 32 ? handler.sImage32NameInColl : handler.sImage16NameInColl;
        if (Images && Images->Contains(image))
            item->setIcon(Images->Image(image));
        // The handler is captured as a copy, since the cached list may be emptied while the menu
        // is still open.
        connect(item, &QAction::triggered, this, [this, handler] { HandlerItemClick(&handler); });
    }
    if (!IncludeOpenWithButton)
        return;
    // The separator is added only when a label or a handler stands above it.
    if (!handlers.empty() || !OpenWithLabel.isEmpty())
        ASubMenuItem->addSeparator();
    QAction *more = ASubMenuItem->addAction(MoreLabel);
    more->setObjectName(QStringLiteral("OpenWithMore"));
    // The handlers' entries count from 0, so -1 cannot be mistaken for one of them.
    more->setData(-1);
    const QString moreImage = ImageSize >= 32 ? QStringLiteral("QM_More_32") : QStringLiteral("QM_More_16");
    if (Images && Images->Contains(moreImage))
        more->setIcon(Images->Image(moreImage));
    // The null handler makes HandlerItemClick open the chooser dialog.
    connect(more, &QAction::triggered, this, [this] { HandlerItemClick(nullptr); });
}

void TAssocHandlerSpTBXHelper::FillSubMenuItem(QMenu *ASubMenuItem, const QStringList &FilePaths, int ImageSize,
                                               bool IncludeOpenWithButton)
{
    if (!ASubMenuItem)
        return;
    ASubMenuItem->clear();
    // Each extension is kept once: "a.txt", "b.txt" and "c.png" give ".txt" and ".png".
    QStringList extensions;
    for (const QString &path : FilePaths)
        if (const QString extension = HandlerExtensionOf(path); !extensions.contains(extension))
            extensions << extension;
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    // Holds its own copy of the extensions, because it runs again from callbacks after this
    // function has returned.
    const auto cached = [extensions] {
        return std::all_of(extensions.begin(), extensions.end(), [](const QString &Extension) {
            return TAssocHandlerManager::Instance().GetCachedHandlers(Extension) != nullptr;
        });
    };
    // The guarded pointers turn null when the helper or the menu is destroyed before the lists
    // arrive; the late callback then does nothing.
    const auto populate = [self = QPointer<TAssocHandlerSpTBXHelper>(this), menu = QPointer<QMenu>(ASubMenuItem),
                           extensions, ImageSize, IncludeOpenWithButton] {
        if (self && menu)
            self->PopulateSubMenuItem(menu, extensions, TAssocHandlerManager::Instance().SharedImages(), ImageSize,
                                      IncludeOpenWithButton);
    };
    // True as well for an empty file list, which fills the menu without any handlers.
    if (cached()) {
        populate();
        return;
    }
    QAction *loading = ASubMenuItem->addAction(LoadingLabel);
    loading->setObjectName(QStringLiteral("OpenWithLoading"));
    loading->setEnabled(false);
    // Once the last extension has come; a list emptied meanwhile by a
    // change of the associations is asked for again by its next menu.
    for (const QString &extension : std::as_const(extensions))
        manager.LoadHandlersAsync(
            extension,
            [populate, cached](const QString &, const TAssocHandlerList &) {
                // Each extension calls back once, but the menu is filled only when none is
                // missing. With ".txt" cached and ".png" not, the first callback comes at once and
                // does nothing, and the second fills the menu.
                if (cached())
                    populate();
            },
            manager.SharedImages());
}

void TAssocHandlerSpTBXHelper::HandlerItemClick(const TAssocHandler *Handler)
{
    QStringList filePaths;
    // Starts as true, so the callback must both supply files and clear it before anything is
    // launched.
    bool abort = true;
    if (FOnBeforeExecute)
        FOnBeforeExecute(filePaths, abort);
    if (!FOnBeforeExecute || abort || filePaths.isEmpty())
        return;
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    if (!Handler) {
        manager.ShowOpenWithDialog(filePaths, Owner);
        return;
    }
    QString error;
    // An empty error means the call was refused before a launch was tried, and then no message
    // appears.
    if (!manager.InvokeHandler(*Handler, filePaths, &error) && !error.isEmpty())
        ShowErrorMessage(Owner, QStringLiteral("\"%1\" could not be opened: %2")
                                    .arg(filePaths.join(QLatin1String("\", \"")), error));
}

} // namespace foundation
