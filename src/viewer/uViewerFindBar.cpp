/*
 * Drives the search bar of the viewer window over three kinds of target: text and code views
 * through the shared GetViewerSearch object, rich text through the engine, and web pages through
 * the browser. OpenBar picks the target, restores the last options and makes the first step; later
 * steps go through Step, which picks the target again when the window shows something else.
 * Results return through Feedback as colours in the box and a caption flash. The options and text
 * live in the frame, so they outlast the bar's closing, and Done copies the options to the
 * settings.
 */
#include "viewer/uViewerFindBar.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uWindowsVersion.h"
#include "viewer/NyWebView.h"
#include "viewer/QMNyViewer.h"
#include "viewer/QMViewerSearch.h"
#include "viewer/RichEditURL.h"
#include "foundation/NyxSHex.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmViewer.h"
#include "viewer/uCodeView.h"
#include "viewer/uViewerTextOps.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace viewer {

namespace {

constexpr int FlashCount = 2;

// The captions are looked up under the TFrmViewer context, so their translations must be filed
// there and not under this class.
QString BarText(const char *Text)
{
    return QCoreApplication::translate("TFrmViewer", Text);
}

// Blank text is ruled out first, whatever HexSearchBytes would make of it.
bool IsHexSearchValid(const QString &AText)
{
    return !AText.trimmed().isEmpty() && HexSearchBytes(AText).has_value();
}

} // namespace

TViewerFindBar::TViewerFindBar(TFrmViewer &AFrame, QWidget *AParent)
    : QWidget(AParent), FFrame(AFrame)
{
    setObjectName(QStringLiteral("pnlSearch"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    cbFindValue = new QComboBox(this);
    cbFindValue->setObjectName(QStringLiteral("cbFindValue"));
    cbFindValue->setEditable(true);
    cbFindValue->setInsertPolicy(QComboBox::NoInsert);
    cbFindValue->setMinimumContentsLength(24);
    // The box has the focus and hands keys to its line edit directly,
    // past the line edit's filters: both are watched.
    cbFindValue->installEventFilter(this);
    cbFindValue->lineEdit()->installEventFilter(this);
    layout->addWidget(cbFindValue, 1);
    btnFindPrev = AddButton("btnFindPrev", BarText("Previous"), false);
    btnFindNext = AddButton("btnFindNext", BarText("Next"), false);
    btnFindHexa = AddButton("btnFindHexa", BarText("Hexadecimal"), true);
    btnFindHighlightAll = AddButton("btnFindHighlightAll", BarText("Highlight all"), true);
    btnFindMatchCase = AddButton("btnFindMatchCase", BarText("Match case"), true);
    btnFindWholeWord = AddButton("btnFindWholeWord", BarText("Whole word"), true);
    btnFindDone = AddButton("btnFindDone", BarText("Done"), false);
    connect(btnFindPrev, &QToolButton::clicked, this, &TViewerFindBar::FindPrev);
    connect(btnFindNext, &QToolButton::clicked, this, &TViewerFindBar::FindNext);
    connect(btnFindDone, &QToolButton::clicked, this, &TViewerFindBar::Done);
    for (QToolButton *toggle : {btnFindHexa, btnFindHighlightAll, btnFindMatchCase, btnFindWholeWord})
        connect(toggle, &QToolButton::toggled, this, &TViewerFindBar::ToggleChanged);
    // Runs on each edit of the text. Clearing FRichStarted makes the next rich text step a new
    // search, and the shared search gets the text only while the bar's target is still the one on
    // show.
    connect(cbFindValue, &QComboBox::editTextChanged, this, [this](const QString &AText) {
        FFrame.LastSearchContent = AText;
        FRichStarted = false;
        if (FTarget && FTarget == Target() && GetViewerSearch().ViewerObject())
            GetViewerSearch().SetSearchValue(AText);
    });
    // The hidden state is what tells a closed bar from an open one in FindNext, FindPrev and Done.
    hide();
}

// Appends to the bar's layout, so the layout must exist before the first call, and the order of
// calls is the order on screen.
QToolButton *TViewerFindBar::AddButton(const char *AName, const QString &ACaption, bool ACheckable)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(AName));
    button->setText(ACaption);
    button->setCheckable(ACheckable);
    button->setAutoRaise(true);
    layout()->addWidget(button);
    return button;
}

