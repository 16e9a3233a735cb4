/*
 * Builds a search form on first use, turns its controls into criteria for the controller's search
 * engine and shows progress and result in the frame's status labels. SearchShow prepares the form
 * and tells the controller; StartSearch then gathers the form state, hands the criteria to the
 * engine and starts it. Begin and finish events hooked into the controller switch the buttons,
 * while a timer shows the count and the current folder. The walker shares FWalkedFolders with the
 * window, whose folder texts are read and written under a lock. The same form state also serves
 * saving and loading searches.
 */
#include "panels/uFrame2Search.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "panels/QMCrumbBar.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmSearchFS.h"
#include "platform/FileNameCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace panels {

QString QMListFindErrCreate = QStringLiteral("Failed to initiate the Search module ;(");
QString QMListFindAbort = QStringLiteral("Abort");
QString QMListFindSearch = QStringLiteral("Search");
QString QMListFindWait = QStringLiteral("Wait...");
QString QMListFindSearching = QStringLiteral("Searching...");
QString QMListFindAborting = QStringLiteral("Aborting search...");
// ShowItemsFound swaps the %s for the number as plain text, so a reworded string has to keep that
// marker or the count vanishes.
QString QMListFindResItemsFound = QStringLiteral("%s items matching");
QString QMListFindResAborted = QStringLiteral("Search aborted");
QString QMListFindResComplete = QStringLiteral("Search finished");
QString QMListFindLoad = QStringLiteral("Load search criteria");
QString QMListFindSave = QStringLiteral("Save search criteria");
QString QMListFindSaveSuccess = QStringLiteral("Criteria saved successfully");
QString QMListFindAddSrcFolder = QStringLiteral("Add a folder to look into");

namespace {

constexpr int ProgressTickMs = 100;
// Between a command link's caption and its hint.
const QString CaptionAndHint = QStringLiteral("\\n");
// Indexed by TSearchAttributeBox: the box at index i gets caption i and the key of the same value,
// so both orders have to stay in step.
const char *const AttributeCaptions[sabCount] = {
    "Archive",   "Read only", "Hidden",  "System", "Directory", "Compressed", "Encrypted",        "Offline",
    "Reparse point", "Sparse file", "Temporary", "Device", "Normal", "Virtual", "Not content indexed"};
// Rows 0, 1 and 2 are modified, accessed and created; FormState and SetFormState map them in this
// order.
const char *const DateRowCaptions[3] = {"Modification date", "Last accessed date", "Creation date"};
// The index is cast to TSearchDateRange when the form is read, so the order has to follow that
// enumeration.
const char *const DateRangeCaptions[5] = {"Ignore dates", "During last week", "last month", "During last year",
                                          "Specify date"};

// File systems of the kernel's own state: endless or blocking to read, and
// never what a user looks for unless they name one.
bool IsPseudoFileSystem(const QByteArray &Path)
{
    struct statfs info {};
    // A path that cannot be asked counts as an ordinary one.
    if (::statfs(Path.constData(), &info) != 0)
        return false;
    // Compared unsigned: a value such as 0xcafe4a11 does not fit a signed 32-bit field and would
    // turn negative where f_type is that narrow, missing its case.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x6165676c: // pstore
    case 0xcafe4a11: // bpf
    case 0x62656570: // configfs
    case 0xde5e81e0: // efivarfs
        return true;
    default:
        return false;
    }
}

// A link, or a mount point: another device than its parent's.
bool IsReparsePoint(const QByteArray &Path)
{
    struct stat self {};
    // lstat looks at the link itself; stat would follow it and hide that there is one.
    if (::lstat(Path.constData(), &self) != 0)
        return false;
    if (S_ISLNK(self.st_mode))
        return true;
    struct stat parent {};
    // With /mnt on one device and /mnt/disk on another, /mnt/disk/.. gives the device of /mnt and
    // the two differ. The root is its own parent, so it does not count as a mount point here.
    return ::stat(QByteArray(Path + "/..").constData(), &parent) == 0 && parent.st_dev != self.st_dev;
}

// Gives folder texts one form so that they can be compared as strings: "/home/" becomes "/home",
// while "/" stays because of the length test. One slash is taken off, not a run of them.
QString WithoutTrailingSlash(const QString &Folder)
{
    return Folder.size() > 1 && Folder.endsWith(u'/') ? Folder.chopped(1) : Folder;
}

