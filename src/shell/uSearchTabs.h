#pragma once

#include "platform/ItemIDList.h"

#include <QObject>
#include <QStringList>

class QTabWidget;

// Searches open in a tab of their own beside a side's exploration and
// preview sheets: a page named after the side's tab control with the suffix
// "_QMSearch", holding a panel of its own in search mode. Each side has at
// most one; a second search on the side reuses it.
namespace shell {

class TfrmMainGui;
class TPanelSlot;

extern QString frmMainSearchTabCaption;
extern QString frmMainSearchTabHint;

// The suffix of a search page's name.
extern const QString SearchPageSuffix;

class TSearchTabs : public QObject {
    Q_OBJECT
public:
    explicit TSearchTabs(TfrmMainGui &MainWindow);

    // Ctrl+F: a search in the focused panel's selection, or its folder.
    void ActSearchForShellItem();
    // Selected files become name masks, folders the places searched.
    void SearchInFolder(const QStringList *FolderPaths);
    // Removes the page holding Panel; false when there is none.
    bool CloseSearchTab(QTabWidget *Tabs, TPanelSlot *Panel);
    // Closes the focused panel's search tab when it is one.
    void CloseFocusedSearchTab();
    // The search panels now open.
    QList<TPanelSlot *> Panels() const;
    // The search panel on a side's search page, null without one.
    TPanelSlot *PanelOf(QTabWidget *Tabs) const;

private:
    TPanelSlot *CreateSearchPanel(QTabWidget *Tabs, QWidget *Page);
    void OpenFolder(TPanelSlot *Sender, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL);
    void Quit();

    TfrmMainGui &FMainWindow;
};

} // namespace shell
