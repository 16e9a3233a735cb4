#pragma once

#include "fileops/uFileOpsTexts.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// The dialog that asks where extracted items go: the destination folder
// with the recent destinations, a password for protected archives, and
// whether each archive gets a folder of its own. For a download from an FTP
// server it shows only the destination.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMUnArcArc;
extern QString QMUnArcFTP;

// The recent destinations this dialog offers and keeps: the shared section
// is cut to these when it closes.
constexpr int MaxExtractHistory = 20;

class TformExtractArchive : public QDialog {
    Q_OBJECT
public:
    // The history lives in section RecentDest of IniFile, shared with the
    // file-operation and create-archive dialogs, which keep more entries.
    explicit TformExtractArchive(QWidget *Parent = nullptr, const QString &IniFile = QString());

    QString DstPath() const;
    void SetDstPath(const QString &Value);
    QString Filter() const;
    void SetFilter(const QString &Value);
    QString Password() const;
    bool CreateOneFolderPerArc() const;
    // The recent destinations, newest first.
    QStringList History() const { return FHistory; }

    // The next showing is for an FTP download (one showing only).
    bool ConfirmForFTP = false;
    // Base of a relative destination (never the process's working folder).
    QString BaseFolder;

    void LoadFromIni();
    void SaveToIni() const;

    QComboBox *cboPathAndHist = nullptr;
    QToolButton *btnBrowse = nullptr;
    QLineEdit *cboFilter = nullptr;
    QGroupBox *gbSetPassword = nullptr;
    QLineEdit *TntEdTypePwd = nullptr;
    QCheckBox *TntChkShowPwd = nullptr;
    QCheckBox *chkCreateFolderForEach = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void OKClicked();
    void BrowseClicked();
    void FillHistory();

    QString FIniFile;
    QStringList FHistory;
};

} // namespace fileops
