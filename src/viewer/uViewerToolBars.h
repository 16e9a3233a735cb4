#pragma once

#include <QMainWindow>

class QToolBar;

// The viewer frame's toolbars: they can be moved to any side of the frame,
// put on one row or several, and hidden or shown again from the toolbars'
// context menu. Their layout is kept in the toolbar settings file, apart
// from the viewer's settings.
namespace viewer {

// The section of the toolbar settings file holding the viewer's layout.
inline constexpr const char *ViewerToolBarsSection = "QuickViewToolbars";

class TViewerToolBars : public QMainWindow {
    Q_OBJECT
public:
    explicit TViewerToolBars(QWidget *Parent);

    // Puts each toolbar on a row of its own at the top, titled for the
    // context menu.
    void AddRows(const QList<std::pair<QToolBar *, QString>> &Bars);
    // Takes the layout stored in LayoutFile; a missing file, section or
    // layout leaves the toolbars as they are.
    void LoadLayout(const QString &LayoutFile);
    // Writes the layout into LayoutFile, keeping its other sections; false
    // with the reason in Error when the file cannot be written.
    bool SaveLayout(const QString &LayoutFile, QString *Error = nullptr) const;
};

// The toolbar settings file of the settings folder.
QString ToolBarLayoutFile();

} // namespace viewer
