/*
 * Shows the place of the caret, the selection length, the file size and the code page for the text
 * the frame shows. UpdateStatusBar asks the frame which text host is active, works out the numbers
 * in that host's own way and passes them to Fill, which writes the labels. The widgets and the
 * fixed lexer entries are made once in the constructor; the lexers for the file are listed anew
 * when the code view is updated. Lexer choices go back to the frame through ForceLexer. Nothing
 * here follows the caret, so the labels are as old as the last UpdateStatusBar call.
 */
#include "viewer/uViewerStatusBar.h"

#include "viewer/QMNyViewer.h"
#include "viewer/QMViewerSearch.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyxFProc.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmViewer.h"
#include "viewer/uCodeView.h"
#include "viewer/uViewerTextOps.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

namespace viewer {

namespace {

QString CodepageCaption()
{
    return LangConstOr("QMViewCodepage", "Codepage type");
}

// A character set without a case of its own reads as ANSI.
QString CharSetName(foundation::TStreamCharSet ACharSet)
{
    switch (ACharSet) {
    case foundation::csUnicode: return QStringLiteral("Unicode (LE)");
    case foundation::csUnicodeSwapped: return QStringLiteral("Unicode (BE)");
    case foundation::csUtf8: return QStringLiteral("UTF8");
    default: return QStringLiteral("ANSI");
    }
}

} // namespace

TViewerStatusBar::TViewerStatusBar(TFrmViewer &AFrame, QWidget *AParent)
    : QWidget(AParent), FFrame(AFrame)
{
    setObjectName(QStringLiteral("stb1"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    const auto addLabel = [this, layout](const char *AName) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(AName));
        layout->addWidget(label);
        return label;
    };
    lblRow = addLabel("stb1lbRow");
    lblColumn = addLabel("stb1lbColumn");
    lblOffset = addLabel("stb1lbOffset");
    lblSelection = addLabel("stb1lbSelLength");
    lblFileSize = addLabel("stb1lbFileSize");
    // The stretch keeps the labels at the left and pushes the lexer and code page controls to the
    // right end.
    layout->addStretch(1);
    SpTBXLexers = new QToolButton(this);
    SpTBXLexers->setObjectName(QStringLiteral("SpTBXLexers"));
    SpTBXLexers->setAutoRaise(true);
    SpTBXLexers->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(SpTBXLexers);
    // Needs SpTBXLexers to exist already, since it ends by giving that button its menu.
    BuildLexersMenu();
    stb1lbCodePage = addLabel("stb1lbCodePage");
    SpTBXCodepage = new QToolButton(this);
    SpTBXCodepage->setObjectName(QStringLiteral("SpTBXCodepage"));
    SpTBXCodepage->setAutoRaise(true);
    layout->addWidget(SpTBXCodepage);
    // The code page button gets no menu of its own: the encodings menu is fetched from the
    // engine's view at each click.
    connect(SpTBXCodepage, &QToolButton::clicked, this, &TViewerStatusBar::ShowCodepageMenu);
    // Stays hidden until UpdateStatusBar finds a text host.
    hide();
}

void TViewerStatusBar::BuildLexersMenu()
{
    FLexersMenu = new QMenu(this);
    connect(FLexersMenu->addAction(LangConstOr("QMViewNoLexer", "No syntax highlighting")), &QAction::triggered, this,
            [this] { FFrame.ForceLexer(QStringLiteral("null")); });
    FFileLexers = FLexersMenu->addMenu(LangConstOr("QMViewFileLexers", "Lexer(s) for this file"));
    QMenu *all = FLexersMenu->addMenu(LangConstOr("QMViewAllLexers", "All available lexers"));
    QMenu *group = nullptr;
    // A new submenu starts when the first letter differs from that of the name before, so one
    // submenu per letter depends on names with the same letter standing together. "ada" and "Awk"
    // in a row share "A"; a "Bash" between them would give two submenus titled "A".
    for (const QString &language : CodeLanguageNames()) {
        if (language.isEmpty() || language == QLatin1String("null"))
            continue;
        const QString first = language.left(1).toUpper();
        if (!group || group->title() != first)
            group = all->addMenu(first);
        connect(group->addAction(language), &QAction::triggered, this,
                [this, language] { FFrame.ForceLexer(language); });
    }
    SpTBXLexers->setMenu(FLexersMenu);
}

void TViewerStatusBar::BuildFileLexersMenu()
{
    TCodeView &code = *FFrame.CodeView();
    SpTBXLexers->setText(LangConstOr("QMViewLexer", "Lexer") + QLatin1String(" - ") + code.CurrentLanguage());
    // Clearing deletes the actions the menu made itself, and their connections with them, so
    // repeated updates pile up neither entries nor calls to ForceLexer.
    FFileLexers->clear();
    const QStringList languages = code.getAllHighlighterByFileName(FFrame.FilePlaying());
    // With no lexer for the file name, the single entry "None" does the same as "No syntax
    // highlighting".
    if (languages.isEmpty()) {
        connect(FFileLexers->addAction(LangConstOr("QMNone", "None")), &QAction::triggered, this,
                [this] { FFrame.ForceLexer(QStringLiteral("null")); });
        return;
    }
    for (const QString &language : languages)
        connect(FFileLexers->addAction(language), &QAction::triggered, this,
                [this, language] { FFrame.ForceLexer(language); });
}

void TViewerStatusBar::ShowCodepageMenu()
{
    if (FFrame.TextHost() != thTextView)
        return;
    QMenu *menu = FFrame.Engine()->QMBinHex()->PreparedEncodingsMenu();
    // Opens the menu upwards, its lower edge at the button's top. The height comes from the size
    // hint because the menu has not been laid out on screen yet.
    menu->popup(SpTBXCodepage->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void TViewerStatusBar::UpdateStatusBar()
{
    const TViewerTextHost host = FFrame.TextHost();
    if (host == thNone) {
        hide();
        return;
    }
    // Hidden for a start, so that just the code view branch has to show it again.
    SpTBXLexers->hide();
    if (host == thCodeView) {
        TCodeView &code = *FFrame.CodeView();
        // The selection counts as UTF-8 bytes, not characters: a selected "é" gives 2.
        const qint64 selection = code.SelectedText().toUtf8().size();
        stb1lbCodePage->setText(CodepageCaption() + QLatin1String(" - ") + CharSetName(code.CodePage()));
        stb1lbCodePage->show();
        SpTBXCodepage->hide();
        BuildFileLexersMenu();
        SpTBXLexers->show();
        Fill(code.PosLine() + 1, code.PosColumn() + 1, code.PosOffset(), selection);
    } else if (host == thRichText) {
        const QTextCursor cursor = FFrame.Engine()->NyRichEdit()->textCursor();
        // The offset is the start of the selection, whichever end the cursor is at; without a
        // selection both are the same.
        const qint64 offset = cursor.selectionStart();
        stb1lbCodePage->hide();
        SpTBXCodepage->hide();
        Fill(cursor.blockNumber() + 1, offset - cursor.block().position() + 1, offset,
             cursor.selectionEnd() - cursor.selectionStart());
    } else {
        TQMNyViewer &engine = *FFrame.Engine();
        TQMNyBinHex &view = *engine.QMBinHex();
        const bool unicode = engine.Mode() == vmodeUnicode;
        qint64 offset = view.CaretPositionOffset() - 1;
        qint64 column = view.CaretColumnNumber();
        qint64 selection = view.SelLength();
        // In Unicode mode the view's numbers are in bytes, two to a character. A caret position of
        // 5 becomes offset 4 and then 2; column 5 becomes 5 / 2 + 1 = 3, and 1 stays 1. The row
        // needs no such step.
        if (unicode) {
            offset /= 2;
            column = column / 2 + 1;
            selection /= 2;
        }
        SpTBXCodepage->setText(CodepageCaption() + QLatin1String(" - ") + engine.TextEncodingName());
        SpTBXCodepage->show();
        stb1lbCodePage->hide();
        Fill(view.CaretRowNumber(), column, offset, selection);
    }
    show();
}

// Expects a row and column counted from 1, since the label texts show "--" for anything lower. The
// file size is asked for by name at each call, and a negative answer is shown as 0.
void TViewerStatusBar::Fill(qint64 ARow, qint64 AColumn, qint64 AOffset, qint64 ASelection)
{
    lblRow->setText(StatusRowText(ARow));
    lblColumn->setText(StatusColumnText(AColumn));
    lblOffset->setText(StatusOffsetText(AOffset));
    lblSelection->setText(StatusSelectionText(ASelection));
    lblFileSize->setText(StatusFileSizeText(std::max<qint64>(0, GetFileSizeByName(FFrame.FilePlaying()))));
}

} // namespace viewer
