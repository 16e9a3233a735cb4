#pragma once

#include "panels/uSearchCriteriaFile.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class QToolButton;
class QWidget;

// The panel frame's search tool: the search panel above the list (a lite
// form with one mask box, or three sections "Name and location", "Date and
// time", "Size and attributes"), its buttons and the status texts while a
// search runs. It turns the controls into the engine's criteria, starts,
// aborts and leaves the search, and saves and loads the criteria to and
// from files.
namespace panels {

class TFrame2;

enum TSearchLiteSetting { slsForceLite, slsForceAdvanced, slsKeepAsItIs };

extern QString QMListFindErrCreate;
extern QString QMListFindAbort;
extern QString QMListFindSearch;
extern QString QMListFindWait;
extern QString QMListFindSearching;
extern QString QMListFindAborting;
extern QString QMListFindResItemsFound;
extern QString QMListFindResAborted;
extern QString QMListFindResComplete;
extern QString QMListFindLoad;
extern QString QMListFindSave;
extern QString QMListFindSaveSuccess;
extern QString QMListFindAddSrcFolder;

class TFrame2Search : public QObject {
    Q_OBJECT
public:
    explicit TFrame2Search(TFrame2 &Frame);
    ~TFrame2Search() override;

    // The tool's panel goes first in Layout, built when the tool is first
    // shown: most panels never search, and the form costs start-up time.
    void PlacePanel(QBoxLayout *Layout);
    bool Active() const { return FActive; }
    bool Running() const;
    // Escape while searching: as the exit button, it aborts.
    void Stop();
    // The user leaves the tool (the frame's OnSearchQuit).
    void Close();
    // Results left the list after the search (deleted or moved away): the
    // count of them shown follows.
    void ResultsChanged();

    // Shows the tool, seeded with masks and folders (none: kept, or the home
    // folder for an empty list).
    void SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting slLite);
    bool LiteShown() const;

    // The form's controls as one record, and back.
    TSearchFormState FormState();
    void SetFormState(const TSearchFormState &State);

    // Form handlers.
    void btnSearchClick();
    void btnExitClick();
    void btnAdvSearchClick();
    void btnLoadSearchClick();
    void btnSaveSearchClick();
    void edFolderListSubEditButton0Click();
    void sbResetDefaultAttrsClick();
    // Save and load with the file already chosen; errors are told.
    void SaveSearchTo(const QString &FileName);
    void LoadSearchFrom(const QString &FileName);

    // The form's parts, null until the tool is first shown.
    QWidget *pnlSearch = nullptr;
    QWidget *pnlSearchLite = nullptr;
    QComboBox *cboFileMasksLite = nullptr;
    QLabel *lblNameMaskLite = nullptr;
    QLabel *lblScopeLite = nullptr;
    QPushButton *btnAdvSearch = nullptr;
    QWidget *pnlSections = nullptr;
    std::array<QToolButton *, 3> SectionHeaders{};
    std::array<QWidget *, 3> SectionBodies{};
    QComboBox *cboFileMasks = nullptr;
    QLineEdit *edFolderList = nullptr;
    QToolButton *edFolderListButton = nullptr;
    QCheckBox *chkIgnoreReparsePoints = nullptr;
    QComboBox *cboSearchDepthOptions = nullptr;
    QSpinBox *seSearchDepthCustom = nullptr;
    QComboBox *cboFileContent = nullptr;
    QCheckBox *chkCaseSensitive = nullptr;
    QCheckBox *chkWholeWordOnly = nullptr;
    QCheckBox *chkDenyContent = nullptr;
    QCheckBox *chkHexadecimal = nullptr;
    std::array<QRadioButton *, 5> DateRadios{};
    struct TDateRowControls {
        QCheckBox *Check = nullptr;
        QDateEdit *FromDate = nullptr;
        QTimeEdit *FromTime = nullptr;
        QDateEdit *ToDate = nullptr;
        QTimeEdit *ToTime = nullptr;
    };
    std::array<TDateRowControls, 3> DateRows{};
    QRadioButton *rbSizeDontCare = nullptr;
    QRadioButton *rbSizeBetween = nullptr;
    QSpinBox *seSizeNum1 = nullptr;
    QSpinBox *seSizeNum2 = nullptr;
    QComboBox *cbSizeUnit1 = nullptr;
    QComboBox *cbSizeUnit2 = nullptr;
    std::array<QCheckBox *, sabCount> AttributeBoxes{};
    QPushButton *sbResetDefaultAttrs = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnExit = nullptr;
    QPushButton *btnLoadSearch = nullptr;
    QPushButton *btnSaveSearch = nullptr;

private:
    void EnsurePanel();
    QWidget *CreateLitePanel();
    QWidget *CreateNameLocationSection();
    QWidget *CreateDateTimeSection();
    QWidget *CreateSizeAttributesSection();
    QWidget *CreateButtons();
    void AddSection(int Index, const QString &Caption, QWidget *Body);
    void SearchPanelHeaderClick(int Index);
    void SearchRbOrChkParamClick();
    void ShowLite(bool Lite);
    void ResetCriteria();
    void HookModelEvents();
    bool StartSearch();
    void Abort();
    void SearchBegin();
    void SearchProgress();
    void ShowItemsFound();
    void SearchFinish();
    void OpenFolder(PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL);
    void UpdateScopeLabel();
    void SetStateText(const QString &Text, bool Alert);
    // The panel's boxes take the keys: the window's key commands wait while
    // the focus is in the panel.
    void FocusMoved(QWidget *Old, QWidget *Now);

    TFrame2 &FFrame;
    QPointer<QBoxLayout> FPanelLayout;
    bool FActive = false;
    // The status bar shows the count of results.
    bool FCountShown = false;
    QTimer *FProgressTimer = nullptr;
    // What the walker reads: whether to pass by links and mounts, the
    // folders the user named, which are searched whatever their kind, and
    // the folder it reads. Shared with the walker, which may outlive the
    // form.
    struct TWalkedFolders {
        std::atomic<bool> IgnoreReparsePoints = false;
        std::mutex Lock;
        QStringList Named;
        QString Current;
        void FolderChange(const QString &Folder, TFolderIgnore &Ignore);
    };
    const std::shared_ptr<TWalkedFolders> FWalkedFolders = std::make_shared<TWalkedFolders>();
};

} // namespace panels
