#include "viewer/NyxPanel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace viewer {

TNyTextPanel::TNyTextPanel(QWidget *AParent)
    : QFrame(AParent)
    , lab(new QLabel(this))
{
    setAutoFillBackground(true);
    lab->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lab->setWordWrap(true);
    lab->installEventFilter(this);
    lab->setCursor(Qt::PointingHandCursor);
    SetLabCaption(QStringLiteral("Format not known"));
}

QString TNyTextPanel::LabCaption() const
{
    return FCaption;
}

void TNyTextPanel::SetLabCaption(const QString &AValue)
{
    FCaption = AValue;
    lab->setText(QString(AValue).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    FitHeight();
}

void TNyTextPanel::SetColor(const QColor &AColor)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, AColor);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
}

bool TNyTextPanel::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == lab && AEvent->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton && FOnLabClick) {
        // The handler may hide or reload the viewer; a copy keeps it alive
        // while it runs.
        const auto handler = FOnLabClick;
        handler();
        return true;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TNyTextPanel::resizeEvent(QResizeEvent *AEvent)
{
    QFrame::resizeEvent(AEvent);
    FitHeight();
}

void TNyTextPanel::FitHeight()
{
    const int width = qMax(1, this->width());
    const int labelHeight = lab->heightForWidth(width);
    lab->setGeometry(0, 2, width, labelHeight);
    setFixedHeight(labelHeight + 4);
}

} // namespace viewer
