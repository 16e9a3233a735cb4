#include "viewer/NyxREProc.h"

#include "platform/RawFile.h"
#include "viewer/NyxRTFReader.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyxAssert.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtMath>

#include <memory>
#include <cerrno>
#include <cstring>

namespace viewer {

namespace {

// Beyond this a file would take several times its size in the document.
constexpr qint64 MaxRichTextBytes = 64 * 1024 * 1024;

QTextDocument &Document(const TRichEditURL &AEdit)
{
    QTextDocument &document = *AEdit.document();
    // Line numbers exist only once the document is laid out.
    document.documentLayout()->documentSize();
    return document;
}

int TextLength(const TRichEditURL &AEdit)
{
    return AEdit.document()->characterCount() - 1;
}

QTextLine LineOfBlock(const QTextBlock &block, int line)
{
    const QTextLayout *layout = block.layout();
    return layout ? layout->lineAt(line - block.firstLineNumber()) : QTextLine();
}

int YOfLine(const TRichEditURL &AEdit, int ALine)
{
    const QTextDocument &document = Document(AEdit);
    const QTextBlock block = document.findBlockByLineNumber(ALine);
    if (!block.isValid())
        return 0;
    const QTextLine line = LineOfBlock(block, ALine);
    const qreal top = document.documentLayout()->blockBoundingRect(block).top();
    // Rounded up, so no pixel row of the line above shows at the top.
    return qCeil(top + (line.isValid() ? line.y() : 0));
}

void PlaceCaret(TRichEditURL &AEdit, int APos, int ALength = 0)
{
    const int length = TextLength(AEdit);
    const int start = qBound(0, APos, length);
    QTextCursor cursor(AEdit.document());
    cursor.setPosition(start);
    cursor.setPosition(qBound(start, start + ALength, length), QTextCursor::KeepAnchor);
    AEdit.setTextCursor(cursor);
}

bool FailWith(TRichEditURL &AEdit, QString *AError, const QString &AReason)
{
    AEdit.clear();
    if (AError)
        *AError = AReason;
    return false;
}

bool SearchCore(TRichEditURL &AEdit, const QString &AText, int AStart, TRELastSearch &ALastSearch, int AIndentHorz,
                int AIndentVert, QTextDocument::FindFlags AOptions)
{
    ALastSearch = {-1, 0, AText, AOptions};
    if (AText.isEmpty())
        return false;
    const QTextCursor hit = AEdit.document()->find(AText, qMax(0, AStart), AOptions);
    if (hit.isNull())
        return false;
    ALastSearch.ResultStart = hit.selectionStart();
    ALastSearch.ResultLength = hit.selectionEnd() - hit.selectionStart();
    AEdit.setUpdatesEnabled(false);
    RE_ScrollToPos(AEdit, ALastSearch.ResultStart, AIndentVert, AIndentHorz);
    const int vertical = AEdit.verticalScrollBar()->value();
    const int horizontal = AEdit.horizontalScrollBar()->value();
    AEdit.setTextCursor(hit);
    // Selecting the hit must not undo the placement with its indents.
    AEdit.verticalScrollBar()->setValue(vertical);
    AEdit.horizontalScrollBar()->setValue(horizontal);
    AEdit.setUpdatesEnabled(true);
    return true;
}

} // namespace

int RE_LineCount(const TRichEditURL &AEdit)
{
    return Document(AEdit).lineCount();
}

int RE_LineOfPos(const TRichEditURL &AEdit, int APos)
{
    const QTextBlock block = Document(AEdit).findBlock(qBound(0, APos, TextLength(AEdit)));
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return qMax(0, block.firstLineNumber());
    const QTextLine line = layout->lineForTextPosition(APos - block.position());
    return block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
}

int RE_PosOfLine(const TRichEditURL &AEdit, int ALine)
{
    const QTextBlock block = Document(AEdit).findBlockByLineNumber(qMax(0, ALine));
    if (!block.isValid())
        return TextLength(AEdit);
    const QTextLine line = LineOfBlock(block, ALine);
    return block.position() + (line.isValid() ? line.textStart() : 0);
}

int RE_FirstVisibleLine(const TRichEditURL &AEdit)
{
    // The first line whose top is at or below the top of the view.
    const int top = AEdit.verticalScrollBar()->value();
    int low = 0;
    int high = qMax(0, RE_LineCount(AEdit) - 1);
    while (low < high) {
        const int middle = (low + high) / 2;
        if (YOfLine(AEdit, middle) >= top)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int RE_XOfPos(const TRichEditURL &AEdit, int APos)
{
    QTextCursor cursor(AEdit.document());
    cursor.setPosition(qBound(0, APos, TextLength(AEdit)));
    return AEdit.cursorRect(cursor).left();
}

void RE_HorzScrollTo(TRichEditURL &AEdit, int AX)
{
    QScrollBar *bar = AEdit.horizontalScrollBar();
    bar->setValue(bar->value() + AX);
}

void RE_ScrollToTop(TRichEditURL &AEdit)
{
    AEdit.verticalScrollBar()->setValue(0);
    AEdit.horizontalScrollBar()->setValue(0);
}

void RE_ScrollToBottom(TRichEditURL &AEdit)
{
    Document(AEdit);
    AEdit.verticalScrollBar()->setValue(AEdit.verticalScrollBar()->maximum());
    AEdit.horizontalScrollBar()->setValue(0);
}

void RE_ScrollToPos(TRichEditURL &AEdit, int APos, int AIndentVert, int AIndentHorz)
{
    RE_ScrollToTop(AEdit);
    const int line = RE_LineOfPos(AEdit, APos);
    const int lineStart = RE_PosOfLine(AEdit, line);
    PlaceCaret(AEdit, lineStart);
    AEdit.verticalScrollBar()->setValue(YOfLine(AEdit, qMax(0, line - AIndentVert)));
    AEdit.horizontalScrollBar()->setValue(0);
    if (RE_XOfPos(AEdit, APos) >= AEdit.viewport()->width())
        RE_HorzScrollTo(AEdit, RE_XOfPos(AEdit, qMax(APos - AIndentHorz, lineStart)));
}

void RE_ScrollToLine(TRichEditURL &AEdit, int ALine, int AIndent)
{
    RE_ScrollToTop(AEdit);
    const int line = qMax(0, ALine - AIndent);
    PlaceCaret(AEdit, RE_PosOfLine(AEdit, line));
    AEdit.verticalScrollBar()->setValue(YOfLine(AEdit, line));
    AEdit.horizontalScrollBar()->setValue(0);
}

void RE_SetPosPercent(TRichEditURL &AEdit, int APercent)
{
    if (APercent <= 0) {
        PlaceCaret(AEdit, 0);
        RE_ScrollToTop(AEdit);
    } else if (APercent < 100) {
        const int line = APercent * (RE_LineCount(AEdit) - 1) / 100;
        if (line > 0)
            RE_ScrollToLine(AEdit, line, 0);
    } else {
        PlaceCaret(AEdit, RE_PosOfLine(AEdit, RE_LineCount(AEdit) - 1));
        RE_ScrollToBottom(AEdit);
    }
}

bool RE_LoadStream(TRichEditURL &AEdit, QIODevice &AStream, int ASelStart, int ASelLength, QString *AError)
{
    if (!AStream.isSequential() && AStream.size() > MaxRichTextBytes)
        return FailWith(AEdit, AError,
                        QStringLiteral("it is larger than the %1 MiB the rich-text view shows")
                            .arg(MaxRichTextBytes / (1024 * 1024)));
    if (!AStream.isSequential() && !AStream.seek(0))
        return FailWith(AEdit, AError, AStream.errorString());
    const QByteArray content = AStream.read(MaxRichTextBytes + 1);
    if (content.size() > MaxRichTextBytes)
        return FailWith(AEdit, AError,
                        QStringLiteral("it is larger than the %1 MiB the rich-text view shows")
                            .arg(MaxRichTextBytes / (1024 * 1024)));
    const bool isRtf = TNyRtfReader::LooksLikeRtf(content);
    if (isRtf) {
        QString reason;
        if (!TNyRtfReader().Read(content, *AEdit.document(), &reason))
            return FailWith(AEdit, AError, reason);
    } else {
        const QByteArrayView bom("\xEF\xBB\xBF");
        const QByteArrayView text = QByteArrayView(content).startsWith(bom) ? QByteArrayView(content).sliced(3)
                                                                             : QByteArrayView(content);
        AEdit.setPlainText(QString::fromUtf8(text));
    }
    AEdit.SetLoadedAsRtf(isRtf);
    AEdit.InitURL();
    RE_ScrollToTop(AEdit);
    PlaceCaret(AEdit, ASelStart, ASelLength);
    return true;
}

bool RE_LoadFile(TRichEditURL &AEdit, const QString &AFileName, int ASelStart, int ASelLength, QString *AError)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(AFileName);
    QString reason;
    if (!file)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (platform::IsFolderPath(AFileName))
        reason = QStringLiteral("it is a folder");
    else if (RE_LoadStream(AEdit, *file, ASelStart, ASelLength, &reason))
        return true;
    return FailWith(AEdit, AError, QStringLiteral("Cannot show \"%1\": %2").arg(AFileName, reason));
}

bool RE_Print(const TRichEditURL &AEdit, QPrinter &APrinter, bool ASelectionOnly, int ACopies, const QString &ATitle)
{
    std::unique_ptr<QTextDocument> copy;
    const QTextCursor selection = AEdit.textCursor();
    if (ASelectionOnly && selection.hasSelection()) {
        copy = std::make_unique<QTextDocument>();
        QTextCursor(copy.get()).insertFragment(selection.selection());
    } else {
        copy.reset(AEdit.document()->clone());
    }
    copy->setDefaultFont(AEdit.font());
    APrinter.setCopyCount(ACopies > 0 ? ACopies : 1);
    APrinter.setDocName(ATitle);
    copy->print(&APrinter);
    return APrinter.printerState() != QPrinter::Error && APrinter.printerState() != QPrinter::Aborted;
}

void RE_SetBackColorAll(TRichEditURL &AEdit, const QColor &AColor)
{
    QTextCursor all(AEdit.document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setBackground(AColor);
    all.mergeCharFormat(format);
}

void RE_HighlightAll(TRichEditURL &AEdit, const QString &AText, QTextDocument::FindFlags AOptions, const QColor &AColor)
{
    if (AText.isEmpty())
        return;
    QTextCharFormat format;
    format.setBackground(AColor);
    QTextDocument *document = AEdit.document();
    for (QTextCursor hit = document->find(AText, 0, AOptions); !hit.isNull();
         hit = document->find(AText, hit.selectionEnd(), AOptions))
        hit.mergeCharFormat(format);
}

bool RE_FindFirst(TRichEditURL &AEdit, const QString &AText, int AStart, TRELastSearch &ALastSearch, int AIndentHorz,
                  int AIndentVert, QTextDocument::FindFlags AOptions)
{
    return SearchCore(AEdit, AText, AStart, ALastSearch, AIndentHorz, AIndentVert, AOptions);
}

bool RE_FindNext(TRichEditURL &AEdit, int AIndentVert, int AIndentHorz, TRELastSearch &ALastSearch)
{
    NyAssert(!ALastSearch.SavedText.isEmpty(), "Search text is empty");
    const TRELastSearch last = ALastSearch;
    return SearchCore(AEdit, last.SavedText, last.ResultStart + 1, ALastSearch, AIndentHorz, AIndentVert,
                      last.SavedOptions);
}

} // namespace viewer
