/*
 * Opens, reuses and removes the search tab on either side of the main window. A request starts at
 * the focused panel: the selected paths are split into folders to search and file names used as
 * masks, then the side's search page is found by its object name, or built, and its panel is put
 * into search mode. That panel calls back to show a found folder in the side's main panel or to
 * close its tab. No list of open searches is kept: the pages of the two tab controls are the only
 * record, so every lookup walks them again.
 */
#include "shell/uSearchTabs.h"

#include "foundation/uSettings.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVItemModel.h"
#include "shell/frmMainGui.h"
#include "shell/uFrame2Slot.h"
#include "shell/uPanelItems.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace shell {

QString frmMainSearchTabCaption = QStringLiteral("Search");
QString frmMainSearchTabHint = QStringLiteral("Search tool with a large set of editable criterias");
const QString SearchPageSuffix = QStringLiteral("_QMSearch");

namespace {

// Closing a search and opening a found folder both switch to this index, so the exploration sheet
// has to stay the first tab on both sides.
constexpr int ExplorationSheet = 0;

bool IsSearchPage(const QWidget *Page)
{
    // A substring test, because the suffix follows the tab control's own name: a control named
    // "PCLeft" has the page "PCLeft_QMSearch".
    return Page && Page->objectName().contains(SearchPageSuffix, Qt::CaseInsensitive);
}

QWidget *SearchPageOf(QTabWidget *Tabs)
{
    for (int i = 0; i < Tabs->count(); ++i)
        if (IsSearchPage(Tabs->widget(i)))
            return Tabs->widget(i);
    return nullptr;
}

void FocusMaskBox(panels::TFrame2 &Frame)
{
    panels::TFrame2Search &search = Frame.Search();
    // The lite and the full form have a mask box each. A box that is hidden or disabled is passed
    // over and the focus stays where it was, so the callers bring the page to the front and run
    // SearchShow first.
    QComboBox *box = search.LiteShown() ? search.cboFileMasksLite : search.cboFileMasks;
    if (box->isVisible() && box->isEnabled())
        box->setFocus();
}

} // namespace

TSearchTabs::TSearchTabs(TfrmMainGui &MainWindow)
    : QObject(&MainWindow)
    , FMainWindow(MainWindow)
{
}

QList<TPanelSlot *> TSearchTabs::Panels() const
{
    // Left before right; a side without a search panel is left out, so the list holds two entries
    // at the most.
    QList<TPanelSlot *> panels;
    for (QTabWidget *tabs : {FMainWindow.PCLeft, FMainWindow.PcRight})
        if (TPanelSlot *panel = PanelOf(tabs))
            panels.append(panel);
    return panels;
}

TPanelSlot *TSearchTabs::PanelOf(QTabWidget *Tabs) const
{
    QWidget *page = SearchPageOf(Tabs);
    return page ? page->findChild<TPanelSlot *>() : nullptr;
}

void TSearchTabs::ActSearchForShellItem()
{
    TPanelSlot *panel = FMainWindow.FocusedPanel();
    panels::TFrame2 *frame = FrameOf(panel);
    // A panel that is itself a search does not start another one. The check also has to precede
    // the use of panel for its folder below.
    if (!frame || frame->SearchMode())
        return;
    QStringList folders = frame->QuerySelectedFilePathList(false, false);
    if (folders.isEmpty())
        folders.append(panel->FPath());
    SearchInFolder(&folders);
}

void TSearchTabs::SearchInFolder(const QStringList *FolderPaths)
{
    TPanelSlot *focused = FMainWindow.FocusedPanel();
    panels::TFrame2 *focusedFrame = FrameOf(focused);
    if (!focusedFrame || focusedFrame->SearchMode())
        return;
    // An unset optional reaches SearchShow as a null pointer, which keeps "not given" apart from
    // an empty list. Without FolderPaths both stay unset; with it folders is always set, masks
    // only when a file was among the entries.
    std::optional<QStringList> masks;
    std::optional<QStringList> folders;
    if (FolderPaths) {
        QStringList names, bases;
        // With /a/x.txt and /a/y.txt selected in a panel showing /a, names becomes x.txt and
        // y.txt, and bases, still empty after the loop, becomes /a. A folder listed twice is taken
        // once, and an entry that no longer exists is dropped.
        for (const QString &entry : *FolderPaths) {
            const QFileInfo info(entry);
            if (info.isDir()) {
                if (!bases.contains(entry))
                    bases.append(entry);
            } else if (info.exists()) {
                names.append(info.fileName());
            }
        }
        if (bases.isEmpty())
            bases.append(focused->FPath());
        bases.sort();
        folders = bases;
        if (!names.isEmpty())
            masks = names;
    }
    QTabWidget *tabs = FMainWindow.PCLeft->isAncestorOf(focused) ? FMainWindow.PCLeft : FMainWindow.PcRight;
    QWidget *page = SearchPageOf(tabs);
    TPanelSlot *panel = page ? page->findChild<TPanelSlot *>() : nullptr;
    // A search already open keeps its form (slsKeepAsItIs) and only receives the new masks and
    // folders; a new one starts in the lite form. The page is made current before the focus is
    // set, since a box on a hidden sheet is not visible and would be skipped.
    if (panel) {
        tabs->setCurrentWidget(page);
        panels::TFrame2 *frame = FrameOf(panel);
        frame->SearchShow(masks ? &*masks : nullptr, folders ? &*folders : nullptr, panels::slsKeepAsItIs);
        FocusMaskBox(*frame);
        return;
    }
    // A page found without a panel is kept and only gets a new panel. The object name set here is
    // what SearchPageOf looks for later, and the layout must exist before CreateSearchPanel adds
    // the panel to it.
    if (!page) {
        page = new QWidget(tabs);
        page->setObjectName(tabs->objectName() + SearchPageSuffix);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        const int index = tabs->addTab(page, frmMainSearchTabCaption);
        tabs->setTabToolTip(index, frmMainSearchTabHint);
    }
    panel = CreateSearchPanel(tabs, page);
    tabs->setCurrentWidget(page);
    panels::TFrame2 *frame = FrameOf(panel);
    frame->SearchShow(masks ? &*masks : nullptr, folders ? &*folders : nullptr, panels::slsForceLite);
    FocusMaskBox(*frame);
}