// Works out afresh what can be searched now. A text host wins; failing that, a web page counts
// only while the engine is the current host. Null means there is nothing to search.
QWidget *TViewerFindBar::Target() const
{
    switch (FFrame.TextHost()) {
    case thCodeView: return FFrame.CodeView();
    case thTextView: return FFrame.Engine()->QMBinHex();
    case thRichText: return FFrame.Engine()->NyRichEdit();
    case thNone: break;
    }
    if (FFrame.CurrentHost() != FFrame.Engine())
        return nullptr;
    TNyWebView *page = FFrame.Engine()->NyBrowser();
    return page ? page->View() : nullptr;
}

// False means no target, or a first step that found nothing; in the second case the bar stays
// open. Without any text no step is made and the result is true.
bool TViewerFindBar::OpenBar(bool AWithLastSearch)
{
    FTarget = Target();
    if (!FTarget)
        return false;
    show();
    cbFindValue->setFocus();
    const QString text = AWithLastSearch ? FFrame.LastSearchContent : QString();
    // ToggleChanged copies all four buttons to the frame. Were it to run at the first setChecked
    // below, it would overwrite the remembered flags whose buttons are not set yet.
    const QSignalBlocker blockToggles[] = {QSignalBlocker(btnFindHexa), QSignalBlocker(btnFindHighlightAll),
                                           QSignalBlocker(btnFindMatchCase), QSignalBlocker(btnFindWholeWord)};
    FFrame.LastSearchHexa = FFrame.LastSearchHexa && IsHexSearchValid(text);
    // A file of exactly the limit's size already loses the highlighting. The frame's flag itself
    // is cleared, so Done later stores it as off.
    FFrame.LastSearchHighlightAll =
        FFrame.LastSearchHighlightAll && QFileInfo(FFrame.FilePlaying()).size() < HighlightAllSizeLimit;
    btnFindHexa->setChecked(FFrame.LastSearchHexa);
    btnFindHighlightAll->setChecked(FFrame.LastSearchHighlightAll);
    btnFindMatchCase->setChecked(FFrame.LastSearchCaseSensitive);
    btnFindWholeWord->setChecked(FFrame.LastSearchWholeWord);
    FRichStarted = false;
    QString value = text;
    if (qobject_cast<TQMNyBinHex *>(FTarget) || qobject_cast<TCodeView *>(FTarget)) {
        BindSearch(text);
        // With no text given, this is whatever Init took from the view, so the box shows what will
        // really be searched.
        value = GetViewerSearch().SearchValue();
        StartSearch();
    }
    {
        const QSignalBlocker block(cbFindValue);
        cbFindValue->clear();
        cbFindValue->addItems(foundation::ContentHistory);
        cbFindValue->setEditText(value);
    }
    FFrame.LastSearchContent = value;
    // The bar is shown by now, so FindNext makes a step instead of calling OpenBar again.
    const bool found = value.isEmpty() || FindNext();
    // Typing replaces the proposed text; the first step above filled the
    // box again, so the selection comes last.
    cbFindValue->lineEdit()->selectAll();
    return found;
}

void TViewerFindBar::BindSearch(const QString &AText)
{
    TQMViewerSearch &search = GetViewerSearch();
    search.SetViewerObject(FTarget);
    search.SetSearchValue(AText);
    search.Init();
    // A text given (the last search, or the phrase the main window handed
    // over with the file) is what the steps go on with: the selection, or
    // the word at the caret, that Init takes stands in only for none.
    if (!AText.isEmpty())
        search.SetSearchValue(AText);
}

