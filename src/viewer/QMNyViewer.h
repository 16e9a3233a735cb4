#pragma once

#include "viewer/NyViewer.h"

namespace viewer {

class TQMNyBinHex;
class TRichEditURL;

// The viewer the viewer window uses: the multi-mode viewer with the caret
// text view. Its search places the caret at each hit, and positions and
// selection texts work with the caret in every mode without failing an
// assertion.
class TQMNyViewer : public TNyViewer {
    Q_OBJECT
public:
    explicit TQMNyViewer(QWidget *AParent = nullptr);

    TQMNyBinHex *QMBinHex() const;
    // The rich view, made at once so that it always exists.
    TRichEditURL *RichEdit() const { return FRichEdit; }

    // Shows the file in the text view in the given mode; false when it cannot be read.
    bool OpenText(const QString &AFileName, TNyBinHexMode AMode);
    // Shows the file in the rich view; false when it cannot be read.
    bool OpenRichText(const QString &AFileName);
    bool IsRichText() const { return Mode() == vmodeRTF && NyRichEdit(); }

    // Text modes: the caret's offset; rich text: the end of the selection.
    qint64 PosOffset() const;
    void SetPosOffset(qint64 AValue);
    int PosPercent() const { return TNyViewer::PosPercent(); }
    void SetPosPercent(int AValue);
    int PosLine() const { return TNyViewer::PosLine(); }
    void SetPosLine(int AValue);

    QByteArray TextSelText() const;
    QByteArray TextSelTextShort() const;
    QString TextSelTextW() const;
    QString TextSelTextShortW() const;

    bool FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AStartPos);
    bool FindNext(bool AFindPrevious);

    QColor HighlightColor() const { return TextColorHi(); }

private:
    // Puts the caret at a hit of the text view.
    bool PlaceCaretAtHit(bool AFound);

    TRichEditURL *FRichEdit = nullptr;
};

} // namespace viewer
