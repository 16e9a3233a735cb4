/*
 * Measures, places and paints the application's single tip window. Header has to be set before
 * CalcHintRect, whose size, once positioned, goes to ActivateHint; UpdateBitmap repeats both steps
 * for a new thumbnail. Painting does not measure again: it relies on the FHeaderHeight and
 * WideCaption left by the earlier calls, so a changed Header needs a new CalcHintRect before the
 * next paint.
 */
#include "panels/QMHintWindow.h"

#include "foundation/uColors.h"
#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

namespace panels {

namespace {

constexpr int TextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
constexpr int SkinPartText = 4;
constexpr int SkinPartBackground = 5;
// Room the measured text gets to the right and below.
constexpr int TextSlackRight = 6;
constexpr int TextSlackBottom = 2;
constexpr int TextInset = 5;
// The picture keeps this much room above and below it.
constexpr int PictureFrame = 10;

QPointer<TQMHintWindow> &TheInfoTip()
{
    static QPointer<TQMHintWindow> tip;
    return tip;
}

void FreeInfoTip()
{
    // The QPointer is null if the window is already gone, and deleting null does nothing.
    delete TheInfoTip().data();
}

QFont Bold(QFont Font)
{
    Font.setBold(true);
    return Font;
}

QRect Measured(const QFont &Font, int MaxWidth, const QString &Text)
{
    // The height is practically unlimited, so only MaxWidth makes the text wrap.
    return QFontMetrics(Font).boundingRect(QRect(0, 0, MaxWidth, 0x7FFFFF), TextFlags, Text);
}

} // namespace

TQMHintWindow::TQMHintWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("InfoTipWindow"));
    setFont(QApplication::font());
}

QRect TQMHintWindow::CalcHintRect(int MaxWidth, const QString &AHint)
{
    FHeaderHeight = 0;
    WideCaption = AHint;
    const QRect text = Measured(font(), MaxWidth, AHint);
    // QRect::right() is one less than the width, hence the + 1. With MaxWidth 500, text 120 wide
    // gives 126 + 20 = 146, and text 498 wide is capped at 500 + 20 = 520.
    int width = std::min(text.right() + 1 + TextSlackRight, MaxWidth) + 2 * SideMargin;
    int height = text.bottom() + 1 + TextSlackBottom;
    if (!FPicture.isNull()) {
        width += FPicture.width() + PictureGap;
        height = std::max(height, FPicture.height() + PictureFrame);
    }
    if (!Header.isEmpty()) {
        const QRect header = Measured(Bold(font()), MaxWidth, Header);
        width = std::max(width, header.width() + 2 * SideMargin);
        FHeaderHeight = header.height();
        height += FHeaderHeight;
    }
    return {0, 0, width, height};
}

void TQMHintWindow::ActivateHint(const QRect &Rect, const QString &AHint)
{
    WideCaption = AHint;
    setGeometry(Rect);
    show();
    // A visible tip given the same rectangle would otherwise not repaint for a new text.
    update();
}

void TQMHintWindow::UpdateBitmap(const QImage &Thumb)
{
    // Stored first, because CalcHintRect reserves room from FPicture.
    FPicture = Thumb;
    const QRect size = CalcHintRect(MaxTextWidth, WideCaption);
    ActivateHint(QRect(geometry().topLeft(), size.size()), WideCaption);
}

void TQMHintWindow::HideHint()
{
    hide();
    Tag = -1;
    // Otherwise the next CalcHintRect would still reserve room for this picture.
    FPicture = QImage();
}

QRect TQMHintWindow::BodyRect() const
{
    // A picture 96 wide moves the left edge to 5 + 96 + 5 = 106, past the picture and its gap.
    QRect body = rect().adjusted(TextInset, 0, -TextInset, 0);
    if (!FPicture.isNull())
        body.setLeft(body.left() + FPicture.width() + PictureGap);
    if (!Header.isEmpty())
        body.setTop(FHeaderHeight);
    return body;
}

void TQMHintWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), foundation::ColorToQColor(foundation::GetSkinColor(SkinPartBackground, false)));
    const QColor ink = foundation::ColorToQColor(foundation::GetSkinColor(SkinPartText, false));
    painter.setPen(ink);
    if (!Header.isEmpty()) {
        painter.drawLine(0, FHeaderHeight, width() - TextInset, FHeaderHeight);
        painter.setFont(Bold(font()));
        painter.drawText(QRect(TextInset, 0, width() - 2 * TextInset, FHeaderHeight), TextFlags, Header);
        painter.setFont(font());
    }
    // The picture is drawn over the painted background, so its transparent
    // parts show the tip's colour.
    if (!FPicture.isNull())
        painter.drawImage(QPoint(TextInset, FHeaderHeight + TextInset), FPicture);
    painter.drawText(BodyRect(), TextFlags, WideCaption);
}

TQMHintWindow &InfoTipWindow()
{
    QPointer<TQMHintWindow> &tip = TheInfoTip();
    if (!tip) {
        tip = new TQMHintWindow;
        // Runs while the application object is being destroyed, since a widget must not outlive
        // it.
        qAddPostRoutine(FreeInfoTip);
    }
    return *tip;
}

bool InfoTipWindowExists()
{
    return !TheInfoTip().isNull();
}

} // namespace panels
