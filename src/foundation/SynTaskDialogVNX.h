#pragma once

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace foundation {

class TSkinnedPanel;

// The program's one dialog for questions and messages: a record of texts,
// and Execute with the buttons, icons and flags wanted. It is always our own
// dialog, built from Qt widgets and skinned like every other form.

enum TCommonButton {
    cbOK = 0x01,
    cbYes = 0x02,
    cbNo = 0x04,
    cbCancel = 0x08,
    cbRetry = 0x10,
    cbClose = 0x20,
};
Q_DECLARE_FLAGS(TCommonButtons, TCommonButton)

// Answers of the common buttons (and of closing the window: mrCancel).
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3; // the Close button
constexpr int mrRetry = 4;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
// Custom button i answers FirstCustomButtonAnswer + i, radio i is reported as
// FirstRadioAnswer + i.
constexpr int FirstCustomButtonAnswer = 100;
constexpr int FirstRadioAnswer = 200;

enum TTaskDialogIcon {
    tdiNone = 0,
    tdiWarning = 1,
    tdiQuestion = 2,
    tdiError = 3,
    tdiInformation = 4,
    tdiNotUsed = 5,
    tdiLogo = 6,
};

enum TTaskDialogFooterIcon {
    tfiNone = 0,
    tfiWarning = 1,
    tfiQuestion = 2,
    tfiError = 3,
    tfiInformation = 4,
    tfiShield = 5,
};

// Bits 0 to 15 keep the values the native task-dialog flags have elsewhere;
// this dialog honours command links, query and masked query.
enum TTaskDialogFlag : quint32 {
    tdfAllowCancellation = 0x0008,
    tdfUseCommandLinks = 0x0010,
    tdfVerificationFlagChecked = 0x0100,
    tdfQuery = 0x10000,
    tdfQueryMasked = 0x20000,
};
Q_DECLARE_FLAGS(TTaskDialogFlags, TTaskDialogFlag)

// The texts of one question; the two characters "\n" in a text mean a line
// break. CustomButtons, RadioButtons and SelectionList hold one entry per
// line; in a command link (or any button) "\n" separates caption and hint.
struct TTaskDialog {
    QString Title;
    QString MainInstruction;
    QString Content;
    QString CustomButtons;
    QString RadioButtons;
    QString ExpandedInfo;
    QString ExpandedControlText;
    QString CollapsedControlText;
    QString Footer;
    QString VerificationText;
    QString SelectionList;
    QString QueryText;           // in: initial value; out: edited value
    int RadioResult = 0;         // out: FirstRadioAnswer + index, 0 for none
    int SelectionResult = -1;    // out: index chosen in SelectionList
    bool VerificationChecked = false; // in: initial state; out: final state

    // Shows the question modally and answers the chosen button: a common
    // button's answer, FirstCustomButtonAnswer + i, or mrCancel when the
    // window is closed without a button. A width of 0 and no parent mean
    // automatic. There is no system task dialog on this platform, so
    // ANonNative changes nothing; AEmulateClassicStyle gives the plain look.
    int Execute(TCommonButtons ACommonButtons = {}, int AButtonDef = 0, TTaskDialogFlags AFlags = {},
                TTaskDialogIcon ADialogIcon = tdiNone, TTaskDialogFooterIcon AFooterIcon = tfiNone,
                int ARadioDef = 0, int AWidth = 0, QWidget *AParent = nullptr, bool ANonNative = false,
                bool AEmulateClassicStyle = false);
};

// One question as Execute puts it: the record and every argument, after
// the defaults were applied (OK when no button was given, the title of the
// main window or the application, the active window as parent).
struct TTaskDialogQuestion {
    TTaskDialog Dialog;
    TCommonButtons CommonButtons;
    int ButtonDef = 0;
    TTaskDialogFlags Flags;
    TTaskDialogIcon DialogIcon = tdiNone;
    TTaskDialogFooterIcon FooterIcon = tfiNone;
    int RadioDef = 0;
    int Width = 0;
    QWidget *Parent = nullptr;
    bool EmulateClassicStyle = false;
};

// Applies the defaults that Execute applies before anything is shown.
void PrepareTaskDialogQuestion(TTaskDialogQuestion &AQuestion);

// What a question answers without a person. Fields left empty take the
// value the dialog would have had if the button were clicked at once: the
// default radio, the selection matching QueryText, the texts and the check
// box unchanged.
struct TTaskDialogAnswer {
    int Answer = mrOk;
    std::optional<int> RadioResult;
    std::optional<bool> VerificationChecked;
    std::optional<QString> QueryText;
    std::optional<int> SelectionResult;
};

// Test hook of the question service. While a hook is set, Execute shows
// nothing: it hands the prepared question to the hook and answers with what
// the hook returns, filling the record's out-fields. An empty function
// removes the hook; with no hook set, Execute shows the dialog. Meant for
// headless tests of every module that asks questions; use
// TScriptedTaskDialogAnswers rather than calling this directly.
using TTaskDialogAnswerHook = std::function<TTaskDialogAnswer(const TTaskDialogQuestion &)>;
void SetTaskDialogAnswerHook(TTaskDialogAnswerHook AHook);

// Scripted answers for tests: while an instance lives, every question is
// recorded in Questions() and answered with the next queued answer, or with
// mrCancel (the window closed without a button) once the queue is empty.
class TScriptedTaskDialogAnswers {
public:
    TScriptedTaskDialogAnswers();
    ~TScriptedTaskDialogAnswers();
    TScriptedTaskDialogAnswers(const TScriptedTaskDialogAnswers &) = delete;
    TScriptedTaskDialogAnswers &operator=(const TScriptedTaskDialogAnswers &) = delete;

    void Push(const TTaskDialogAnswer &AAnswer);
    const QList<TTaskDialogQuestion> &Questions() const { return FQuestions; }

private:
    QList<TTaskDialogAnswer> FAnswers;
    QList<TTaskDialogQuestion> FQuestions;
};

// The dialog itself, laid out in fixed pixel positions from the question.
// Execute builds one and runs it; tests build one to look at its parts.
class TTaskDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskDialogForm(const TTaskDialogQuestion &AQuestion);

    // The button that answers AAnswer, or none.
    QAbstractButton *ButtonForAnswer(int AAnswer) const;
    QList<QRadioButton *> RadioButtons() const { return FRadios; }
    QComboBox *SelectionCombo() const { return FSelection; }
    QLineEdit *QueryEdit() const { return FQueryEdit; }
    QCheckBox *VerificationBox() const { return FVerification; }
    QLabel *ContentLabel() const { return FContentLabel; }
    TSkinnedPanel *TopPanel() const { return FPanel; }

    // Copies the state of the inputs into the record's out-fields.
    void CollectResults(TTaskDialog &ADialog) const;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Build(const TTaskDialogQuestion &AQuestion);
    void ApplySkin(bool AClassic);
    void TakeDefaultButton(int AButtonDef);
    // A word-wrapped label at (AX, AY) of the given width and the height its
    // text needs; AY moves below it.
    QLabel *AddLabel(QWidget *AParent, const QString &AText, int APixelSize, bool ABold, int AX, int &AY,
                     int AWidth);
    QAbstractButton *AddAnswerButton(QAbstractButton *AButton, int AAnswer);

    TSkinnedPanel *FPanel = nullptr;
    QLabel *FMainLabel = nullptr;
    QLabel *FContentLabel = nullptr;
    QList<QLabel *> FTextLabels;
    QList<QAbstractButton *> FAnswerButtons;
    QList<QRadioButton *> FRadios;
    QComboBox *FSelection = nullptr;
    QLineEdit *FQueryEdit = nullptr;
    QCheckBox *FVerification = nullptr;
    QAbstractButton *FCancelButton = nullptr;
};

} // namespace foundation

Q_DECLARE_OPERATORS_FOR_FLAGS(foundation::TCommonButtons)
Q_DECLARE_OPERATORS_FOR_FLAGS(foundation::TTaskDialogFlags)
