#include "shell/uAssocHandlers.h"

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

namespace shell {

namespace {

struct TGObjectUnref {
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
struct TGFree {
    void operator()(gpointer Memory) const { g_free(Memory); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

// The content type a file of this extension has for the desktop.
QByteArray ContentTypeOf(const QString &Extension)
{
    gboolean uncertain = FALSE;
    const TGString type(g_content_type_guess(QByteArray("file" + Extension.toUtf8()).constData(), nullptr, 0, &uncertain));
    return type ? QByteArray(type.get()) : QByteArray();
}

QString IconLocationOf(GAppInfo *App)
{
    GIcon *icon = g_app_info_get_icon(App);
    if (!icon)
        return {};
    if (G_IS_FILE_ICON(icon)) {
        const TGString path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        return path ? QString::fromUtf8(path.get()) : QString();
    }
    if (G_IS_THEMED_ICON(icon)) {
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
    paths << config + QLatin1String("/mimeapps.list") << config;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << data + QLatin1String("/applications") << data + QLatin1String("/applications/mimeinfo.cache");
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const QString &Path) { return !QFileInfo::exists(Path); }),
                paths.end());
    return paths;
}

TAssocHandlerManager *TheManager = nullptr;

// Every program of a file's type, the default first; the chosen one starts
// on the file and, when asked, becomes the type's default.
class TOpenWithChooser : public QDialog {
public:
    TOpenWithChooser(const QString &FilePath, QWidget *Parent)
        : QDialog(Parent)
        , FFilePath(FilePath)
    {
        setObjectName(QStringLiteral("frmOpenWithChooser"));
        setWindowTitle(QStringLiteral("Open with"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Choose the program to open \"%1\":").arg(QFileInfo(FilePath).fileName()),
                                     this));
        FList = new QListWidget(this);
        for (const foundation::TAssociatedExececutable &app : foundation::GetFileApplications(FilePath)) {
            auto *row = new QListWidgetItem(QIcon::fromTheme(app.App_IconRef, QIcon::fromTheme(QStringLiteral("application-x-executable"))),
                                            app.FriendlyAppName, FList);
            row->setData(Qt::UserRole, app.App_ID);
            row->setToolTip(app.ExecutablePath);
        }
        FList->setCurrentRow(0);
        layout->addWidget(FList);
        FDefault = new QCheckBox(QStringLiteral("Always use this program for this kind of file"), this);
        layout->addWidget(FDefault);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(FList->count() > 0);
        connect(buttons, &QDialogButtonBox::accepted, this, &TOpenWithChooser::Launch);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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
        if (FDefault->isChecked())
            SetAsDefault(appID);
        QString error;
        if (!foundation::LaunchApplicationWithFiles(appID, {FFilePath}, error)) {
            foundation::ShowErrorMessage(this, QStringLiteral("\"%1\" could not be opened with %2: %3")
                                                   .arg(FFilePath, row->text(), error));
            return;
        }
        accept();
    }
    void SetAsDefault(const QString &AppID)
    {
        const std::unique_ptr<GDesktopAppInfo, TGObjectUnref> app(g_desktop_app_info_new(AppID.toUtf8().constData()));
        const QByteArray type = ContentTypeOf(u'.' + QFileInfo(FFilePath).suffix());
        GError *error = nullptr;
        if (app && !type.isEmpty() && !g_app_info_set_as_default_for_type(G_APP_INFO(app.get()), type.constData(), &error)) {
            foundation::ShowErrorMessage(this, QStringLiteral("The default program could not be set: %1")
                                                   .arg(QString::fromUtf8(error ? error->message : "")));
            g_clear_error(&error);
        }
    }