// An editable box whose list is filled by SetHistory. Being editable gives it the line edit whose
// Enter key is connected to the search; NoInsert keeps Enter from adding the typed text to the
// list by itself.
QComboBox *NewHistoryBox(QWidget *Parent, const char *Name)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(QLatin1String(Name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// Refills the units and selects bytes. The form state stores the selected index as the unit, so
// the order of the items carries meaning. Clearing first keeps repeated resets from piling up
// duplicates.
void FillUnits(QComboBox *Box)
{
    Box->clear();
    Box->addItems({foundation::SizeUnitByte, foundation::SizeUnitKB, foundation::SizeUnitMB, foundation::SizeUnitGB});
    Box->setCurrentIndex(0);
}

// The text is set last because clearing the box empties its edit field and filling an empty box
// selects the first item. A caller that wants to keep the typed text has to read it before the
// call.
void SetHistory(QComboBox *Box, const QStringList &History, const QString &Text)
{
    Box->clear();
    Box->addItems(History);
    Box->setCurrentText(Text);
}

} // namespace

TFrame2Search::TFrame2Search(TFrame2 &Frame)
    : FFrame(Frame)
{
}

TFrame2Search::~TFrame2Search() = default;

// Remembers where the panel goes. EnsurePanel uses the layout and its parent widget, so this has
// to come first.
void TFrame2Search::PlacePanel(QBoxLayout *Layout)
{
    FPanelLayout = Layout;
}

// Creates the whole form once, at its first use by SearchShow, FormState or SetFormState; later
// calls return at once because pnlSearch is set.
void TFrame2Search::EnsurePanel()
{
    if (pnlSearch)
        return;
    pnlSearch = new QWidget(FPanelLayout->parentWidget());
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto *layout = new QVBoxLayout(pnlSearch);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(CreateButtons());
    pnlSearchLite = CreateLitePanel();
    layout->addWidget(pnlSearchLite);
    pnlSections = new QWidget(pnlSearch);
    auto *sections = new QVBoxLayout(pnlSections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(1);
    layout->addWidget(pnlSections);
    AddSection(0, tr("Name and location"), CreateNameLocationSection());
    AddSection(1, tr("Date and time"), CreateDateTimeSection());
    AddSection(2, tr("Size and attributes"), CreateSizeAttributesSection());
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(ProgressTickMs);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { SearchProgress(); });
    // Has to follow the three sections, as it writes to controls of each of them.
    ResetCriteria();
    ShowLite(true);
    // Hidden until SearchShow, since reading or setting the form state can also build the panel.
    pnlSearch->hide();
    // Tied to the panel: the focus moves while the frame's widgets go.
    connect(qApp, &QApplication::focusChanged, pnlSearch,
            [this](QWidget *Old, QWidget *Now) { FocusMoved(Old, Now); });
    // The window's Escape waits while a box of the panel has the keys: the
    // panel's own stops a running search and otherwise keeps the form as
    // typed; leaving the tool is the exit button's.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), pnlSearch, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { Stop(); });
    FPanelLayout->insertWidget(0, pnlSearch);
}

QWidget *TFrame2Search::CreateButtons()
{
    auto *bar = new QWidget(pnlSearch);
    bar->setObjectName(QStringLiteral("pnlSearchButtons"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto button = [bar, layout](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, bar);
        b->setObjectName(QLatin1String(Name));
        layout->addWidget(b);
        return b;
    };
    btnSearch = button("btnSearch", tr("&Search"));
    btnExit = button("btnExit", tr("&Exit"));
    btnExit->setToolTip(tr("Exit this search tool and return to Exploration view"));
    layout->addStretch(1);
    btnLoadSearch = button("btnLoadSearch", tr("&Load search"));
    btnSaveSearch = button("btnSaveSearch", tr("S&ave search"));
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    connect(btnLoadSearch, &QPushButton::clicked, this, [this] { btnLoadSearchClick(); });
    connect(btnSaveSearch, &QPushButton::clicked, this, [this] { btnSaveSearchClick(); });
    return bar;
}

// The short form: a box for masks and the folders as text. Its mask box is a second copy, which
// StartSearch and btnAdvSearchClick carry over into cboFileMasks, the box the criteria are read
// from.
QWidget *TFrame2Search::CreateLitePanel()
{
    auto *panel = new QWidget(pnlSearch);
    panel->setObjectName(QStringLiteral("pnlSearchLite"));
    panel->setToolTip(tr("Advanced search"));
    auto *layout = new QGridLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    lblNameMaskLite = new QLabel(panel);
    lblNameMaskLite->setWordWrap(true);
    cboFileMasksLite = NewHistoryBox(panel, "cboFileMasksLite");
    lblScopeLite = new QLabel(panel);
    lblScopeLite->setObjectName(QStringLiteral("lblScopeLite"));
    lblScopeLite->setWordWrap(true);
    btnAdvSearch = new QPushButton(tr("Advanced search"), panel);
    btnAdvSearch->setObjectName(QStringLiteral("btnAdvSearch"));
    layout->addWidget(lblNameMaskLite, 0, 0, 1, 2);
    layout->addWidget(cboFileMasksLite, 1, 0);
    layout->addWidget(btnAdvSearch, 1, 1);
    layout->addWidget(lblScopeLite, 2, 0, 1, 2);
    connect(btnAdvSearch, &QPushButton::clicked, this, [this] { btnAdvSearchClick(); });
    // Enter does what the button does, so during a running search it aborts.
    connect(cboFileMasksLite->lineEdit(), &QLineEdit::returnPressed, this, [this] { btnSearchClick(); });
    return panel;
}

QWidget *TFrame2Search::CreateNameLocationSection()
{
    auto *body = new QWidget(pnlSections);
    auto *layout = new QGridLayout(body);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *masksLabel = new QLabel(
        tr("Specify the target &filenames separated by semicolon. The filenames can contain * and ? wildcards."), body);
    masksLabel->setObjectName(QStringLiteral("lblFileMasks"));
    masksLabel->setWordWrap(true);
    cboFileMasks = NewHistoryBox(body, "cboFileMasks");
    masksLabel->setBuddy(cboFileMasks);
    auto *foldersLabel =
        new QLabel(tr("&Choose one or more folder to look in. Separate multiple folders with semicolon (;)"), body);
    foldersLabel->setWordWrap(true);
    edFolderList = new QLineEdit(body);
    edFolderList->setObjectName(QStringLiteral("edFolderList"));
    foldersLabel->setBuddy(edFolderList);
    edFolderListButton = new QToolButton(body);
    edFolderListButton->setText(QStringLiteral("..."));
    chkIgnoreReparsePoints = new QCheckBox(tr("Ignore Reparse Points"), body);
    cboSearchDepthOptions = new QComboBox(body);
    cboSearchDepthOptions->addItems({tr("Unlimited depth"), tr("Only selected folders"), tr("Choose depth")});
    seSearchDepthCustom = new QSpinBox(body);
    // Two is the lowest custom depth, and a loaded value outside 2 to 65535 is pulled into the
    // range by the spin box.
    seSearchDepthCustom->setRange(2, 0xFFFF);
    auto *contentLabel = new QLabel(tr("S&pecify a word or phrase in the file"), body);
    cboFileContent = NewHistoryBox(body, "cboFileContent");
    contentLabel->setBuddy(cboFileContent);
    chkCaseSensitive = new QCheckBox(tr("Case sensitive"), body);
    chkWholeWordOnly = new QCheckBox(tr("Whole word only"), body);
    chkDenyContent = new QCheckBox(tr("Do not contain above word/phrase"), body);
    chkHexadecimal = new QCheckBox(tr("Above value is hexadecimal"), body);
    layout->addWidget(masksLabel, 0, 0, 1, 4);
    layout->addWidget(cboFileMasks, 1, 0, 1, 4);
    layout->addWidget(foldersLabel, 2, 0, 1, 4);
    layout->addWidget(edFolderList, 3, 0, 1, 3);
    layout->addWidget(edFolderListButton, 3, 3);
    layout->addWidget(chkIgnoreReparsePoints, 4, 0);
    layout->addWidget(cboSearchDepthOptions, 4, 1);
    layout->addWidget(seSearchDepthCustom, 4, 2);
    layout->addWidget(contentLabel, 5, 0, 1, 4);
    layout->addWidget(cboFileContent, 6, 0, 1, 4);
    layout->addWidget(chkCaseSensitive, 7, 0);
    layout->addWidget(chkWholeWordOnly, 7, 1);
    layout->addWidget(chkDenyContent, 8, 0);
    layout->addWidget(chkHexadecimal, 8, 1);
    connect(edFolderListButton, &QToolButton::clicked, this, [this] { edFolderListSubEditButton0Click(); });
    // Connected after the items are in: filling the empty box changes its index, and the handler
    // would then touch date and size controls that are created later.
    connect(cboSearchDepthOptions, &QComboBox::currentIndexChanged, this, [this] { SearchRbOrChkParamClick(); });
    for (QComboBox *box : {cboFileMasks, cboFileContent})
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this] { btnSearchClick(); });
    connect(edFolderList, &QLineEdit::returnPressed, this, [this] { btnSearchClick(); });
    return body;
}

