#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

// The main window's view commands: the external viewer (a viewer process
// for the focused panel's selection), the embedded viewer (the focused
// file in the other side's preview sheet, shown in process), and the part
// of Escape that closes a preview.
namespace shell {

class TfrmMainGui;

// The viewer a preview sheet shows. It lives in a library above this one,
// so the program registers its maker.
class TPreviewViewer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the files (the first one); Temporary files are the viewer's to
    // delete once it no longer shows them. An empty list shows nothing.
    virtual void ShowFiles(const QStringList &Files, bool Temporary) = 0;
    virtual QString ShownFile() const = 0;

Q_SIGNALS:
    // The user asks to close the preview.
    void CloseRequested();
};
using TPreviewViewerMaker = std::function<TPreviewViewer *(QWidget *Parent)>;
void RegisterPreviewViewerMaker(TPreviewViewerMaker Maker);

class TQuickView : public QObject {
    Q_OBJECT
public:
    explicit TQuickView(TfrmMainGui *MainWindow);

    // F3: a viewer process for the focused panel's selection.
    void ActQuickViewOut();
    // Shift+F3: the focused file in the other side's preview sheet.
    void ActQuickView();
    // Escape's share: closes the preview opposite the focused panel; false
    // when no preview sheet is shown.
    bool EscapeClosesPreview();
    // The sheet's viewer shows nothing and the side shows its panel again.
    void CloseEmbeddedViewer(QWidget *Sheet);

    // The viewer shown in a preview sheet; null before the first use.
    TPreviewViewer *PreviewIn(QWidget *Sheet) const;

    QString EmbeddedViewFilePathLeft;
    QString EmbeddedViewFilePathRight;

private:
    QWidget *VisualSheet(bool Left) const;
    bool SheetShown(QWidget *Sheet) const;

    QPointer<TfrmMainGui> FMainWindow;
};

} // namespace shell
