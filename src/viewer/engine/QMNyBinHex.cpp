/*
 * Adds a blinking caret to the text view and ties keys, mouse, scrolling and selection to it.
 * FCaretTextPosition, a zero-based position in the source, is the caret's real place;
 * FCaretPosition is its pixel place and is refreshed only while that position is on the page.
 * Caret moves end in PlaceCaretAtPos, which also recounts line, column and offset and emits
 * OnPositionChanged. FTextShiftPosition keeps the fixed end of a Shift selection, and
 * FCaretUpDownWishedX the x that vertical moves aim for.
 */
#include "viewer/engine/QMNyBinHex.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace viewer {

namespace {

constexpr int CaretWidth = 2;
constexpr int CaretHeight = 15;

// Keys listed here move the caret through CaretKey; keyPressEvent offers the others to the base
// view without modifiers.
bool IsNavigationKey(int AKey)
{
    switch (AKey) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

TQMNyBinHex::TQMNyBinHex(QWidget *AOwner)
    : TNyBinHex(AOwner)
{
    // Connected after the view's own handlers, so they see the new page.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { AfterVerticalScroll(); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { AfterHorizontalScroll(); });
    // The flash time covers one on and one off phase, so half of it is one phase: 1000 ms gives
    // 500. The floor of 100 keeps a flash time of 0 from firing the timer without pause.
    FCaretBlink.setInterval(std::max(QApplication::cursorFlashTime() / 2, 100));
    connect(&FCaretBlink, &QTimer::timeout, this, [this] {
        FCaretBlinkOn = !FCaretBlinkOn;
        viewport()->update();
    });
}

// ---------------------------------------------------------------- caret

void TQMNyBinHex::PlaceCaretAtPos(qint64 APos)
{
    // Off the page only the text position and the counters below change. The pixel place stays
    // stale until a scroll brings the position back and AfterVerticalScroll calls this again.
    if (IsPosOnPage(APos)) {
        PosToClientPoint(APos, FCaretPosition);
        // FCaretCreated is true only between focus in and focus out, so moving the caret of an
        // unfocused view does not show it.
        if (FCaretCreated && !FCaretVisible)
            FCaretVisible = true;
        // A moved caret is drawn at once, even if it was in the dark phase of its blink.
        FCaretBlinkOn = true;
        viewport()->update();
    }
    FCaretTextPosition = APos;
    // Both are counted in the text, not on the page: the page may not show
    // the caret yet, and a wrapped line spans several of its rows.
    FCaretRowNumber = LineNumberOfPos(APos);
    FCaretColumnNumber = APos - (FCaretRowNumber > 0 ? LineStartInSource(int(FCaretRowNumber)) : 0) + 1;
    FCaretPositionOffset = APos + 1;
    // SetPosOffset sets this flag so that a jump also moves the fixed end for later Shift
    // selections. It serves one call and is then cleared.
    if (FUpdateTextShiftPosition) {
        SetMouseStartShift(APos);
        FTextShiftPosition = APos;
        FUpdateTextShiftPosition = false;
    }
    Q_EMIT OnPositionChanged();
}

void TQMNyBinHex::SetCaretTextPosition(qint64 APos)
{
    // The file size itself is allowed: it is the place behind the last character.
    FCaretTextPosition = std::clamp<qint64>(APos, 0, std::max<qint64>(FileSize(), 0));
    // The page is drawn first: the caret's column is counted on it.
    Redraw();
    PlaceCaretAtPos(FCaretTextPosition);
}

void TQMNyBinHex::PlaceCaretAtPoint(int AX, int AY)
{
    // A negative answer means there is no text position at the point, and the caret stays where it
    // was.
    const qint64 pos = PosAtPoint(QPoint(AX, AY), false);
    if (pos < 0)
        return;
    FCaretTextPosition = pos;
    PlaceCaretAtPos(pos);
}

void TQMNyBinHex::EnsureCaretVisible()
{
    // A caret scrolled off the page is brought back by an empty selection at its position, made
    // with the same flags as in SelectHit. This replaces the current selection, which CaretKey
    // sets anew at its end.
    if (FCaretVerticallyOutOfView) {
        SetSelection(FCaretTextPosition, 0, true, true, true);
        PlaceCaretAtPos(FCaretTextPosition);
        FCaretVerticallyOutOfView = false;
    } else if (FCaretPosition.x() < 0 || FCaretPosition.x() > viewport()->width()) {
        ScrollHorizontally(FCaretPosition.x());
        PlaceCaretAtPos(FCaretTextPosition);
    }
}

// Handles a scroll that has already happened. A caret that left the page is hidden and flagged,
// not moved, so the next navigation key returns the view to it through EnsureCaretVisible.
void TQMNyBinHex::AfterVerticalScroll()
{
    if (IsPosOnPage(FCaretTextPosition)) {
        PlaceCaretAtPos(FCaretTextPosition);
        FCaretVerticallyOutOfView = false;
    } else if (FCaretVisible) {
        FCaretVisible = false;
        FCaretVerticallyOutOfView = true;
        viewport()->update();
    }
}

void TQMNyBinHex::AfterHorizontalScroll()
{
    PlaceCaretAtPos(FCaretTextPosition);
}

void TQMNyBinHex::paintEvent(QPaintEvent *AEvent)
{
    // The base paints the text first; the caret would vanish under it otherwise.
    TNyBinHex::paintEvent(AEvent);
    if (!CaretShown() || !FCaretBlinkOn)
        return;
    QPainter painter(viewport());
    painter.fillRect(QRect(FCaretPosition, QSize(CaretWidth, CaretHeight)), palette().color(QPalette::Text));
}

QVariant TQMNyBinHex::inputMethodQuery(Qt::InputMethodQuery AQuery) const
{
    if (AQuery == Qt::ImCursorRectangle)
        return QRect(FCaretPosition, QSize(CaretWidth, CaretHeight));
    return TNyBinHex::inputMethodQuery(AQuery);
}

void TQMNyBinHex::focusInEvent(QFocusEvent *AEvent)
{
    TNyBinHex::focusInEvent(AEvent);
    FCaretCreated = true;
    if (!FCaretVisible) {
        PlaceCaretAtPos(FCaretTextPosition);
        FCaretVisible = true;
    }
    FCaretBlink.start();
    Q_EMIT OnSelectionChange();
}

void TQMNyBinHex::focusOutEvent(QFocusEvent *AEvent)
{
    TNyBinHex::focusOutEvent(AEvent);
    if (!FCaretCreated)
        return;
    FCaretVisible = false;
    // With this off, PlaceCaretAtPos can still move the caret but no longer makes it visible.
    FCaretCreated = false;
    FCaretBlink.stop();
    viewport()->update();
}

// ---------------------------------------------------------------- selection and position

void TQMNyBinHex::SelectLineAtPos(qint64 APos, TNyLineType ALineType)
{
    SelectSpan(ALineType, APos);
    // An empty span leaves the caret alone.
    if (SelLength() > 0)
        PlaceCaretAtPos(SelStart() + SelLength());
}

void TQMNyBinHex::SelectLine()
{
    if (!hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus();
    if (FCaretTextPosition >= 0)
        SelectLineAtPos(FCaretTextPosition, vbLineAll);
}

void TQMNyBinHex::SelectAll()
{
    setFocus();
    TNyBinHex::SelectAll();
}

void TQMNyBinHex::UpdateForSelectionBySearch()
{
    PlaceCaretAtPos(SearchResultStart() + SearchResultLength());
}

void TQMNyBinHex::SelectHit(qint64 AStart, qint64 ALength)
{
    SetSelection(AStart, ALength, true, true, true);
    FTextShiftPosition = AStart;
    SetMouseStartShift(AStart);
    PlaceCaretAtPos(AStart + ALength);
}

void TQMNyBinHex::SetPosOffset(qint64 AValue)
{
    if (!IsPosOnPage(AValue))
        TNyBinHex::SetPosOffset(AValue);
    // PlaceCaretAtPos reads this flag, so it is set before the call. In a file of 10, offset 3
    // puts the caret at position 2, while 10 or more puts it at 10, behind the last character.
    FUpdateTextShiftPosition = true;
    // Offset 0 (0 percent) is the start, not a place before it.
    PlaceCaretAtPos(AValue < FileSize() ? std::max<qint64>(AValue - 1, 0) : FileSize());
}

void TQMNyBinHex::SetPosLine(int AValue)
{
    // Lines are counted before the index is asked, and an empty index makes the call do nothing.
    // Line starts are zero-based and offsets 1-based: a start at 100 goes on as offset 101 and the
    // caret lands at 100.
    CountLines(TextGutterLinesBufSize());
    if (!LineIndexEmpty())
        SetPosOffset(LineStartInSource(AValue) + 1);
}

void TQMNyBinHex::SetPosPercent(int AValue)
{
    // Multiplying before dividing keeps small files exact: 50 percent of 7 gives 3, where dividing
    // first would give 0.
    SetPosOffset(FileSize() * std::clamp(AValue, 0, 100) / 100);
}

// ---------------------------------------------------------------- mouse

void TQMNyBinHex::mousePressEvent(QMouseEvent *AEvent)
{
    try {
        // Asked before the base class sees the press. The flag makes CaretPress put the caret at
        // the selection's end instead of under the mouse.
        if (TriClickArmed())
            FSetCaretAtSelEnd = true;
        TNyBinHex::mousePressEvent(AEvent);
        CaretPress(AEvent);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TQMNyBinHex::CaretPress(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton || AEvent->button() == Qt::RightButton) {
        if (FSetCaretAtSelEnd) {
            // The caret takes the selection's end and both fixed ends its start, so a following
            // Shift move extends the whole selection rather than starting at the click.
            PlaceCaretAtPos(SelStart() + SelLength());
            SetMouseStartShift(SelStart());
            FTextShiftPosition = SelStart();
        } else {
            const QPoint point = AEvent->position().toPoint();
            PlaceCaretAtPoint(point.x(), point.y());
            FTextShiftPosition = FCaretTextPosition;
            // A click sets a new target x for later Up and Down moves.
            FCaretUpDownWishedX = FCaretPosition.x();
        }
    }
    FSetCaretAtSelEnd = false;
}

void TQMNyBinHex::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    try {
        // The word first, then the press of this second click, which puts
        // the caret at the word's end.
        if (AEvent->button() == Qt::LeftButton && MouseStartDbl() >= 0) {
            SetDblClickSeen();
            DisarmTriClick();
            SelectClickedWord(MouseStartDbl());
            if (SelLength() > 0)
                PlaceCaretAtPos(SelStart() + SelLength());
            // CaretPress below consumes this; without it the click point would pull the caret back
            // from the word's end.
            FSetCaretAtSelEnd = true;
            SetMouseStartShift(SelStart());
            FTextShiftPosition = SelStart();
        }
        TNyBinHex::mousePressEvent(AEvent);
        CaretPress(AEvent);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TQMNyBinHex::mouseMoveEvent(QMouseEvent *AEvent)
{
    TNyBinHex::mouseMoveEvent(AEvent);
    // Moves without the left button reach only the base class, so hovering never drags the caret
    // along.
    if (!(AEvent->buttons() & Qt::LeftButton))
        return;
    try {
        const QPoint point = AEvent->position().toPoint();
        PlaceCaretAtPoint(point.x(), point.y());
        FCaretUpDownWishedX = FCaretPosition.x();
        Q_EMIT OnSelectionChange();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TQMNyBinHex::wheelEvent(QWheelEvent *AEvent)
{
    TNyBinHex::wheelEvent(AEvent);
    AfterVerticalScroll();
}

void TQMNyBinHex::MiddleScrollTick()
{
    TNyBinHex::MiddleScrollTick();
    AfterVerticalScroll();
    AfterHorizontalScroll();
}

// ---------------------------------------------------------------- keyboard

int TQMNyBinHex::XOfPos(qint64 APos, int ADefault) const
{
    // The default is the answer whenever PosToClientPoint leaves the point untouched. Callers pick
    // one that lies outside the view.
    QPoint point(ADefault, 0);
    PosToClientPoint(APos, point);
    return point.x();
}

// Whether the view scrolls for the key before the caret moves: only when
// the caret stands at the edge the key moves it towards.
bool TQMNyBinHex::KeyGoesToBase(int AKey, bool ACtrl) const
{
    const int x = FCaretPosition.x();
    const int y = FCaretPosition.y();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int lineHeight = FontHeight();
    switch (AKey) {
    case Qt::Key_Left:
        return x <= 0;
    case Qt::Key_Right:
        return x >= width - FontWidthDigits();
    case Qt::Key_Down:
        // With height 300 and line height 15 the limit is 270, so the view scrolls once the caret
        // stands in the last two line heights.
        return ACtrl || y >= height - 2 * lineHeight;
    case Qt::Key_Up:
        return ACtrl || y <= 0;
    case Qt::Key_End:
        // A line end beyond the right border needs the view to scroll first. The default of width
        // makes an end without a pixel place count as beyond it.
        return ACtrl || XOfPos(FindSpanEdge(vbLineAll, true, FCaretTextPosition), width) >= width;
    case Qt::Key_Home:
        return ACtrl || XOfPos(FindSpanEdge(vbLineAll, false, FCaretTextPosition), -1) < 0;
    case Qt::Key_PageDown:
        // A plain page key always scrolls. With Ctrl the caret first goes to the page's edge, and
        // only from there does the view scroll.
        return !ACtrl || y >= height - 2 * lineHeight;
    case Qt::Key_PageUp:
        return !ACtrl || y <= 0;
    default:
        return true;
    }
}

void TQMNyBinHex::keyPressEvent(QKeyEvent *AEvent)
{
    StopMiddleScroll();
    try {
        const int key = AEvent->key();
        const Qt::KeyboardModifiers modifiers = AEvent->modifiers() & ~Qt::KeypadModifier;
        if (!IsNavigationKey(key)) {
            // The view's own Ctrl shortcuts do not act here: the window's
            // commands copy and select.
            if (!BaseKeyPress(key, Qt::NoModifier))
                QAbstractScrollArea::keyPressEvent(AEvent);
            return;
        }
        CaretKey(key, modifiers);
        AEvent->accept();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TQMNyBinHex::CaretKey(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool ctrl = AModifiers.testFlag(Qt::ControlModifier);
    const bool shift = AModifiers.testFlag(Qt::ShiftModifier);
    // KeyGoesToBase and the row arithmetic below read the caret's pixel place, so the caret has to
    // be on the page first.
    EnsureCaretVisible();
    const bool passed = KeyGoesToBase(AKey, ctrl);
    if (passed) {
        // Only End and Home keep Ctrl for the base view. Ctrl+Down, for example, reaches it as a
        // plain Down.
        const bool keepCtrl = ctrl && (AKey == Qt::Key_End || AKey == Qt::Key_Home);
        BaseKeyPress(AKey, keepCtrl ? Qt::ControlModifier : Qt::NoModifier);
    }

    const int y = FCaretPosition.y();
    const int height = viewport()->height();
    const int lineHeight = FontHeight();
    const qint64 pos = FCaretTextPosition;
    // Positions count bytes, so one character is a step of 2 in Unicode mode.
    const int charSize = IsModeUnicode() ? 2 : 1;
    switch (AKey) {
    case Qt::Key_PageDown:
        PlaceCaretAtPoint(FCaretUpDownWishedX, ctrl ? height - lineHeight : y);
        break;
    case Qt::Key_PageUp:
        PlaceCaretAtPoint(FCaretUpDownWishedX, ctrl ? 0 : y);
        break;
    case Qt::Key_End:
        if (ctrl) {
            SetPosOffset(FileSize());
            PlaceCaretAtPoint(0, height);
        } else {
            // One character is added to the edge to stand behind it: edge 9 gives 10, or 11 in
            // Unicode mode.
            PlaceCaretAtPos(FindSpanEdge(vbLineAll, true, pos) + charSize);
        }
        FCaretUpDownWishedX = FCaretPosition.x();
        break;
    case Qt::Key_Home:
        PlaceCaretAtPos(ctrl ? 0 : FindSpanEdge(vbLineAll, false, pos));
        FCaretUpDownWishedX = FCaretPosition.x();
        break;
    case Qt::Key_Left: {
        qint64 target = pos - charSize;
        if (ctrl) {
            target = FindSpanEdge(vbLineWord, false, pos);
            // At a word's start the edge is the caret's own place; one character less lets the
            // next search find the word before. Position 6 with edge 6 gives 5.
            if (target > 0 && target == pos)
                target -= charSize;
        }
        MoveCaretSideways(target, true);
        break;
    }
    case Qt::Key_Right: {
        qint64 target = pos + charSize;
        if (ctrl) {
            const qint64 edge = FindSpanEdge(vbLineWord, true, pos);
            target = edge + charSize;
            // Edge 4 and position 5 would give target 5 and no move, so the step goes one
            // character further, to 6.
            if (target > 0 && target == pos)
                target = edge + 2 * charSize;
        }
        MoveCaretSideways(target, false);
        break;
    }
    case Qt::Key_Down:
        // After a scroll the same y already shows another line; otherwise the caret goes one line
        // height down.
        PlaceCaretAtPoint(FCaretUpDownWishedX, passed ? y : y + lineHeight);
        break;
    case Qt::Key_Up:
        PlaceCaretAtPoint(FCaretUpDownWishedX, passed ? y : y - lineHeight);
        break;
    default:
        break;
    }

    EnsureCaretVisible();
    const qint64 caret = FCaretTextPosition;
    // The selection spans the fixed end and the caret in either order: fixed end 10 and caret 4
    // select 6 from position 4. Without Shift the fixed end follows the caret.
    if (shift)
        SetSelection(std::max<qint64>(0, std::min(FTextShiftPosition, caret)), std::abs(caret - FTextShiftPosition),
                     false, true, true);
    else {
        SelectNone(true);
        FTextShiftPosition = caret;
    }
}

// A target on the caret's row is scrolled into view and takes the caret;
// one on another row, or off the page, leaves it where it is.
void TQMNyBinHex::MoveCaretSideways(qint64 ATarget, bool ALeft)
{
    // If no pixel place is found, y stays -1 and does not match the caret's row, so the caret does
    // not move.
    QPoint point(-1, -1);
    if (ATarget >= 0 && IsPosOnPage(ATarget)) {
        PosToClientPoint(ATarget, point);
        if (point.y() == FCaretPosition.y()) {
            if (ALeft && point.x() < 0)
                ScrollHorizontally(point.x());
            else if (!ALeft && point.x() > viewport()->width())
                ScrollHorizontally(point.x() - viewport()->width());
            // Placed after the scroll, so the pixel place is counted for the shifted view.
            PlaceCaretAtPos(ATarget);
        }
    }
    FCaretUpDownWishedX = FCaretPosition.x();
}

} // namespace viewer