QWidget *TFrame2Search::CreateDateTimeSection()
{
    auto *body = new QWidget(pnlSections);
    auto *layout = new QGridLayout(body);
    layout->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < 5; ++i) {
        DateRadios[size_t(i)] = new QRadioButton(tr(DateRangeCaptions[i]), body);
        // Three to a row: index 3 lands in row 1, column 0. The five take rows 0 and 1, so the
        // date rows below start at row 2.
        layout->addWidget(DateRadios[size_t(i)], i / 3, i % 3);
        connect(DateRadios[size_t(i)], &QRadioButton::toggled, this, [this] { SearchRbOrChkParamClick(); });
    }
    for (int i = 0; i < 3; ++i) {
        TDateRowControls &row = DateRows[size_t(i)];
        row.Check = new QCheckBox(tr(DateRowCaptions[i]), body);
        row.FromDate = new QDateEdit(body);
        row.FromTime = new QTimeEdit(body);
        row.ToDate = new QDateEdit(body);
        row.ToTime = new QTimeEdit(body);
        for (QDateEdit *date : {row.FromDate, row.ToDate})
            date->setCalendarPopup(true);
        for (QTimeEdit *time : {row.FromTime, row.ToTime})
            time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        layout->addWidget(row.Check, 2 + i, 0);
        layout->addWidget(row.FromDate, 2 + i, 1);
        layout->addWidget(row.FromTime, 2 + i, 2);
        layout->addWidget(row.ToDate, 2 + i, 3);
        layout->addWidget(row.ToTime, 2 + i, 4);
        connect(row.Check, &QCheckBox::toggled, this, [this] { SearchRbOrChkParamClick(); });
    }
    return body;
}

QWidget *TFrame2Search::CreateSizeAttributesSection()
{
    auto *body = new QWidget(pnlSections);
    auto *layout = new QGridLayout(body);
    layout->setContentsMargins(4, 2, 4, 2);
    rbSizeDontCare = new QRadioButton(tr("Ignore size"), body);
    rbSizeBetween = new QRadioButton(tr("Size between:"), body);
    seSizeNum1 = new QSpinBox(body);
    seSizeNum2 = new QSpinBox(body);
    // A spin box stops at 99 by default, far too little for sizes.
    for (QSpinBox *number : {seSizeNum1, seSizeNum2})
        number->setRange(0, std::numeric_limits<int>::max());
    cbSizeUnit1 = new QComboBox(body);
    cbSizeUnit2 = new QComboBox(body);
    layout->addWidget(rbSizeDontCare, 0, 0);
    layout->addWidget(rbSizeBetween, 1, 0);
    layout->addWidget(seSizeNum1, 1, 1);
    layout->addWidget(cbSizeUnit1, 1, 2);
    layout->addWidget(seSizeNum2, 1, 3);
    layout->addWidget(cbSizeUnit2, 1, 4);
    for (QRadioButton *radio : {rbSizeDontCare, rbSizeBetween})
        connect(radio, &QRadioButton::toggled, this, [this] { SearchRbOrChkParamClick(); });
    for (int i = 0; i < sabCount; ++i) {
        auto *box = new QCheckBox(tr(AttributeCaptions[i]), body);
        box->setObjectName(QStringLiteral("chk") + SearchAttributeKey(TSearchAttributeBox(i)));
        // The middle state is needed as a third answer: the default attributes use it, and
        // FormState passes the check state on unreduced.
        box->setTristate(true);
        AttributeBoxes[size_t(i)] = box;
        // Five to a row from grid row 2: box 14 sits in row 4, column 4. A sixteenth box would
        // reach row 5, where the reset button is.
        layout->addWidget(box, 2 + i / 5, i % 5);
    }
    sbResetDefaultAttrs = new QPushButton(tr("Reset default attributes"), body);
    layout->addWidget(sbResetDefaultAttrs, 5, 0, 1, 2);
    connect(sbResetDefaultAttrs, &QPushButton::clicked, this, [this] { sbResetDefaultAttrsClick(); });
    return body;
}

