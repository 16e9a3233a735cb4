/*
 * Asks a file operation's questions in one dialog that serves for all of them.
 * ExecuteConfirmQuestion creates it, lets Design show the wanted buttons from a fixed set, and
 * runs it; a click goes through AnswerFrom, which joins the button with the apply-to-all tick into
 * the result. Rename can first run a file dialog, whose name travels back beside the result. A
 * dialog may be destroyed while its event loop runs, so guarded pointers are tested after each
 * exec. When an answer hook is set, it replaces the dialog altogether.
 */
#include "fileops/frmConfirmationdlg.h"

#include "fileops/uFileOpsHost.h"
#include "fileops/uFileOpsTexts.h"
#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace fileops {

namespace {

// Where a text wraps, and the least height of the text area.
constexpr int TextWrapWidth = 750;
constexpr int TextMinHeight = 100;
constexpr int LogMemoHeight = 96;
constexpr int IconSize = 32;

// One hook for the whole process. As a static inside the function it is constructed on first use,
// whatever the order in which other globals start.
TConfirmDialogAnswerHook &AnswerHook()
{
    static TConfirmDialogAnswerHook hook;
    return hook;
}

// SP_CustomBase stands for "no icon": Design turns it into an empty pixmap, which also clears the
// picture of an earlier question.
QStyle::StandardPixmap IconOfType(TDlgType Type)
{
    switch (Type) {
    case dtWarning: return QStyle::SP_MessageBoxWarning;
    case dtError: return QStyle::SP_MessageBoxCritical;
    case dtInformation: return QStyle::SP_MessageBoxInformation;
    case dtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case dtCustom: break;
    }
    return QStyle::SP_CustomBase;
}

} // namespace

// Null when no host is set, so callers have to test the result.
QWidget *FileOpsMainWindow()
{
    const IFileOpsHost *host = FileOpsHost();
    return host ? host->MainWindow() : nullptr;
}

// A missing or hidden main window gives way to the primary screen; without a screen the window
// stays where it is. Example: a dialog of 400 by 200 over a main window of 1000 by 600 at (100,
// 100) is moved to (400, 300). The size must be final before the call.
void CentreOnMainWindow(QWidget &Window)
{
    const QWidget *mainWindow = FileOpsMainWindow();
    QRect area;
    if (mainWindow && mainWindow->isVisible())
        area = mainWindow->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    QRect placed(QPoint(), Window.frameGeometry().size());
    placed.moveCenter(area.center());
    Window.move(placed.topLeft());
}

