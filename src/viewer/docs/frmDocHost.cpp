/*
 * Shows a document one page at a time, with the slow reading and drawing left to a TDocSession
 * whose answers come back as futures on this widget's thread. Control runs from open() through
 * Opened() and RequestPage() to PageRendered(), which puts either a picture or web text into the
 * stacked view. FGeneration ties pending answers and timers to the document they were started for,
 * so those of a closed or given-up document do nothing. At most one drawing of the current
 * document is awaited at a time. Methods change the state fields first and then call
 * UpdatePageBar(), which derives the whole bar from them.
 */
#include "viewer/docs/frmDocHost.h"

#include "platform/RawFile.h"
#include "viewer/docs/uDocHtmlView.h"
#include "viewer/docs/uDocSession.h"
#include "viewer/uViewerModes.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace viewer {

namespace {

// SetZoom() clamps to these bounds, and the zoom buttons turn off when a bound is reached.
constexpr double MinZoom = 0.05;
constexpr double MaxZoom = 16.0;
// Zooming multiplies or divides by this factor, so two steps in from 1.0 give 1.5625 and two steps
// out lead back, unless a bound cut one of them short.
constexpr double ZoomStep = 1.25;

// The translation context is spelled out because a free function has no tr() of its own.
QString HostText(const char *Text)
{
    return QCoreApplication::translate("TfrmDocHost", Text);
}

} // namespace

TfrmDocHost::TfrmDocHost(QWidget *AOwner) : TDocView(AOwner)
{
    // The bar comes first: the layout below takes FPageBar, and UpdatePageBar() at the end touches
    // its actions, its page box and its count label.
    CreatePageBar();
    FStack = new QStackedWidget(this);
    FMessage = new QLabel(FStack);
    FMessage->setAlignment(Qt::AlignCenter);
    FMessage->setWordWrap(true);
    FScroll = new QScrollArea(FStack);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FScroll->setFocusPolicy(Qt::StrongFocus);
    FPageLabel = new QLabel(FScroll);
    FPageLabel->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(FPageLabel);
    // The label keeps the size given to it, so a page larger than the view scrolls instead of
    // being squeezed to fit.
    FScroll->setWidgetResizable(false);
    FHtmlView = new TDocHtmlView(FStack);
    connect(FHtmlView, &QTextBrowser::anchorClicked, this, &TfrmDocHost::FollowLink);
    FStack->addWidget(FMessage);
    FStack->addWidget(FScroll);
    FStack->addWidget(FHtmlView);
    // Both page widgets send their key presses through eventFilter() first, so that a key pressed
    // at the end of a page can turn it.
    FScroll->installEventFilter(this);
    FHtmlView->installEventFilter(this);
    setFocusProxy(FScroll);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FPageBar);
    layout->addWidget(FStack, 1);
    UpdatePageBar();
}

TfrmDocHost::~TfrmDocHost() = default;