// Puts a header and its body one below the other; Index has to be 0 to 2. The bodies are not
// hidden here: the first SearchPanelHeaderClick that opens a section hides the others.
void TFrame2Search::AddSection(int Index, const QString &Caption, QWidget *Body)
{
    auto *header = new QToolButton(pnlSections);
    header->setText(Caption);
    header->setCheckable(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::RightArrow);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SectionHeaders[size_t(Index)] = header;
    SectionBodies[size_t(Index)] = Body;
    pnlSections->layout()->addWidget(header);
    pnlSections->layout()->addWidget(Body);
    // clicked rather than toggled: SearchPanelHeaderClick sets the checked state of the headers
    // itself and would otherwise be called again by its own changes.
    connect(header, &QToolButton::clicked, this, [this, Index] { SearchPanelHeaderClick(Index); });
}

// One section open at a time: opening one closes the others.
void TFrame2Search::SearchPanelHeaderClick(int Index)
{
    // The button has already flipped its state when the click arrives, so unchecked means the open
    // section was clicked shut. A caller from code has to check the header first, as SearchShow
    // does.
    const bool expanded = SectionHeaders[size_t(Index)]->isChecked();
    if (!expanded) {
        SectionBodies[size_t(Index)]->hide();
        SectionHeaders[size_t(Index)]->setArrowType(Qt::RightArrow);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const bool open = i == Index;
        SectionHeaders[size_t(i)]->setChecked(open);
        SectionHeaders[size_t(i)]->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        SectionBodies[size_t(i)]->setVisible(open);
    }
    // The chain can lead out of a body that has no widgets, so the focus moves only when the next
    // widget lies inside the opened one.
    if (QWidget *first = SectionBodies[size_t(Index)]->nextInFocusChain(); first && SectionBodies[size_t(Index)]->isAncestorOf(first))
        first->setFocus();
}

// Works out from the current choices which controls are enabled. The radio buttons, date checks
// and depth box call it on a change, and ResetCriteria and SetFormState call it directly. It
// depends on nothing but the controls, so repeated calls give the same result.
void TFrame2Search::SearchRbOrChkParamClick()
{
    const bool specify = DateRadios[drSpecify]->isChecked();
    for (TDateRowControls &row : DateRows) {
        row.Check->setEnabled(specify);
        // Unchecking emits toggled and so re-enters this method. The nested call finds this box
        // unchecked already, which emits nothing, so the recursion ends.
        if (!specify)
            row.Check->setChecked(false);
        // The list type is spelled out because date and time edits are different classes and a
        // plain braced list could not settle on one.
        for (QWidget *picker : std::initializer_list<QWidget *>{row.FromDate, row.FromTime, row.ToDate, row.ToTime})
            picker->setEnabled(specify && row.Check->isChecked());
    }
    const bool between = rbSizeBetween->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{seSizeNum1, seSizeNum2, cbSizeUnit1, cbSizeUnit2})
        control->setEnabled(between);
    seSearchDepthCustom->setEnabled(cboSearchDepthOptions->currentIndex() == sdChooseDepth);
}

void TFrame2Search::ShowLite(bool Lite)
{
    pnlSearchLite->setVisible(Lite);
    pnlSections->setVisible(!Lite);
}

// isHidden asks for the lite panel's own flag; isVisible would also be false while the search
// panel around it is hidden.
bool TFrame2Search::LiteShown() const
{
    // Before its first showing the tool would open in its lite form.
    return !pnlSearchLite || !pnlSearchLite->isHidden();
}

// Sets the attributes to the middle state, except that Hidden and System are unchecked while the
// frame does not show such files. With them shown, these two become partially checked like the
// rest.
void TFrame2Search::sbResetDefaultAttrsClick()
{
    for (int i = 0; i < sabCount; ++i) {
        const bool hiddenOrSystem = i == sabHidden || i == sabSystem;
        AttributeBoxes[size_t(i)]->setCheckState(
            hiddenOrSystem && !FFrame.ShowSystemAndHidden() ? Qt::Unchecked : Qt::PartiallyChecked);
    }
}

// Puts the form back to its defaults but leaves the masks, the folders, the custom depth number
// and the reparse point box as they are. SearchShow counts on this for the masks and folders it
// has just set.
void TFrame2Search::ResetCriteria()
{
    cboSearchDepthOptions->setCurrentIndex(sdUnlimited);
    cboFileContent->setCurrentText(QString());
    for (QCheckBox *box : {chkCaseSensitive, chkWholeWordOnly, chkDenyContent, chkHexadecimal})
        box->setChecked(false);
    DateRadios[drIgnore]->setChecked(true);
    // Read once, so that the From and To of the three rows start at the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (TDateRowControls &row : DateRows) {
        row.Check->setChecked(false);
        row.FromDate->setDate(now.date());
        row.ToDate->setDate(now.date());
        row.FromTime->setTime(now.time());
        row.ToTime->setTime(now.time());
    }
    rbSizeDontCare->setChecked(true);
    seSizeNum1->setValue(0);
    seSizeNum2->setValue(0);
    FillUnits(cbSizeUnit1);
    FillUnits(cbSizeUnit2);
    sbResetDefaultAttrsClick();
    // Called directly as well, because a control that already had its default value emits no
    // signal.
    SearchRbOrChkParamClick();
}

