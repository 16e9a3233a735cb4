#include "viewer/QMNyViewer.h"

#include "viewer/NyxLinkOpen.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/QMNyBinHex.h"

#include <QStackedLayout>
#include <QTextCursor>

#include <algorithm>
#include <limits>

namespace viewer {

namespace {

constexpr int ShortSelection = 256;

bool IsUnicode(const TNyBinHex &AView)
{
    return AView.Mode() == vbmodeUnicode || AView.Mode() == vbmodeUHex;
}

QTextDocument::FindFlags RichFindFlags(TNyStreamSearchOptions AOptions)
{
    QTextDocument::FindFlags flags;
    if (AOptions & asoCaseSens)
        flags |= QTextDocument::FindCaseSensitively;
    if (AOptions & asoWholeWords)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

} // namespace

TQMNyViewer::TQMNyViewer(QWidget *AParent)
    : QWidget(AParent), FLayout(new QStackedLayout(this)), FBinHex(new TQMNyBinHex(this)),
      FRichEdit(new TRichEditURL(this))
{
    FLayout->addWidget(FBinHex);
    FLayout->addWidget(FRichEdit);
    // Queued: the question a file link asks must not run inside the view's
    // mouse handling.
    connect(FRichEdit, &TRichEditURL::URLClick, this,
            [](const QString &AUrl) { TNyLinkOpener::Instance().Open(AUrl); }, Qt::QueuedConnection);
}

bool TQMNyViewer::OpenText(const QString &AFileName, TNyBinHexMode AMode)
{
    FRichText = false;
    FRichEdit->clear();
    FLayout->setCurrentWidget(FBinHex);
    FBinHex->SetMode(AMode);
    return FBinHex->Open(AFileName);
}

bool TQMNyViewer::OpenRichText(const QString &AFileName, QString *AError)
{
    FRichText = true;
    FRichSearch = {};
    FLayout->setCurrentWidget(FRichEdit);
    return RE_LoadFile(*FRichEdit, AFileName, 0, 0, AError);
}

qint64 TQMNyViewer::PosOffset() const
{
    if (!FRichText)
        return FBinHex->CaretPositionOffset();
    const QTextCursor cursor = FRichEdit->textCursor();
    return cursor.selectionEnd();
}

void TQMNyViewer::SetPosOffset(qint64 AValue)
{
    if (!FRichText) {
        FBinHex->SetPosOffset(AValue);
        return;
    }
    const int length = FRichEdit->document()->characterCount() - 1;
    if (length <= 0)
        return;
    // Clamped: an offset beyond the text would leave the caret where it was.
    QTextCursor cursor(FRichEdit->document());
    cursor.setPosition(int(std::clamp<qint64>(AValue, 0, length)));
    FRichEdit->setTextCursor(cursor);
}

int TQMNyViewer::PosPercent() const
{
    if (!FRichText)
        return FBinHex->PosPercent();
    const int length = FRichEdit->document()->characterCount() - 1;
    return length > 0 ? int(PosOffset() * 100 / length) : 0;
}

void TQMNyViewer::SetPosPercent(int AValue)
{
    if (!FRichText) {
        FBinHex->SetPosPercent(AValue);
        return;
    }
    const qint64 length = FRichEdit->document()->characterCount() - 1;
    SetPosOffset(std::clamp(AValue, 0, 100) * length / 100);
}

int TQMNyViewer::PosLine() const
{
    return FRichText ? RE_LineOfPos(*FRichEdit, FRichEdit->textCursor().position()) : FBinHex->PosLine();
}

void TQMNyViewer::SetPosLine(int AValue)
{
    if (FRichText)
        RE_ScrollToLine(*FRichEdit, AValue, 0);
    else
        FBinHex->SetPosLine(AValue);
}

QString TQMNyViewer::TextSelTextW() const
{
    if (FRichText)
        return FRichEdit->textCursor().selectedText();
    return IsUnicode(*FBinHex) ? FBinHex->SelTextW() : QString::fromLocal8Bit(FBinHex->SelText());
}

QString TQMNyViewer::TextSelTextShortW() const
{
    if (FRichText)
        return FRichEdit->textCursor().selectedText().left(ShortSelection);
    return IsUnicode(*FBinHex) ? FBinHex->SelTextShortW() : QString::fromLocal8Bit(FBinHex->SelTextShort());
}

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
    if (!FRichText)
        return SelectTextHit(FBinHex->FindFirst(AText, AOptions, AStartPos));
    if (AOptions & asoShowAll) {
        // The marks of an earlier search go before the new ones are set.
        RE_SetBackColorAll(*FRichEdit, FRichEdit->palette().base().color());
        RE_HighlightAll(*FRichEdit, AText, RichFindFlags(AOptions), FHighlightColor);
    }
    return RE_FindFirst(*FRichEdit, AText, int(std::clamp<qint64>(AStartPos, 0, std::numeric_limits<int>::max())), FRichSearch, FIndentHorz,
                        FIndentVert, RichFindFlags(AOptions));
}

bool TQMNyViewer::FindNext(bool AFindPrevious)
{
    if (!FRichText)
        return SelectTextHit(FBinHex->FindNext(AFindPrevious));
    if (FRichSearch.SavedText.isEmpty())
        return false;
    return RE_FindNext(*FRichEdit, FIndentVert, FIndentHorz, FRichSearch);
}

bool TQMNyViewer::SelectTextHit(bool AFound)
{
    if (AFound) {
        FBinHex->SetSelection(FBinHex->SearchResultStart(), FBinHex->SearchResultLength(), true, true, true);
        FBinHex->UpdateForSelectionBySearch();
    }
    return AFound;
}

void TQMNyViewer::SetTextSearchIndent(int AVert, int AHorz)
{
    FIndentVert = AVert;
    FIndentHorz = AHorz;
}

} // namespace viewer
