#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace viewer {

class TFrmViewer;

// The viewer window's status bar: row, column, offset, selection length
// and file size of the text shown, and the code page (a menu in the text
// view, a label in the code view). Hidden while no text is shown. Rows and
// columns count from 1 as editors do; the offset from 0, as the addresses
// of the hex views do.
class TViewerStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TViewerStatusBar(TFrmViewer &AFrame, QWidget *AParent);

    // Fills the labels from what the window shows now.
    void UpdateStatusBar();

    QLabel *lblRow = nullptr;
    QLabel *lblColumn = nullptr;
    QLabel *lblOffset = nullptr;
    QLabel *lblSelection = nullptr;
    QLabel *lblFileSize = nullptr;
    QToolButton *SpTBXCodepage = nullptr;
    // "No syntax highlighting", "Lexer(s) for this file", "All available
    // lexers"; shown with the code view.
    QToolButton *SpTBXLexers = nullptr;
    QMenu *LexersMenu() const { return FLexersMenu; }
    QLabel *stb1lbCodePage = nullptr;

private:
    void ShowCodepageMenu();
    void BuildLexersMenu();
    void BuildFileLexersMenu();
    void Fill(qint64 ARow, qint64 AColumn, qint64 AOffset, qint64 ASelection);

    TFrmViewer &FFrame;
    QMenu *FLexersMenu = nullptr;
    QMenu *FFileLexers = nullptr;
};

} // namespace viewer
