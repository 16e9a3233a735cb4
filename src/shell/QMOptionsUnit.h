#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

class TColorPickerButton;
class TColorSchemeEditor;
class TEditorListEditor;
class TFileColorEditor;
class TForcedViewModesEditor;

// The options dialog: eight pages in a tree, each filled from the option
// globals the first time it shows; Apply copies the shown pages back,
// lets the owner re-apply them and saves the settings file. Created anew
// for every showing.
class TQMOptions : public QDialog {
    Q_OBJECT
public:
    enum TPage { tiDisplay, tiExploration, tiColors, tiFileColors, tiFileEdition, tiThumbs, tiDiff, tiViewers, PageCount };

    explicit TQMOptions(QWidget *Parent = nullptr);
    ~TQMOptions() override;

    // What the caller fills before showing.
    std::function<void()> CallBackSwitchMenuToClassic;
    std::function<void()> CallBackSwitchMenuToRibbon;
    std::function<void()> CallBackApplySettings;
    std::function<void()> CallBackRefreshLists;
    // Writes what Apply stored; the whole settings file when not set. False,
    // with the reason, when it could not be written.
    std::function<bool(QString *)> CallBackSaveSettings;
    // Component name of the one page to show alone ("tiViewers"), or empty.
    QString OptionRequestedPage;
    // Names of each panel's view modes: details, large details, icons,
    // list, thumbnails and, when the panel has it, thumbnail flow.
    QStringList ListDispLeft, ListDispRight;
    QString SelectedDisplayModeLeft, SelectedDisplayModeRight;
    QStringList ListViewerModes;
    // A switch of the owner's window that a check box of a page drives at
    // once (ActDisplayAppBarWithBigIcons, ActFolderTabBottom,
    // ActLVAutoShowInfotip, ActLVCheckBoxes, ActLVRectangleMarquee); Cancel
    // puts it back. A box without its switch is hidden.
    void BindAction(const QString &Name, QAction *Action);
    void SetCentralToolBarShown(bool Shown);
    void SetFileColorListFont(const QFont &Font);

    // Apply: false when the restart question was cancelled or the settings
    // could not be saved (nothing stored then for a cancelled restart).
    bool BtnApplyClick();
    bool ApplyEnabled() const;
    bool PageLoaded(TPage Page) const { return FLoaded[Page]; }
    void ShowPage(TPage Page);
    // The track bar's position for a thumbnail size in screen pixels, and
    // back, at the settings screen's pixels per inch.
    static int ThumbPositionOfSize(int Size);
    static int ThumbSizeOfPosition(int Position);

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    QWidget *CreateDisplayPage();
    QWidget *CreateExplorationPage();
    QWidget *CreateColorsPage();
    QWidget *CreateFileColorsPage();
    QWidget *CreateFileEditionPage();
    QWidget *CreateThumbsPage();
    QWidget *CreateDiffPage();
    QWidget *CreateViewersPage();
    void CreateTree();
    void RefreshPageTitles();
    void TreeNodeChanged();
    void LoadPage(TPage Page);
    void LoadDisplay();
    void LoadExploration();
    void LoadFileColors();
    void LoadThumbs();
    void LoadDiff();
    void LoadViewers();
    bool RestartAsked(bool &RestartDue);
    void ApplyDisplay();
    // Refuses a web address that is not https, saying which.
    bool WebAddressesValid();
    // Stores them; false, saying why, when the file could not be written.
    bool ApplyWebAddresses();
    void ApplyExploration();
    void ApplyColors();
    void ApplyFileColors();
    void ApplyFileEdition();
    void ApplyThumbs();
    void ApplyDiff();
    void ApplyViewers();
    void Changed();
    void ThumbMoved(int Position);
    void UseCustomFont(bool Custom);
    void LanguageChosen();
    void ThemeChosen();
    void LoadPlacement();
    void SavePlacement();
    QCheckBox *NewCheck(QWidget *Page, const char *Name, const char *Caption);
    QCheckBox *NewBoundCheck(QWidget *Page, const char *Name, const char *ActionName);

