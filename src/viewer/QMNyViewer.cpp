/*
 * Adapts the base viewer to a text view that has a caret. The position methods here go to the
 * caret text view while it is shown, and otherwise to the rich edit or the base class. The open
 * methods fix the mode before they load the file, and the search methods let the base class find
 * the hit and then bring the caret to it.
 */
#include "viewer/QMNyViewer.h"

#include "viewer/NyViewerControls.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/QMNyBinHex.h"

#include <QTextCursor>

#include <algorithm>

namespace viewer {

namespace {

// Both Unicode modes fold into vmodeUnicode, so the difference between them is lost here and
// OpenText has to restore it.
TNyViewerMode ViewerModeOf(TNyBinHexMode AMode)
{
    switch (AMode) {
    case vbmodeBinary: return vmodeBinary;
    case vbmodeHex: return vmodeHex;
    case vbmodeUnicode:
    case vbmodeUHex: return vmodeUnicode;
    default: return vmodeText;
    }
}

} // namespace

// The factory given to the base class makes a TQMNyBinHex, which is what QMBinHex relies on for
// its static_cast.
TQMNyViewer::TQMNyViewer(QWidget *AParent)
    : TNyViewer(AParent, [](QWidget *AOwner) -> TNyBinHex * { return new TQMNyBinHex(AOwner); })
{
    SetModeControlFactory(MakeNyViewerModeControl);
    if (auto *rich = dynamic_cast<TNyRichControl *>(ControlFor(vmodeRTF)))
        FRichEdit = rich->Edit();
}

TQMNyBinHex *TQMNyViewer::QMBinHex() const
{
    return static_cast<TQMNyBinHex *>(BinHex());
}

bool TQMNyViewer::OpenText(const QString &AFileName, TNyBinHexMode AMode)
{
    Open(QString());
    // Detection goes off, and encoding and mode are set, before the file is opened. The encoding
    // is the one the text view already has.
    SetModeDetect(false);
    SetTextEncoding(QMBinHex()->TextEncoding());
    SetMode(ViewerModeOf(AMode));
    if (!Open(AFileName))
        return false;
    // The viewer mode cannot express vbmodeUHex, so the view itself is switched once the file is
    // open.
    if (AMode == vbmodeUHex)
        QMBinHex()->SetMode(vbmodeUHex);
    return !FileName().isEmpty();
}

bool TQMNyViewer::OpenRichText(const QString &AFileName)
{
    Open(QString());
    SetModeDetect(false);
    SetMode(vmodeRTF);
    return Open(AFileName) && !FileName().isEmpty();
}

qint64 TQMNyViewer::PosOffset() const
{
    if (TextViewShown())
        return QMBinHex()->CaretPositionOffset();
    if (TRichEditURL *rich = NyRichEdit())
        return rich->textCursor().selectionEnd();
    return TNyViewer::PosOffset();
}

void TQMNyViewer::SetPosOffset(qint64 AValue)
{
    if (TextViewShown()) {
        QMBinHex()->SetPosOffset(AValue);
        return;
    }
    TRichEditURL *rich = NyRichEdit();
    if (!rich) {
        TNyViewer::SetPosOffset(AValue);
        return;
    }
    // characterCount includes the closing paragraph separator, so the last cursor position is one
    // less: "abc" counts 4 and gives 3.
    const int length = rich->document()->characterCount() - 1;
    if (length <= 0)
        return;
    // Clamped: an offset beyond the text would leave the caret where it was.
    QTextCursor cursor(rich->document());
    // Clamping in 64 bits before the cast keeps a large offset from being cut to a wrong int.
    cursor.setPosition(int(std::clamp<qint64>(AValue, 0, length)));
    rich->setTextCursor(cursor);
}

void TQMNyViewer::SetPosPercent(int AValue)
{
    if (TextViewShown()) {
        QMBinHex()->SetPosPercent(AValue);
        return;
    }
    if (TRichEditURL *rich = NyRichEdit()) {
        const qint64 length = rich->document()->characterCount() - 1;
        // The qint64 length makes the product 64-bit. With length 201, 50 percent gives 10050 /
        // 100 = 100, and 150 percent counts as 100.
        SetPosOffset(std::clamp(AValue, 0, 100) * length / 100);
        return;
    }
    TNyViewer::SetPosPercent(AValue);
}

void TQMNyViewer::SetPosLine(int AValue)
{
    if (TextViewShown())
        QMBinHex()->SetPosLine(AValue);
    else
        TNyViewer::SetPosLine(AValue);
}

QString TQMNyViewer::TextSelTextW() const
{
    if (Mode() == vmodeUnicode)
        return TNyViewer::TextSelTextW();
    return QString::fromLocal8Bit(TNyViewer::TextSelText());
}

QString TQMNyViewer::TextSelTextShortW() const
{
    if (Mode() == vmodeUnicode)
        return TNyViewer::TextSelTextShortW();
    return QString::fromLocal8Bit(TNyViewer::TextSelTextShort());
}

// Built on the wide text, so in Unicode mode the base class's 8-bit getter is not called.
// Characters the local encoding lacks are lost.
QByteArray TQMNyViewer::TextSelText() const
{
    return TextSelTextW().toLocal8Bit();
}

QByteArray TQMNyViewer::TextSelTextShort() const
{
    return TextSelTextShortW().toLocal8Bit();
}

bool TQMNyViewer::FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AStartPos)
{
    return PlaceCaretAtHit(TNyViewer::FindFirst(AText, AOptions, AStartPos));
}

bool TQMNyViewer::FindNext(bool AFindPrevious)
{
    return PlaceCaretAtHit(TNyViewer::FindNext(AFindPrevious));
}

// Returns AFound unchanged so that callers can pass the search result straight through; a miss
// leaves the caret alone.
bool TQMNyViewer::PlaceCaretAtHit(bool AFound)
{
    if (AFound && TextViewShown())
        QMBinHex()->UpdateForSelectionBySearch();
    return AFound;
}

} // namespace viewer