// Makes no step itself: it hands the button states and the result callback to the shared search.
// The callback holds a QPointer, so a result that arrives after the bar is gone is dropped.
void TViewerFindBar::StartSearch()
{
    TQMViewerSearch &search = GetViewerSearch();
    search.SetCaseSensitive(btnFindMatchCase->isChecked());
    search.SetWholeWordOnly(btnFindWholeWord->isChecked());
    search.SetValueIsHexa(btnFindHexa->isChecked());
    search.SetHighlightAll(btnFindHighlightAll->isChecked());
    search.SetOnFindResultFeedback([bar = QPointer<TViewerFindBar>(this)](bool AFound, bool AWrapped) {
        if (bar)
            bar->Feedback(AFound, AWrapped);
    });
}

bool TViewerFindBar::FindNext()
{
    // OpenBar makes the first step itself, so a second one here would skip a hit.
    if (isHidden())
        return OpenBar(true);
    const bool found = Step(false);
    RememberText();
    return found;
}

bool TViewerFindBar::FindPrev()
{
    // Opening searches forward first; the backward step then starts from that hit. If opening
    // finds nothing, there is no step back.
    if (isHidden() && !OpenBar(true))
        return false;
    return Step(true);
}

bool TViewerFindBar::Step(bool ABackward)
{
    if (!FTarget || FTarget != Target()) {
        // The window shows something else since the bar opened.
        FTarget = Target();
        if (!FTarget)
            return false;
        if (qobject_cast<TQMNyBinHex *>(FTarget) || qobject_cast<TCodeView *>(FTarget)) {
            BindSearch(cbFindValue->currentText());
            StartSearch();
        }
        FRichStarted = false;
    }
    // Only truly empty text stops here. A single space is searched from the buttons, though
    // RememberText does not keep it and Enter ignores it.
    if (cbFindValue->currentText().isEmpty())
        return false;
    if (dynamic_cast<TNyWebView *>(FTarget.data()))
        return WebStep(ABackward);
    if (FFrame.TextHost() == thRichText)
        return RichStep(ABackward);
    TQMViewerSearch &search = GetViewerSearch();
    search.SetSearchValue(cbFindValue->currentText());
    const qint64 position = FFrame.TextHost() == thCodeView ? FFrame.CodeView()->PosOffset()
                                                            : FFrame.Engine()->QMBinHex()->PosOffset();
    // The view's position is handed over only before the search has started; after that the search
    // goes on from its own.
    if (!search.SearchIsStarted())
        search.SetViewerObjectCurrentPosition(position);
    return ABackward ? search.SearchPrev() : search.SearchNext();
}

bool TViewerFindBar::RichStep(bool ABackward)
{
    TQMNyViewer &engine = *FFrame.Engine();
    TNyStreamSearchOptions options;
    if (btnFindMatchCase->isChecked())
        options |= asoCaseSens;
    if (btnFindWholeWord->isChecked())
        options |= asoWholeWords;
    if (btnFindHighlightAll->isChecked())
        options |= asoShowAll;
    // Goes on from the current hit only if the engine still holds the same text. The options reach
    // the engine through FindFirst alone, which is why a changed toggle clears FRichStarted.
    bool found = FRichStarted && engine.FindText() == cbFindValue->currentText() && engine.FindNext(ABackward);
    bool wrapped = false;
    if (!found) {
        // From the start again: a new search, or past the last hit.
        wrapped = FRichStarted;
        // With one hit in the text, the first step finds it unwrapped; the second fails in
        // FindNext, comes here and finds it again with wrapped true, so the caption flashes.
        found = engine.FindFirst(cbFindValue->currentText(), options, 0);
        FRichStarted = found;
    }
    Feedback(found, wrapped);
    return found;
}

// Only the text, the case option and the direction reach the page. Its outcome is not examined
// here: each step reports success, so the box keeps its normal colours.
bool TViewerFindBar::WebStep(bool ABackward)
{
    auto *browser = dynamic_cast<TNyWebView *>(FTarget.data());
    browser->Find(cbFindValue->currentText(), btnFindMatchCase->isChecked(), ABackward);
    Feedback(true, false);
    return true;
}

