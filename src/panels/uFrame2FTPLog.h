#pragma once

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

// The FTP protocol log under a panel's list while it shows a server. A
// line starts with "<" for what the server answered and ">" for what the
// program sent; after the first " : " comes the reply code or the command.
// Error replies are drawn red, other replies green, sent lines in the
// skin's text colour. The password never reaches the log: the FTP client
// writes its own line for it.
namespace panels {

enum class TFTPLogLineKind { Other, ServerError, ServerReply, Client };

TFTPLogLineKind FTPLogLineKindOf(const QString &Line);
// The colour of a line that is not selected; DefaultText for sent lines
// and for anything else.
QColor FTPLogLineColor(const QString &Line, const QColor &DefaultText);

class TFTPLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

} // namespace panels
