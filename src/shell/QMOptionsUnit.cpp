/*
 * Runs the options dialog: a tree of pages over a stack, working on the global settings in
 * foundation. The constructor builds all the pages, but a page's widgets are filled when it is
 * first selected, and Apply writes back the pages that were filled. Edits enable Apply through
 * Changed, which is muted while a page loads. Apply copies widgets to the globals, runs the
 * owner's callbacks and then saves the file. Language, theme and the switches bound to actions
 * take effect at once, so done() puts back their remembered state on Cancel.
 */
#include "shell/QMOptionsUnit.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "platform/Drives.h"
#include "shell/frmAutoUpdate.h"
#include "viewer/frmMapsSettings.h"
#include "shell/uHelpCommands.h"
#include "foundation/uLanguageManager.h"
#include "shell/uOptionsListEditors.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace shell {

namespace {

const QLatin1String FormName("TQMOptions");
const QLatin1String PlacementSection("Options");
constexpr int ThumbMin = 50;
constexpr int ThumbMax = 300;
constexpr int ThumbPage = 16;
constexpr int DesignWidth = 880;
constexpr int DesignHeight = 560;
constexpr int FontSizeMin = 7;
constexpr int FontSizeMax = 18;
// The flow is the sixth view mode a panel may offer.
constexpr int FlowModeIndex = 5;

// Kept outside the dialog, so that the request is still there for the owner to read after the
// dialog has been destroyed.
bool FRestartRequested = false;

struct TPageInfo {
    const char *Name;
    const char *Title;
    QStyle::StandardPixmap Icon;
};

// An entry's index is also the page number stored in its tree node and the index of its widget in
// TCOptions, so a new entry has to keep all three in step. Name doubles as the key of the
// translated title and as the text that OptionRequestedPage is compared with.
const TPageInfo Pages[TQMOptions::PageCount] = {
    {"tiDisplay", "General", QStyle::SP_DesktopIcon},
    {"tiExploration", "File exploration", QStyle::SP_DirOpenIcon},
    {"tiColors", "Colors", QStyle::SP_DriveDVDIcon},
    {"tiFileColors", "Files and Folders color", QStyle::SP_FileIcon},
    {"tiFileEdition", "File edition", QStyle::SP_FileDialogDetailedView},
    {"tiThumbs", "Thumbnails", QStyle::SP_FileDialogContentsView},
    {"tiDiff", "Diff", QStyle::SP_BrowserReload},
    {"tiViewers", "Viewers", QStyle::SP_FileDialogInfoView},
};

// The PDF view's display modes: the name the settings keep for each.
const char *const PDFModeNames[] = {"automatic",  "single page",       "facing",
                                    "book view", "continuous",        "continuous facing",
                                    "continuous book view"};
// Runs parallel to PDFModeNames: the combo shows these captions, and ApplyViewers uses the chosen
// index to pick the stored name. Index 2 shows "Facing" and stores "facing", so both arrays need
// the same length and order.
const char *const PDFModeCaptions[] = {"Automatic",  "Single page",       "Facing",
                                       "Book view", "Continuous",        "Continuous facing",
                                       "Continuous book view"};

// Viewer mode names by number, with their keys in the viewer's language section.
const std::pair<const char *, const char *> ViewerModes[] = {
    {"00000003", "Text"}, {"00000005", "Binary"}, {"00000007", "Hexa"}, {"00000009", "Unicode"},
    {"00000011", "U-Hex"}, {"00000013", "rtf"},   {"00000015", "MM"},   {"00000017", "Windows"},
    {"00000019", "Web"},   {"00000106", "SumatraPDF"},
};

// Adds a scrollable page to the stack and returns the inner widget, not the scroll area that the
// stack holds. The position in the stack comes from the order of the calls, and TreeNodeChanged
// selects by page number, so the pages must be created in the order of Pages.
QWidget *NewPage(QStackedWidget *Stack, const char *Name)
{
    auto *scroll = new QScrollArea(Stack);
    // Skipping two characters swaps the prefix: "tiDisplay" becomes "tsDisplay". A name shorter
    // than that must not be passed.
    scroll->setObjectName(QLatin1String("ts") + QLatin1String(Name + 2));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    new QVBoxLayout(page);
    scroll->setWidget(page);
    Stack->addWidget(scroll);
    return page;
}

// The cast holds for widgets from NewPage, which gives each of them a QVBoxLayout.
QVBoxLayout *LayoutOf(QWidget *Page)
{
    return static_cast<QVBoxLayout *>(Page->layout());
}

QGroupBox *NewGroup(QWidget *Page, const char *Name, const char *Caption)
{
    auto *group = new QGroupBox(OptionsText(QString(QLatin1String(Name) + QLatin1String(".Caption")), Caption), Page);
    group->setObjectName(QLatin1String(Name));
    new QVBoxLayout(group);
    return group;
}

QComboBox *NewCombo(QWidget *Parent, const char *Name)
{
    auto *combo = new QComboBox(Parent);
    combo->setObjectName(QLatin1String(Name));
    return combo;
}

// Puts a caption in front of Control and returns the row holding both. Control is moved into that
// row, so the caller adds the returned widget to its layout and not Control itself. The buddy link
// lets a shortcut letter in the caption move the focus to Control.
QWidget *Labelled(QWidget *Parent, const QString &LabelName, const char *Caption, QWidget *Control)
{
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(OptionsText(LabelName + QLatin1String(".Caption"), Caption), row);
    label->setBuddy(Control);
    layout->addWidget(label);
    Control->setParent(row);
    layout->addWidget(Control, 1);
    return row;
}

// A skin chosen here is the whole application's at once.
void SkinApplication(const QString &Name)
{
    foundation::SkinManager().SetSkin(Name);
    // update() merely schedules a repaint, so the windows are redrawn after control returns to the
    // event loop.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        foundation::SkinControlTree(window);
        window->update();
    }
}

// Multiplies in double, so that a large product does not overflow int, and rounds to the nearest
// whole number with halves away from zero: 101 * 96 / 120 is 80.8 and gives 81. Denominator must
// not be zero.
int MulDiv(int Number, int Numerator, int Denominator)
{
    return int(std::lround(double(Number) * Numerator / Denominator));
}

QFont IconFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

} // namespace

// Gives the names in the order of ViewerModes, looking each up by its number in the viewer's
// language section and passing the English name along. LoadViewers falls back on this list when
// the dialog's owner supplied none.
QStringList ViewerModeNames()
{
    QStringList names;
    for (const auto &[key, name] : ViewerModes)
        names.append(foundation::LanguageManager().FormText(QStringLiteral("FrmViewer"), QLatin1String(key),
                                                QString::fromLatin1(name)));
    return names;
}

// Opens the dialog for the viewers page alone: asking for a page by name hides the tree, so the
// user has no list to leave it by. The save callback narrows what Apply writes to the quick view
// settings, and Applied runs before that save, once the new values are in memory.
void ShowViewerOptions(QWidget *Parent, std::function<void()> Applied)
{
    // exec() runs its own event loop, in which Parent may be destroyed and take the dialog with
    // it. The guarded pointer is then null and the delete below does nothing, whereas a plain
    // pointer would be deleted twice.
    const QPointer<TQMOptions> dialog = new TQMOptions(Parent);
    dialog->OptionRequestedPage = QStringLiteral("tiViewers");
    dialog->ListViewerModes = ViewerModeNames();
    dialog->CallBackSaveSettings = [](QString *Error) {
        return foundation::SaveQuickViewSettings(foundation::IniFilePath, Error);
    };
    dialog->CallBackApplySettings = std::move(Applied);
    dialog->exec();
    delete dialog.data();
}

bool RestartRequested()
{
    return FRestartRequested;
}

void SetRestartRequested(bool Requested)
{
    FRestartRequested = Requested;
}

