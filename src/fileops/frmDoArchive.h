#pragma once

#include "fileops/uArchiveOptionRules.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonWinFSBase.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The create-archive dialog: destination, archive name, format and the
// compression, thread and password options of a new archive. On OK it
// fills CompressionInfo() for CreateArchives (uArchiveChanges.h).
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMArcConfirmTARBeforeCompress;
extern QString QMArcPasswordsDoNotMatch;
extern QString QMArcErrPWCharSetZip;
extern QString QMArcErrPWTooLong;

// The archive file name for a name mask: its extension replaced by the
// format's (the tar one with TarFirst); an extension starting ".*" keeps
// the mask's own in front ("report.txt" gives "report.txt.bz2").
QString BuildArchiveName(const QString &Mask, const TFormatInfo &Format, bool TarFirst);

class TformCreateArchive : public QDialog {
public:
    static constexpr int MaxHistory = 50;

    // Machine: memory and processors the option lists are built for;
    // IniFile: where the remembered choices live.
    explicit TformCreateArchive(const TMachine &Machine, const QString &IniFile, QWidget *Parent = nullptr);

    // Set by the caller before exec().
    void SetDstPath(const QString &Path);
    QString DstPath() const;
    void SetDstFilenameMask(const QString &Mask);
    QString DstFilenameMask() const { return FDstFilenameMask; }
    void SetFilter(const QString &Filter) { FFilter = Filter; }
    bool EnabledCreateOneArcPerItem = false;
    bool ForMultipleItems = false;
    bool ForAtLeastOneFolder = false;
    QString GroupedNameBody;
    // The panel's folder: a relative destination is taken below it.
    QString BaseFolder;

    // Valid after OK.
    const TCompressionInfo &CompressionInfo() const { return FCompressionInfo; }
    QStringList History() const { return FHistory; }
    void LoadFromIni();
    void SaveToIni() const;
    // The OK steps; false when a check failed and the dialog stays open.
    bool Confirm();

    QComboBox *SpTBXBEPathAndHist;
    QToolButton *btnBrowseFolder;
    QComboBox *cboOutArcMask;
    QComboBox *cboArcFormat;
    QCheckBox *ChkOneArcByItemToHandle;
    QCheckBox *chkCreateTarFirst;
    QGroupBox *rpSecurity;
    QLineEdit *edPwdOri;
    QLineEdit *edConfirmPwd;
    QCheckBox *ChkShowPwd;
    QComboBox *cboEncryptionFormat;
    QCheckBox *chkEncryptNames;
    QGroupBox *rpAdvanced;
    QComboBox *cboCompressionLvl;
    QComboBox *cboCompressionMethod;
    QComboBox *cboDictionarySize;
    QComboBox *cboWordSize;
    QComboBox *cboSolidBlockSize;
    QComboBox *cboNbrCPUThread;
    QLabel *lblTotCPU;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void ChkOneArcByItemToHandleClick();
    void ChkShowPwdClick();
    // OK and Cancel alike save the remembered choices.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildForm();
    void ConnectChanges();
    void ShowOptionLists();
    void UpdateFormatControls();
    void RebuildArchiveName();
    bool AskTarFirst();
    bool CheckPassword();
    void FillCompressionInfo();
    bool CheckDestination();
    void RememberDestination();
    void BrowseFolder();

    TArchiveOptionState FOptions;
    QString FIniFile;
    QString FDstFilenameMask;
    QString FFilter = QStringLiteral("*.*");
    int FLastArcFormatUsed = 0;
    int FLastLevelUsed = 5;
    QStringList FHistory;
    TCompressionInfo FCompressionInfo;
    // Set while the lists are refilled, so the refill is not a user change.
    bool FFilling = false;
};

// What the panels call to archive Paths (files and folders of the panel
// folder PanelFolder): shows the dialog and, on OK, answers the filled
// record with OriginalItems and an absolute DestMask, ready for
// CreateArchives. Nothing on Cancel.
std::optional<TCompressionInfo> RunCreateArchiveDialog(const QStringList &Paths, const QString &PanelFolder,
                                                       QWidget *Parent);

} // namespace fileops