// Creates every button once, hidden, and leaves the choice of what to show to Design. The button
// panel and its layout have to exist before the first AddButton, which puts the button into them.
TfrmConfirmDialog::TfrmConfirmDialog(QWidget *AOwner)
    : QDialog(AOwner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmConfirmDialog"));
    setWindowTitle(FileOpsText("QMConfirmDlgCaption", "Confirmation needed"));
    if (const QWidget *mainWindow = FileOpsMainWindow())
        setFont(mainWindow->font());

    VirtualImage1 = new QLabel(this);
    VirtualImage1->setObjectName(QStringLiteral("VirtualImage1"));
    VirtualImage1->setFixedSize(IconSize, IconSize);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    // Plain text: file names are shown as they are, "&" and "<" included.
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(VirtualImage1, 0, Qt::AlignTop);
    textRow->addWidget(lblText, 1);

    pnlButtons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(pnlButtons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    AddButton("btnYes", FileOpsText("QMConfirmDlgYes", "&Yes"), QString(), btYes);
    AddButton("btnNo", FileOpsText("QMConfirmDlgNo", "&No"), QString(), btNo);
    AddButton("btnOK", FileOpsText("QMConfirmDlgOK", "&Ok"), QString(), btOK);
    AddButton("btnCancel", FileOpsText("QMConfirmDlgCancel", "&Cancel"),
              FileOpsText("QMConfirmDlgCancelHint", "Cancel the current operation"), btCancel);
    AddButton("btnRetry", FileOpsText("QMConfirmDlgRetry", "&Retry"),
              FileOpsText("QMConfirmDlgRetryHint", "Retry the same operation for the current item"), btRetry);
    AddButton("btnIgnore", FileOpsText("QMConfirmDlgIgnore", "&Ignore"),
              FileOpsText("QMConfirmDlgIgnoreHint", "Ignore this exception and continue the current operation"),
              btIgnore);
    AddButton("btnRename", FileOpsText("QMConfirmDlgRename", "Rena&me"),
              FileOpsText("QMConfirmDlgRenameHint", "Give a new name to the destination item"), btRename);
    QPushButton *elevate =
        AddButton("btnElevate", FileOpsText("QMConfirmDlgElevate", "&Try Elevated"),
                  FileOpsText("QMConfirmDlgElevateHint", "Try to resolve this error by using higher privileges"),
                  btElevate);
    elevate->setMinimumWidth(100);
    elevate->setIcon(QIcon::fromTheme(QStringLiteral("security-high")));
    AddButton("btnViewLog", FileOpsText("QMConfirmDlgViewLog", "Vie&wLog"),
              FileOpsText("QMConfirmDlgViewLogHint", "Display a log of the operation in this window"), btViewLog);

    pnlApplyToAll = new QWidget(this);
    pnlApplyToAll->setObjectName(QStringLiteral("pnlApplyToAll"));
    auto *applyRow = new QHBoxLayout(pnlApplyToAll);
    applyRow->setContentsMargins(0, 0, 0, 0);
    chkApplytoAll = new QCheckBox(
        FileOpsText("QMConfirmDlgApplyToAll", "&Apply my choice to following similar questions"), pnlApplyToAll);
    chkApplytoAll->setObjectName(QStringLiteral("chkApplytoAll"));
    applyRow->addWidget(chkApplytoAll);
    applyRow->addStretch();
    connect(chkApplytoAll, &QCheckBox::clicked, this, &TfrmConfirmDialog::chkApplytoAllClick);
    // The signal reports focus changes of the whole application; RememberFocus sorts out those
    // that matter. The connection is kept so that the destructor can cut it.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget *, QWidget *Now) { RememberFocus(Now); });

    MemLog = new QPlainTextEdit(this);
    MemLog->setObjectName(QStringLiteral("MemLog"));
    MemLog->setReadOnly(true);
    MemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemLog->setFixedHeight(LogMemoHeight);
    MemLog->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(textRow, 1);
    layout->addWidget(pnlButtons);
    layout->addWidget(pnlApplyToAll);
    layout->addWidget(MemLog);
}

TfrmConfirmDialog::~TfrmConfirmDialog()
{
    // The focus moves while the widgets go; this part is gone by then.
    disconnect(FFocusConnection);
}

// The order of the calls is the order in the row. The button's type is stored beside it, so Design
// and Button can find it, and is bound into the click that reaches AnswerFrom.
QPushButton *TfrmConfirmDialog::AddButton(const char *Name, const QString &Caption, const QString &Hint,
                                           TBtnType Type)
{
    auto *button = new QPushButton(Caption, pnlButtons);
    button->setObjectName(QLatin1String(Name));
    button->setToolTip(Hint);
    button->hide();
    pnlButtons->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, Type] { AnswerFrom(Type); });
    FButtons.append({Type, button});
    return button;
}

// Null for a type that has no button of its own.
QPushButton *TfrmConfirmDialog::Button(TBtnType Type) const
{
    for (const auto &[type, button] : FButtons) {
        if (type == Type)
            return button;
    }
    return nullptr;
}

void TfrmConfirmDialog::Design(TBtnTypes BtnsTypes, TDlgType DialogType, const QString &Text,
                               const QString &aTitle)
{
    setWindowTitle(aTitle.isEmpty() ? QApplication::applicationDisplayName() : aTitle);
    lblText->setText(Text);
    const QStyle::StandardPixmap icon = IconOfType(DialogType);
    VirtualImage1->setPixmap(icon == QStyle::SP_CustomBase ? QPixmap()
                                                            : style()->standardIcon(icon).pixmap(IconSize, IconSize));
    for (const auto &[type, button] : FButtons)
        button->setVisible(BtnsTypes.Contains(type));
    // Only Yes, No and Ignore have a result that covers later questions, so the tick is offered
    // only beside one of them.
    pnlApplyToAll->setVisible(BtnsTypes.Contains(btYes) || BtnsTypes.Contains(btNo)
                              || BtnsTypes.Contains(btIgnore));
    SizeToText(Text);
}