// Reads the quick view settings back from the file before saving everything, so that choices a
// viewer stored there in the meantime are not overwritten by older values in memory. A file that
// cannot be read is logged and the save goes ahead; the result tells of the save alone.
bool SaveMainSettings(QString *ErrorMessage)
{
    try {
        foundation::ReloadQuickViewSettings(foundation::IniFilePath);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    return foundation::SaveSettings(foundation::IniFilePath, ErrorMessage);
}

TQMOptions::TQMOptions(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(FormName);
    setWindowTitle(OptionsText("Caption", "Quillenmark Options"));
    if (Parent)
        setFont(Parent->window()->font());
    // What Cancel goes back to. BtnApplyClick moves both values forward after a successful save,
    // so a later Cancel undoes just what was chosen since.
    FLanguageAtOpen = foundation::LanguageManager().CurrentLanguageID();
    FSkinAtOpen = foundation::SkinManager().CurrentSkinName();

    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    // No node is made current here. Selecting one runs TreeNodeChanged, which needs the header
    // labels and the page stack that are created further down; showEvent makes the first
    // selection.
    CreateTree();
    body->addWidget(TreeView1);
    auto *right = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    lblHeaderIcon = new QLabel(this);
    lblHeaderTitle = new QLabel(this);
    lblHeaderTitle->setObjectName(QStringLiteral("lblHeaderTitle"));
    QFont bold = lblHeaderTitle->font();
    bold.setBold(true);
    bold.setPointSize(12);
    lblHeaderTitle->setFont(bold);
    header->addWidget(lblHeaderIcon);
    header->addWidget(lblHeaderTitle, 1);
    right->addLayout(header);
    TCOptions = new QStackedWidget(this);
    TCOptions->setObjectName(QStringLiteral("TCOptions"));
    // All pages are built up front, even those the user does not open, because loading one page
    // can touch the widgets of another: LoadDisplay sets chkUnderlineFolders, which
    // CreateExplorationPage makes.
    CreateDisplayPage();
    CreateExplorationPage();
    CreateColorsPage();
    CreateFileColorsPage();
    CreateFileEditionPage();
    CreateThumbsPage();
    CreateDiffPage();
    CreateViewersPage();
    right->addWidget(TCOptions, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto *buttons = new QDialogButtonBox(this);
    BtnApply = buttons->addButton(OptionsText("BtnApply.Caption", "&Apply"), QDialogButtonBox::ApplyRole);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnApply->setEnabled(false);
    QPushButton *ok = buttons->addButton(OptionsText("BtnOK.Caption", "&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(OptionsText("BtnCancel.Caption", "&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    // With Apply disabled there is nothing to store and the dialog just closes. Otherwise it
    // closes when applying succeeded; a refused address, a cancelled restart question or a failed
    // save leaves it open with the user's input.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!BtnApply->isEnabled() || BtnApplyClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    LoadPlacement();
}

TQMOptions::~TQMOptions() = default;

void TQMOptions::CreateTree()
{
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setFixedWidth(230);
    TreeView1->setIconSize(QSize(24, 24));
    QTreeWidgetItem *exploration = nullptr;
    for (int i = 0; i < PageCount; ++i) {
        // The pages from tiColors to tiFileEdition hang below the exploration node. That node has
        // to be made in an earlier pass of this loop, so tiExploration must come before them.
        const bool child = i >= tiColors && i <= tiFileEdition;
        auto *node = child ? new QTreeWidgetItem(exploration) : new QTreeWidgetItem(TreeView1);
        // The page number travels with the node, since the row of a child node says nothing about
        // its page. The node's text stays empty until RefreshPageTitles sets it.
        node->setData(0, Qt::UserRole, i);
        node->setIcon(0, style()->standardIcon(Pages[i].Icon));
        if (!child) {
            QFont font = TreeView1->font();
            font.setBold(true);
            node->setFont(0, font);
        }
        if (i == tiExploration)
            exploration = node;
        FNodes[size_t(i)] = node;
    }
    // Top-level nodes show no arrow to open them with, so the children are unfolded from the
    // start.
    TreeView1->expandAll();
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TQMOptions::TreeNodeChanged);
}

QCheckBox *TQMOptions::NewCheck(QWidget *Page, const char *Name, const char *Caption)
{
    auto *check = new QCheckBox(OptionsText(QString(QLatin1String(Name) + QLatin1String(".Caption")), Caption), Page);
    check->setObjectName(QLatin1String(Name));
    // toggled also fires when a load method calls setChecked. This is harmless for Apply, because
    // LoadPage raises FLoading around the load and Changed then does nothing.
    connect(check, &QCheckBox::toggled, this, &TQMOptions::Changed);
    return check;
}

// The box shows the switch's state and works it at once; it is no change
// for Apply, as the switch stores its own setting.
QCheckBox *TQMOptions::NewBoundCheck(QWidget *Page, const char *Name, const char *ActionName)
{
    auto *check = new QCheckBox(Page);
    check->setObjectName(QLatin1String(Name));
    // A box without an action would have nothing to work, so it stays hidden until BindAction
    // supplies one.
    check->hide();
    const QString action = QLatin1String(ActionName);
    FBoundChecks.insert(action, check);
    // clicked comes from the user alone. With toggled, the setChecked calls in BindAction and
    // LoadExploration would reach this code as well.
    connect(check, &QCheckBox::clicked, this, [this, action](bool Checked) {
        const QPointer<QAction> bound = FBoundActions.value(action);
        // trigger() flips a checkable action, so it is called only when the two states differ. If
        // the action was already switched elsewhere to what the box now shows, triggering it would
        // turn it back.
        if (bound && bound->isChecked() != Checked)
            bound->trigger();
    });
    return check;
}

// Connects the action to the box that was created under the same action name. An unknown name or a
// null action is ignored and the box stays hidden. The state recorded in FBoundAtOpen is what
// done() restores on Cancel, so actions should be bound before the user can work them here.
void TQMOptions::BindAction(const QString &Name, QAction *Action)
{
    QCheckBox *check = FBoundChecks.value(Name);
    if (!check || !Action)
        return;
    FBoundActions.insert(Name, Action);
    FBoundAtOpen.insert(Name, Action->isChecked());
    // Menu texts may carry a shortcut after a tab: "Big icons\tCtrl+B" leaves "Big icons" for the
    // box.
    check->setText(Action->text().section(u'\t', 0, 0));
    check->setChecked(Action->isChecked());
    check->show();
}

// Has to be called before the display page is loaded, that is, before the dialog is shown:
// LoadDisplay copies the value into its box, and a later call does not reach the box by itself.
void TQMOptions::SetCentralToolBarShown(bool Shown)
{
    FCentralToolBarShown = Shown;
}

void TQMOptions::SetFileColorListFont(const QFont &Font)
{
    FFileColors->SetListFont(Font);
}

QWidget *TQMOptions::CreateDisplayPage()
{
    QWidget *page = NewPage(TCOptions, "tiDisplay");
    QVBoxLayout *layout = LayoutOf(page);
    cbLanguage = NewCombo(page, "cbLanguage");
    layout->addWidget(Labelled(page, "lblLanguage", "Language", cbLanguage));
    // activated fires for a choice by the user and not for setCurrentIndex, so filling the list in
    // LoadDisplay does not switch the language. The theme list below relies on the same.
    connect(cbLanguage, &QComboBox::activated, this, &TQMOptions::LanguageChosen);
    cbThemes = NewCombo(page, "cbThemes");
    layout->addWidget(Labelled(page, "lblTheme", "Theme", cbThemes));
    connect(cbThemes, &QComboBox::activated, this, &TQMOptions::ThemeChosen);
    cboAutoUpdate = NewCombo(page, "cboAutoUpdate");
    cboAutoUpdate->addItems({OptionsText("cboAutoUpdate.Items0", "Daily"), OptionsText("cboAutoUpdate.Items1", "Weekly"),
                             OptionsText("cboAutoUpdate.Items2", "Monthly"), OptionsText("cboAutoUpdate.Items3", "Never")});
    connect(cboAutoUpdate, &QComboBox::currentIndexChanged, this, &TQMOptions::Changed);
    layout->addWidget(Labelled(page, "lblAutoUpdate", "Check for update frequency", cboAutoUpdate));
    // Each tuple carries the address of a member pointer, so that one loop body can create both
    // edits and store them in their members.
    for (auto [edit, name, label, caption] : {std::tuple{&edVersionInfoURL, "edVersionInfoURL", "lblVersionInfoURL",
                                                         "Update description address (https)"},
                                              std::tuple{&edNewsFeedURL, "edNewsFeedURL", "lblNewsFeedURL",
                                                         "News feed address (https)"}}) {
        *edit = new QLineEdit(page);
        (*edit)->setObjectName(QLatin1String(name));
        (*edit)->setPlaceholderText(OptionsText(QLatin1String(name) + QLatin1String(".Placeholder"), "Empty: off"));
        // textEdited reports typing and not setText, so loading the page leaves Apply alone.
        connect(*edit, &QLineEdit::textEdited, this, &TQMOptions::Changed);
        layout->addWidget(Labelled(page, QLatin1String(label), caption, *edit));
    }
    ChckCentralToolBar = NewCheck(page, "ChckCentralToolBar", "Display Central toolbar");
    ChCKRunOnce = NewCheck(page, "ChCKRunOnce", "Allow only one Instance of Quillenmark");
    ChCkSysTray = NewCheck(page, "ChCkSysTray", "Put icon in System Tray when minimized");
    ChCkSysTrayOnClose = NewCheck(page, "ChCkSysTrayOnClose", "Put icon in System Tray when closed");
    chkShowClassicUI = NewCheck(page, "chkShowClassicUI", "Use Classic UI instead of Ribbon UI");
    chkShowRSS = NewCheck(page, "chkShowRSS", "Display RSS news from Author");
    for (QCheckBox *check : {ChckCentralToolBar, ChCKRunOnce, ChCkSysTray, ChCkSysTrayOnClose, chkShowClassicUI, chkShowRSS})
        layout->addWidget(check);

    QGroupBox *fontGroup = NewGroup(page, "gbFont", "Font");
    chkUseCustFont = NewCheck(fontGroup, "chkUseCustFont", "Use custom font (not recommended and need a restart)");
    // Connected to clicked, because UseCustomFont puts the system font into the controls when the
    // box is off. On toggled, a setChecked during loading could overwrite the font being shown.
    connect(chkUseCustFont, &QCheckBox::clicked, this, &TQMOptions::UseCustomFont);
    auto *fontRow = new QHBoxLayout;
    cbFontName = new QFontComboBox(fontGroup);
    cbFontName->setObjectName(QStringLiteral("cbFontName"));
    connect(cbFontName, &QFontComboBox::currentFontChanged, this, &TQMOptions::Changed);
    spnFontSize = new QSpinBox(fontGroup);
    spnFontSize->setObjectName(QStringLiteral("spnFontSize"));
    spnFontSize->setRange(FontSizeMin, FontSizeMax);
    connect(spnFontSize, &QSpinBox::valueChanged, this, &TQMOptions::Changed);
    fontRow->addWidget(cbFontName, 1);
    fontRow->addWidget(spnFontSize);
    fontGroup->layout()->addWidget(chkUseCustFont);
    static_cast<QVBoxLayout *>(fontGroup->layout())->addLayout(fontRow);
    layout->addWidget(fontGroup);
    layout->addWidget(NewBoundCheck(page, "SpTBXCheckBox1", "ActDisplayAppBarWithBigIcons"));
    layout->addStretch();
    return page;
}

QWidget *TQMOptions::CreateExplorationPage()
{
    QWidget *page = NewPage(TCOptions, "tiExploration");
    QVBoxLayout *layout = LayoutOf(page);
    auto *panes = new QHBoxLayout;
    for (auto [group, combo, name, caption] :
         {std::tuple{"gbLeftPane", &cboDispLeft, "cboDispLeft", "Left Pane"},
          std::tuple{"gbRightPane", &cboDispRight, "cboDispRight", "Right Pane"}}) {
        QGroupBox *box = NewGroup(page, group, caption);
        *combo = NewCombo(box, name);
        connect(*combo, &QComboBox::currentIndexChanged, this, &TQMOptions::Changed);
        box->layout()->addWidget(Labelled(box, QString(QLatin1String("lbl") + QLatin1String(name)), "Display mode", *combo));
        panes->addWidget(box, 1);
    }
    layout->addLayout(panes);
    ChckIndivTool = NewCheck(page, "ChckIndivTool", "Display pane toolbar");
    chkUnderlineFolders = NewCheck(page, "chkUnderlineFolders", "Underline folders");
    ChckGrid = NewCheck(page, "ChckGrid", "Display grid lines in pane lists");
    ChkHotAndSingleClick = NewCheck(page, "ChkHotAndSingleClick", "Use single click to open items");
    for (QCheckBox *check : {ChckIndivTool, chkUnderlineFolders, ChckGrid, ChkHotAndSingleClick})
        layout->addWidget(check);
    // The grid box is on this page while the preview that shows the lines belongs to the colors
    // page. FColorScheme does not exist yet at this point; the lambda reads the member when the
    // box is toggled, by which time the constructor has created it.
    connect(ChckGrid, &QCheckBox::toggled, this, [this](bool Shown) { FColorScheme->SetGridLines(Shown); });
    QGroupBox *columns = NewGroup(page, "gbColumns", "Additional Columns Visibility");
    chkShowLastAccessColumn = NewCheck(columns, "chkShowLastAccessColumn", "Show 'Last accessed date' column");
    chkShowCreationColumn = NewCheck(columns, "chkShowCreationColumn", "Show 'Creation date' column");
    chkShowAttributesColumn = NewCheck(columns, "chkShowAttributesColumn", "Show 'Attributes' column");
    for (QCheckBox *check : {chkShowLastAccessColumn, chkShowCreationColumn, chkShowAttributesColumn})
        columns->layout()->addWidget(check);
    layout->addWidget(columns);
    layout->addWidget(NewBoundCheck(page, "chkFolderTabBottom", "ActFolderTabBottom"));
    layout->addWidget(NewBoundCheck(page, "SpTBXCheckBox2", "ActLVAutoShowInfotip"));
    layout->addWidget(NewBoundCheck(page, "SpTBXCheckBox3", "ActLVCheckBoxes"));
    layout->addWidget(NewBoundCheck(page, "SpTBXCheckBox4", "ActLVRectangleMarquee"));
    layout->addStretch();
    return page;
}

QWidget *TQMOptions::CreateColorsPage()
{
    QWidget *page = NewPage(TCOptions, "tiColors");
    FColorScheme = new TColorSchemeEditor(page);
    connect(FColorScheme, &TColorSchemeEditor::Changed, this, &TQMOptions::Changed);
    LayoutOf(page)->addWidget(FColorScheme);
    return page;
}

QWidget *TQMOptions::CreateFileColorsPage()
{
    QWidget *page = NewPage(TCOptions, "tiFileColors");
    QVBoxLayout *layout = LayoutOf(page);
    ChCKHiddenSystem = NewCheck(page, "ChCKHiddenSystem", "Show hidden and system items");
    ChCkTriFolder = NewCheck(page, "ChCkTriFolder", "Sort folders");
    ChCkTriLogicalOrder = NewCheck(page, "ChCkTriLogicalOrder", "Sort with Logical Order");
    ChckAlternateNames = NewCheck(page, "ChckAlternateNames", "Display alternative names (MSDOS 8.3 names)");
    for (QCheckBox *check : {ChCKHiddenSystem, ChCkTriFolder, ChCkTriLogicalOrder, ChckAlternateNames})
        layout->addWidget(check);
    // Runs on clicked, so that opening the page with the option already stored brings up no
    // message box. The warning leaves the box checked: the user may keep the option for volumes
    // that do have short names.
    connect(ChckAlternateNames, &QCheckBox::clicked, this, [](bool Checked) {
        if (!Checked)
            return;
        // At the first volume without short names the user learns that the
        // names asked for may not come.
        for (const platform::MountedDrive &drive : platform::MountedDrives()) {
            const QString root = QString::fromLocal8Bit(drive.RootPath);
            if (!foundation::ShortNamesEnabled(root)) {
                foundation::AppMessageBox(
                    foundation::WithValues(
                        OptionsConstText("QMErrVolume8dot3NotEnabled",
                                  "%s\r\n\r\nThis partition/volume/disk does not have short names (8.3) enabled "
                                  "by default.\r\nThe short name requests may have no effect."),
                        {root}),
                    foundation::MB_OK | foundation::MB_ICONWARNING);
                break;
            }
        }
    });
    cbFormatSize = NewCombo(page, "cbFormatSize");
    // The index of an item is stored as FormatSize, so existing items must keep their places.
    // LoadFileColors clamps to 0..5 and has to follow when items are added.
    cbFormatSize->addItems({OptionsText("cbFormatSize.Items0", "Bytes"), OptionsText("cbFormatSize.Items1", "KiloBytes"),
                            OptionsText("cbFormatSize.Items2", "MegaBytes"), OptionsText("cbFormatSize.Items3", "GigaBytes"),
                            OptionsText("cbFormatSize.Items4", "TeraBytes"), OptionsText("cbFormatSize.Items5", "Dynamic")});
    connect(cbFormatSize, &QComboBox::currentIndexChanged, this, &TQMOptions::Changed);
    layout->addWidget(Labelled(page, "lblFormatSize", "Size format", cbFormatSize));
    ChckFileColors = NewCheck(page, "ChckFileColors", "Colorize items following given masks");
    layout->addWidget(ChckFileColors);
    FFileColors = new TFileColorEditor(page);
    connect(FFileColors, &TFileColorEditor::Changed, this, &TQMOptions::Changed);
    // Keeps the mask list editable just while coloring is on. LoadFileColors sets the same state
    // directly, as toggled is not emitted when the box already had the loaded value.
    connect(ChckFileColors, &QCheckBox::toggled, FFileColors, &TFileColorEditor::SetEditable);
    layout->addWidget(FFileColors, 1);
    return page;
}

QWidget *TQMOptions::CreateFileEditionPage()
{
    QWidget *page = NewPage(TCOptions, "tiFileEdition");
    FEditors = new TEditorListEditor(page);
    connect(FEditors, &TEditorListEditor::Changed, this, &TQMOptions::Changed);
    LayoutOf(page)->addWidget(FEditors);
    return page;
}

QWidget *TQMOptions::CreateThumbsPage()
{
    QWidget *page = NewPage(TCOptions, "tiThumbs");
    QVBoxLayout *layout = LayoutOf(page);
    QGroupBox *size = NewGroup(page, "gbThumbSize", "Size of the thumbnails");
    auto *row = new QHBoxLayout;
    trckThumb = new QSlider(Qt::Horizontal, size);
    trckThumb->setObjectName(QStringLiteral("trckThumb"));
    // The slider counts in sizes at 96 dots per inch, not in the pixels that ThumbnailSize holds;
    // ThumbPositionOfSize and ThumbSizeOfPosition convert between the two.
    trckThumb->setRange(ThumbMin, ThumbMax);
    trckThumb->setPageStep(ThumbPage);
    lblThumbSize = new QLabel(size);
    lblThumbSize->setObjectName(QStringLiteral("lblThumbSize"));
    // Room for four digits keeps the slider from changing its length when the number goes from 99
    // to 100.
    lblThumbSize->setMinimumWidth(lblThumbSize->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    row->addWidget(trckThumb, 1);
    row->addWidget(lblThumbSize);
    static_cast<QVBoxLayout *>(size->layout())->addLayout(row);
    imgThumbPreview = new QLabel(size);
    imgThumbPreview->setObjectName(QStringLiteral("imgThumbPreview"));
    imgThumbPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgThumbPreview->setContentsMargins(0, 2, 0, 0);
    // Space for the largest sample is reserved at once, so that the controls below do not jump
    // while the slider is dragged. The 4 covers the top margin of 2 with a little to spare.
    imgThumbPreview->setMinimumHeight(foundation::ScaleFrom96Dpi(ThumbMax) + 4);
    size->layout()->addWidget(imgThumbPreview);
    connect(trckThumb, &QSlider::valueChanged, this, &TQMOptions::ThumbMoved);
    layout->addWidget(size);

    QGroupBox *system = NewGroup(page, "TntRGIExtractImage", "System thumbnails");
    TntRGIExtractImage = new QButtonGroup(this);
    const char *const choices[] = {"Always try to get system thumbnails first",
                                   "Use system thumbnails if internal fails", "Never use system thumbnails"};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(
            OptionsText(QString(QLatin1String("TntRGIExtractImage.Items") + QString::number(i)), choices[i]), system);
        radio->setObjectName(QStringLiteral("rbExtractImage%1").arg(i));
        // The button id is the value kept in IExtractPrior, 0 to 2, so the order of choices is
        // part of the stored setting.
        TntRGIExtractImage->addButton(radio, i);
        system->layout()->addWidget(radio);
    }
    connect(TntRGIExtractImage, &QButtonGroup::idClicked, this, &TQMOptions::Changed);
    layout->addWidget(system);
    chkThumbInInfoTip = NewCheck(page, "chkThumbInInfoTip", "Show thumbnail in infotips");
    layout->addWidget(chkThumbInInfoTip);
    layout->addStretch();
    return page;
}

QWidget *TQMOptions::CreateDiffPage()
{
    QWidget *page = NewPage(TCOptions, "tiDiff");
    QVBoxLayout *layout = LayoutOf(page);
    chkUseExternalDiffTool = NewCheck(page, "chkUseExternalDiffTool", "Use an external diff tool");
    layout->addWidget(chkUseExternalDiffTool);
    auto *pathLabel = new QLabel(
        OptionsText("lblExternalDiffToolPath.Caption", "Select the external tool you want to use in the editbox below"),
        page);
    auto *pathRow = new QWidget(page);
    auto *pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    btnedExternalDiffToolPath = new QLineEdit(pathRow);
    btnedExternalDiffToolPath->setObjectName(QStringLiteral("btnedExternalDiffToolPath"));
    connect(btnedExternalDiffToolPath, &QLineEdit::textEdited, this, &TQMOptions::Changed);
    auto *browse = new QPushButton(QStringLiteral("..."), pathRow);
    browse->setObjectName(QStringLiteral("btnBrowseDiffTool"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = BrowseForProgram(this, btnedExternalDiffToolPath->text());
        if (chosen.isEmpty())
            return;
        // setText emits no textEdited, hence the direct call of Changed. An empty answer from the
        // browse dialog returns above and keeps the path as it was.
        btnedExternalDiffToolPath->setText(chosen);
        Changed();
    });
    pathLayout->addWidget(btnedExternalDiffToolPath, 1);
    pathLayout->addWidget(browse);
    auto *paramsLabel = new QLabel(OptionsText("lblExternalDiffToolParams.Caption",
                                        "Parameters: %1 stands for the item of the focused pane, %2 for the item of "
                                        "the other pane"),
                                   page);
    paramsLabel->setWordWrap(true);
    edExternalDiffToolParams = new QLineEdit(page);
    edExternalDiffToolParams->setObjectName(QStringLiteral("edExternalDiffToolParams"));
    connect(edExternalDiffToolParams, &QLineEdit::textEdited, this, &TQMOptions::Changed);
    // These widgets are usable only with an external tool. Disabling pathRow disables the edit and
    // the browse button inside it too, so those are not listed on their own.
    FExternalDiffControls = {pathLabel, pathRow, paramsLabel, edExternalDiffToolParams};
    for (QWidget *control : std::as_const(FExternalDiffControls))
        layout->addWidget(control);
    connect(chkUseExternalDiffTool, &QCheckBox::toggled, this, [this](bool External) {
        for (QWidget *control : std::as_const(FExternalDiffControls))
            control->setEnabled(External);
    });
    for (auto [picker, name, caption] :
         {std::tuple{&clredMissing, "clredMissing", "Color for missing elements"},
          std::tuple{&clredModified, "clredModified", "Color for modified elements"}}) {
        *picker = new TColorPickerButton(page);
        (*picker)->setObjectName(QLatin1String(name));
        connect(*picker, &TColorPickerButton::ColorChanged, this, &TQMOptions::Changed);
        layout->addWidget(Labelled(page, QString(QLatin1String("lbl") + QLatin1String(name)), caption, *picker));
    }
    layout->addStretch();
    return page;
}

QWidget *TQMOptions::CreateViewersPage()
{
    QWidget *page = NewPage(TCOptions, "tiViewers");
    QVBoxLayout *layout = LayoutOf(page);
    QGroupBox *pdf = NewGroup(page, "gbPDF", "PDF documents");
    cboPDFDefaultDisplayMode = NewCombo(pdf, "cboPDFDefaultDisplayMode");
    for (int i = 0; i < int(std::size(PDFModeCaptions)); ++i)
        cboPDFDefaultDisplayMode->addItem(
            OptionsText(QString(QLatin1String("cboPDFDefaultDisplayMode.Items") + QString::number(i)),
                 PDFModeCaptions[i]));
    connect(cboPDFDefaultDisplayMode, &QComboBox::currentIndexChanged, this, &TQMOptions::Changed);
    pdf->layout()->addWidget(Labelled(pdf, "lblPDFDefaultDisplayMode", "Default display mode", cboPDFDefaultDisplayMode));
    layout->addWidget(pdf);

    QGroupBox *forced = NewGroup(page, "gbForceViewModes", "Force View Modes");
    FForcedModes = new TForcedViewModesEditor(forced);
    FForcedModes->setMinimumHeight(160);
    connect(FForcedModes, &TForcedViewModesEditor::Changed, this, &TQMOptions::Changed);
    forced->layout()->addWidget(FForcedModes);
    layout->addWidget(forced, 1);

    QGroupBox *openWith = NewGroup(page, "gbOpenWith", "\"Open with\" display mode");
    FOpenWithModes = new QButtonGroup(this);
    const std::tuple<const char *, const char *> modes[] = {
        {"rbOpenWithAuto", "Auto (recommended): Compact if Viewer is embedded, Full if Viewer is a standalone window."},
        {"rbOpenWithFull", "Full: Shows all apps directly as icons in the toolbar, for quicker access."},
        {"rbOpenWithCompact", "Compact: Displays a single dropdown button; all apps are listed in its popup menu."},
    };
    // The position in the table becomes the button id, which ApplyViewers stores as OpenWithMode:
    // 0 for automatic, 1 for full and 2 for compact.
    for (int i = 0; i < 3; ++i) {
        const auto [name, caption] = modes[i];
        // The long captions break after their title, so that the page needs
        // no horizontal scrolling.
        QString text = OptionsText(QString(QLatin1String(name) + QLatin1String(".Caption")), caption);
        // This works on the translated text, so a translation breaks in the same place if it keeps
        // a colon followed by a space after the title.
        text.replace(QLatin1String(": "), QLatin1String(":\n"));
        auto *radio = new QRadioButton(text, openWith);
        radio->setObjectName(QLatin1String(name));
        FOpenWithModes->addButton(radio, i);
        openWith->layout()->addWidget(radio);
    }
    connect(FOpenWithModes, &QButtonGroup::idClicked, this, &TQMOptions::Changed);
    layout->addWidget(openWith);

    QGroupBox *maps = NewGroup(page, "gbMaps", "Maps");
    auto *mapsRow = new QHBoxLayout;
    mapsRow->addWidget(new QLabel(OptionsText("lblMaps.Caption", "Click on the button to configure the Maps Providers"), maps), 1);
    auto *mapsButton = new QPushButton(OptionsText("btnMapsSettings.Caption", "Open maps settings..."), maps);
    mapsButton->setObjectName(QStringLiteral("btnMapsSettings"));
    // Kept by the owner's window, so that it outlives this dialog.
    connect(mapsButton, &QPushButton::clicked, this,
            [this] { viewer::MapsSettingsDialog(parentWidget() ? parentWidget() : this).exec(); });
    mapsRow->addWidget(mapsButton);
    static_cast<QVBoxLayout *>(maps->layout())->addLayout(mapsRow);
    layout->addWidget(maps);
    return page;
}

// Showing and pages

void TQMOptions::showEvent(QShowEvent *Event)
{
    foundation::SkinControlTree(this);
    // A requested page is used for one showing and then cleared. If the name matches no page and
    // nothing is selected yet, the tree stays visible and the display page is chosen below.
    if (!OptionRequestedPage.isEmpty()) {
        for (int i = 0; i < PageCount; ++i)
            if (OptionRequestedPage == QLatin1String(Pages[i].Name))
                TreeView1->setCurrentItem(FNodes[size_t(i)]);
        if (TreeView1->currentItem() && !FTreeHidden) {
            TreeView1->hide();
            FTreeHidden = true;
            // Takes the tree's share off the dialog: at 880 wide, the tree's 230 leave 650. Hiding
            // a widget does not change its width(), so the value is still right here, and done()
            // adds the same amount back.
            resize(width() - TreeView1->width(), height());
        }
        OptionRequestedPage.clear();
    } else if (!FTreeHidden) {
        TreeView1->setFocus();
    }
    if (!TreeView1->currentItem())
        TreeView1->setCurrentItem(FNodes[tiDisplay]);
    RefreshPageTitles();
    // Called directly as well, because no signal comes when the current node is the same as at an
    // earlier showing. A second call costs little: LoadPage returns at once for a page that is
    // already loaded.
    TreeNodeChanged();
    QDialog::showEvent(Event);
    // Where the dialog came up; the window manager may still place it.
    FShownGeometry = geometry();
    // done() compares the final geometry with this one to see whether the user moved or sized the
    // dialog. Taking it again from the event loop keeps an early placement by the window manager
    // from counting as the user's.
    QTimer::singleShot(0, this, [this] { FShownGeometry = geometry(); });
}

// Looks the titles up anew on every call, so that LanguageChosen can bring the tree and the header
// into the new language without building the nodes again.
void TQMOptions::RefreshPageTitles()
{
    for (int i = 0; i < PageCount; ++i)
        FNodes[size_t(i)]->setText(0, OptionsText(QString(QLatin1String(Pages[i].Name) + QLatin1String(".Caption")), Pages[i].Title));
    if (QTreeWidgetItem *node = TreeView1->currentItem())
        lblHeaderTitle->setText(node->text(0));
}

// Goes through the tree instead of the stack, so that the header, the loading of the page and the
// stack follow from TreeNodeChanged.
void TQMOptions::ShowPage(TPage Page)
{
    TreeView1->setCurrentItem(FNodes[size_t(Page)]);
}

void TQMOptions::TreeNodeChanged()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const auto page = TPage(node->data(0, Qt::UserRole).toInt());
    lblHeaderIcon->setPixmap(node->icon(0).pixmap(24, 24));
    lblHeaderTitle->setText(node->text(0));
    // Filled before it is brought to the front, so that the page does not appear with empty
    // controls.
    LoadPage(page);
    TCOptions->setCurrentIndex(page);
}

void TQMOptions::LoadPage(TPage Page)
{
    // Loading a page again would replace edits that are not applied yet with the stored values.
    // RestartAsked clears the flag on purpose to get exactly that.
    if (FLoaded[Page])
        return;
    FLoaded[Page] = true;
    // While this is set, Changed ignores the signals the controls send as they are filled. The old
    // value comes back when the function is left, also by an exception.
    const QScopedValueRollback<bool> loading(FLoading, true);
    switch (Page) {
    case tiDisplay:
        LoadDisplay();
        break;
    case tiExploration:
        LoadExploration();
        break;
    case tiColors:
        FColorScheme->Load();
        // If the exploration page is loaded, its box may hold a choice that is not applied yet,
        // and the preview should show that one. Otherwise the box has not been filled and the
        // stored setting counts.
        FColorScheme->SetGridLines(FLoaded[tiExploration] ? ChckGrid->isChecked() : foundation::GridLine);
        break;
    case tiFileColors:
        LoadFileColors();
        break;
    case tiFileEdition:
        FEditors->Load(foundation::EditorAssociations);
        break;
    case tiThumbs:
        LoadThumbs();
        break;
    case tiDiff:
        LoadDiff();
        break;
    case tiViewers:
        LoadViewers();
        break;
    case PageCount:
        break;
    }
}

void TQMOptions::Changed()
{
    // The common end of the edit signals on all pages. Without the test, just opening a page would
    // enable Apply.
    if (!FLoading)
        BtnApply->setEnabled(true);
}

bool TQMOptions::ApplyEnabled() const
{
    return BtnApply->isEnabled();
}

void TQMOptions::LoadDisplay()
{
    using namespace foundation;
    cbLanguage->clear();
    // The first entry is the built-in language. It is left out of the sorting and put back at the
    // top below, so Languages() has to hold at least that entry.
    QList<foundation::TLanguageEntry> languages = foundation::LanguageManager().Languages().mid(1);
    std::sort(languages.begin(), languages.end(), [](const foundation::TLanguageEntry &A, const foundation::TLanguageEntry &B) {
        return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
    });
    for (const foundation::TLanguageEntry &language : std::as_const(languages))
        cbLanguage->addItem(language.Name, language.LangID);
    // The built-in texts are a language too: without them in the list, a
    // user who chose a file could not come back.
    cbLanguage->insertItem(0, OptionsText("cbLanguage.BuiltIn", "English"), foundation::LanguageManager().Languages().first().LangID);
    // The IDs are looked up as item data, because sorting has separated an entry's row from its
    // place in Languages(). An ID that is not in the list gives -1, which leaves the combo without
    // a selection.
    cbLanguage->setCurrentIndex(cbLanguage->findData(foundation::LanguageManager().CurrentLanguageID()));

    QStringList skins = SkinManager().SkinNames();
    skins.sort(Qt::CaseInsensitive);
    // Each name found is moved to the front in turn, so the last one ends on top: Blue, Dark,
    // Default becomes Default, Blue, Dark and then Dark, Default, Blue. A skin that does not exist
    // is not added.
    for (const char *first : {"Default", "Dark"})
        if (skins.removeOne(QString::fromLatin1(first)))
            skins.prepend(QString::fromLatin1(first));
    cbThemes->clear();
    cbThemes->addItems(skins);
    cbThemes->setCurrentText(SkinManager().CurrentSkinName());

    // A stored number outside the list is moved to the nearest item: 7 shows "Never" and -1 shows
    // "Daily".
    cboAutoUpdate->setCurrentIndex(std::clamp(AutoUpdateFrequency, 0, 3));
    edVersionInfoURL->setText(AutoUpdateVersionInfoURL);
    edNewsFeedURL->setText(NewsFeedURL);
    ChckCentralToolBar->setChecked(FCentralToolBarShown);
    ChCKRunOnce->setChecked(RunOnce);
    ChCkSysTray->setChecked(PutInSysTray);
    ChCkSysTrayOnClose->setChecked(PutInSysTrayOnClose);
    chkShowClassicUI->setChecked(ShowOldToolbars);
    chkShowRSS->setChecked(GetNewsRSS);
    chkUseCustFont->setChecked(!GUIFontUseSystem);
    // An empty family or a size of zero or less means that none was stored; the system font is
    // shown in its place.
    cbFontName->setCurrentFont(QFont(GUIFont.isEmpty() ? IconFont().family() : GUIFont));
    spnFontSize->setValue(GUIFontSize > 0 ? GUIFontSize : IconFont().pointSize());
    cbFontName->setEnabled(!GUIFontUseSystem);
    spnFontSize->setEnabled(!GUIFontUseSystem);
    // Loaded with this page, as the original dialog does.
    chkUnderlineFolders->setChecked(UnderlineFolders);
    // These boxes sit on the exploration page, yet they are filled and later stored together with
    // this one. LoadExploration and ApplyExploration handle them only while the display page has
    // not been loaded.
    chkShowLastAccessColumn->setChecked(ShowColumnLastAccDate);
    chkShowCreationColumn->setChecked(ShowColumnCreationDate);
    chkShowAttributesColumn->setChecked(ShowColumnAttributes);
}

// Switching the custom font off also puts the system font back into both controls, so that they
// show what will be used. The earlier custom choice is not kept for switching it on again.
void TQMOptions::UseCustomFont(bool Custom)
{
    cbFontName->setEnabled(Custom);
    spnFontSize->setEnabled(Custom);
    if (Custom)
        return;
    cbFontName->setCurrentFont(IconFont());
    spnFontSize->setValue(IconFont().pointSize());
}

void TQMOptions::LanguageChosen()
{
    // The switch takes effect before Apply. ApplyDisplay stores the language in force and not the
    // selected row, and done() brings back the former one on Cancel.
    foundation::LanguageManager().SetCurrentLanguageID(cbLanguage->currentData().toInt());
    RefreshPageTitles();
    Changed();
}

void TQMOptions::ThemeChosen()
{
    // Like the language, the theme is put in force for the whole application right away;
    // ApplyDisplay later compares the manager's current skin with FSkinAtOpen instead of reading
    // this combo.
    SkinApplication(cbThemes->currentText());
    Changed();
}

void TQMOptions::LoadExploration()
{
    using namespace foundation;
    // A stored mode that the panel does not offer gives index -1 and an empty selection.
    // ApplyExploration takes that as no choice and keeps the old list style.
    const auto fill = [](QComboBox *Combo, const QStringList &Modes, const QString &Selected) {
        Combo->clear();
        Combo->addItems(Modes);
        Combo->setCurrentIndex(int(Modes.indexOf(Selected)));
    };
    fill(cboDispLeft, ListDispLeft, SelectedDisplayModeLeft);
    fill(cboDispRight, ListDispRight, SelectedDisplayModeRight);
    ChckIndivTool->setChecked(ShowListToolbar);
    ChckGrid->setChecked(GridLine);
    ChkHotAndSingleClick->setChecked(HotTrackAndSingleClick);
    // Once the display page is loaded, these boxes are filled already and may hold edits not
    // applied yet, which must not be overwritten here.
    if (!FLoaded[tiDisplay]) {
        chkUnderlineFolders->setChecked(UnderlineFolders);
        chkShowLastAccessColumn->setChecked(ShowColumnLastAccDate);
        chkShowCreationColumn->setChecked(ShowColumnCreationDate);
        chkShowAttributesColumn->setChecked(ShowColumnAttributes);
    }
    // The actions may have been switched elsewhere since they were bound, so the boxes read them
    // again. An action destroyed in the meantime is null and skipped. setChecked emits no clicked,
    // so nothing is triggered.
    for (auto it = FBoundActions.cbegin(); it != FBoundActions.cend(); ++it)
        if (it.value())
            FBoundChecks.value(it.key())->setChecked(it.value()->isChecked());
}

void TQMOptions::LoadFileColors()
{
    using namespace foundation;
    ChCKHiddenSystem->setChecked(ShowHiddenSystem);
    ChCkTriFolder->setChecked(SortFolders);
    ChCkTriLogicalOrder->setChecked(SortWithLogicalOrder);
    ChckAlternateNames->setChecked(AlternateNames);
    cbFormatSize->setCurrentIndex(std::clamp(FormatSize, 0, 5));
    ChckFileColors->setChecked(CustomizeColors);
    FFileColors->SetEditable(CustomizeColors);
    FFileColors->Load(FileColors);
}

// Turns a stored size in pixels into a slider position at 96 dots per inch: on a screen with 144,
// a size of 150 gives 150 * 96 / 144 = 100.
int TQMOptions::ThumbPositionOfSize(int Size)
{
    return MulDiv(Size, 96, foundation::SettingsScreen().PixelsPerInch);
}

// The way back from slider to pixels: position 100 on a screen with 144 dots per inch gives 150.
int TQMOptions::ThumbSizeOfPosition(int Position)
{
    return MulDiv(Position, foundation::SettingsScreen().PixelsPerInch, 96);
}

void TQMOptions::LoadThumbs()
{
    FThumbLoadedPosition = ThumbPositionOfSize(foundation::ThumbnailSize);
    trckThumb->setValue(FThumbLoadedPosition);
    // setValue emits nothing if the slider is already there, as with position 50, where setRange
    // has put it; the label and the sample would then stay empty. The slider's own value is used
    // because it has been limited to the range: a stored position of 400 shows as 300.
    ThumbMoved(trckThumb->value());
    if (QAbstractButton *choice = TntRGIExtractImage->button(std::clamp(foundation::IExtractPrior, 0, 2)))
        choice->setChecked(true);
    chkThumbInInfoTip->setChecked(foundation::ThumbnailInInfotip);
}

void TQMOptions::ThumbMoved(int Position)
{
    // The label shows the size at 96 dots per inch, while the sample is drawn with the real pixel
    // size for this screen.
    lblThumbSize->setText(QString::number(Position));
    const int side = ThumbSizeOfPosition(Position);
    QPixmap sample(side, side);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    // A one-pixel outline covers one more pixel than the given width and height, so side - 1 keeps
    // the right and bottom edges inside the pixmap.
    painter.drawRect(0, 0, side - 1, side - 1);
    // A quarter is cut off on all four sides: with a side of 100, the icon fills the 50 by 50 in
    // the middle.
    style()->standardIcon(QStyle::SP_FileIcon).paint(&painter, sample.rect().adjusted(side / 4, side / 4, -side / 4, -side / 4));
    // Painting has to be finished before the pixmap is handed to the label.
    painter.end();
    imgThumbPreview->setPixmap(sample);
    // The loaded position does not count as an edit. Moving back to it does not disable Apply
    // again, however, once another position has enabled it.
    if (!FLoading && Position != FThumbLoadedPosition)
        Changed();
}

void TQMOptions::LoadDiff()
{
    using namespace foundation;
    chkUseExternalDiffTool->setChecked(!UseInternalDiffTool);
    // Done directly and not left to the toggled signal, which is missing when the box already had
    // the loaded state; the controls would then keep the wrong enabled state.
    for (QWidget *control : std::as_const(FExternalDiffControls))
        control->setEnabled(!UseInternalDiffTool);
    btnedExternalDiffToolPath->setText(PathOfExternalDiffTool);
    edExternalDiffToolParams->setText(ParamsOfExternalDiffTool);
    clredMissing->SetColor(TColor(ColorMissing));
    clredModified->SetColor(TColor(ColorModified));
}

void TQMOptions::LoadViewers()
{
    using namespace foundation;
    // A viewer may have stored its own choices since they were read.
    try {
        ReloadQuickViewSettings(IniFilePath);
    } catch (const EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    // Limited to the table, so that ApplyViewers can use the index on PDFModeNames: with seven
    // modes, a stored 9 selects the last one, 6.
    cboPDFDefaultDisplayMode->setCurrentIndex(
        std::clamp(SumatraPDFDefaultDisplayMode, 0, int(std::size(PDFModeNames)) - 1));
    // An unset optional is given an empty value, as reading it in the next step requires one.
    if (!ForcedViewModes)
        ForcedViewModes.emplace();
    FForcedModes->Load(*ForcedViewModes, ListViewerModes.isEmpty() ? ViewerModeNames() : ListViewerModes);
    // Both -1 and 3 fall back to 0, the recommended automatic mode; clamping would turn 3 into
    // compact. The result is a valid id, so button() does not return null.
    const int openWith = OpenWithMode < 0 || OpenWithMode > 2 ? 0 : OpenWithMode;
    FOpenWithModes->button(openWith)->setChecked(true);
}

// Apply

bool TQMOptions::RestartAsked(bool &RestartDue)
{
    using namespace foundation;
    // Returns false when the user cancels, which stops the whole Apply. RestartDue is set when the
    // user agrees; the restart itself is requested at the end of BtnApplyClick, after saving.
    RestartDue = false;
    const bool useSystem = !chkUseCustFont->isChecked();
    const bool fontDiffers = cbFontName->currentFont().family().compare(GUIFont, Qt::CaseInsensitive) != 0 ||
                             spnFontSize->value() != GUIFontSize;
    if (useSystem == GUIFontUseSystem || !fontDiffers)
        return true;
    if (AppMessageBox(OptionsConstText("QMPrefsNeedARestart", "To apply those changes, Quillenmark needs a restart"),
                      MB_OKCANCEL | MB_ICONWARNING) != mrOk) {
        // Cancelling fills the page from the stored settings again, which drops all edits on it
        // that are not applied, not just those of the font. The language and theme stay as chosen,
        // since LoadDisplay reads the ones in force.
        FLoaded[tiDisplay] = false;
        LoadPage(tiDisplay);
        return false;
    }
    RestartDue = true;
    return true;
}

// Shows the first problem found and stops there, so the user meets one message at a time. An empty
// text from WebAddressProblem means that the address is accepted.
bool TQMOptions::WebAddressesValid()
{
    for (const QString &problem :
         {WebAddressProblem(edVersionInfoURL->text().trimmed(), QStringLiteral("update description address")),
          WebAddressProblem(edNewsFeedURL->text().trimmed(), QStringLiteral("news feed address"))})
        if (!problem.isEmpty()) {
            foundation::ShowErrorMessage(this, problem);
            return false;
        }
    return true;
}

bool TQMOptions::ApplyWebAddresses()
{
    const QString versionInfo = edVersionInfoURL->text().trimmed();
    const QString feed = edNewsFeedURL->text().trimmed();
    // Addresses that did not change cause no write to the file. If the write fails, BtnApplyClick
    // stops before ApplyDisplay, so the other settings in memory are still the old ones.
    if (versionInfo == AutoUpdateVersionInfoURL && feed == NewsFeedURL)
        return true;
    QString error;
    if (!WriteWebAddresses(foundation::IniFilePath, versionInfo, feed, &error)) {
        foundation::ShowErrorMessage(
            this, OptionsConstText("QMSettingsNotSaved", "The settings could not be saved: %1").arg(error));
        return false;
    }
    return true;
}

void TQMOptions::ApplyDisplay()
{
    using namespace foundation;
    CentralToolBarVisible = ChckCentralToolBar->isChecked();
    PutInSysTray = ChCkSysTray->isChecked();
    PutInSysTrayOnClose = ChCkSysTrayOnClose->isChecked();
    RunOnce = ChCKRunOnce->isChecked();
    LanguageID = foundation::LanguageManager().CurrentLanguageID();
    // A stored skin that was not found stays stored unless another is chosen.
    if (SkinManager().CurrentSkinName() != FSkinAtOpen)
        LastTheme = SkinManager().CurrentSkinName();
    AutoUpdateFrequency = cboAutoUpdate->currentIndex();
    GUIFontUseSystem = !chkUseCustFont->isChecked();
    // With the system font in use, its actual family and size are stored and not left blank;
    // RestartAsked compares the controls with these values next time.
    GUIFont = GUIFontUseSystem ? IconFont().family() : cbFontName->currentFont().family();
    GUIFontSize = GUIFontUseSystem ? IconFont().pointSize() : spnFontSize->value();
    GetNewsRSS = chkShowRSS->isChecked();
    UnderlineFolders = chkUnderlineFolders->isChecked();
    ShowColumnLastAccDate = chkShowLastAccessColumn->isChecked();
    ShowColumnCreationDate = chkShowCreationColumn->isChecked();
    ShowColumnAttributes = chkShowAttributesColumn->isChecked();
    ShowOldToolbars = chkShowClassicUI->isChecked();
    // Runs each time this page is applied, even if the kind of menu did not change, so the
    // callbacks have to cope with being asked for what is already shown. An owner that set no
    // callback is passed over.
    const std::function<void()> &menus = ShowOldToolbars ? CallBackSwitchMenuToClassic : CallBackSwitchMenuToRibbon;
    if (menus)
        menus();
}

void TQMOptions::ApplyExploration()
{
    using namespace foundation;
    // Splits one combo index into two settings. Index 5 is the flow and stores style 0 with the
    // flow visible; index 3 stores style 3 without it. No selection hides the flow but leaves the
    // style as it was.
    const auto store = [](const QComboBox *Combo, int &Style, bool &FlowVisible) {
        const int index = Combo->currentIndex();
        if (index < 0) {
            FlowVisible = false;
        } else if (index == FlowModeIndex) {
            Style = 0;
            FlowVisible = true;
        } else {
            Style = index;
            FlowVisible = false;
        }
    };
    store(cboDispLeft, StyleLV1, ThumbFlowLV1Visible);
    store(cboDispRight, StyleLV2, ThumbFlowLV2Visible);
    ShowListToolbar = ChckIndivTool->isChecked();
    GridLine = ChckGrid->isChecked();
    HotTrackAndSingleClick = ChkHotAndSingleClick->isChecked();
    // The counterpart of the same test in LoadExploration: with the display page loaded,
    // ApplyDisplay has already stored these four.
    if (!FLoaded[tiDisplay]) {
        UnderlineFolders = chkUnderlineFolders->isChecked();
        ShowColumnLastAccDate = chkShowLastAccessColumn->isChecked();
        ShowColumnCreationDate = chkShowCreationColumn->isChecked();
        ShowColumnAttributes = chkShowAttributesColumn->isChecked();
    }
}

void TQMOptions::ApplyColors()
{
    // The editor stores its colors first and reports whether the immersive setting changed. Only
    // that change needs the windows skinned again.
    const bool immersiveChanged = FColorScheme->Apply();
    foundation::ApplySkinSettings();
    if (immersiveChanged) {
        // The name of the skin stays the same here, so listeners are told by hand before the open
        // windows are gone through.
        Q_EMIT foundation::SkinManager().SkinChanged();
        SkinApplication(foundation::SkinManager().CurrentSkinName());
    }
}

void TQMOptions::ApplyFileColors()
{
    using namespace foundation;
    ShowHiddenSystem = ChCKHiddenSystem->isChecked();
    SortFolders = ChCkTriFolder->isChecked();
    SortWithLogicalOrder = ChCkTriLogicalOrder->isChecked();
    AlternateNames = ChckAlternateNames->isChecked();
    // LoadFileColors selects a row from 0 to 5, so a loaded page has a valid index here.
    FormatSize = cbFormatSize->currentIndex();
    CustomizeColors = ChckFileColors->isChecked();
    FileColors = FFileColors->Entries();
}

void TQMOptions::ApplyFileEdition()
{
    foundation::EditorAssociations = FEditors->Entries();
}

void TQMOptions::ApplyThumbs()
{
    using namespace foundation;
    ThumbnailSize = ThumbSizeOfPosition(trckThumb->value());
    // The applied position becomes the new starting point for ThumbMoved.
    FThumbLoadedPosition = trckThumb->value();
    // checkedId() is -1 with no button checked; that counts as the first choice.
    IExtractPrior = std::max(0, TntRGIExtractImage->checkedId());
    ThumbnailInInfotip = chkThumbInInfoTip->isChecked();
}

void TQMOptions::ApplyDiff()
{
    using namespace foundation;
    // The box speaks of the external tool and the setting of the internal one, so loading and
    // applying both negate.
    UseInternalDiffTool = !chkUseExternalDiffTool->isChecked();
    PathOfExternalDiffTool = btnedExternalDiffToolPath->text();
    ParamsOfExternalDiffTool = edExternalDiffToolParams->text();
    ColorMissing = quint32(clredMissing->Color());
    ColorModified = quint32(clredModified->Color());
}

void TQMOptions::ApplyViewers()
{
    using namespace foundation;
    // An empty selection becomes 0, so that the next line stays inside PDFModeNames. Number and
    // name are stored together and must describe the same mode.
    SumatraPDFDefaultDisplayMode = std::max(0, cboPDFDefaultDisplayMode->currentIndex());
    SumatraPDFDefaultDisplayModeName = QLatin1String(PDFModeNames[SumatraPDFDefaultDisplayMode]);
    SetSumatraPDFSetting(QStringLiteral("DefaultDisplayMode"), SumatraPDFDefaultDisplayModeName);
    ForcedViewModes = FForcedModes->Lines();
    OpenWithMode = std::max(0, FOpenWithModes->checkedId());
}

// Checks and asks first, then copies the loaded pages into the settings, tells the owner and
// saves. True means that everything was stored and the OK button may close the dialog; false
// leaves it open with Apply still enabled.
bool TQMOptions::BtnApplyClick()
{
    bool restartDue = false;
    // Nothing is stored before the restart question is answered.
    if (FLoaded[tiDisplay]) {
        // The order matters: addresses that would be refused are reported before the user is asked
        // about a restart, and ApplyWebAddresses, the first step that writes anything, comes after
        // both.
        if (!WebAddressesValid() || !RestartAsked(restartDue) || !ApplyWebAddresses())
            return false;
        ApplyDisplay();
    }
    // The display page is not in this table because its steps can refuse; these cannot and return
    // nothing.
    const std::pair<TPage, void (TQMOptions::*)()> pages[] = {
        {tiExploration, &TQMOptions::ApplyExploration}, {tiColors, &TQMOptions::ApplyColors},
        {tiFileColors, &TQMOptions::ApplyFileColors},   {tiFileEdition, &TQMOptions::ApplyFileEdition},
        {tiThumbs, &TQMOptions::ApplyThumbs},           {tiDiff, &TQMOptions::ApplyDiff},
        {tiViewers, &TQMOptions::ApplyViewers},
    };
    // A page that was not opened has unfilled controls. Applying it would overwrite the stored
    // settings with unchecked boxes and empty texts.
    for (const auto &[page, apply] : pages)
        if (FLoaded[page])
            (this->*apply)();
    // The owner is told before the file is written, so its callbacks already find the new values
    // in the settings.
    if (CallBackApplySettings)
        CallBackApplySettings();
    if (CallBackRefreshLists)
        CallBackRefreshLists();
    QString error;
    // The viewers' section is written only when its page was applied here.
    const bool saved = CallBackSaveSettings ? CallBackSaveSettings(&error)
                       : FLoaded[tiViewers] ? foundation::SaveSettings(foundation::IniFilePath, &error)
                                            : SaveMainSettings(&error);
    // The new values are in force in memory even though the file was not written. Apply stays
    // enabled, so the user can try the save again.
    if (!saved) {
        foundation::ShowErrorMessage(this, OptionsConstText("QMSettingsNotSaved", "The settings could not be saved: %1").arg(error));
        return false;
    }
    BtnApply->setEnabled(false);
    // The language, theme and switches in force are now the stored ones.
    FLanguageAtOpen = foundation::LanguageManager().CurrentLanguageID();
    FSkinAtOpen = foundation::SkinManager().CurrentSkinName();
    // Moves the state that Cancel restores up to what was just applied. Actions destroyed since
    // they were bound are left out.
    for (auto it = FBoundActions.cbegin(); it != FBoundActions.cend(); ++it)
        if (it.value())
            FBoundAtOpen.insert(it.key(), it.value()->isChecked());
    if (restartDue) {
        // The owner closes; the new copy starts once this one has saved, so
        // that it never meets the old window nor races it for the file.
        SetRestartRequested(true);
        // Closes the dialog also when Apply was pressed and not OK, so that the owner gets control
        // back and can act on the request.
        accept();
    }
    return true;
}

// Closing

void TQMOptions::done(int Result)
{
    // Cancel, the Escape key and closing the window all arrive here as Rejected. The remembered
    // values are those of the last successful Apply or, without one, of the opening.
    if (Result == QDialog::Rejected) {
        if (foundation::LanguageManager().CurrentLanguageID() != FLanguageAtOpen)
            foundation::LanguageManager().SetCurrentLanguageID(FLanguageAtOpen);
        if (foundation::SkinManager().CurrentSkinName() != FSkinAtOpen)
            SkinApplication(FSkinAtOpen);
        // trigger() flips the action, so it is used only where the state differs from the
        // remembered one; an action that was switched twice is left alone.
        for (auto it = FBoundActions.cbegin(); it != FBoundActions.cend(); ++it)
            if (it.value() && it.value()->isChecked() != FBoundAtOpen.value(it.key()))
                it.value()->trigger();
    }
    // Written only when the user moved or sized the dialog, so that opening
    // it and pressing OK leaves the settings file as it was.
    const bool placed = testAttribute(Qt::WA_WState_Created) && geometry() != FShownGeometry;
    // placed was worked out before this step, because bringing the tree back changes the geometry
    // by itself. The width grows by what showEvent took off, 650 + 230 = 880, so the saved
    // placement fits a dialog with its tree. Hiding first keeps the user from seeing the jump.
    if (FTreeHidden) {
        hide();
        TreeView1->show();
        resize(width() + TreeView1->width(), height());
        FTreeHidden = false;
    }
    if (placed)
        SavePlacement();
    QDialog::done(Result);
}

void TQMOptions::LoadPlacement()
{
    foundation::TFormPlacement placement;
    // A settings file that cannot be read is logged and does not keep the dialog from opening;
    // placement then has the values it was created with.
    try {
        placement = foundation::LoadFormPlacement(PlacementSection);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    const QRect desktop = foundation::SettingsScreen().VirtualDesktop;
    // A missing width or height is replaced by its design value on its own.
    QRect bounds(placement.Left, placement.Top, placement.Width > 0 ? placement.Width : DesignWidth,
                 placement.Height > 0 ? placement.Height : DesignHeight);
    // A position is used only along with a full stored size. Otherwise the dialog just gets its
    // size, and the window manager chooses the place.
    if (placement.Width > 0 && placement.Height > 0 && desktop.isValid()) {
        // A dialog that would stick out is moved to the edge and not made smaller. On a desktop of
        // 1080 rows, a top of 700 with a height of 560 ends at row 1259, past 1079, so the top
        // becomes 0.
        if (bounds.top() < desktop.top() || bounds.bottom() > desktop.bottom())
            bounds.moveTop(desktop.top());
        if (bounds.left() < desktop.left() || bounds.right() > desktop.right())
            bounds.moveLeft(desktop.left());
        setGeometry(bounds);
    } else {
        resize(bounds.size());
    }
}

// Called from done() after the tree is back, so that the full width is stored. A failure is logged
// and does not stop the dialog from closing.
void TQMOptions::SavePlacement()
{
    try {
        foundation::SaveFormPlacement(PlacementSection, *this);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

} // namespace shell
