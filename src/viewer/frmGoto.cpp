/*
 * Turns what is typed in a small modal dialog into a mode and a 64-bit number. ShowGotoDialog
 * finds or builds the dialog, presets it and runs it; btnOKClick passes the text through
 * ParseGotoValue and closes the dialog once that yields a number, which travels back to the caller
 * through FValue. A mode is the index of the combo box entry, so the entries and TGotoMode must
 * keep the same order.
 */
#include "viewer/frmGoto.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSkinColors.h"
#include "viewer/QMViewerSearch.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace viewer {

namespace {

void ShowValueError(const QString &AText, const QString &ATitle)
{
    foundation::TTaskDialog dialog;
    dialog.Title = ATitle;
    dialog.Content = AText;
    dialog.Execute(foundation::cbOK, foundation::mrOk, {}, foundation::tdiError);
}

} // namespace

std::optional<qint64> ParseGotoValue(quint8 AMode, const QString &AText)
{
    bool ok = false;
    qint64 value = 0;
    if (AMode == gmHexOffset) {
        // Sixteen hexadecimal digits fill 64 bits, so toULongLong cannot overflow. A space, sign
        // or prefix fails the pattern, which leaves ok false and gives nullopt.
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
        if (hexDigits.match(AText).hasMatch())
            value = qint64(AText.toULongLong(&ok, 16));
    } else {
        // Spaces around the number and a sign are accepted here: " -5 " gives -5. A number beyond
        // the 64-bit range clears ok.
        value = AText.trimmed().toLongLong(&ok, 10);
    }
    if (!ok)
        return std::nullopt;
    return value;
}

TQMFrmGoto::TQMFrmGoto(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("QMFrmGoto"));
    setWindowTitle(tr("Go to"));
    cbGotoMode = new QComboBox(this);
    cbGotoMode->addItems({tr("Line"), tr("Percent"), tr("Offset"), tr("Hexadecimal Offset")});
    edGotoValue = new QLineEdit(this);
    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    // Connected to btnOKClick and not to accept(), because a refused value has to keep the dialog
    // open.
    connect(btnOK, &QPushButton::clicked, this, &TQMFrmGoto::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    auto *modeLabel = new QLabel(tr("Choose the goto &mode"), this);
    modeLabel->setBuddy(cbGotoMode);
    auto *valueLabel = new QLabel(tr("Choose the &value"), this);
    valueLabel->setBuddy(edGotoValue);
    form->addRow(modeLabel, cbGotoMode);
    form->addRow(valueLabel, edGotoValue);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TQMFrmGoto::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    foundation::SkinControlTree(this);
    // The value is what a user types: digits and Enter go to the place.
    if (foundation::CanFocusControl(edGotoValue)) {
        edGotoValue->setFocus();
        edGotoValue->selectAll();
    }
}

void TQMFrmGoto::btnOKClick()
{
    const quint8 mode = quint8(cbGotoMode->currentIndex());
    const QString text = edGotoValue->text();
    if (const std::optional<qint64> value = ParseGotoValue(mode, text)) {
        FValue = *value;
        accept();
        return;
    }
    if (mode == gmHexOffset)
        ShowValueError(HexValueErrorText(text), HexValueErrorTitle());
    else
        ShowValueError(LangConstOr("QMErrNumericValueCaption", "%s is not a valid value. The value must be numeric.")
                           .replace(QLatin1String("%s"), text),
                       LangConstOr("QMErrNumericValueTitle", "Invalid numeric value"));
    if (foundation::CanFocusControl(edGotoValue))
        edGotoValue->setFocus();
}

int ShowGotoDialog(QWidget *AOwner, GotoParams &Params)
{
    TQMFrmGoto *dialog = AOwner ? AOwner->findChild<TQMFrmGoto *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!dialog)
        dialog = new TQMFrmGoto(AOwner);
    // exec() runs an event loop in which the owner, and the dialog with it, can be destroyed.
    // Params then stays as it was.
    const QPointer<TQMFrmGoto> guard(dialog);
    // A Mode past the last entry is cut to it: 9 selects entry 3.
    dialog->cbGotoMode->setCurrentIndex(std::min<int>(Params.Mode, gmHexOffset));
    dialog->edGotoValue->setText(QStringLiteral("1"));
    const int result = dialog->exec();
    if (!guard)
        return QDialog::Rejected;
    Params.Mode = quint8(dialog->cbGotoMode->currentIndex());
    // FValue changes on an accepted OK alone, so after Cancel this is the number last accepted in
    // this dialog, or 0.
    Params.Value = dialog->Value();
    // Without an owner, no parent frees the dialog and no later call can find it.
    if (!AOwner)
        dialog->deleteLater();
    return result;
}

} // namespace viewer