void TfrmDocHost::CreatePageBar()
{
    FPageBar = new QToolBar(this);
    FPageBar->setObjectName(QStringLiteral("DocPageBar"));
    // Serves the actions whose slot is a plain void method without arguments. The page-turning
    // methods return bool and SetZoom() needs a value, so those actions are connected through
    // lambdas instead.
    const auto add = [this](const char *AName, const char *AText, void (TfrmDocHost::*ACall)()) {
        QAction *action = FPageBar->addAction(HostText(AText));
        action->setObjectName(QLatin1String(AName));
        connect(action, &QAction::triggered, this, ACall);
        return action;
    };
    FActFirst = FPageBar->addAction(HostText("First page"), this, [this] { FirstPage(); });
    FActFirst->setObjectName(QStringLiteral("DocFirstPage"));
    FActPrev = FPageBar->addAction(HostText("Previous page"), this, [this] { PrevPage(); });
    FActPrev->setObjectName(QStringLiteral("DocPrevPage"));
    FPageBox = new QSpinBox(FPageBar);
    FPageBox->setObjectName(QStringLiteral("DocPageNumber"));
    // Without tracking, the value changes only when the entry is finished: typing 12 goes straight
    // to page 12 and does not draw page 1 on the way.
    FPageBox->setKeyboardTracking(false);
    FPageBox->setToolTip(HostText("Page"));
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int APage) {
        if (APage != FCurrentPage)
            GoToPage(APage);
    });
    FPageBar->addWidget(FPageBox);
    FPageCountLabel = new QLabel(FPageBar);
    FPageCountLabel->setObjectName(QStringLiteral("DocPageCount"));
    FPageBar->addWidget(FPageCountLabel);
    FActNext = FPageBar->addAction(HostText("Next page"), this, [this] { NextPage(); });
    FActNext->setObjectName(QStringLiteral("DocNextPage"));
    FActLast = FPageBar->addAction(HostText("Last page"), this, [this] { LastPage(); });
    FActLast->setObjectName(QStringLiteral("DocLastPage"));
    FPageBar->addSeparator();
    FActFit = add("DocFitWidth", "Fit width", &TfrmDocHost::AdjustWindow);
    FActFit->setCheckable(true);
    FActZoomOut = add("DocZoomOut", "Zoom out", &TfrmDocHost::ZoomOut);
    FActZoomIn = add("DocZoomIn", "Zoom in", &TfrmDocHost::ZoomIn);
    FActActualSize = FPageBar->addAction(HostText("Actual size"), this, [this] { SetZoom(1.0); });
    FActActualSize->setObjectName(QStringLiteral("DocActualSize"));
    // The keys work wherever the focus is in the window while the view shows
    // (a hidden view's shortcuts are off).
    const std::pair<QAction *, QKeySequence> keys[] = {
        {FActFirst, QKeySequence(Qt::ControlModifier | Qt::Key_Home)},
        {FActLast, QKeySequence(Qt::ControlModifier | Qt::Key_End)},
        {FActZoomIn, QKeySequence(Qt::ControlModifier | Qt::Key_Plus)},
        {FActZoomOut, QKeySequence(Qt::ControlModifier | Qt::Key_Minus)},
    };
    for (const auto &[action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the view as well as to the bar, so its shortcut also works while
        // the bar alone is hidden.
        addAction(action);
    }
}

// True means only that reading has begun. A refusal is told by the return value alone, without
// OnLoadFailed.
bool TfrmDocHost::open(const QString &AFileName)
{
    // Close() raises FGeneration, so the value captured below belongs to this document alone, and
    // answers still due for the previous one are ignored.
    Close();
    if (AFileName.isEmpty())
        return false;
    if (!platform::IsFilePath(AFileName)) {
        FLastError = QStringLiteral("The document \"%1\" cannot be shown: it does not exist or is no file.")
                         .arg(AFileName);
        return false;
    }
    FFilePath = AFileName;
    FLoading = true;
    FSession = TDocSession::Create();
    ShowMessage(HostText("Reading \"%1\"...").arg(AFileName.section(u'/', -1)));
    // The continuation runs on this widget's thread, so Opened() may touch widgets freely.
    FSession->Open(AFileName).then(this, [this, generation = FGeneration](const TDocOpened &AOpened) {
        if (generation == FGeneration)
            Opened(AOpened);
    });
    // The timer is never cancelled. It does nothing once FLoading is off or another document has
    // raised the generation.
    QTimer::singleShot(FReadingTimeLimitMs, this, [this, generation = FGeneration] {
        if (generation == FGeneration && FLoading)
            GiveUpReading();
    });
    UpdatePageBar();
    return true;
}

// The worker goes on until the library returns, and its result is dropped.
void TfrmDocHost::GiveUpReading()
{
    // From here on the answer of the pending read no longer matches the generation it captured.
    ++FGeneration;
    LoadFailed(QStringLiteral("The document \"%1\" cannot be shown: it was not read within %2 seconds.")
                   .arg(FFilePath)
                   .arg(FReadingTimeLimitMs / 1000.0));
}