// "/a;/b" is shown as "/a; /b": the blank gives the word-wrapped label a place to break. Code that
// sets edFolderList calls this afterwards.
void TFrame2Search::UpdateScopeLabel()
{
    lblScopeLite->setText(QString(edFolderList->text()).replace(u';', QLatin1String("; ")));
}

// Opens the search tool or refreshes it. A null ItemMasks keeps the masks in the form and a null
// BaseDir keeps the folders, unless that field is blank; the content, date, size and attribute
// criteria return to their defaults.
void TFrame2Search::SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting slLite)
{
    EnsurePanel();
    if (slLite != slsKeepAsItIs)
        ShowLite(slLite == slsForceLite);
    pnlSearch->show();
    FFrame.pnlCrumbBar->hide();
    FFrame.SpTBXPnlTabFolder->hide();
    FFrame.HideDrivesPane();
    FFrame.svTree->hide();
    FFrame.pbDiskGauge->hide();
    for (QLabel *label : {FFrame.stbLbl0, FFrame.stbLbl1, FFrame.stbLbl2})
        label->clear();
    // The status labels were just cleared, so ResultsChanged must not write a count again before a
    // search has shown one.
    FCountShown = false;
    // Running gives false without this flag, so it has to be set before the test below.
    FActive = true;
    if (FFrame.Controler()) {
        FFrame.Controler()->SearchFrameShow();
        // The host still counts the folder's rows listed before.
        if (!Running())
            FFrame.frmLVSyncsManager1->SetItemsCount(quint32(FFrame.Controler()->Count()));
        // Comes after SearchFrameShow, since hooking has no effect while the search model is not
        // in use.
        HookModelEvents();
    }

    // The masks "*.txt" and "*.md" become "*.txt;*.md;". An empty list gives an empty text, which
    // turns into "*.*" below.
    const QString masks = ItemMasks ? ItemMasks->join(u';') + (ItemMasks->isEmpty() ? QString() : QStringLiteral(";"))
                                    : cboFileMasks->currentText();
    SetHistory(cboFileMasks, foundation::FilterHistory, masks.isEmpty() ? QStringLiteral("*.*") : masks);
    SetHistory(cboFileMasksLite, foundation::FilterHistory, cboFileMasks->currentText());
    SetHistory(cboFileContent, foundation::ContentHistory, QString());

    if (BaseDir) {
        QStringList folders;
        for (const QString &entry : *BaseDir)
            if (QFileInfo::exists(entry))
                folders.append(QString(entry).remove(u'"'));
        edFolderList->setText(folders.join(u';'));
    } else if (edFolderList->text().trimmed().isEmpty()) {
        // The home folder: the root would lead the walk into every mount.
        edFolderList->setText(QDir::homePath());
    }
    UpdateScopeLabel();
    ResetCriteria();

    if (LiteShown()) {
        lblNameMaskLite->setText(
            tr("Specify the target filenames separated by semicolon. The filenames can contain * and ? wildcards."));
        cboFileMasksLite->setFocus();
    } else {
        SectionHeaders[0]->setChecked(true);
        SearchPanelHeaderClick(0);
        cboFileMasks->setFocus();
    }
}

// The masks are copied first because SearchShow, given null masks, takes them from cboFileMasks.
void TFrame2Search::btnAdvSearchClick()
{
    cboFileMasks->setCurrentText(cboFileMasksLite->currentText());
    SearchShow(nullptr, nullptr, slsForceAdvanced);
}

// Gives the controller this object's handlers. SearchShow and StartSearch both call it, so they
// are in place before a search begins.
void TFrame2Search::HookModelEvents()
{
    TFrmLVControler *controler = FFrame.Controler();
    if (!controler || !controler->IsSearchModelInUse())
        return;
    // The handlers are kept by the controller and may be called after this object is gone; the
    // guarded pointer is then null and the event is dropped.
    const QPointer<TFrame2Search> self(this);
    controler->SetOnSearchBegin([self](QObject *) {
        if (self)
            self->SearchBegin();
    });
    controler->SetOnSearchFinish([self](QObject *) {
        if (self)
            self->SearchFinish();
    });
    controler->SetOnFileMatch({});
    // Runs on the walker: it reads only what Start left for it.
    controler->SetOnFolderChange([walked = FWalkedFolders](const QString &Folder, TFolderIgnore &Ignore) {
        walked->FolderChange(Folder, Ignore);
    });
    controler->SetOnSearchOpenFolder([self](QObject *, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL) {
        if (self)
            self->OpenFolder(FolderFullID, PreselectedPIDL);
    });
}

// The order of the tests matters: the pointers are checked before they are used, down to Busy on
// an engine that exists.
bool TFrame2Search::Running() const
{
    TFrmLVControler *controler = FFrame.Controler();
    return FActive && controler && controler->IsSearchModelInUse() && controler->SearchFindFile()
           && controler->SearchFindFile()->Busy();
}

void TFrame2Search::btnSearchClick()
{
    if (Running())
        Abort();
    else
        StartSearch();
}

// During a search the first press aborts it and the form stays; a press after the end leaves the
// tool.
void TFrame2Search::btnExitClick()
{
    if (Running())
        Abort();
    else
        Close();
}

void TFrame2Search::Stop()
{
    if (Running())
        Abort();
}

// Hides and frees nothing itself: leaving is up to the frame's OnSearchQuit handler, and without
// one nothing happens.
void TFrame2Search::Close()
{
    if (FFrame.OnSearchQuit)
        FFrame.OnSearchQuit(&FFrame);
}

