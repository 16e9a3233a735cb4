/*
 * Draws a label's text shortened to the width it has, and lets layouts shrink the label down to
 * three dots.
 */
#include "foundation/uElidedLabel.h"

#include <QPainter>

namespace foundation {

void TElidedLabel::SetYieldsSpace(bool Yields)
{
    FYieldsSpace = Yields;
    // Tells the layout to ask for sizeHint again, as the flag changes its answer.
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return FYieldsSpace ? QSize(minimumSizeHint().width(), whole.height()) : whole;
}

QSize TElidedLabel::minimumSizeHint() const
{
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")) + margins, QLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()), shown);
}

} // namespace foundation
