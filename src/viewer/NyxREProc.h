#pragma once

#include <QString>
#include <QTextDocument>

class QColor;
class QIODevice;
class QPrinter;

namespace viewer {

class TRichEditURL;

// The state of a search in the rich view, kept between FindFirst and FindNext.
struct TRELastSearch {
    int ResultStart = -1; // -1: the last search found nothing
    int ResultLength = 0;
    QString SavedText;
    QTextDocument::FindFlags SavedOptions;
};

// Lines are the view's visual lines (wrapped lines count one each).
int RE_LineCount(const TRichEditURL &AEdit);
int RE_FirstVisibleLine(const TRichEditURL &AEdit);
int RE_LineOfPos(const TRichEditURL &AEdit, int APos);
int RE_PosOfLine(const TRichEditURL &AEdit, int ALine);
int RE_XOfPos(const TRichEditURL &AEdit, int APos);
void RE_HorzScrollTo(TRichEditURL &AEdit, int AX);
void RE_ScrollToTop(TRichEditURL &AEdit);
void RE_ScrollToBottom(TRichEditURL &AEdit);
void RE_ScrollToPos(TRichEditURL &AEdit, int APos, int AIndentVert, int AIndentHorz);
void RE_ScrollToLine(TRichEditURL &AEdit, int ALine, int AIndent);
void RE_SetPosPercent(TRichEditURL &AEdit, int APercent);

// Loads RTF (a head of "{\rtf") or else plain text read as UTF-8 (a byte
// order mark dropped). False with the reason in AError, the view emptied,
// when the file cannot be read or is no usable RTF.
bool RE_LoadStream(TRichEditURL &AEdit, QIODevice &AStream, int ASelStart, int ASelLength, QString *AError);
bool RE_LoadFile(TRichEditURL &AEdit, const QString &AFileName, int ASelStart, int ASelLength, QString *AError);

// Prints the whole text or only the selection (a copy of it: the shown
// document and its selection stay as they are). False when nothing could
// be printed.
bool RE_Print(const TRichEditURL &AEdit, QPrinter &APrinter, bool ASelectionOnly, int ACopies, const QString &ATitle);

void RE_SetBackColorAll(TRichEditURL &AEdit, const QColor &AColor);
void RE_HighlightAll(TRichEditURL &AEdit, const QString &AText, QTextDocument::FindFlags AOptions, const QColor &AColor);
bool RE_FindFirst(TRichEditURL &AEdit, const QString &AText, int AStart, TRELastSearch &ALastSearch, int AIndentHorz,
                  int AIndentVert, QTextDocument::FindFlags AOptions);
// Fails the assertion "Search text is empty" before any FindFirst.
bool RE_FindNext(TRichEditURL &AEdit, int AIndentVert, int AIndentHorz, TRELastSearch &ALastSearch);

} // namespace viewer
