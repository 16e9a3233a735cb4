/*
 * Stacks an elided label and a read-only edit box and shows one of them at a time. FPath keeps the
 * full path, from which the label's text is computed anew on each resize; clicks, focus loss and
 * Escape reach the pane through the event filter on both children.
 */
#include "viewer/uViewerPathLabel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace viewer {

TViewerPathLabel::TViewerPathLabel(QWidget *AParent)
    : QStackedWidget(AParent), lblCurFile(new QLabel(this)), edCurFile(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PnlCurFile"));
    lblCurFile->setObjectName(QStringLiteral("lblCurFile"));
    edCurFile->setObjectName(QStringLiteral("edCurFile"));
    lblCurFile->setTextFormat(Qt::PlainText);
    lblCurFile->setContentsMargins(4, 1, 4, 1);
    edCurFile->setReadOnly(true);
    addWidget(lblCurFile);
    addWidget(edCurFile);
    lblCurFile->installEventFilter(this);
    edCurFile->installEventFilter(this);
    // The ignored width keeps a long path from widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(edCurFile->sizeHint().height());
}

void TViewerPathLabel::SetPath(const QString &APath)
{
    FPath = APath;
    ShowLabel();
}

void TViewerPathLabel::Elide()
{
    // The 8 is the label's left and right margin of 4 each: 200 pixels leave 192 for text.
    lblCurFile->setText(lblCurFile->fontMetrics().elidedText(FPath, Qt::ElideMiddle, std::max(width() - 8, 0)));
}

void TViewerPathLabel::resizeEvent(QResizeEvent *AEvent)
{
    QStackedWidget::resizeEvent(AEvent);
    Elide();
}

void TViewerPathLabel::ShowEdit()
{
    edCurFile->setText(FPath.trimmed());
    setCurrentWidget(edCurFile);
    edCurFile->selectAll();
    edCurFile->setFocus();
}

void TViewerPathLabel::ShowLabel()
{
    Elide();
    setCurrentWidget(lblCurFile);
}

bool TViewerPathLabel::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == lblCurFile && AEvent->type() == QEvent::MouseButtonRelease && !FPath.isEmpty()) {
        ShowEdit();
        return true;
    }
    if (AWatched == edCurFile) {
        // Swapping pages takes the focus from the edit box too; the page test keeps that from
        // calling ShowLabel again.
        if (AEvent->type() == QEvent::FocusOut && currentWidget() == edCurFile) {
            ShowLabel();
        } else if (AEvent->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Escape) {
            ShowLabel();
            return true;
        }
    }
    return QStackedWidget::eventFilter(AWatched, AEvent);
}

} // namespace viewer