// Call it after Design: a button that is still hidden is passed over. isHidden is asked, not
// isVisible, because before the dialog is shown none of its children counts as visible.
void TfrmConfirmDialog::SetDefaultButton(TBtnType Type)
{
    QPushButton *chosen = Button(Type);
    if (!chosen || chosen->isHidden())
        return;
    // An auto-default button takes over Enter when it gets the focus. Turning this off for the
    // others keeps Enter on the chosen one.
    for (const auto &[type, button] : FButtons)
        button->setAutoDefault(button == chosen);
    chosen->setDefault(true);
    chosen->setFocus();
}

// The text is measured wrapped at 750 pixels, with a height that may grow. A text measuring 300 by
// 40 gives a label of at least 300 by 100; a single word wider than 750 is held to 750.
void TfrmConfirmDialog::SizeToText(const QString &Text)
{
    const QRect needed =
        lblText->fontMetrics().boundingRect(QRect(0, 0, TextWrapWidth, 0), Qt::TextWordWrap, Text);
    lblText->setMinimumSize(qMin(needed.width(), TextWrapWidth), qMax(needed.height(), TextMinHeight));
    adjustSize();
}

void TfrmConfirmDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *mainWindow = FileOpsMainWindow())
        QApplication::alert(mainWindow, 1000);
    // Linux has one system beep, whatever the question's type.
    QApplication::beep();
    foundation::SkinControlTree(this);
}

// Skips a null widget (the focus left the application), the check box itself and anything outside
// this window, so what remains is the control to return to after a click on the box.
void TfrmConfirmDialog::RememberFocus(QWidget *Now)
{
    if (Now && Now != chkApplytoAll && isAncestorOf(Now))
        FPrevWinControl = Now;
}

void TfrmConfirmDialog::chkApplytoAllClick()
{
    // Enter keeps choosing the button that had the focus before.
    if (FPrevWinControl)
        FPrevWinControl->setFocus();
}

// The tick counts only while its panel is shown. With it, Yes becomes dmmrYesToAll, while Retry
// gives dmmrRetry either way. Rename and the log have handlers of their own, as their click need
// not end the dialog.
void TfrmConfirmDialog::AnswerFrom(TBtnType Type)
{
    const bool toAll = chkApplytoAll->isChecked() && pnlApplyToAll->isVisible();
    switch (Type) {
    case btYes: done(toAll ? dmmrYesToAll : dmmrYes); break;
    case btNo: done(toAll ? dmmrNoToAll : dmmrNo); break;
    case btIgnore: done(toAll ? dmmrIgnoreAll : dmmrIgnore); break;
    case btOK: done(dmmrOK); break;
    case btCancel: done(dmmrCancel); break;
    case btRetry: done(dmmrRetry); break;
    case btElevate: done(dmmrTryElevated); break;
    case btRename: btnRenameClick(); break;
    case btViewLog: btnViewLogClick(); break;
    default: break;
    }
}

// Escape and the window's close button arrive here. QDialog's own version would end with 0 instead
// of the dialog's Cancel result.
void TfrmConfirmDialog::reject()
{
    done(dmmrCancel);
}

// The button is disabled at the first click, so the window grows just once: by the log's fixed 96
// pixels, from a height of 300 to 396, which leaves the text its room.
void TfrmConfirmDialog::btnViewLogClick()
{
    Button(btViewLog)->setEnabled(false);
    if (MemLog->isVisible())
        return;
    resize(width(), height() + MemLog->height());
    MemLog->show();
}

void TfrmConfirmDialog::btnRenameClick()
{
    if (!FRenameAsksForName) {
        done(dmmrRename);
        return;
    }
    // The item's name comes in through this field and the new one goes out through it; it is
    // replaced only after a name was chosen.
    const QFileInfo item(FRenamedItemName);
    QPointer<TfrmConfirmDialog> self(this);
    QPointer<QFileDialog> saveDialog =
        new QFileDialog(this, FileOpsText("QMOpsTrdSaveAs", "Change the item name"), item.path());
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // The caller checks the chosen name and asks again when it is taken.
    saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    saveDialog->setDefaultSuffix(item.suffix());
    saveDialog->selectFile(item.fileName());
    // The order matters: exec runs first, then the pointer is tested, as the file dialog may have
    // been destroyed meanwhile, and only then are its files read.
    const bool chosen = saveDialog->exec() == QDialog::Accepted && saveDialog
                        && !saveDialog->selectedFiles().isEmpty();
    const QString chosenName = chosen ? saveDialog->selectedFiles().constFirst() : QString();
    delete saveDialog;
    // The dialog itself may be gone too, so up to this test only local variables are used.
    if (!self)
        return;
    if (chosen) {
        FRenamedItemName = chosenName;
        done(dmmrRename);
        return;
    }
    const TDlgMessModalResult answer = AskAfterAbandonedRename();
    if (self)
        done(answer);
}

