#pragma once

#include "platform/ItemIDList.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <functional>

class QSplitter;
class QToolButton;

// The panes a panel frame places around its list, as far as the frame
// drives them: the folder tabs, the folder tree and the drives pane, each as
// the interface the frame calls. The tabs come with a plain stand-in until
// the full pane exists.
namespace panels {

using TOnQuerySearchInFolder = std::function<void(QObject *Sender, const QStringList &FolderPaths)>;
using TPaneNotify = std::function<void()>;

// The picture of the button that opens (Opened false) or closes a pane.
QIcon PaneButtonIcon(const QWidget *Widget, bool Opened);
// A flat button beside the crumb bar that opens and closes a pane.
QToolButton *NewPaneButton(QWidget *Parent, const QString &Name, const QString &Hint, const QIcon &Icon);
// A pane in the frame's splitter, inside a hidden holder of that name.
QWidget *NewPaneHolder(QSplitter *Splitter, const QString &Name, QWidget *Pane);

// The folder tabs of a panel and the store that keeps them in the settings.
class TTabFolderPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void LoadFromIni(const QString &IniFilePath, const QString &Section) = 0;
    virtual void SaveToIni(const QString &IniFilePath, const QString &Section) = 0;
    // Records the panel's state in a tab; a new tab when NewTab.
    virtual void StoreTabState(int TabIndex, bool NewTab) = 0;
    virtual int ActiveTabIndex() const = 0;
    virtual int TabCount() const = 0;
};

// Until the tabs arrive: no tabs, nothing kept; it remembers the settings
// section it was given.
class TTabFolderPlaceholder : public TTabFolderPane {
    Q_OBJECT
public:
    using TTabFolderPane::TTabFolderPane;

    void LoadFromIni(const QString &IniFilePath, const QString &Section) override;
    void SaveToIni(const QString &IniFilePath, const QString &Section) override;
    void StoreTabState(int, bool) override {}
    int ActiveTabIndex() const override { return -1; }
    int TabCount() const override { return 0; }

    QString LoadedSection;
    QString SavedSection;
};

// The folder tree beside the list.
class TShellTreePane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void InitShellTree() = 0;
    virtual void DestroyShellTree() = 0;
    // Selects the node of a location and shows it.
    virtual void SelectNode(PCItemIDList PIDL) = 0;

    std::function<void(PCItemIDList NodePIDL)> OnNodeSelect;
    TPaneNotify OnNodeEditBegin;
    TPaneNotify OnNodeEditEnd;
    TOnQuerySearchInFolder OnsearchInFolder;
};

// The list of drives, favorites and special folders that slides out.
class TDrivesPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void Populate(bool Force) = 0;
    // Shows the button of the location as the current one.
    virtual void FocusAndCheckBtn(PCItemIDList PIDL) = 0;

    std::function<void(PCItemIDList ButtonPIDL)> OnBtnPIDLClick;
    std::function<void(const QString &Address)> OnBtnFTPClick;
    TPaneNotify OnBtnPlusClick;
    TOnQuerySearchInFolder OnQuerySearchInFolder;
};

} // namespace panels
