#pragma once

#include "fileops/uFileOpControl.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The one question box of the file operations: a text with an icon, any
// subset of the answer buttons, a check box that turns Yes, No and Ignore
// into their to-all answers, a Rename button that lets the user choose a
// new destination name, and a log pane shown on demand.
namespace fileops {

class TfrmConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfirmDialog(QWidget *AOwner);
    ~TfrmConfirmDialog() override;

    // Prepares the dialog for one question; the caller then runs exec() and
    // reads the answer as a TDlgMessModalResult. An empty title gives the
    // application's name.
    void Design(TBtnTypes BtnsTypes, TDlgType DialogType, const QString &Text, const QString &aTitle);
    // The button Enter chooses, shown with the focus.
    void SetDefaultButton(TBtnType Type);

    // The button of a type that has one (Yes, No, OK, Cancel, Retry,
    // Ignore, Rename, Try Elevated, View log), else null.
    QPushButton *Button(TBtnType Type) const;
    QCheckBox *ApplyToAllBox() const { return chkApplytoAll; }
    QWidget *ApplyToAllRow() const { return pnlApplyToAll; }
    QLabel *TextLabel() const { return lblText; }
    QPlainTextEdit *LogMemo() const { return MemLog; }
    // Before the question: the full path of the item a Rename would rename.
    // After a Rename: the full path the user chose.
    QString RenamedItemName() const { return FRenamedItemName; }
    void SetRenamedItemName(const QString &Path) { FRenamedItemName = Path; }

    // Closing the window without a button answers Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *AddButton(const char *Name, const QString &Caption, const QString &Hint, TBtnType Type);
    void AnswerFrom(TBtnType Type);
    void SizeToText(const QString &Text);
    void RememberFocus(QWidget *Now);
    void chkApplytoAllClick();
    void btnViewLogClick();
    void btnRenameClick();
    TDlgMessModalResult AskAfterAbandonedRename();

    QLabel *VirtualImage1 = nullptr;
    QLabel *lblText = nullptr;
    QWidget *pnlButtons = nullptr;
    QWidget *pnlApplyToAll = nullptr;
    QCheckBox *chkApplytoAll = nullptr;
    QPlainTextEdit *MemLog = nullptr;
    QList<QPair<TBtnType, QPushButton *>> FButtons;
    QPointer<QWidget> FPrevWinControl;
    QMetaObject::Connection FFocusConnection;
    // The question after an abandoned rename answers Rename at once.
    bool FRenameAsksForName = true;
    QString FRenamedItemName;
};

// Shows the question modally on a new dialog owned by AOwner (GUI thread),
// proposing the file to rename for a Rename, and answers it with the path
// the user chose at a Rename.
TConfirmAnswer ExecuteConfirmQuestion(QWidget *AOwner, const TConfirmQuestion &AQuestion);
// The same, for a caller that needs the answer alone.
TDlgMessModalResult ExecuteConfirmDialog(QWidget *AOwner, const TConfirmQuestion &AQuestion);

// Test hook: while set, the question shows nothing and is answered with
// what the hook returns (with the chosen path for a Rename). An empty
// function removes it.
using TConfirmDialogAnswerHook = std::function<TConfirmAnswer(const TConfirmQuestion &)>;
void SetConfirmDialogAnswerHook(TConfirmDialogAnswerHook AHook);

// Scripted answers for tests: while an instance lives, every question is
// recorded and answered with the next queued answer, or Cancel once the
// queue is empty.
class TScriptedConfirmAnswers {
public:
    TScriptedConfirmAnswers();
    ~TScriptedConfirmAnswers();
    TScriptedConfirmAnswers(const TScriptedConfirmAnswers &) = delete;
    TScriptedConfirmAnswers &operator=(const TScriptedConfirmAnswers &) = delete;

    void Push(TDlgMessModalResult AAnswer) { FAnswers.append(AAnswer); }
    const QList<TConfirmQuestion> &Questions() const { return FQuestions; }

private:
    QList<TDlgMessModalResult> FAnswers;
    QList<TConfirmQuestion> FQuestions;
};

// The main window, whose caption a question or an abort flashes; null
// when there is none.
QWidget *FileOpsMainWindow();
// Moves a window about to show to the middle of the main window, or of the
// screen when no main window shows: never the screen's corner.
void CentreOnMainWindow(QWidget &Window);

} // namespace fileops