TDlgMessModalResult TfrmConfirmDialog::AskAfterAbandonedRename()
{
    // On the heap: the owner may go while the question runs its event loop.
    QPointer<TfrmConfirmDialog> question = new TfrmConfirmDialog(this);
    // Without this, Rename in the inner question would open a file dialog of its own instead of
    // just giving dmmrRename back.
    question->FRenameAsksForName = false;
    question->Design({btCancel, btIgnore, btRename}, dtConfirmation,
                    FileOpsText("QMOpsTrdSaveAsAborted",
                                "If you want to cancel the operation on this file, press 'Ignore'.\n"
                                "If you want to cancel the operation for all files, press 'Cancel'.\n"
                                "If you want to go back to the rename window, press 'Rename'."),
                    QString());
    const int answer = question->exec();
    delete question;
    return answer == dmmrIgnore || answer == dmmrRename ? TDlgMessModalResult(answer) : dmmrCancel;
}

// Design comes before SetDefaultButton, which needs the buttons shown, and before the centring,
// which needs the size that Design computes.
TConfirmAnswer ExecuteConfirmQuestion(QWidget *AOwner, const TConfirmQuestion &AQuestion)
{
    if (AnswerHook())
        return AnswerHook()(AQuestion);
    // On the heap: the owner may go while the question runs its event loop.
    QPointer<TfrmConfirmDialog> dialog = new TfrmConfirmDialog(AOwner);
    dialog->SetRenamedItemName(AQuestion.FileToRenameIfAny);
    dialog->LogMemo()->setPlainText(AQuestion.Log);
    dialog->Design(AQuestion.Buttons, AQuestion.DialogType, AQuestion.Text, AQuestion.Title);
    if (AQuestion.DefaultButton)
        dialog->SetDefaultButton(*AQuestion.DefaultButton);
    CentreOnMainWindow(*dialog);
    const int answer = dialog->exec();
    // Destroyed along with its owner, the dialog has no answer left to read; that counts as
    // Cancel.
    if (!dialog)
        return TConfirmAnswer(dmmrCancel);
    // The new name is fetched while the dialog still exists, and is left empty for any result but
    // dmmrRename.
    const TConfirmAnswer given(TDlgMessModalResult(answer),
                               answer == dmmrRename ? dialog->RenamedItemName() : QString());
    delete dialog;
    return given;
}

// Drops the new name, so it suits questions that do not offer Rename with a file to rename.
TDlgMessModalResult ExecuteConfirmDialog(QWidget *AOwner, const TConfirmQuestion &AQuestion)
{
    return ExecuteConfirmQuestion(AOwner, AQuestion).Result;
}

// An empty hook brings the real dialog back.
void SetConfirmDialogAnswerHook(TConfirmDialogAnswerHook AHook)
{
    AnswerHook() = std::move(AHook);
}

// Records each question and gives the prepared answers in order, then Cancel once they run out, so
// a script that is too short cannot leave a run waiting. The hook holds this object's address,
// which is why the destructor has to remove it.
TScriptedConfirmAnswers::TScriptedConfirmAnswers()
{
    SetConfirmDialogAnswerHook([this](const TConfirmQuestion &AQuestion) {
        FQuestions.append(AQuestion);
        return TConfirmAnswer(FAnswers.isEmpty() ? dmmrCancel : FAnswers.takeFirst());
    });
}

// Clears the hook and does not put back an earlier one, so the lifetimes of two such objects must
// not overlap.
TScriptedConfirmAnswers::~TScriptedConfirmAnswers()
{
    SetConfirmDialogAnswerHook({});
}

} // namespace fileops
