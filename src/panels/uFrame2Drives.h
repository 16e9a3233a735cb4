#pragma once

#include "panels/frmLVControler.h"
#include "platform/ItemIDList.h"

#include <QHash>
#include <QMetaObject>
#include <QString>

class QSplitter;
class QToolButton;
class QWidget;

// The panel frame's side of its drives pane: the pane that slides out
// beside the list and its button, the pane closing when the focus leaves
// it, and the last location visited under each mount root, to which that
// root's button goes back.
namespace panels {

class TFrame2;

class TFrame2Drives {
public:
    explicit TFrame2Drives(TFrame2 &Frame);

    QToolButton *CreateButton(QWidget *ButtonParent);
    void CreatePane(QSplitter *Splitter);
    // At LVInit.
    void Wire();
    // Before the frame's widgets go: focus changes no longer reach the pane.
    void StopFollowingFocus();

    bool Opened() const;
    void Show();
    void Hide();
    void Toggle();

    // The mount root of the location, empty for other locations and while
    // it is not known yet.
    const QString &MountRoot() const { return FMountRoot; }
    // After a navigation, until the new location's mount root is known.
    void ForgetMountRoot() { FMountRoot.clear(); }
    // Once the location's mount root is known (read on a worker): the
    // location becomes the one that root's button leads back to.
    void RememberLocation(const QString &MountRoot);
    // An FTP connection opened (listed at Index) or closed: the pane lists
    // the open ones.
    void FTPConnectionChanged(const QString &FTPName, int Index, FTPConnectionAction Action);

private:
    void ButtonClick(PCItemIDList ButtonPIDL);

    TFrame2 &FFrame;
    QMetaObject::Connection FFocusChanged;
    QString FMountRoot;
    QHash<QString, QString> FLastVisited;
};

} // namespace panels