// A page the library never finishes drawing (a crafted path can keep it
// busy for many minutes) holds the document's reader: the document is given
// up, and the worker's late page is dropped.
void TfrmDocHost::GiveUpDrawing()
{
    ++FGeneration;
    // The number is kept for the message, because FCurrentPage is reset before the text is built.
    const int page = FCurrentPage;
    FRendering = FRenderAgain = false;
    // With no pages left IsLoaded() is false, so the UpdatePageBar() call in LoadFailed() turns
    // the page and zoom controls off.
    FPageCount = 0;
    FPageNames.clear();
    FCurrentPage = FShownPage = 0;
    LoadFailed(QStringLiteral("The document \"%1\" cannot be shown: its page %2 was not drawn within %3 seconds.")
                   .arg(FFilePath)
                   .arg(page)
                   .arg(FDrawingTimeLimitMs / 1000.0));
}

// The common end of a failed read and a page given up. FFilePath and FLastError stay set, so the
// view can still tell which document failed and why, until the next Close() or open().
void TfrmDocHost::LoadFailed(const QString &AError)
{
    FLoading = false;
    FLastError = AError;
    const QString file = FFilePath;
    FSession.reset();
    ShowMessage(FLastError);
    UpdatePageBar();
    Q_EMIT OnLoadFailed(file, FLastError);
}

// Returns the view to its empty state and can be called with nothing open. Zoom, fit mode and dark
// pages are left alone, so the next document opens with the same settings.
void TfrmDocHost::Close()
{
    ++FGeneration;
    // A job still drawing keeps the session, and the reader, until it ends.
    FSession.reset();
    // Clearing FRendering lets the next document draw at once, even while a worker is still busy
    // with this one.
    FLoading = FRendering = FRenderAgain = false;
    FFilePath.clear();
    FLastError.clear();
    FPageCount = 0;
    FPageNames.clear();
    FCurrentPage = FShownPage = 0;
    FShownName.clear();
    FPendingAnchor.clear();
    FPageImage = QImage();
    FPageLabel->clear();
    FPageLabel->resize(0, 0);
    FHtmlView->Clear();
    ShowMessage(QString());
    UpdatePageBar();
}

// Runs when the session has read the document. The signals come last, when page count, names and
// current page are all set; the first page has only been requested by then, and OnPageShown tells
// when it is there.
void TfrmDocHost::Opened(const TDocOpened &AOpened)
{
    if (!AOpened.Error.isEmpty() || AOpened.PageCount <= 0) {
        LoadFailed(AOpened.Error);
        return;
    }
    FLoading = false;
    FPageCount = AOpened.PageCount;
    FPageNames = AOpened.PageNames;
    FCurrentPage = 1;
    // The cast gives both branches one type, since neither widget pointer converts to the other.
    FStack->setCurrentWidget(IsHtmlDocument() ? static_cast<QWidget *>(FHtmlView) : FScroll);
    UpdatePageBar();
    RequestPage();
    Q_EMIT OnLoaded();
    Q_EMIT OnPageChanged(FCurrentPage);
}

void TfrmDocHost::ShowMessage(const QString &AText)
{
    FMessage->setText(AText);
    FStack->setCurrentWidget(FMessage);
}