void TViewerFindBar::Feedback(bool AFound, bool AWrapped)
{
    FLastFound = AFound;
    // A wrapped hit flashes the caption too, but keeps the colours of a found text.
    if (!AFound || AWrapped)
        foundation::FlashWindowCaption(window(), FlashCount);
    QPalette palette = cbFindValue->palette();
    if (AFound) {
        palette = QPalette();
        palette.setColor(QPalette::Base, foundation::ColorToQColor(FFrame.ColorBackGround));
        palette.setColor(QPalette::Text, foundation::ColorToQColor(FFrame.ColorForeGround));
    } else {
        const QColor fail = foundation::ColorToQColor(FFrame.Settings().ViFindFailColor);
        palette.setColor(QPalette::Base, fail);
        palette.setColor(QPalette::Text, FindFailTextColor(fail));
    }
    cbFindValue->setPalette(palette);
    cbFindValue->lineEdit()->setPalette(palette);
}

void TViewerFindBar::ToggleChanged()
{
    FFrame.LastSearchHexa = btnFindHexa->isChecked();
    FFrame.LastSearchHighlightAll = btnFindHighlightAll->isChecked();
    FFrame.LastSearchCaseSensitive = btnFindMatchCase->isChecked();
    FFrame.LastSearchWholeWord = btnFindWholeWord->isChecked();
    FRichStarted = false;
    // Rich text and web targets are never bound to the shared search, so for them the flags above
    // are enough. The null test comes first because two null pointers would compare equal.
    if (GetViewerSearch().ViewerObject() && GetViewerSearch().ViewerObject() == FTarget.data())
        StartSearch();
}

void TViewerFindBar::RememberText()
{
    const QString text = cbFindValue->currentText();
    if (text.trimmed().isEmpty())
        return;
    foundation::AddToContentHistory(text);
    // Refilling the box would otherwise run the text handler and clear FRichStarted, and each Next
    // in rich text would land on the first hit again.
    const QSignalBlocker block(cbFindValue);
    cbFindValue->clear();
    cbFindValue->addItems(foundation::ContentHistory);
    // Must follow addItems, which makes the first history entry current in an empty box and puts
    // it in the edit field.
    cbFindValue->setEditText(text);
}

void TViewerFindBar::Done()
{
    if (isHidden())
        return;
    FFrame.LastSearchContent = cbFindValue->currentText();
    TFrmViewerIni &settings = FFrame.Settings();
    settings.ViFindCaseSensitive = FFrame.LastSearchCaseSensitive;
    settings.ViFindWholeWord = FFrame.LastSearchWholeWord;
    settings.ViFindHexa = FFrame.LastSearchHexa;
    settings.ViFindHighlightAll = FFrame.LastSearchHighlightAll;
    {
        // The text was saved above; unblocked, this clearing would reach the handler and empty
        // LastSearchContent, leaving the next opening with nothing to propose.
        const QSignalBlocker block(cbFindValue);
        cbFindValue->setEditText(QString());
    }
    TQMViewerSearch &search = GetViewerSearch();
    if (search.ViewerObject()) {
        // Turns off the highlighting in the search alone. The button and the frame's flag keep
        // their state, so the next opening can bring it back.
        search.SetHighlightAll(false);
        search.CloseSearch();
    }
    hide();
    FocusViewer();
}

void TViewerFindBar::FocusViewer()
{
    if (QWidget *target = Target(); target && target->isVisible())
        target->setFocus();
}

bool TViewerFindBar::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Modifiers are not looked at, so Shift+Enter also steps forward. Returning true keeps the
        // key from the box; with blank text Enter passes on to it as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !cbFindValue->currentText().trimmed().isEmpty()) {
            FindNext();
            FocusViewer();
            return true;
        }
        if (key == Qt::Key_Escape) {
            Done();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace viewer
