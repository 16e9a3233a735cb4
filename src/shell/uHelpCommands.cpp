/*
 * Builds the Help menu's commands and shows the latest news titles in the menu bar, the ribbon and
 * the Help menu. CreateHelpCommands has to run first, as the later functions find the widgets and
 * actions by the object names given there. From then on the event loop's idle signal drives
 * HelpCommandsIdle, which reads the addresses once, lets the update check run and fetches the feed
 * until it can be shown. The addresses are globals shared by the commands, the idle work and the
 * functions that read and write the settings file.
 */
#include "shell/uHelpCommands.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "shell/frmAbout.h"
#include "shell/frmAutoUpdate.h"
#include "shell/frmMainGui.h"
#include "foundation/uLanguageManager.h"
#include "shell/uRSSFeed.h"
#include "shell/uMainMenus.h"
#include "shell/uRibbon.h"
#include "shell/uWebFetch.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolButton>

namespace shell {

// Empty means no news: the idle work then hides the news items and fetches nothing.
QString NewsFeedURL;
QString QMWebSiteDoc;
QString QMWebSiteReport;

namespace {

const QLatin1String FormName("frmMainGui");
// Longer titles are cut on the button beside the menu bar.
constexpr int NewsCaptionLength = 48;

QString QMNewsLinkRefused = QStringLiteral("The link \"%1\" of this news item is not a web address; it is not opened.");
QString QMWebItemNoAddress = QStringLiteral("No address is set for \"%1\": give one under the key %2 of section "
                                            "AutoUpdate in \"%3\".");
QString QMWebItemRefused = QStringLiteral("The address \"%1\" of \"%2\" is not a web address; it is not opened.");

// The Help menu's web pages: command, caption, settings key, address.
struct TWebItem {
    // Serves both as the action's name and as the start of its text key: "ActWebSite" is looked up
    // as "ActWebSite.Caption".
    const char *Action;
    const char *Caption;
    const char *Key;
    // A pointer to the global, so the table can stay constant while the address is read later or
    // changes.
    QString *Address;
};
// Lives as long as the program, which the menu commands rely on: they keep references to these
// entries.
const TWebItem WebItems[] = {
    {"ActWebSiteDoc", "Help and documentation", "WebSiteDoc", &QMWebSiteDoc},
    {"ActWebSiteChangeLog", "Version history", "WebSiteChangeLog", &QMWebSiteChangeLog},
    {"ActWebSiteDonate", "Donate", "WebSiteDonate", &QMWebSiteDonate},
    {"ActWebSiteReport", "Report an issue or request a feature", "WebSiteReport", &QMWebSiteReport},
    {"ActWebSite", "Visit website", "WebSite", &QMWebSite},
};

QString FormText(const char *Key, const char *Default)
{
    return foundation::LanguageManager().FormText(FormName, QLatin1String(Key), QString::fromUtf8(Default));
}

QWidget *NewsPanel(const TfrmMainGui &Window)
{
    return Window.menuBar()->findChild<QWidget *>(QStringLiteral("pnlLastPosts1"));
}

QToolButton *NewsButton(const TfrmMainGui &Window)
{
    return Window.menuBar()->findChild<QToolButton *>(QStringLiteral("btnRSSDropDown1"));
}

// Searched from the window and not from the menu bar, because the menu is a child of the window.
QMenu *NewsMenu(const TfrmMainGui &Window)
{
    return Window.findChild<QMenu *>(QStringLiteral("popRSSDropDown"));
}

QString LastPostsCaption()
{
    return FormText("lblLastPosts1.Caption", "Latest author's posts:");
}

// The label and the button with the latest posts, holding Menu.
QWidget *NewNewsPanel(QWidget *Parent, const char *Suffix, QMenu *Menu)
{
    auto *panel = new QWidget(Parent);
    // The suffix keeps the two sets of widgets apart: "1" for the menu bar, none for the ribbon.
    panel->setObjectName(QLatin1String("pnlLastPosts") + QLatin1String(Suffix));
    auto *label = new QLabel(LastPostsCaption(), panel);
    label->setObjectName(QLatin1String("lblLastPosts") + QLatin1String(Suffix));
    auto *button = new QToolButton(panel);
    button->setObjectName(QLatin1String("btnRSSDropDown") + QLatin1String(Suffix));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setAutoRaise(true);
    // The button does not take ownership, so the menu bar and the ribbon can share one menu.
    button->setMenu(Menu);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(label);
    layout->addWidget(button);
    return panel;
}

// The same items at the right of the ribbon's tab row, made on first use
// (the ribbon is built after the help commands); null without a ribbon.
QWidget *RibbonNewsPanel(TfrmMainGui &Window)
{
    TRibbon *ribbon = Window.MainMenus() ? Window.MainMenus()->Ribbon() : nullptr;
    if (!ribbon)
        return nullptr;
    if (auto *panel = ribbon->findChild<QWidget *>(QStringLiteral("pnlLastPosts")))
        return panel;
    QWidget *panel = NewNewsPanel(ribbon, "", NewsMenu(Window));
    // Stays hidden until ShowNewsItems decides, so a ribbon made late does not show an empty
    // button.
    panel->hide();
    ribbon->AddToTabRow(panel);
    return panel;
}

QString NewsHint(const TRSSFeedEntryRec &Entry)
{
    return QString::fromUtf8(Entry.Title) + QLatin1String("\r\n") + QString::fromUtf8(Entry.PubDate)
           + QLatin1String("\r\n") + QString::fromUtf8(Entry.Link);
}

void OpenNewsLink(TfrmMainGui &Window, const QByteArray &Link)
{
    const QString link = QString::fromUtf8(Link).trimmed();
    if (!OpenWebLink(QUrl(link)))
        Window.statusBar()->showMessage(QMNewsLinkRefused.arg(link));
}

// Switches all places together. The menu bar panel's state also tells HelpCommandsIdle whether the
// items have been built, so it must not be shown or hidden on its own.
void ShowNewsItems(TfrmMainGui &Window, bool Visible)
{
    NewsPanel(Window)->setVisible(Visible);
    if (QWidget *ribbonPanel = RibbonNewsPanel(Window))
        ribbonPanel->setVisible(Visible);
    NewsMenu(Window)->menuAction()->setVisible(Visible);
}

// Entries must not be empty, since the first one supplies the button's caption; HelpCommandsIdle
// checks this before the call.
void BuildNewsItems(TfrmMainGui &Window, const TRSSFeedRec &Entries)
{
    QMenu *menu = NewsMenu(Window);
    // Clearing deletes the old entries, which belong to this menu, and their connections go with
    // them.
    menu->clear();
    const QPointer<TfrmMainGui> window(&Window);
    for (int i = 0; i < Entries.size() && i < MaxNewsItems; ++i) {
        // Copied, because the click handler below needs the entry long after Entries may be gone.
        const TRSSFeedEntryRec entry = Entries.at(i);
        // A single ampersand would be taken as a shortcut mark; "R&D" has to be passed as "R&&D"
        // to show as written.
        QAction *item = menu->addAction(QString::fromUtf8(entry.Title).replace(u'&', QLatin1String("&&")));
        item->setToolTip(NewsHint(entry));
        item->setStatusTip(QString::fromUtf8(entry.Link));
        item->setData(i);
        QObject::connect(item, &QAction::triggered, &Window, [window, entry] {
            if (window)
                OpenNewsLink(*window, entry.Link);
        });
    }
    const TRSSFeedEntryRec first = Entries.first();
    const QString title = QString::fromUtf8(first.Title);
    // A title of 60 characters becomes its first 45 plus three dots, 48 in all; one of exactly 48
    // stays whole. Ampersands are doubled only afterwards, so the cut can't split a pair and the
    // doubling doesn't count towards the length.
    QString caption = title.size() > NewsCaptionLength ? title.left(NewsCaptionLength - 3) + QLatin1String("...") : title;
    caption.replace(u'&', QLatin1String("&&"));
    QList<QToolButton *> buttons = {NewsButton(Window)};
    if (QWidget *ribbonPanel = RibbonNewsPanel(Window))
        buttons.append(ribbonPanel->findChild<QToolButton *>(QStringLiteral("btnRSSDropDown")));
    for (QToolButton *button : buttons) {
        button->setText(caption);
        button->setToolTip(NewsHint(first));
        // Drops the click handler of an earlier build; otherwise one click would open the old link
        // as well as the new one.
        button->disconnect(&Window);
        QObject::connect(button, &QToolButton::clicked, &Window, [window, first] {
            if (window)
                OpenNewsLink(*window, first.Link);
        });
    }
    ShowNewsItems(Window, true);
}

void CreateNewsItems(TfrmMainGui &Window, QMenu *Help)
{
    // Made before the corner panel, whose button needs it. Adding it to Help does not change its
    // owner.
    auto *menu = new QMenu(&Window);
    menu->setObjectName(QStringLiteral("popRSSDropDown"));
    Window.menuBar()->setCornerWidget(NewNewsPanel(Window.menuBar(), "1", menu), Qt::TopRightCorner);
    Help->addSeparator();
    Help->addMenu(menu);
    ShowNewsItems(Window, false);
}

// A release saved by the update check is shown in the focused panel.
void ShowReleaseFolder(const QPointer<TfrmMainGui> &Window, const QString &File)
{
    if (!Window)
        return;
    // The left panel stands in when no panel has the focus. The panel is sent to the folder that
    // holds the file.
    TPanelSlot *panel = Window->FocusedPanel() ? Window->FocusedPanel() : Window->Frame21;
    panel->ChangePath(QFileInfo(File).path());
}

// The page in the desktop's browser, or a message saying why not (the status
// bar would lose it to the next menu item's hint).
void OpenWebItem(TfrmMainGui &Window, const TWebItem &Item)
{
    // The shortcut mark is taken out so that the messages show the caption as the user reads it in
    // the menu.
    const QString caption = Window.Action(QLatin1String(Item.Action))->text().remove(u'&');
    const QString address = Item.Address->trimmed();
    if (address.isEmpty())
        foundation::ShowTaskMessage(QMWebItemNoAddress.arg(caption, QLatin1String(Item.Key), foundation::IniFilePath),
                                    false);
    else if (!OpenWebLink(QUrl(address)))
        foundation::ShowErrorMessage(&Window, QMWebItemRefused.arg(address, caption));
}

} // namespace

// The menu bar must already hold the menu "QMHelp1", as everything here is added to it. Each
// action is created before the menu asks for it by name.
void CreateHelpCommands(TfrmMainGui &Window)
{
    TfrmMainGui *w = &Window;
    Window.NewAction(QStringLiteral("ActAbout"), [w] { TFrmAbout::ShowAbout(w); });
    Window.NewAction(QStringLiteral("ActCheckForUpdates"), [] { CheckForUpdates(true); });
    QMenu *help = Window.menuBar()->findChild<QMenu *>(QStringLiteral("QMHelp1"));
    help->addSeparator();
    for (const TWebItem &item : WebItems) {
        Window.NewAction(QLatin1String(item.Action), [w, &item] { OpenWebItem(*w, item); })
            ->setIcon(QIcon::fromTheme(QStringLiteral("internet-web-browser")));
        help->addAction(Window.Action(QLatin1String(item.Action)));
    }
    help->addSeparator();
    help->addAction(Window.Action(QStringLiteral("ActCheckForUpdates")));
    help->addAction(Window.Action(QStringLiteral("ActAbout")));
    CreateNewsItems(Window, help);
    const QPointer<TfrmMainGui> window(w);
    // The callback is a global and can outlive the window, so it holds a guarded pointer that
    // turns null with it.
    OnReleaseDownloaded = [window](const QString &File) { ShowReleaseFolder(window, File); };
    // The signal comes each time the event loop is about to wait, so the idle work runs often and
    // has to return quickly. With the window as context, the connection ends when the window is
    // destroyed.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, w,
                     [w] { HelpCommandsIdle(*w); });
}

