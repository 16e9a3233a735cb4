#pragma once

#include "platform/ItemIDList.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <functional>

class QSplitter;
class QToolButton;

// The panes a panel frame places around its list, as far as the frame
// drives them: the folder tree and the drives pane, each as the interface
// the frame calls.
namespace panels {

using TOnQuerySearchInFolder = std::function<void(QObject *Sender, const QStringList &FolderPaths)>;
using TPaneNotify = std::function<void()>;

// The picture of the button that opens (Opened false) or closes a pane.
QIcon PaneButtonIcon(const QWidget *Widget, bool Opened);
// A flat button beside the crumb bar that opens and closes a pane.
QToolButton *NewPaneButton(QWidget *Parent, const QString &Name, const QString &Hint, const QIcon &Icon);
// A pane in the frame's splitter, inside a hidden holder of that name.
QWidget *NewPaneHolder(QSplitter *Splitter, const QString &Name, QWidget *Pane);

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
