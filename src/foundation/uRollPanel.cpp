/*
 * Implements a panel that rolls up to its header and down again, together with the header strip
 * itself. A click on the header or its button reaches HeaderClicked, which flips the state through
 * SetRollState. That computes the final heights of panel and parent once, and then either the
 * timer drives RollStep or FinishRoll jumps there directly. Both kinds of roll end in FinishRoll,
 * which sets the exact targets and emits RollFinished. The height helpers hide whether a widget is
 * sized by its parent's layout or by itself.
 */
#include "foundation/uRollPanel.h"

#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace foundation {

namespace {

// Glyphs of the toggle button: collapse while expanded, expand while
// collapsed.
constexpr char16_t ExpandedGlyph = 0x25B4;
constexpr char16_t CollapsedGlyph = 0x25BE;
constexpr int RollStepInterval = 15;

bool inParentLayout(const QWidget *widget)
{
    return !widget->isWindow() && widget->parentWidget() && widget->parentWidget()->layout();
}

// Heights are explicit here: a widget placed by its parent's layout gets a
// fixed height, a window is resized once its own layout allows it.
void setControlHeight(QWidget *widget, int height)
{
    // A plain resize would be undone by the parent's layout at its next pass, so the height is
    // pinned through the minimum and maximum instead.
    if (inParentLayout(widget)) {
        widget->setFixedHeight(height);
        return;
    }
    // The window's layout still holds the minimum size from before the panel changed; activating
    // it first keeps the resize from being clamped to that old limit.
    if (widget->isWindow() && widget->layout())
        widget->layout()->activate();
    widget->resize(widget->width(), height);
}

int controlHeight(const QWidget *widget)
{
    // After setFixedHeight the layout may not have applied the new height yet, so height() could
    // still be the old one. The pinned value is what the next roll step has to count from.
    if (inParentLayout(widget) && widget->minimumHeight() == widget->maximumHeight())
        return widget->maximumHeight();
    return widget->height();
}

QFont boldened(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

TMLPanel::TMLPanel(QWidget *parent)
    : TSkinnedPanel(parent)
{
}

void TMLPanel::SetCaption(const QString &ACaption)
{
    FCaption = ACaption;
    update();
}

void TMLPanel::SetHovering(bool AHovering)
{
    MouseIsHovering = AHovering;
    update();
    Q_EMIT OnMouseHitStatusChanged(this);
}

void TMLPanel::enterEvent(QEnterEvent *event)
{
    TSkinnedPanel::enterEvent(event);
    SetHovering(true);
}

void TMLPanel::leaveEvent(QEvent *event)
{
    TSkinnedPanel::leaveEvent(event);
    SetHovering(false);
}

void TMLPanel::mouseReleaseEvent(QMouseEvent *event)
{
    TSkinnedPanel::mouseReleaseEvent(event);
    // The release must fall inside the header, so a press can be called off by dragging the mouse
    // out before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT OnClick(this);
}

QColor TMLPanel::BackgroundColor() const
{
    const QColor skinBody =
        ColorToQColor(SkinManager().CurrentSkin().Options(skncDockablePanelTitleBar, sknsNormal).Body.Color1);
    return skinBody.isValid() ? skinBody : TSkinnedPanel::BackgroundColor();
}

void TMLPanel::paintEvent(QPaintEvent *event)
{
    TSkinnedPanel::paintEvent(event);
    const TSkinState state = isEnabled() ? sknsNormal : sknsDisabled;
    const QColor skinText =
        ColorToQColor(SkinManager().CurrentSkin().Options(skncDockablePanelTitleBar, state).TextColor);
    QPainter painter(this);
    QFont captionFont = font();
    captionFont.setUnderline(MouseIsHovering);
    painter.setFont(captionFont);
    painter.setPen(skinText.isValid() ? skinText : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

TRollPanel::TRollPanel(QWidget *parent)
    : TSkinnedPanel(parent)
{
    setFont(QApplication::font("QMenu"));
    setFrameShape(QFrame::NoFrame);
    FExpandedHeigth = height();
    FHeaderCaption = QStringLiteral("Header_") + objectName();

    PanelHeader = new TMLPanel(this);
    PanelHeader->setFrameShape(QFrame::NoFrame);
    PanelHeader->SetColor(FHeaderColor);
    PanelHeader->setCursor(Qt::PointingHandCursor);
    PanelHeader->setFont(boldened(font()));
    PanelHeader->SetCaption(FHeaderCaption);
    PanelHeader->setFocusPolicy(Qt::NoFocus);
    connect(PanelHeader, &TMLPanel::OnClick, this, &TRollPanel::HeaderClicked);
    connect(PanelHeader, &TMLPanel::OnMouseHitStatusChanged, this, &TRollPanel::HeaderHovered);

    PanelButton = new QToolButton(PanelHeader);
    PanelButton->setAutoRaise(true);
    PanelButton->setFont(boldened(font()));
    PanelButton->setFixedWidth(ScaledPixelTable[FHeaderHeight]);
    PanelButton->setCursor(Qt::PointingHandCursor);
    PanelButton->setFocusPolicy(Qt::NoFocus);
    // The button handles its own mouse clicks and does not pass them to the header, so it needs
    // this connection and one click toggles once.
    connect(PanelButton, &QToolButton::clicked, this, [this] { HeaderClicked(PanelButton); });
    auto *headerLayout = new QHBoxLayout(PanelHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addStretch();
    headerLayout->addWidget(PanelButton);

    FRollTimer.setInterval(RollStepInterval);
    connect(&FRollTimer, &QTimer::timeout, this, &TRollPanel::RollStep);
    PlaceHeader();
    RefreshButton();
}

void TRollPanel::SetImageList(const QList<QPixmap> &AImages)
{
    FImageList = AImages;
    RefreshButton();
}

void TRollPanel::SetCollapsedImage(int AIndex)
{
    // The index is checked against the images present now, so SetImageList has to be called first;
    // an index outside the list becomes -1 and the glyph is shown.
    FCollapsedImage = AIndex >= 0 && AIndex < FImageList.size() ? AIndex : -1;
    RefreshButton();
}

void TRollPanel::SetExpandedImage(int AIndex)
{
    FExpandedImage = AIndex >= 0 && AIndex < FImageList.size() ? AIndex : -1;
    RefreshButton();
}

void TRollPanel::SetHeaderCaption(const QString &ACaption)
{
    FHeaderCaption = ACaption;
    PanelHeader->SetCaption(ACaption);
}

void TRollPanel::SetHeaderHeight(int AHeight)
{
    FHeaderHeight = AHeight;
    PlaceHeader();
}

void TRollPanel::PlaceHeader()
{
    PanelHeader->setGeometry(0, 0, width(), FHeaderHeight);
    // The top margin keeps a layout in the panel clear of the header, which is placed by hand and
    // is not part of that layout.
    setContentsMargins(0, FHeaderHeight, 0, 0);
}

void TRollPanel::RefreshButton()
{
    const int image = FRollState == rsExpanded ? FExpandedImage : FCollapsedImage;
    if (!FImageList.isEmpty() && image >= 0) {
        PanelButton->setIcon(QIcon(FImageList.at(image)));
        PanelButton->setText(QString());
    } else {
        PanelButton->setIcon(QIcon());
        PanelButton->setText(QString(QChar(FRollState == rsExpanded ? ExpandedGlyph : CollapsedGlyph)));
    }
}

void TRollPanel::SetRollState(TRollpanelState AState)
{
    if (AState == FRollState)
        return;
    // A roll still under way is brought to its end first. Otherwise the heights read below would
    // be those of a half-rolled panel, and both targets would be wrong.
    if (IsRolling())
        FinishRoll();
    // The measured height replaces any earlier value, so one given through SetExpandedHeigth takes
    // effect only if it is set while the panel is collapsed.
    if (FRollState == rsExpanded)
        FExpandedHeigth = controlHeight(this);
    FRollState = AState;
    RefreshButton();

    // With a header of 22 the collapsed height is 26. A panel of 300 in a parent of 500 then gets
    // the targets 26 and 500 + 26 - 300 = 226; expanding again gives 300 and 226 + 300 - 26 = 500.
    const int collapsedHeight = FHeaderHeight + 4;
    const int parentHeight = parentWidget() ? controlHeight(parentWidget()) : 0;
    if (AState == rsCollapsed) {
        FPanelTarget = collapsedHeight;
        FParentTarget = parentHeight + FPanelTarget - FExpandedHeigth;
    } else {
        FPanelTarget = FExpandedHeigth;
        FParentTarget = parentHeight + FExpandedHeigth - collapsedHeight;
    }
    if (RollAnimation)
        FRollTimer.start();
    else
        FinishRoll();
}

// One step of 100 pixels (at 96 DPI) while at least a whole step remains.
// The distance is the panel's own, which equals the parent's when the
// parent follows and still ends the roll when it does not.
void TRollPanel::RollStep()
{
    const int step = ScaledPixelTable[100];
    const int panelHeight = controlHeight(this);
    // Less than a step is left, so FinishRoll sets the exact height. At 96 DPI a roll from 300 to
    // 26 passes 200 and 100, then ends because 74 is below 100.
    if (qAbs(panelHeight - FPanelTarget) < step) {
        FinishRoll();
        return;
    }
    const int delta = FPanelTarget < panelHeight ? -step : step;
    QWidget *parent = FApplyHeightVariationToParent ? parentWidget() : nullptr;
    // When growing, the parent goes first to make room for the panel; when shrinking it goes last,
    // since the panel's old height would still hold it open.
    if (delta > 0 && parent)
        setControlHeight(parent, controlHeight(parent) + delta);
    setControlHeight(this, panelHeight + delta);
    if (delta < 0 && parent)
        setControlHeight(parent, controlHeight(parent) + delta);
}

void TRollPanel::FinishRoll()
{
    FRollTimer.stop();
    QWidget *parent = FApplyHeightVariationToParent ? parentWidget() : nullptr;
    // Compared before any height is set, because afterwards the panel would already be at its
    // target. The order of parent and panel follows the same rule as in RollStep.
    const bool growing = FPanelTarget > controlHeight(this);
    if (growing && parent)
        setControlHeight(parent, FParentTarget);
    setControlHeight(this, FPanelTarget);
    if (!growing && parent)
        setControlHeight(parent, FParentTarget);
    Q_EMIT RollFinished();
}

void TRollPanel::HeaderClicked(QObject *)
{
    SetRollState(FRollState == rsExpanded ? rsCollapsed : rsExpanded);
    Q_EMIT OnHeaderClick(this);
}

void TRollPanel::HeaderHovered(QObject *)
{
    TColor color = PanelHeader->MouseIsHovering ? FHoverTextColor : FHeaderTextColor;
    if (color == clNone)
        color = GetSkinColor(0, true);
    PanelHeader->SetFontColor(color);
}

void TRollPanel::changeEvent(QEvent *event)
{
    TSkinnedPanel::changeEvent(event);
    // The constructor's own setFont call can send this event before the header exists, hence the
    // null check.
    if (event->type() == QEvent::FontChange && PanelHeader) {
        PanelHeader->setFont(boldened(font()));
        QFont buttonFont = PanelButton->font();
        buttonFont.setPointSizeF(font().pointSizeF());
        PanelButton->setFont(buttonFont);
    }
}

void TRollPanel::resizeEvent(QResizeEvent *event)
{
    TSkinnedPanel::resizeEvent(event);
    PlaceHeader();
}

} // namespace foundation
