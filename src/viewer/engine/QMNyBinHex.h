#pragma once

#include "viewer/engine/NyBinHex.h"

#include <QTimer>

namespace viewer {

// The text view of the viewer window: the text view with a blinking caret
// that keys and mouse move through the text, Shift-extended selection from
// the caret, and the caret's place as line, column and 1-based offset.
class TQMNyBinHex : public TNyBinHex {
    Q_OBJECT

public:
    explicit TQMNyBinHex(QWidget *AOwner = nullptr);

    // Selects the text line that holds the caret.
    void SelectLine();
    // Selects the span around a position and puts the caret at its end.
    void SelectLineAtPos(qint64 APos, TNyLineType ALineType);
    void SelectAll() override;
    // Puts the caret after the hit of the last search.
    void UpdateForSelectionBySearch();
    // Selects a hit found by any search, scrolled into view, and puts the
    // caret after it; Shift extends from the hit's start.
    void SelectHit(qint64 AStart, qint64 ALength);

    qint64 CaretRowNumber() const { return FCaretRowNumber; }
    qint64 CaretColumnNumber() const { return FCaretColumnNumber; }
    qint64 CaretPositionOffset() const { return FCaretPositionOffset; }
    qint64 CaretTextPosition() const { return FCaretTextPosition; }
    // Puts the caret before the character at APos (a new view of the same
    // file takes the caret of the previous one).
    void SetCaretTextPosition(qint64 APos);
    QPoint CaretPosition() const { return FCaretPosition; }
    bool CaretShown() const { return FCaretCreated && FCaretVisible; }

    // The setters take the caret along: an offset is 1-based.
    void SetPosOffset(qint64 AValue);
    void SetPosLine(int AValue);
    void SetPosPercent(int AValue);

    QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;

Q_SIGNALS:
    void OnPositionChanged();

protected:
    void MiddleScrollTick() override;
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;

private:
    void PlaceCaretAtPos(qint64 APos);
    void PlaceCaretAtPoint(int AX, int AY);
    void EnsureCaretVisible();
    void AfterVerticalScroll();
    void AfterHorizontalScroll();
    void CaretPress(QMouseEvent *AEvent);
    void CaretKey(int AKey, Qt::KeyboardModifiers AModifiers);
    bool KeyGoesToBase(int AKey, bool ACtrl) const;
    void MoveCaretSideways(qint64 ATarget, bool ALeft);
    int XOfPos(qint64 APos, int ADefault) const;

    qint64 FCaretRowNumber = 0;
    qint64 FCaretColumnNumber = 0;
    qint64 FCaretPositionOffset = 0;
    bool FUpdateTextShiftPosition = false;
    bool FCaretCreated = false;
    bool FCaretVisible = false;
    QPoint FCaretPosition{0, 0};
    qint64 FCaretTextPosition = 0;
    qint64 FTextShiftPosition = 0;
    int FCaretUpDownWishedX = 0;
    bool FCaretVerticallyOutOfView = false;
    bool FSetCaretAtSelEnd = false;
    QTimer FCaretBlink;
    bool FCaretBlinkOn = true;
};

} // namespace viewer
