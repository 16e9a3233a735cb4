#pragma once

#include <QString>

class QWidget;

// The panel frame's side of its folder tabs: the tab bar under the crumb
// bar, the settings section each side keeps its tabs in, and the active
// tab following the panel's location.
namespace panels {

class TFrame2;
class TTabFolderPane;

class TFrame2Tabs {
public:
    explicit TFrame2Tabs(TFrame2 &Frame);

    TTabFolderPane *Create(QWidget *Parent);
    // At LVInit and LVClose: the tabs of this side from and to the settings.
    void Load();
    void Save();
    // After a navigation: the active tab (the first one, made now when there
    // is none) records the new location.
    void StoreLocation();

private:
    // "TabFolder" and the last character of the frame's name: the left
    // panel uses TabFolder1, the right one TabFolder2.
    QString Section() const;

    TFrame2 &FFrame;
};

} // namespace panels