    QString FFilePath;
    QListWidget *FList = nullptr;
    QCheckBox *FDefault = nullptr;
};

} // namespace

TAssocHandlerList EnumerateHandlers(const QString &Extension)
{
    TAssocHandlerList handlers;
    const QByteArray type = ContentTypeOf(Extension);
    if (type.isEmpty())
        return handlers;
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
    std::stable_sort(handlers.begin(), handlers.end(),
                     [&](const TAssocHandler &A, const TAssocHandler &B) { return collator.compare(A.sName, B.sName) < 0; });
    // Named by their place among the kept ones, so the names have no gaps.
    for (size_t i = 0; i < handlers.size(); ++i) {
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
    delete TheManager;
    TheManager = nullptr;
}

TAssocHandlerManager::TAssocHandlerManager()
{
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
    if (!AImageList)
        return;
    HandlerImageCollection = AImageList;
    if (const auto cached = HandlerCache.find(Extension); cached != HandlerCache.end()) {
        if (OnReady)
            OnReady(Extension, cached->second);
        return;
    }
    std::vector<THandlersReadyEvent> &waiting = FInFlight[Extension];
    waiting.push_back(OnReady);
    if (waiting.size() > 1)
        return;
    ++FEnumerations;
    auto *watcher = new QFutureWatcher<TAssocHandlerList>(this);
    connect(watcher, &QFutureWatcher<TAssocHandlerList>::finished, this, [this, watcher, Extension] {
        watcher->deleteLater();
        DeliverHandlers(Extension, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(EnumerateHandlers, Extension));
}

void TAssocHandlerManager::DeliverHandlers(const QString &Extension, TAssocHandlerList Handlers)
{
    const std::vector<THandlersReadyEvent> waiting = FInFlight.take(Extension);
    AddHandlerImages(Handlers);
    const TAssocHandlerList &stored = HandlerCache.insert_or_assign(Extension, std::move(Handlers)).first->second;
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
        HandlerImageCollection->Add(handler.sImage16NameInColl, QIcon(icon.pixmap(16, 16)));
        HandlerImageCollection->Add(handler.sImage32NameInColl, QIcon(icon.pixmap(32, 32)));
    }
}

const TAssocHandlerList *TAssocHandlerManager::GetCachedHandlers(const QString &Extension) const
{
    const auto cached = HandlerCache.find(Extension);
    return cached == HandlerCache.end() ? nullptr : &cached->second;
}

bool TAssocHandlerManager::InvokeHandler(const TAssocHandler &Handler, const QString &FilePath, QString *Error)
{
    if (FilePath.trimmed().isEmpty() || Handler.AppID.isEmpty())
        return false;
    QString error;
    const bool launched = foundation::LaunchApplicationWithFiles(Handler.AppID, {FilePath}, error);
    if (!launched && Error)
        *Error = error;
    return launched;
}

bool TAssocHandlerManager::InvokeHandlerByIndex(const QString &Extension, int HandlerIndex, const QString &FilePath,
                                                QString *Error)
{
    const TAssocHandlerList *handlers = GetCachedHandlers(Extension);
    if (FilePath.trimmed().isEmpty() || HandlerIndex < 0 || !handlers || HandlerIndex >= int(handlers->size()))
        return false;
    return InvokeHandler((*handlers)[size_t(HandlerIndex)], FilePath, Error);
}

void TAssocHandlerManager::ShowOpenWithDialog(const QString &FilePath, QWidget *Parent)
{
    TOpenWithChooser chooser(FilePath, Parent);
    chooser.exec();
}

void TAssocHandlerManager::InvalidateCacheFor(const QString &Extension)
{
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
        connect(FWatcher, &QFileSystemWatcher::fileChanged, FChangeDelay, qOverload<>(&QTimer::start));
        connect(FWatcher, &QFileSystemWatcher::directoryChanged, FChangeDelay, qOverload<>(&QTimer::start));
    }
    const QStringList wanted = AssociationPaths();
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
        Q_EMIT ExtInvalidated(extension);
    }
    // A list replaced by an editor is a new file to watch.
    WatchAssociations();
}

TAssocHandlerSpTBXHelper::TAssocHandlerSpTBXHelper(TBeforeExecuteEvent OnBeforeExecute)
    : FOnBeforeExecute(std::move(OnBeforeExecute))
{
}

void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(QMenu *ASubMenuItem, const QString &FileExt,
                                                   const TImageCollection *Images, int ImageSize,
                                                   bool IncludeOpenWithButton)
{
    if (!ASubMenuItem)
        return;
    ASubMenuItem->clear();
    ASubMenuItem->setToolTipsVisible(true);
    QAction *label = ASubMenuItem->addSection(OpenWithLabel);
    label->setObjectName(QStringLiteral("OpenWithLabel"));
    const TAssocHandlerList *handlers = TAssocHandlerManager::Instance().GetCachedHandlers(FileExt);
    for (int i = 0; handlers && i < int(handlers->size()); ++i) {
        const TAssocHandler &handler = (*handlers)[size_t(i)];
        QAction *item = ASubMenuItem->addAction(QString(handler.sName).replace(u'&', QLatin1String("&&")));
        item->setData(i);
        item->setToolTip(handler.sPath);
        const QString image = ImageSize >= 32 ? handler.sImage32NameInColl : handler.sImage16NameInColl;
        if (Images && Images->Contains(image))
            item->setIcon(Images->Image(image));
        QObject::connect(item, &QAction::triggered, item, [this, i] { HandlerItemClick(i); });
    }
    if (!IncludeOpenWithButton)
        return;
    ASubMenuItem->addSeparator();
    QAction *more = ASubMenuItem->addAction(MoreLabel);
    more->setObjectName(QStringLiteral("OpenWithMore"));
    more->setData(-1);
    const QString moreImage = ImageSize >= 32 ? QStringLiteral("QM_More_32") : QStringLiteral("QM_More_16");
    if (Images && Images->Contains(moreImage))
        more->setIcon(Images->Image(moreImage));
    QObject::connect(more, &QAction::triggered, more, [this] { HandlerItemClick(-1); });
}

void TAssocHandlerSpTBXHelper::HandlerItemClick(int Tag)
{
    QString filePath;
    bool abort = true;
    if (FOnBeforeExecute)
        FOnBeforeExecute(filePath, abort);
    if (!FOnBeforeExecute || abort)
        return;
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    if (Tag == -1) {
        manager.ShowOpenWithDialog(filePath, Owner);
        return;
    }
    const QString suffix = QFileInfo(filePath).suffix();
    QString error;
    if (!manager.InvokeHandlerByIndex(suffix.isEmpty() ? QString() : u'.' + suffix, Tag, filePath, &error)
        && !error.isEmpty())
        foundation::ShowErrorMessage(Owner, QStringLiteral("\"%1\" could not be opened: %2").arg(filePath, error));
}

} // namespace shell
