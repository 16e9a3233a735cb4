#pragma once

#include "viewer/uViewerModule.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// The main window's view commands: the external viewer (a viewer process
// for the focused panel's selection), the embedded viewer (the focused
// file in the other side's preview sheet, shown in process), and the part
// of Escape that closes a preview.
namespace shell {

class TfrmMainGui;
class TPanelSlot;

using viewer::TPreviewViewer;
// What makes a preview sheet's viewer: the viewer library's
// (RegisterViewerModule), or a stand-in of a test's.
using TPreviewViewerMaker = std::function<TPreviewViewer *(QWidget *Parent)>;
// Whether the maker can make a viewer now without waiting on the disk; if
// not, it calls Again once it can, unless Owner is gone by then. None: it
// always can.
using TPreviewViewerReady = std::function<bool(QObject *Owner, std::function<void()> Again)>;
void RegisterPreviewViewerMaker(TPreviewViewerMaker Maker, TPreviewViewerReady Ready = {});
// The viewer library at the program's service: the viewer role and the
// preview sheets' viewer reached through it, and the options dialog a
// viewer opens.
void RegisterViewerModule();

class TQuickView : public QObject {
    Q_OBJECT
public:
    explicit TQuickView(TfrmMainGui *MainWindow);

    // F3: a viewer process for the focused panel's selection.
    void ActQuickViewOut();
    // Shift+F3: Panel's focused file (the focused panel's when none) in the
    // other side's preview sheet, which is shown first.
    void ActQuickView(TPanelSlot *Panel = nullptr);
    // A preview sheet became its side's shown tab: the panel of the other
    // side shows its focused file there.
    void PreviewSheetActivated(QWidget *Sheet);
    // Panel's focus rested on an item: the preview of the other side, when
    // shown, follows it.
    void PreviewFollowsFocus(TPanelSlot *Panel);
    // A file about to be renamed or deleted: a preview showing it lets go.
    void ReleaseFile(const QString &File);
    // Esc: the innermost open state of the focused panel closes: its size
    // panel gives the list the focus back, then its info tip, its running
    // search, a preview beside its search results, its search results, a
    // preview, its drives pane.
    void ActEscape();
    // The sheet's viewer shows nothing and the side shows its panel again.
    void CloseEmbeddedViewer(QWidget *Sheet);

    // The viewer shown in a preview sheet; null before the first use.
    TPreviewViewer *PreviewIn(QWidget *Sheet) const;
    QWidget *VisualSheet(bool Left) const;

    QString EmbeddedViewFilePathLeft;
    QString EmbeddedViewFilePathRight;

private:
    struct TPendingPreview {
        QPointer<TPanelSlot> Panel;
        QStringList Files;
        bool Temporary = false;
    };
    bool SheetShown(QWidget *Sheet) const;
    bool OnLeft(const TPanelSlot *Panel) const;
    // The files of the panel's focus in the preview sheet of the other side.
    void PreviewFiles(TPanelSlot *Panel, const QStringList &Files, bool Temporary);
    void ShowInSheet(TPanelSlot *Panel, QWidget *Sheet, const QStringList &Files, bool Temporary);
    // The panel's last search becomes the one handed to the viewers.
    static void TakeLastSearch(const TPanelSlot *Panel);

    QPointer<TfrmMainGui> FMainWindow;
    // Files asked for before their sheet was shown: the tab change shows
    // them, without asking the panel again.
    std::optional<TPendingPreview> FPending;
};

} // namespace shell