// Asks for the current page at the current scale. Callers change FCurrentPage, FZoom or FFitWidth
// first and then call this; without a document it does nothing, and the settings wait for the next
// one.
void TfrmDocHost::RequestPage()
{
    if (!FSession || FCurrentPage < 1)
        return;
    // One page draws at a time; what was asked meanwhile draws after it.
    if (FRendering) {
        // A flag is enough, because the later call reads the state afresh. Going from page 1 to 4
        // while page 1 still draws skips pages 2 and 3 and draws 4 next.
        FRenderAgain = true;
        return;
    }
    FRendering = true;
    // Each drawing has its own number, so the timer left over from drawing 5 cannot end drawing 6
    // of the same document.
    const quint64 drawing = ++FDrawing;
    QTimer::singleShot(FDrawingTimeLimitMs, this, [this, generation = FGeneration, drawing] {
        if (generation == FGeneration && drawing == FDrawing && FRendering)
            GiveUpDrawing();
    });
    // FitWidth is set in fit mode only. A scroll area 800 wide with a frame of 1 and a scroll bar
    // of 16 gives 800 - 2 - 16 - 2 = 780; the floor of 16 keeps the width positive in a very
    // narrow view.
    TDocScale scale;
    scale.ScreenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    scale.Zoom = FZoom;
    // The page is nearly always taller than the view: its width leaves room
    // for the vertical scroll bar, so that no horizontal one is needed.
    if (FFitWidth)
        scale.FitWidth = std::max(16, FScroll->width() - 2 * FScroll->frameWidth()
                                          - FScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FScroll)
                                          - 2);
    // The session counts pages from 0, the view from 1.
    FSession->Render(FCurrentPage - 1, scale)
        .then(this, [this, generation = FGeneration](const TDocRendered &ARendered) {
            if (generation == FGeneration)
                PageRendered(ARendered);
        });
}

void TfrmDocHost::PageRendered(const TDocRendered &ARendered)
{
    // This must be cleared before RequestPage() is called below, or that call would only set
    // FRenderAgain and nothing would draw.
    FRendering = false;
    if (FRenderAgain) {
        FRenderAgain = false;
        // The new drawing starts before the finished one is used. If only the zoom changed, the
        // finished page is still shown until the new one arrives; if the page was turned, it is
        // dropped.
        RequestPage();
        if (ARendered.Page.Index != FCurrentPage - 1)
            return;
    }
    const TDocPage &page = ARendered.Page;
    if (page.Index != FCurrentPage - 1)
        return;
    if (!page.Error.isEmpty()) {
        // One bad page leaves the others readable.
        FShownPage = FCurrentPage;
        // A null image also keeps SetDarkPages() from replacing the error text with a picture.
        FPageImage = QImage();
        FPageLabel->setText(QStringLiteral("%1: %2").arg(FFilePath, page.Error));
        FPageLabel->adjustSize();
        FStack->setCurrentWidget(FScroll);
    } else if (IsHtmlDocument()) {
        // A page that is already up is not set again, so a repeated request, such as one from
        // SetZoom(), does not disturb the text being read.
        const bool samePage = FShownName == page.Name && FShownPage == FCurrentPage;
        if (!samePage)
            FHtmlView->SetPage(page.Html, page.Resources);
        FShownName = page.Name;
        FShownPage = FCurrentPage;
        FStack->setCurrentWidget(FHtmlView);
        // The exchange empties the anchor as it is used, so a later redraw does not jump there
        // again.
        if (!FPendingAnchor.isEmpty())
            FHtmlView->scrollToAnchor(std::exchange(FPendingAnchor, QString()));
    } else {
        FShownPage = FCurrentPage;
        // In fit mode the zoom is a result of the drawing. Storing it lets ZoomIn() go on from
        // what is seen: a page fitted at 0.8 steps to 1.0.
        FPageImage = page.Image;
        if (FFitWidth)
            FZoom = ARendered.Zoom;
        ShowPageImage();
        FStack->setCurrentWidget(FScroll);
    }
    // The zoom may just have changed, and with it whether the zoom buttons are still within their
    // bounds.
    UpdatePageBar();
    Q_EMIT OnPageShown(FCurrentPage);
}

// True means that the asked page is the current one, also when it was so already and nothing is
// redrawn. A number out of range or a missing document gives false and changes nothing.
bool TfrmDocHost::GoToPage(int APage)
{
    if (!IsLoaded() || APage < 1 || APage > FPageCount)
        return false;
    if (APage != FCurrentPage) {
        FCurrentPage = APage;
        FScroll->verticalScrollBar()->setValue(0);
        UpdatePageBar();
        RequestPage();
        // Sent when the page number changes, before the drawing is finished; OnPageShown follows
        // once the page is in place.
        Q_EMIT OnPageChanged(FCurrentPage);
    }
    return true;
}