// Can be called again after a change of language, but only once CreateHelpCommands has made the
// actions and the label.
void ApplyHelpCommandTexts(TfrmMainGui &Window)
{
    Window.Action(QStringLiteral("ActAbout"))->setText(FormText("ActAbout.Caption", "About"));
    Window.Action(QStringLiteral("ActCheckForUpdates"))
        ->setText(FormText("ActCheckForUpdates.Caption", "Check for updates"));
    for (const TWebItem &item : WebItems)
        Window.Action(QLatin1String(item.Action))
            ->setText(FormText(QByteArray(QByteArray(item.Action) + ".Caption").constData(), item.Caption));
    const QString posts = LastPostsCaption();
    Window.menuBar()->findChild<QLabel *>(QStringLiteral("lblLastPosts1"))->setText(posts);
    if (QWidget *ribbonPanel = RibbonNewsPanel(Window))
        ribbonPanel->findChild<QLabel *>(QStringLiteral("lblLastPosts"))->setText(posts);
    // A menu title needs no colon: "Latest author's posts:" becomes "Latest author's posts".
    NewsMenu(Window)->setTitle(QString(posts).remove(u':'));
}

// A missing key gives an empty address. When reading throws, a warning is logged and the addresses
// not yet assigned keep their old values.
void ReadWebAddresses(const QString &IniPath)
{
    try {
        const foundation::TMemIniFile ini(IniPath);
        AutoUpdateVersionInfoURL = ini.ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("VersionInfoURL"), QString()).trimmed();
        NewsFeedURL = ini.ReadString(QStringLiteral("AutoUpdate"), QStringLiteral("NewsFeedURL"), QString()).trimmed();
        for (const TWebItem &item : WebItems)
            *item.Address = ini.ReadString(QStringLiteral("AutoUpdate"), QLatin1String(item.Key), QString()).trimmed();
    } catch (const std::exception &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

// The globals change only after the file has been written, so a failure leaves the running program
// with the addresses it had. Error may be null when the caller doesn't need the reason.
bool WriteWebAddresses(const QString &IniPath, const QString &VersionInfoURL, const QString &FeedURL, QString *Error)
{
    try {
        QString reason;
        const std::unique_ptr<foundation::TMemIniFile> ini =
            foundation::OpenSettingsIniWithRetry(IniPath, foundation::SettingsWriteTimeoutMs, &reason);
        // Turned into an exception so that a file that can't be opened and a failed write leave by
        // the same path.
        if (!ini)
            throw foundation::EIniFileError(reason);
        ini->WriteString(QStringLiteral("AutoUpdate"), QStringLiteral("VersionInfoURL"), VersionInfoURL);
        ini->WriteString(QStringLiteral("AutoUpdate"), QStringLiteral("NewsFeedURL"), FeedURL);
        ini->UpdateFile();
    } catch (const std::exception &error) {
        if (Error)
            *Error = QString::fromUtf8(error.what());
        return false;
    }
    AutoUpdateVersionInfoURL = VersionInfoURL;
    NewsFeedURL = FeedURL;
    return true;
}

// An empty answer means the address can be used; an empty address passes too, as it turns the
// feature off.
QString WebAddressProblem(const QString &Address, const QString &What)
{
    if (Address.isEmpty() || IsAllowedFetchAddress(QUrl(Address)))
        return {};
    return QStringLiteral("The %1 \"%2\" is not an https address. Give an https address, or leave it empty to turn "
                          "this off.")
        .arg(What, Address);
}

// Each pass does what is possible now and returns, leaving the rest to the next one. The addresses
// come first because both the update check and the feed depend on them.
void HelpCommandsIdle(TfrmMainGui &Window)
{
    // Not while the window is built: the splash has the start-up.
    if (!Window.IsConstructed())
        return;
    if (!Window.property("WebAddressesRead").toBool()) {
        // Set before the reading, so a file that can't be read is tried once and not on every
        // pass.
        Window.setProperty("WebAddressesRead", true);
        ReadWebAddresses(foundation::IniFilePath);
    }
    // The value 3 leaves out the automatic check; the menu command calls CheckForUpdates by itself
    // and is not affected.
    if (foundation::AutoUpdateFrequency != 3)
        CheckForUpdates(false);
    // Tested on each pass, so switching the news off hides items already shown. Switching it on
    // again finds the panel hidden and builds them anew.
    if (!foundation::GetNewsRSS || NewsFeedURL.isEmpty()) {
        ShowNewsItems(Window, false);
        return;
    }
    TRSSFeedFetcher *fetcher = TRSSFeedFetcher::RSSFetchInstance(NewsFeedURL);
    // Until the fetch is complete, each pass ends here and a later one looks again.
    if (!fetcher->IsFetchCompleted()) {
        fetcher->StartFetch();
        return;
    }
    // A panel not hidden means the items are built. isHidden looks at the panel's own state;
    // isVisible would also be false under a hidden menu bar and cause a rebuild on every pass.
    if (!NewsPanel(Window)->isHidden())
        return;
    if (fetcher->FeedItems().isEmpty())
        ShowNewsItems(Window, false);
    else
        BuildNewsItems(Window, fetcher->FeedItems());
}

} // namespace shell