// Stores the typed texts in the histories, builds the criteria, prepares what the walker needs and
// starts the controller last. Returns false, after a message, when there is no search engine or
// the criteria cannot be built; the histories have been updated by then.
bool TFrame2Search::StartSearch()
{
    if (LiteShown())
        cboFileMasks->setCurrentText(cboFileMasksLite->currentText());
    const QString masks = cboFileMasks->currentText().trimmed();
    const QString content = cboFileContent->currentText();
    foundation::AddToFilterHistory(masks);
    SetHistory(cboFileMasks, foundation::FilterHistory, masks);
    SetHistory(cboFileMasksLite, foundation::FilterHistory, masks);
    foundation::AddToContentHistory(content);
    SetHistory(cboFileContent, foundation::ContentHistory, content);

    TFrmLVControler *controler = FFrame.Controler();
    TFindFileWQM *engine = controler && controler->IsSearchModelInUse() ? controler->SearchFindFile() : nullptr;
    if (!engine) {
        foundation::ShowTaskMessage(QMListFindErrCreate, true);
        return false;
    }
    HookModelEvents();
    TSearchCriteria criteria;
    QString error;
    const TSearchFormState form = FormState();
    // The criteria are built into a local first, so a failure leaves the engine with what it had.
    if (!BuildSearchCriteria(form, QDate::currentDate(), criteria, error)) {
        foundation::TTaskDialog dialog;
        dialog.Title = QMListFindErrHexaTitle;
        dialog.Content = error;
        dialog.Execute(foundation::cbOK, 0, {}, foundation::tdiError);
        return false;
    }
    engine->SetCriteria(criteria);
    // Set before SearchFrameStart because the walker reads it without the lock.
    FWalkedFolders->IgnoreReparsePoints = form.IgnoreReparsePoints;
    {
        const std::lock_guard lock(FWalkedFolders->Lock);
        FWalkedFolders->Named.clear();
        // Brought to the same form as the folder in FolderChange, without a trailing slash, so
        // that an equality test finds it. SkipEmptyParts drops the gaps that doubled or trailing
        // semicolons leave.
        for (const QString &folder : form.Folders.split(u';', Qt::SkipEmptyParts))
            FWalkedFolders->Named.append(WithoutTrailingSlash(ParseFolderSpec(folder.trimmed(), true, 0, 0).Folder));
        // Otherwise the first ticks could show the last folder of the search before.
        FWalkedFolders->Current.clear();
    }
    controler->SearchFrameStart();
    // Recorded after the start, so a refused form does not replace the last valid search.
    FFrame.LastValidSearch = {content, form.WholeWord, form.CaseSensitive, form.Hexadecimal};
    return true;
}

// Disables the buttons and sets the notice before asking the controller to stop; SearchFinish
// enables the buttons again once the end is reported.
void TFrame2Search::Abort()
{
    btnSearch->setText(QMListFindWait);
    for (QPushButton *button : {btnSearch, btnExit, btnLoadSearch, btnSaveSearch})
        button->setEnabled(false);
    SetStateText(QMListFindAborting, true);
    if (TFrmLVControler *controler = FFrame.Controler(); controler && controler->IsSearchModelInUse())
        controler->SearchFrameAbort();
}

// Tells the frame when the focus crosses the border of the panel. A move between two boxes of the
// form has both flags true and is ignored, as is one between two widgets outside. Either pointer
// can be null when the focus enters or leaves the application.
void TFrame2Search::FocusMoved(QWidget *Old, QWidget *Now)
{
    const bool wasIn = Old && pnlSearch->isAncestorOf(Old);
    const bool isIn = Now && pnlSearch->isAncestorOf(Now);
    // True: the keys go back to the list.
    if (wasIn != isIn)
        FFrame.RaisePropertyChanged(pcFrame2Focused, !isIn);
}

void TFrame2Search::SetStateText(const QString &Text, bool Alert)
{
    FFrame.stbLbl1->setText(Text);
    FFrame.stbLbl1->setStyleSheet(Alert ? QStringLiteral("color: red;") : QString());
}

// Runs when the controller reports the start. The search button becomes the abort button, and
// loading and saving stay off until SearchFinish. The dots hold the place until the first tick of
// the timer.
void TFrame2Search::SearchBegin()
{
    btnSearch->setText(QMListFindAbort);
    btnSearch->setEnabled(true);
    btnExit->setEnabled(true);
    btnLoadSearch->setEnabled(false);
    btnSaveSearch->setEnabled(false);
    FFrame.stbLbl0->setText(QStringLiteral("."));
    SetStateText(QMListFindSearching, false);
    FFrame.stbLbl2->setText(QStringLiteral("."));
    FProgressTimer->start();
}

// With 12 rows the label reads "12 items matching". Setting FCountShown lets ResultsChanged keep
// the number up to date after the search.
void TFrame2Search::ShowItemsFound()
{
    FFrame.stbLbl0->setText(QString(QMListFindResItemsFound)
                                .replace(QLatin1String("%s"), QString::number(FFrame.frmLVSyncsManager1->ItemsCount())));
    FCountShown = true;
}

// Keeps the count in step with the rows once a search is over. During a search the timer does
// this, and before the first count the label is left alone.
void TFrame2Search::ResultsChanged()
{
    if (FCountShown && !Running())
        ShowItemsFound();
}

// Runs on each timer tick and once more from SearchFinish. The folder is copied under the lock and
// shown after its release, so the walker does not wait for the label.
void TFrame2Search::SearchProgress()
{
    ShowItemsFound();
    QString folder;
    {
        const std::lock_guard lock(FWalkedFolders->Lock);
        folder = FWalkedFolders->Current;
    }
    if (!folder.isEmpty())
        FFrame.stbLbl2->setText(folder.replace(u'&', QLatin1String("&&")));
}

