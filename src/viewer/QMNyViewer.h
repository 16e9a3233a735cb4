#pragma once

#include "viewer/NyxREProc.h"
#include "viewer/engine/NyBinHex.h"
#include "viewer/engine/NyStreamSearch.h"

#include <QWidget>

class QStackedLayout;

namespace viewer {

class TQMNyBinHex;
class TRichEditURL;

// The viewer the viewer window uses: the caret text view for the text,
// binary, hex and Unicode modes and the rich view for rich text. Its
// search places the caret at each hit, and positions and selection texts
// work in every mode without failing an assertion.
class TQMNyViewer : public QWidget {
    Q_OBJECT
public:
    explicit TQMNyViewer(QWidget *AParent = nullptr);

    TQMNyBinHex *QMBinHex() const { return FBinHex; }
    TRichEditURL *RichEdit() const { return FRichEdit; }

    // Shows the file in the text view in the given mode; false when it cannot be read.
    bool OpenText(const QString &AFileName, TNyBinHexMode AMode);
    // Shows the file in the rich view; false with the reason in AError.
    bool OpenRichText(const QString &AFileName, QString *AError = nullptr);
    bool IsRichText() const { return FRichText; }

    qint64 PosOffset() const;
    void SetPosOffset(qint64 AValue);
    int PosPercent() const;
    void SetPosPercent(int AValue);
    int PosLine() const;
    void SetPosLine(int AValue);

    QByteArray TextSelText() const;
    QByteArray TextSelTextShort() const;
    QString TextSelTextW() const;
    QString TextSelTextShortW() const;

    bool FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AStartPos);
    bool FindNext(bool AFindPrevious);

    // Indents that keep a found text away from the view's edges.
    void SetTextSearchIndent(int AVert, int AHorz);
    QColor HighlightColor() const { return FHighlightColor; }

private:
    // Selects a hit of the text view and puts the caret there.
    bool SelectTextHit(bool AFound);

    QStackedLayout *FLayout;
    TQMNyBinHex *FBinHex;
    TRichEditURL *FRichEdit;
    bool FRichText = false;
    TRELastSearch FRichSearch;
    QColor FHighlightColor = Qt::yellow;
    int FIndentVert = 5;
    int FIndentHorz = 5;
};

} // namespace viewer
