/*
 * Classifies the lines of the FTP log and draws each in the colour of its kind. The delegate reads
 * a line from the model, gets its colour from FTPLogLineColor, which relies on FTPLogLineKindOf,
 * and paints the text over the background drawn by the style. A connection change reported to the
 * frame is passed on to the drives pane.
 */
#include "panels/uFrame2FTPLog.h"

#include "foundation/uSkinColors.h"
#include "panels/frmFrame2.h"
#include "panels/uFrame2Drives.h"

#include <QApplication>
#include <QPainter>

namespace panels {

namespace {

const QColor FTPErrorColor(255, 0, 0);
const QColor FTPReplyColor(0, 128, 0);
constexpr int FTPLogTextMargin = 2;

} // namespace

TFTPLogLineKind FTPLogLineKindOf(const QString &Line)
{
    if (Line.startsWith(u'>'))
        return TFTPLogLineKind::Client;
    if (!Line.startsWith(u'<'))
        return TFTPLogLineKind::Other;
    // The first character after the separator decides: "< srv : 550 No file" has its separator at
    // 5, so position 8 holds "5" and the line is an error, while 226 there makes it a reply. A
    // missing separator, or nothing after it, leaves a null character and also counts as a reply.
    const qsizetype separator = Line.indexOf(QLatin1String(" : "));
    const QChar code = separator >= 0 && separator + 3 < Line.size() ? Line.at(separator + 3) : QChar();
    return code == u'4' || code == u'5' ? TFTPLogLineKind::ServerError : TFTPLogLineKind::ServerReply;
}

QColor FTPLogLineColor(const QString &Line, const QColor &DefaultText)
{
    switch (FTPLogLineKindOf(Line)) {
    case TFTPLogLineKind::ServerError:
        return FTPErrorColor;
    case TFTPLogLineKind::ServerReply:
        return FTPReplyColor;
    case TFTPLogLineKind::Client:
    case TFTPLogLineKind::Other:
        break;
    }
    return DefaultText;
}

// Selected and empty lines keep the style's drawing; the others are drawn
// on one line, vertically centred, in the colour of their kind.
void TFTPLogDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const QString line = Index.data(Qt::DisplayRole).toString();
    if (line.isEmpty() || (Option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(Painter, Option, Index);
        return;
    }
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    // With the text removed, the style draws only the background and decorations; otherwise the
    // line would appear twice, in two colours.
    option.text.clear();
    const QWidget *widget = Option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
    const QColor defaultText = foundation::ColorToQColor(foundation::GetSkinColor(0, false));
    // The view uses the same painter for its other cells, so the pen must be put back afterwards.
    Painter->save();
    Painter->setPen(FTPLogLineColor(line, defaultText));
    const QRect textRect = Option.rect.adjusted(FTPLogTextMargin, 0, -FTPLogTextMargin, 0);
    const Qt::Alignment alignment = Qt::AlignVCenter | (Option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    Painter->drawText(textRect, int(alignment) | Qt::TextSingleLine, line);
    Painter->restore();
}

// The frame's side

void TFrame2::FTPConnectionChange(QObject *, const QString &FTPName, int Index, FTPConnectionAction Action)
{
    FDrives->FTPConnectionChanged(FTPName, Index, Action);
}

} // namespace panels