    std::array<bool, PageCount> FLoaded{};
    bool FLoading = false;
    bool FTreeHidden = false;
    // What live choices replace, put back by Cancel.
    int FLanguageAtOpen = 0;
    QString FSkinAtOpen;
    QHash<QString, QPointer<QAction>> FBoundActions;
    QHash<QString, bool> FBoundAtOpen;
    QHash<QString, QCheckBox *> FBoundChecks;
    bool FCentralToolBarShown = true;
    int FThumbLoadedPosition = 0;
    QRect FShownGeometry;

    QTreeWidget *TreeView1 = nullptr;
    QStackedWidget *TCOptions = nullptr;
    QLabel *lblHeaderIcon = nullptr;
    QLabel *lblHeaderTitle = nullptr;
    QPushButton *BtnApply = nullptr;
    std::array<QTreeWidgetItem *, PageCount> FNodes{};

    // General
    QComboBox *cbLanguage = nullptr;
    QComboBox *cbThemes = nullptr;
    QComboBox *cboAutoUpdate = nullptr;
    QLineEdit *edVersionInfoURL = nullptr;
    QLineEdit *edNewsFeedURL = nullptr;
    QCheckBox *ChckCentralToolBar = nullptr;
    QCheckBox *ChCKRunOnce = nullptr;
    QCheckBox *ChCkSysTray = nullptr;
    QCheckBox *ChCkSysTrayOnClose = nullptr;
    QCheckBox *chkShowClassicUI = nullptr;
    QCheckBox *chkShowRSS = nullptr;
    QCheckBox *chkUseCustFont = nullptr;
    QFontComboBox *cbFontName = nullptr;
    QSpinBox *spnFontSize = nullptr;
    // File exploration
    QComboBox *cboDispLeft = nullptr;
    QComboBox *cboDispRight = nullptr;
    QCheckBox *ChckIndivTool = nullptr;
    QCheckBox *chkUnderlineFolders = nullptr;
    QCheckBox *ChckGrid = nullptr;
    QCheckBox *ChkHotAndSingleClick = nullptr;
    QCheckBox *chkShowLastAccessColumn = nullptr;
    QCheckBox *chkShowCreationColumn = nullptr;
    QCheckBox *chkShowAttributesColumn = nullptr;
    // Colors, files and folders colours, file edition
    TColorSchemeEditor *FColorScheme = nullptr;
    QCheckBox *ChCKHiddenSystem = nullptr;
    QCheckBox *ChCkTriFolder = nullptr;
    QCheckBox *ChCkTriLogicalOrder = nullptr;
    QCheckBox *ChckAlternateNames = nullptr;
    QComboBox *cbFormatSize = nullptr;
    QCheckBox *ChckFileColors = nullptr;
    TFileColorEditor *FFileColors = nullptr;
    TEditorListEditor *FEditors = nullptr;
    // Thumbnails
    QSlider *trckThumb = nullptr;
    QLabel *lblThumbSize = nullptr;
    QLabel *imgThumbPreview = nullptr;
    QButtonGroup *TntRGIExtractImage = nullptr;
    QCheckBox *chkThumbInInfoTip = nullptr;
    // Diff
    QCheckBox *chkUseExternalDiffTool = nullptr;
    QLineEdit *btnedExternalDiffToolPath = nullptr;
    QLineEdit *edExternalDiffToolParams = nullptr;
    TColorPickerButton *clredMissing = nullptr;
    TColorPickerButton *clredModified = nullptr;
    QList<QWidget *> FExternalDiffControls;
    // Viewers
    QComboBox *cboPDFDefaultDisplayMode = nullptr;
    TForcedViewModesEditor *FForcedModes = nullptr;
    QButtonGroup *FOpenWithModes = nullptr;
};

// The names the viewer's modes carry in the current language, by mode number.
QStringList ViewerModeNames();
// The options of a viewer: the viewers' page alone, modal over Parent; only
// that section is written, as the main window keeps the rest of the file.
// Applied runs after the user applied them.
void ShowViewerOptions(QWidget *Parent, std::function<void()> Applied);
// Set once a change asked for a restart: the main role starts a new copy
// of the program after its window closed and saved the settings.
bool RestartRequested();
void SetRestartRequested(bool Requested);
// The main window's write of the settings file. The viewers store their own
// section (QuickView) themselves: it is read again first, so that what a
// viewer stored since this process read it is kept.
bool SaveMainSettings(QString *ErrorMessage = nullptr);

} // namespace shell
