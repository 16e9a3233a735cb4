/*
 * Finds addresses in the loaded text, gives them link formatting, and passes clicks on them to the
 * owner as a signal. InitURL works on the document as it stands, so it has to run after the text
 * is loaded and again after each new load. The context menu is built afresh for each request from
 * the captions stored last.
 */
#include "viewer/RichEditURL.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace viewer {

namespace {

const QRegularExpression &AddressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:\b(?:https?|ftp|file)://|\bmailto:|\bwww\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Punctuation that ends a sentence is not part of the address before it.
qsizetype AddressLength(QStringView match)
{
    qsizetype length = match.size();
    while (length > 0 && QStringView(u".,;:!?)]}'").contains(match[length - 1]))
        --length;
    return length;
}

QString HrefOf(const QString &address)
{
    return address.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + address
                                                                          : address;
}

} // namespace

TRichEditURL::TRichEditURL(QWidget *AParent)
    : QTextBrowser(AParent), FCopyCaption(tr("&Copy")), FSelectAllCaption(tr("Select &All"))
{
    setObjectName(QStringLiteral("VRichEdit"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Comes after setReadOnly, which sets interaction flags of its own. Without
    // LinksAccessibleByMouse there would be no anchorClicked to forward.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { Q_EMIT URLClick(url.toString()); });
}

QString TRichEditURL::TextEncodingName() const
{
    return FLoadedAsRtf ? QStringLiteral("RTF") : QStringLiteral("UTF-8");
}

void TRichEditURL::SetPopupCaptions(const QString &ACopy, const QString &ASelectAll)
{
    FCopyCaption = ACopy;
    FSelectAllCaption = ASelectAll;
}

void TRichEditURL::InitURL()
{
    QTextCharFormat link;
    link.setAnchor(true);
    link.setFontUnderline(true);
    link.setForeground(palette().link());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (auto it = AddressPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype length = AddressLength(match.capturedView());
            QTextCursor cursor(block);
            // A cursor reports the format of the character before it, so one past the start gives
            // the format of the match's first character.
            cursor.setPosition(block.position() + match.capturedStart() + 1);
            if (cursor.charFormat().isAnchor())
                continue;
            cursor.setPosition(block.position() + match.capturedStart());
            cursor.setPosition(block.position() + match.capturedStart() + length, QTextCursor::KeepAnchor);
            link.setAnchorHref(HrefOf(match.captured().left(length)));
            // Merging changes just the properties set in link, so font, size and weight of the
            // loaded text survive.
            cursor.mergeCharFormat(link);
        }
    }
}

void TRichEditURL::contextMenuEvent(QContextMenuEvent *AEvent)
{
    // Shown without a nested event loop, so the view may go while it is open.
    auto *menu = new QMenu(this);
    // The menu is a child of the view; without this, each right click would leave one more menu
    // alive until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(FCopyCaption, this, &QTextEdit::copy);
    copy->setEnabled(textCursor().hasSelection());
    menu->addSeparator();
    menu->addAction(FSelectAllCaption, this, &QTextEdit::selectAll);
    menu->popup(AEvent->globalPos());
}

} // namespace viewer