// Ends the display of a search, finished or aborted. The timer is stopped before the last
// SearchProgress, which writes the final count; the folder it shows is then replaced by the
// errors, or by nothing.
void TFrame2Search::SearchFinish()
{
    FProgressTimer->stop();
    SearchProgress();
    for (QPushButton *button : {btnSearch, btnExit, btnLoadSearch, btnSaveSearch})
        button->setEnabled(true);
    btnSearch->setText(QMListFindSearch);
    TFrmLVControler *controler = FFrame.Controler();
    TFindFileWQM *engine = controler && controler->IsSearchModelInUse() ? controler->SearchFindFile() : nullptr;
    SetStateText(engine && engine->Aborted() ? QMListFindResAborted : QMListFindResComplete,
                 engine && engine->Aborted());
    // Folders that could not be searched are told where the folder was shown.
    FFrame.stbLbl2->setText(engine && !engine->Errors().isEmpty() ? engine->Errors().join(QStringLiteral("; "))
                                                                  : QString());
    // With no hits the focus is not moved, so the user can go on typing in the form.
    if (FFrame.frmLVSyncsManager1->ItemsCount() > 0)
        FFrame.FocusList();
}

// Decides on the walker's thread whether a folder is searched, and records it for the progress
// display. A named folder passes without the tests; folders below it are looked at on their own.
// With "/" named, /proc is tested, found to be a pseudo file system and ignored with its
// subfolders.
void TFrame2Search::TWalkedFolders::FolderChange(const QString &Folder, TFolderIgnore &Ignore)
{
    Ignore = fiNone;
    const QString folder = WithoutTrailingSlash(Folder);
    bool named = false;
    {
        const std::lock_guard lock(Lock);
        named = Named.contains(folder);
    }
    // Looked at without the lock: the window's thread takes it to show the
    // folder, and a look at a hung mount does not return.
    if (!named) {
        const QByteArray raw = platform::TextToFileName(folder);
        // The link and mount test depends on the check box; the pseudo file system test applies
        // regardless.
        if ((IgnoreReparsePoints && IsReparsePoint(raw)) || IsPseudoFileSystem(raw)) {
            Ignore = fiThisAndSubfolders;
            // Leaves Current as it was, so an ignored folder is not shown as the one being
            // searched.
            return;
        }
    }
    const std::lock_guard lock(Lock);
    Current = Folder;
}

void TFrame2Search::OpenFolder(PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL)
{
    if (FFrame.OnSearchQueryOpenFolder)
        FFrame.OnSearchQueryOpenFolder(&FFrame, FolderFullID, PreselectedPIDL);
}

// Reads the controls into a plain state that StartSearch turns into criteria and SaveSearchTo
// writes out. The panel is built if need be, so the state can be asked for before the tool was
// shown.
TSearchFormState TFrame2Search::FormState()
{
    EnsurePanel();
    TSearchFormState state;
    state.FileMasks = cboFileMasks->currentText();
    state.Folders = edFolderList->text();
    // A box without a selection has index -1, which is raised to 0, the unlimited depth.
    state.Depth = TSearchDepth(qMax(0, cboSearchDepthOptions->currentIndex()));
    state.DepthCustom = seSearchDepthCustom->value();
    state.IgnoreReparsePoints = chkIgnoreReparsePoints->isChecked();
    state.Content = cboFileContent->currentText();
    state.CaseSensitive = chkCaseSensitive->isChecked();
    state.WholeWord = chkWholeWordOnly->isChecked();
    state.Negate = chkDenyContent->isChecked();
    state.Hexadecimal = chkHexadecimal->isChecked();
    for (int i = 0; i < 5; ++i)
        if (DateRadios[size_t(i)]->isChecked())
            state.DateRange = TSearchDateRange(i);
    // Member pointers let one loop fill the three rows; their order has to match DateRowCaptions.
    TSearchDateRow TSearchFormState::*rows[3] = {&TSearchFormState::Modified, &TSearchFormState::Accessed,
                                                  &TSearchFormState::Created};
    for (int i = 0; i < 3; ++i) {
        const TDateRowControls &controls = DateRows[size_t(i)];
        state.*rows[i] = {controls.Check->isChecked(), controls.FromDate->date(), controls.FromTime->time(),
                          controls.ToDate->date(), controls.ToTime->time()};
    }
    state.SizeDontCare = rbSizeDontCare->isChecked();
    state.SizeMin = seSizeNum1->value();
    state.SizeMax = seSizeNum2->value();
    state.SizeMinUnit = cbSizeUnit1->currentIndex();
    state.SizeMaxUnit = cbSizeUnit2->currentIndex();
    for (int i = 0; i < sabCount; ++i)
        state.Attributes[size_t(i)] = AttributeBoxes[size_t(i)]->checkState();
    return state;
}