// On the last page the range check in GoToPage() answers false, which HandleKey() uses to leave
// the key to the page widget.
bool TfrmDocHost::NextPage()
{
    return GoToPage(FCurrentPage + 1);
}

bool TfrmDocHost::PrevPage()
{
    return GoToPage(FCurrentPage - 1);
}

bool TfrmDocHost::FirstPage()
{
    return GoToPage(1);
}

bool TfrmDocHost::LastPage()
{
    return GoToPage(FPageCount);
}

void TfrmDocHost::AdjustWindow()
{
    FFitWidth = true;
    // A click unchecks the button if fit mode was already on; this sets it checked again.
    UpdatePageBar();
    RequestPage();
}

// Any zoom set here ends fit mode, so later resizes no longer redraw the page.
void TfrmDocHost::SetZoom(double AZoom)
{
    FFitWidth = false;
    FZoom = std::clamp(AZoom, MinZoom, MaxZoom);
    UpdatePageBar();
    RequestPage();
}

void TfrmDocHost::ZoomIn()
{
    SetZoom(FZoom * ZoomStep);
}

void TfrmDocHost::ZoomOut()
{
    SetZoom(FZoom / ZoomStep);
}

// FPageImage keeps the page in its own colours and only the copy is inverted, so dark pages can be
// switched without drawing anew.
void TfrmDocHost::ShowPageImage()
{
    QImage shown = FPageImage;
    if (FDarkPages)
        shown.invertPixels();
    FPageLabel->setPixmap(QPixmap::fromImage(shown));
    // The scroll area does not resize the label, so it must take the picture's size here for the
    // scroll range to be right.
    FPageLabel->resize(shown.size());
}

void TfrmDocHost::SetDarkPages(bool ADark)
{
    // The new setting is stored in any case; the picture is rebuilt only if the setting changed
    // and there is one. Pages of web text have none.
    if (std::exchange(FDarkPages, ADark) != ADark && !FPageImage.isNull())
        ShowPageImage();
}

QPixmap TfrmDocHost::ShownPagePixmap() const
{
    return FPageLabel->pixmap();
}

// Safe to repeat, as it only reads the state and sets the controls to match.
void TfrmDocHost::UpdatePageBar()
{
    const bool loaded = IsLoaded();
    FActFirst->setEnabled(loaded && FCurrentPage > 1);
    FActPrev->setEnabled(loaded && FCurrentPage > 1);
    FActNext->setEnabled(loaded && FCurrentPage < FPageCount);
    FActLast->setEnabled(loaded && FCurrentPage < FPageCount);
    {
        // Setting range and value would otherwise emit valueChanged, and a number clamped by a new
        // range would turn the page.
        const QSignalBlocker blocker(FPageBox);
        // Without a document the range is 0 to 0, so that the box can hold the current page 0.
        FPageBox->setRange(loaded ? 1 : 0, std::max(FPageCount, loaded ? 1 : 0));
        FPageBox->setValue(FCurrentPage);
    }
    FPageBox->setEnabled(loaded && FPageCount > 1);
    FPageCountLabel->setText(loaded ? HostText("of %1").arg(FPageCount) : QString());
    // Web pages flow to the window's width: there is nothing to zoom.
    const bool zoomable = loaded && !IsHtmlDocument();
    const QString reason = loaded && IsHtmlDocument() ? HostText("The pages of this document flow to the window's width")
                                                      : QString();
    for (QAction *action : {FActFit, FActZoomIn, FActZoomOut, FActActualSize}) {
        action->setEnabled(zoomable);
        action->setToolTip(reason.isEmpty() ? action->text() : reason);
    }
    // setChecked() does not emit triggered, so this does not call AdjustWindow() again.
    FActFit->setChecked(FFitWidth);
    // These two must follow the loop, which has enabled all four actions without regard to the
    // zoom bounds.
    FActZoomIn->setEnabled(zoomable && FZoom < MaxZoom);
    FActZoomOut->setEnabled(zoomable && FZoom > MinZoom);
}

