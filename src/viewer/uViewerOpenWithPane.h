#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QToolBar;
class QToolButton;

namespace foundation {
class TAssocHandlerSpTBXHelper;
}

// The programs the desktop offers for the shown file's type: in the full
// layout one button each, in the compact layout one "Open with" menu.
namespace viewer {

class TViewerOpenWithPane : public QWidget {
    Q_OBJECT
public:
    // FilePath answers the file the programs open (the one shown now).
    TViewerOpenWithPane(std::function<QString()> FilePath, QWidget *Parent);

    void SetCompact(bool ACompact);
    bool IsCompact() const { return FCompact; }
    // A new file: the full layout asks for its programs in the background.
    void FileOpened();
    // The programs of AExtension have come; a late answer for another
    // extension is dropped.
    void HandlersLoaded(const QString &AExtension);

    QToolBar *HandlersBar() const { return FFullBar; }
    QToolBar *CompactBar() const { return FCompactBar; }
    QMenu *CompactMenu() const { return FCompactMenu; }
    // The extension the buttons are for.
    QString Extension() const { return FExtension; }

Q_SIGNALS:
    void HandlersShown();

private:
    void FillCompactMenu();
    void CacheCleared(const QString &AExtension, bool AClearingDone);

    std::function<QString()> FFilePath;
    foundation::TAssocHandlerSpTBXHelper *FHelper = nullptr;
    QToolBar *FFullBar = nullptr;
    QToolBar *FCompactBar = nullptr;
    QMenu *FCompactMenu = nullptr;
    // Owns the full layout's actions.
    QMenu *FFullActions = nullptr;
    QString FExtension;
    bool FCompact = false;
};

} // namespace viewer