void TFrame2Search::SetFormState(const TSearchFormState &State)
{
    EnsurePanel();
    cboFileMasks->setCurrentText(State.FileMasks);
    // Both mask boxes get the text, so it is right in whichever form is shown.
    cboFileMasksLite->setCurrentText(State.FileMasks);
    edFolderList->setText(State.Folders);
    UpdateScopeLabel();
    cboSearchDepthOptions->setCurrentIndex(State.Depth);
    seSearchDepthCustom->setValue(State.DepthCustom);
    chkIgnoreReparsePoints->setChecked(State.IgnoreReparsePoints);
    cboFileContent->setCurrentText(State.Content);
    chkCaseSensitive->setChecked(State.CaseSensitive);
    chkWholeWordOnly->setChecked(State.WholeWord);
    chkDenyContent->setChecked(State.Negate);
    chkHexadecimal->setChecked(State.Hexadecimal);
    // Comes before the rows, because the handler clears their checks unless specifying dates is
    // chosen. DateRange is used as an index and has to lie in 0 to 4.
    DateRadios[size_t(State.DateRange)]->setChecked(true);
    const TSearchDateRow *rows[3] = {&State.Modified, &State.Accessed, &State.Created};
    // The pickers first: checking a box enables its row as it stands.
    SearchRbOrChkParamClick();
    for (int i = 0; i < 3; ++i) {
        TDateRowControls &controls = DateRows[size_t(i)];
        controls.FromDate->setDate(rows[i]->FromDate);
        controls.FromTime->setTime(rows[i]->FromTime);
        controls.ToDate->setDate(rows[i]->ToDate);
        controls.ToTime->setTime(rows[i]->ToTime);
        // The check stays only with the specify choice; otherwise the handler takes it off again
        // at once.
        controls.Check->setChecked(rows[i]->Checked);
    }
    (State.SizeDontCare ? rbSizeDontCare : rbSizeBetween)->setChecked(true);
    seSizeNum1->setValue(State.SizeMin);
    seSizeNum2->setValue(State.SizeMax);
    cbSizeUnit1->setCurrentIndex(State.SizeMinUnit);
    cbSizeUnit2->setCurrentIndex(State.SizeMaxUnit);
    for (int i = 0; i < sabCount; ++i)
        AttributeBoxes[size_t(i)]->setCheckState(State.Attributes[size_t(i)]);
    // A last pass for the controls whose value did not change and which therefore emitted no
    // signal.
    SearchRbOrChkParamClick();
}

// Saved searches

void TFrame2Search::btnSaveSearchClick()
{
    QFileDialog::Options options;
    const QString file = QFileDialog::getSaveFileName(pnlSearch, QMListFindSave, foundation::IniFolder, QString(),
                                                      nullptr, options);
    if (!file.isEmpty())
        SaveSearchTo(file);
}

void TFrame2Search::btnLoadSearchClick()
{
    // A dialog object rather than the static call, so that hidden and system entries can be added
    // to its filter when the settings ask for them.
    QFileDialog dialog(pnlSearch, QMListFindLoad, foundation::IniFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (foundation::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        LoadSearchFrom(dialog.selectedFiles().constFirst());
}

// Shows either the success box or an error message: an exception while reading the form or writing
// the file ends in the catch, which returns.
void TFrame2Search::SaveSearchTo(const QString &FileName)
{
    try {
        SaveSearchCriteria(FileName, FormState());
    } catch (const std::exception &error) {
        foundation::ShowTaskMessage(QString::fromUtf8(error.what()), true);
        return;
    }
    foundation::AppMessageBox(QMListFindSaveSuccess, foundation::MB_OK | foundation::MB_ICONINFORMATION);
}

// The file is read into a separate state first, so a failed load leaves the form untouched.
// Warnings do not stop the load; they are shown together after the form is filled.
void TFrame2Search::LoadSearchFrom(const QString &FileName)
{
    QStringList warnings;
    TSearchFormState state;
    try {
        state = LoadSearchCriteria(FileName, QDateTime::currentDateTime(), &warnings);
    } catch (const std::exception &error) {
        foundation::ShowTaskMessage(QString::fromUtf8(error.what()), true);
        return;
    }
    // Loading keeps this box as the user has it, by overwriting the loaded value before the state
    // goes into the form. The panel has to exist by now.
    state.IgnoreReparsePoints = chkIgnoreReparsePoints->isChecked();
    SetFormState(state);
    if (!warnings.isEmpty())
        foundation::ShowTaskMessage(warnings.join(u'\n'), true);
}

// Adds a picked folder to the targets or replaces them with it. With an empty list there is
// nothing to choose, and the folder is taken without asking.
void TFrame2Search::edFolderListSubEditButton0Click()
{
    const QString folders = edFolderList->text().trimmed();
    const QString picked = QFileDialog::getExistingDirectory(pnlSearch, QMListFindAddSrcFolder);
    if (picked.isEmpty())
        return;
    if (folders.isEmpty()) {
        edFolderList->setText(picked);
        UpdateScopeLabel();
        return;
    }
    foundation::TTaskDialog dialog;
    dialog.Title = tr("How do you want to use the folder you selected?");
    dialog.MainInstruction = picked;
    // A line break separates the buttons, while CaptionAndHint, a backslash and the letter n,
    // separates caption from hint within one. Their order gives the answers:
    // FirstCustomButtonAnswer plus 0 adds, plus 1 replaces, plus 2 cancels.
    dialog.CustomButtons =
        tr("Add it to search targets") + CaptionAndHint
        + tr("This folder will be added to the list of target folders already present") + u'\n'
        + tr("Keep only this folder as search target") + CaptionAndHint
        + tr("This folder will replace all the folders already present in the target list") + u'\n' + tr("Cancel");
    const int answer = dialog.Execute({}, foundation::FirstCustomButtonAnswer, foundation::tdfUseCommandLinks);
    // Cancelling can come as the third button's number or as mrCancel, so both are tested.
    if (answer == foundation::FirstCustomButtonAnswer + 2 || answer == foundation::mrCancel)
        return;
    // Adding "/b" to "/a" or to "/a;" gives "/a;/b" in both cases, since the semicolon is put in
    // when it is not there yet.
    if (answer == foundation::FirstCustomButtonAnswer + 1)
        edFolderList->setText(picked);
    else
        edFolderList->setText(folders + (folders.endsWith(u';') ? QString() : QStringLiteral(";")) + picked);
    UpdateScopeLabel();
}

} // namespace panels