// A link that does not resolve to a path within the document goes out through OnLinkClicked. One
// that resolves to a path that is no page is ignored.
void TfrmDocHost::FollowLink(const QUrl &AUrl)
{
    const QString path = ResolveDocReference(FShownName, AUrl.toString());
    if (path.isEmpty()) {
        Q_EMIT OnLinkClicked(AUrl);
        return;
    }
    const auto found = std::find_if(FPageNames.cbegin(), FPageNames.cend(), [&path](const QString &AName) {
        return AName.compare(path, Qt::CaseInsensitive) == 0;
    });
    if (found == FPageNames.cend())
        return;
    // The names stand in page order, so the name at index 4 is page 5.
    const int page = int(found - FPageNames.cbegin()) + 1;
    if (page == FCurrentPage) {
        // GoToPage() would draw nothing for the current page, so PageRendered() would never apply
        // the anchor; it is applied here.
        if (AUrl.hasFragment())
            FHtmlView->scrollToAnchor(AUrl.fragment());
        return;
    }
    // Set before the page is asked for, since PageRendered() scrolls to it once the new text is
    // in. A link without a fragment clears an anchor still waiting.
    FPendingAnchor = AUrl.fragment();
    GoToPage(page);
}

// Takes over the printer. Without a document or a printer, OnPrinted(false) is sent before this
// returns.
void TfrmDocHost::Print(std::unique_ptr<QPrinter> APrinter)
{
    if (!IsLoaded() || !APrinter) {
        Q_EMIT OnPrinted(false);
        return;
    }
    if (IsHtmlDocument()) {
        // The page's text is here already: no disk or library is asked.
        FHtmlView->document()->print(APrinter.get());
        Q_EMIT OnPrinted(true);
        return;
    }
    // The answer is not tied to FGeneration, so a job that finishes after the document was closed
    // is still reported.
    FSession->Print(std::shared_ptr<QPrinter>(std::move(APrinter))).then(this, [this](bool APrinted) {
        Q_EMIT OnPrinted(APrinted);
    });
}

void TfrmDocHost::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // A drag of the window edge calls this many times; RequestPage() folds the calls made during a
    // drawing into one more drawing.
    if (FFitWidth && IsLoaded() && !IsHtmlDocument())
        RequestPage();
}

// True means the key was used up here; false lets the page widget scroll or act on it as usual.
bool TfrmDocHost::HandleKey(QKeyEvent *AEvent, bool AAtTop, bool AAtBottom)
{
    const bool control = AEvent->modifiers() & Qt::ControlModifier;
    // Other Control combinations belong to the shortcuts or to the page widget, so Control with
    // Page Down does not turn the page here.
    if (control && AEvent->key() != Qt::Key_Equal)
        return false;
    switch (AEvent->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        // At the page's end the next page begins.
        return AAtBottom && NextPage();
    case Qt::Key_PageUp:
        return AAtTop && PrevPage();
    case Qt::Key_Equal:
        // Control with "=" (the unshifted "+" key of many keyboards).
        if (!control || !FActZoomIn->isEnabled())
            return false;
        ZoomIn();
        return true;
    default:
        return false;
    }
}

bool TfrmDocHost::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress && IsLoaded()) {
        const QScrollBar *bar = AWatched == FHtmlView ? FHtmlView->verticalScrollBar() : FScroll->verticalScrollBar();
        // A page that fits the view has equal minimum and maximum, so it counts as being at its
        // top and its bottom at once, and the keys turn it directly.
        if (HandleKey(static_cast<QKeyEvent *>(AEvent), bar->value() <= bar->minimum(),
                      bar->value() >= bar->maximum()))
            return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace viewer

// The build stops if the exported function and the entry type declared for it ever differ.
static_assert(std::is_same_v<decltype(&qm_viewer_make_doc_view), viewer::TMakeDocViewEntry>);

// With a parent, Qt's ownership deletes the view along with it; without one, the caller has to
// delete it.
viewer::TDocView *qm_viewer_make_doc_view(QWidget *AParent)
{
    return new viewer::TfrmDocHost(AParent);
}