TPanelSlot *TSearchTabs::CreateSearchPanel(QTabWidget *Tabs, QWidget *Page)
{
    const bool left = Tabs == FMainWindow.PCLeft;
    // Named after its side like the main panel of that side, whose folder
    // tabs it reads but never writes.
    auto *panel = new TFrame2Slot(left ? QStringLiteral("FrameSearch1") : QStringLiteral("FrameSearch2"),
                                  &FMainWindow, Page);
    Page->layout()->addWidget(panel);
    // The search panel is paired with the main panel of the opposite side: Frame22 for a search on
    // the left, Frame21 for one on the right.
    FMainWindow.ConnectPanelRequests(panel, left ? FMainWindow.Frame22 : FMainWindow.Frame21);
    connect(panel, &TPanelSlot::PropertyChanged, &FMainWindow, &TfrmMainGui::ApplyPanelNotification);
    panels::TFrame2 *frame = FrameOf(panel);
    // The callback holds a guarded pointer, which turns null once the panel is deleted; a late
    // request to open a folder then does nothing.
    const QPointer<TPanelSlot> sender(panel);
    frame->OnSearchQuit = [this](QObject *) { Quit(); };
    frame->OnSearchQueryOpenFolder = [this, sender](QObject *, PCItemIDList FolderFullID,
                                                   PCItemIDList PreselectedPIDL) {
        if (sender)
            OpenFolder(sender, FolderFullID, PreselectedPIDL);
    };
    frame->SetShowSystemAndHidden(foundation::ShowHiddenSystem);
    frame->frmLVSyncsManager1->ItemModel()->SetFormatSizeSetting(quint8(foundation::FormatSize));
    if (frame->Controler())
        frame->Controler()->SetActionAfterOperation(FMainWindow.Action(QStringLiteral("ActRefreshBoth")));
    return panel;
}

bool TSearchTabs::CloseSearchTab(QTabWidget *Tabs, TPanelSlot *Panel)
{
    // Only a page that contains Panel is removed. The loop returns straight after the removal, so
    // the shifted indices of the later tabs do not matter.
    for (int i = 0; i < Tabs->count(); ++i) {
        QWidget *page = Tabs->widget(i);
        if (!page->isAncestorOf(Panel))
            continue;
        TPanelSlot *main = Tabs == FMainWindow.PCLeft ? FMainWindow.Frame21 : FMainWindow.Frame22;
        // The exploration sheet is shown before the tab goes, so the tab control does not choose a
        // neighbour by itself.
        Tabs->setCurrentIndex(ExplorationSheet);
        // The main window's commands go to the side's main panel from now
        // on, never to the panel about to go.
        if (FMainWindow.FocusedPanel() == Panel)
            FMainWindow.SetFocusedPanel(main);
        main->FocusList();
        Tabs->removeTab(i);
        // removeTab only takes the page out of the control and does not delete it. Deletion waits
        // for the event loop, so calls still running in the page can finish, while a new search
        // already finds no page and builds its own.
        page->hide();
        page->deleteLater();
        return true;
    }
    return false;
}

void TSearchTabs::CloseFocusedSearchTab()
{
    TPanelSlot *focused = FMainWindow.FocusedPanel();
    panels::TFrame2 *frame = FrameOf(focused);
    // Does nothing unless the focused panel is in search mode, so a main panel's tab is never
    // closed from here.
    if (!frame || !frame->SearchMode())
        return;
    CloseSearchTab(FMainWindow.PCLeft->isAncestorOf(focused) ? FMainWindow.PCLeft : FMainWindow.PcRight, focused);
}

void TSearchTabs::OpenFolder(TPanelSlot *Sender, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL)
{
    const bool left = FMainWindow.PCLeft->isAncestorOf(Sender);
    QTabWidget *tabs = left ? FMainWindow.PCLeft : FMainWindow.PcRight;
    TPanelSlot *main = left ? FMainWindow.Frame21 : FMainWindow.Frame22;
    // The search page stays in the tab control; only the sheet shown changes, before the main
    // panel's list takes the focus.
    tabs->setCurrentIndex(ExplorationSheet);
    if (panels::TFrame2 *frame = FrameOf(main))
        frame->ChangePath(FolderFullID, PreselectedPIDL);
    main->FocusList();
}

// After the panel's own handler has returned: the panel may be the one
// that goes.
void TSearchTabs::Quit()
{
    // With this object as the context, a queued call is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { CloseFocusedSearchTab(); }, Qt::QueuedConnection);
}

} // namespace shell
