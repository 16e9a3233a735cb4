/*
 * Builds the filter dialog and moves its values between the controls and two carriers:
 * TFilterForm, in local time and with the section switches, and TFilterAttributes, with file
 * times. SetForm or SetFilterAttributes fills the controls before the dialog is shown; Form or
 * FilterAttributes reads them back. The section boxes enable their panels through signals, so a
 * box set by code updates its panel as a click does. Values under a switched-off section are still
 * returned, and the switch beside them tells whether they count. An acceptance is held back only
 * by a mask that IsValidMaskPattern refuses.
 */
#include "panels/frmFilter.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace panels {

QString QMFilterFilter = QStringLiteral("Filter settings");
QString QMFilterSelect = QStringLiteral("Selection settings");
QString QMFilterDeselect = QStringLiteral("Deselection settings");
QString QMMaskInvalidTitle = QStringLiteral("Invalid mask");
QString QMMaskInvalidCaption = QStringLiteral("The mask pattern is not a valid one, please verify and correct it.");

namespace {

// Attributes that files on this system never carry.
const QString NoEffectHere = QStringLiteral("Files on this system carry no such attribute: checking it matches nothing.");

// The box's own font is copied and only its weight changed, so the family and size stay those of
// the current style.
QCheckBox *SectionBox(const QString &Caption, const QString &Hint, QWidget *Parent)
{
    auto *box = new QCheckBox(Caption, Parent);
    box->setToolTip(Hint);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

} // namespace

// Walks the text once, jumping from each opening bracket to the one that closes its set.
// Everything outside a set passes, a stray closing bracket included, and an empty text is valid.
bool IsValidMaskPattern(const QString &Masks)
{
    for (qsizetype i = 0; i < Masks.size(); ++i) {
        if (Masks.at(i) != u'[')
            continue;
        // A set holds at least one character before its closing bracket.
        const qsizetype close = Masks.indexOf(u']', i + 2);
        // In "a[bc]" the set opens at 1, the search starts at 3 and finds 4. In "[]" the search
        // starts at 2, past the end, and fails. In "[]]" the bracket at 1 is the set's character
        // and the one at 2 closes it.
        if (close < 0)
            return false;
        // Going on from the closing bracket keeps an opening bracket inside a set from starting
        // another: "[[]" is one set that holds "[".
        i = close;
    }
    return true;
}

TfrmFilterSettings::TfrmFilterSettings(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmFilterSettings"));
    auto *layout = new QVBoxLayout(this);

    TntChkFileName = SectionBox(
        tr("&File name"), tr("Check this box if you want to add a file name pattern to the filter rules"), this);
    layout->addWidget(TntChkFileName);
    FNamePanel = new QWidget(this);
    auto *nameLayout = new QVBoxLayout(FNamePanel);
    TntEdFilterName = new QComboBox(FNamePanel);
    TntEdFilterName->setEditable(true);
    // Without this policy, Enter would add the typed text to the drop-down list, and Form would
    // return it as part of the history.
    TntEdFilterName->setInsertPolicy(QComboBox::NoInsert);
    nameLayout->addWidget(TntEdFilterName);
    nameLayout->addWidget(new QLabel(
        tr("*, ?, [ and ] can be used for the filename mask pattern. Multiple masks have to be separated by semicolons \";\""),
        FNamePanel));
    layout->addWidget(FNamePanel);

    TntChkModDate = SectionBox(
        tr("&Modification date"),
        tr("Check this box if you want to add the modification date of the items to the filter rules"), this);
    layout->addWidget(TntChkModDate);
    // The box must exist before its row: AddRangeRow reads its state and connects to its signal.
    // The row returned holds bare pointers; the widgets belong to the dialog through their
    // parents.
    FModRow = AddRangeRow(this, TntChkModDate);
    layout->addWidget(FModRow.Panel);
    TntChkCreatDate = SectionBox(
        tr("C&reation date"), tr("Check this box if you want to add the creation date of the items to the filter rules"),
        this);
    layout->addWidget(TntChkCreatDate);
    FCreatRow = AddRangeRow(this, TntChkCreatDate);
    layout->addWidget(FCreatRow.Panel);
    TntChkLastAccDate = SectionBox(
        tr("&Last accessed date"),
        tr("Check this box if you want to add the \"last accessed\" date of the items to the filter rules"), this);
    layout->addWidget(TntChkLastAccDate);
    FLastAccRow = AddRangeRow(this, TntChkLastAccDate);
    layout->addWidget(FLastAccRow.Panel);

    TntChkAttrs = SectionBox(
        tr("&Attributes"), tr("Check this box if you want to add attribute properties of the items to the filter rules"),
        this);
    layout->addWidget(TntChkAttrs);
    FAttributesPanel = new QWidget(this);
    auto *attributes = new QHBoxLayout(FAttributesPanel);
    TntChkReadOnly = new QCheckBox(tr("R&ead only"), FAttributesPanel);
    TntChkHidden = new QCheckBox(tr("Hi&dden"), FAttributesPanel);
    TntChkSystem = new QCheckBox(tr("&System"), FAttributesPanel);
    TntChkArchive = new QCheckBox(tr("Arch&ive"), FAttributesPanel);
    TntChkCompressed = new QCheckBox(tr("C&ompressed"), FAttributesPanel);
    TntChkSystem->setToolTip(NoEffectHere);
    TntChkArchive->setToolTip(NoEffectHere);
    for (QCheckBox *box : {TntChkReadOnly, TntChkHidden, TntChkSystem, TntChkArchive, TntChkCompressed})
        attributes->addWidget(box);
    layout->addWidget(FAttributesPanel);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    btnClear = buttons->addButton(tr("Clear form"), QDialogButtonBox::ResetRole);
    // The roles route the clicks: the accept and reject roles raise these two signals, while the
    // reset role raises neither, so the clear button needs a connection of its own. Going through
    // accept puts the mask check in the way of OK.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFilterSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmFilterSettings::reject);
    connect(btnClear, &QPushButton::clicked, this, &TfrmFilterSettings::btnClearClick);
    layout->addWidget(buttons);

    const auto enableWith = [](QCheckBox *Section, QWidget *Panel) {
        // The toggled signal comes only when a box changes, so the panel first takes the state the
        // box has now. New boxes are unchecked, which leaves their panels disabled at first.
        Panel->setEnabled(Section->isChecked());
        connect(Section, &QCheckBox::toggled, Panel, &QWidget::setEnabled);
    };
    enableWith(TntChkFileName, FNamePanel);
    enableWith(TntChkAttrs, FAttributesPanel);
}

TfrmFilterSettings::TRangeRow TfrmFilterSettings::AddRangeRow(QWidget *Parent, QCheckBox *Section)
{
    TRangeRow row{};
    // Set before the two lambdas run, since they capture the row by reference and make their
    // pickers children of this panel. Being its children, the pickers are enabled and disabled
    // with it.
    row.Panel = new QWidget(Parent);
    auto *grid = new QGridLayout(row.Panel);
    const auto datePicker = [&row] {
        auto *edit = new QDateEdit(row.Panel);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        return edit;
    };
    const auto timePicker = [&row] {
        auto *edit = new QTimeEdit(row.Panel);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    };
    row.DateFrom = datePicker();
    row.TimeFrom = timePicker();
    row.DateTo = datePicker();
    row.TimeTo = timePicker();
    grid->addWidget(new QLabel(tr("Between: "), row.Panel), 0, 0);
    grid->addWidget(row.DateFrom, 0, 1);
    grid->addWidget(row.TimeFrom, 0, 2);
    grid->addWidget(new QLabel(tr("And: "), row.Panel), 0, 3);
    grid->addWidget(row.DateTo, 0, 4);
    grid->addWidget(row.TimeTo, 0, 5);
    row.Panel->setEnabled(Section->isChecked());
    connect(Section, &QCheckBox::toggled, row.Panel, &QWidget::setEnabled);
    return row;
}

void TfrmFilterSettings::showEvent(QShowEvent *Event)
{
    // Chosen at each showing, not in the constructor, because FilterUsage is a public field that
    // the caller sets on the finished dialog.
    setWindowTitle(FilterUsage == fuSelect ? QMFilterSelect : FilterUsage == fuDeselect ? QMFilterDeselect
                                                                                         : QMFilterFilter);
    QDialog::showEvent(Event);
    if (TntEdFilterName->isEnabled())
        TntEdFilterName->setFocus();
}

void TfrmFilterSettings::ShowRange(const TRangeRow &Row, const QDateTime &From, const QDateTime &To)
{
    // The pickers ignore an invalid date or time, so an unset bound leaves what they showed
    // before.
    Row.DateFrom->setDate(From.date());
    Row.TimeFrom->setTime(From.time());
    Row.DateTo->setDate(To.date());
    Row.TimeTo->setTime(To.time());
}

QDateTime TfrmFilterSettings::RangeFrom(const TRangeRow &Row)
{
    // This constructor takes the date and time as local time, which is what the conversion to file
    // times in FilterAttributes starts from.
    return QDateTime(Row.DateFrom->date(), Row.TimeFrom->time());
}

QDateTime TfrmFilterSettings::RangeTo(const TRangeRow &Row)
{
    return QDateTime(Row.DateTo->date(), Row.TimeTo->time());
}

void TfrmFilterSettings::SetAttributeBoxes(int Attributes)
{
    // Bits without a box are not kept: 0x21 checks read only and archive and is read back as 0x21,
    // but 0x11 checks read only alone and AttributeBits then answers 0x1.
    TntChkReadOnly->setChecked(Attributes & FilterAttrReadOnly);
    TntChkHidden->setChecked(Attributes & FilterAttrHidden);
    TntChkSystem->setChecked(Attributes & FilterAttrSystem);
    TntChkArchive->setChecked(Attributes & FilterAttrArchive);
    TntChkCompressed->setChecked(Attributes & FilterAttrCompressed);
}

int TfrmFilterSettings::AttributeBits() const
{
    return (TntChkReadOnly->isChecked() ? FilterAttrReadOnly : 0) | (TntChkHidden->isChecked() ? FilterAttrHidden : 0)
        | (TntChkSystem->isChecked() ? FilterAttrSystem : 0) | (TntChkArchive->isChecked() ? FilterAttrArchive : 0)
        | (TntChkCompressed->isChecked() ? FilterAttrCompressed : 0);
}

void TfrmFilterSettings::SetForm(const TFilterForm &Form)
{
    // The list is emptied first, or a second call would append the history to the one already
    // there.
    TntEdFilterName->clear();
    TntEdFilterName->addItems(Form.History);
    // Must follow addItems: the first item added to an empty combo box becomes the current one and
    // puts its text in the edit field, which would overwrite the name.
    TntEdFilterName->setEditText(Form.Name);
    TntChkFileName->setChecked(Form.OnName);
    TntChkModDate->setChecked(Form.OnModDate);
    TntChkCreatDate->setChecked(Form.OnCreatDate);
    TntChkLastAccDate->setChecked(Form.OnLastAccDate);
    TntChkAttrs->setChecked(Form.OnAttributes);
    ShowRange(FModRow, Form.ModFrom, Form.ModTo);
    ShowRange(FCreatRow, Form.CreatFrom, Form.CreatTo);
    ShowRange(FLastAccRow, Form.LastAccFrom, Form.LastAccTo);
    SetAttributeBoxes(Form.Attributes);
}

TFilterForm TfrmFilterSettings::Form() const
{
    TFilterForm form;
    form.Name = TntEdFilterName->currentText().trimmed();
    for (int i = 0; i < TntEdFilterName->count(); ++i)
        form.History.append(TntEdFilterName->itemText(i));
    form.OnName = TntChkFileName->isChecked();
    form.OnModDate = TntChkModDate->isChecked();
    form.OnCreatDate = TntChkCreatDate->isChecked();
    form.OnLastAccDate = TntChkLastAccDate->isChecked();
    form.OnAttributes = TntChkAttrs->isChecked();
    form.ModFrom = RangeFrom(FModRow);
    form.ModTo = RangeTo(FModRow);
    form.CreatFrom = RangeFrom(FCreatRow);
    form.CreatTo = RangeTo(FCreatRow);
    form.LastAccFrom = RangeFrom(FLastAccRow);
    form.LastAccTo = RangeTo(FLastAccRow);
    form.Attributes = AttributeBits();
    return form;
}

void TfrmFilterSettings::SetFilterAttributes(const TFilterAttributes &Value)
{
    using foundation::FileTimeToLocalDateTime;
    // Only the edit text changes; the drop-down list keeps its history.
    TntEdFilterName->setEditText(Value.CurFilterFN);
    ShowRange(FModRow, FileTimeToLocalDateTime(Value.CurFilterModDateFrom),
              FileTimeToLocalDateTime(Value.CurFilterModDateTo));
    ShowRange(FCreatRow, FileTimeToLocalDateTime(Value.CurFilterCreatDateFrom),
              FileTimeToLocalDateTime(Value.CurFilterCreatDateTo));
    ShowRange(FLastAccRow, FileTimeToLocalDateTime(Value.CurFilterLastAccDateFrom),
              FileTimeToLocalDateTime(Value.CurFilterLastAccDateTo));
    SetAttributeBoxes(Value.CurFilterAttributes);
}

TFilterAttributes TfrmFilterSettings::FilterAttributes() const
{
    using foundation::DateTimeToFileTime;
    TFilterAttributes record;
    record.CurFilterFN = TntEdFilterName->currentText().trimmed();
    record.CurFilterModDateFrom = DateTimeToFileTime(RangeFrom(FModRow));
    record.CurFilterModDateTo = DateTimeToFileTime(RangeTo(FModRow));
    record.CurFilterCreatDateFrom = DateTimeToFileTime(RangeFrom(FCreatRow));
    record.CurFilterCreatDateTo = DateTimeToFileTime(RangeTo(FCreatRow));
    record.CurFilterLastAccDateFrom = DateTimeToFileTime(RangeFrom(FLastAccRow));
    record.CurFilterLastAccDateTo = DateTimeToFileTime(RangeTo(FLastAccRow));
    record.CurFilterAttributes = AttributeBits();
    // The bounds and attribute bits above are filled in whatever the boxes say. These flags tell
    // the record's user which of them to apply.
    record.bFilterOnFN = TntChkFileName->isChecked();
    record.bFilterOnModDate = TntChkModDate->isChecked();
    record.bFilterOnCreatDate = TntChkCreatDate->isChecked();
    record.bFilterOnLastAccDate = TntChkLastAccDate->isChecked();
    record.bFilterOnAttr = TntChkAttrs->isChecked();
    record.bFilterOnFNIncFolder = false;
    return record;
}

void TfrmFilterSettings::btnClearClick()
{
    TntChkFileName->setChecked(true);
    TntEdFilterName->setEditText(QStringLiteral("*.*"));
    // Only the section boxes are cleared. The pickers and the five attribute boxes keep their
    // values, which show again when a section is switched back on, and the mask history stays too.
    for (QCheckBox *section : {TntChkModDate, TntChkCreatDate, TntChkLastAccDate, TntChkAttrs})
        section->setChecked(false);
}

void TfrmFilterSettings::accept()
{
    // Done before the check, so that the cursor is in the mask field when the error message
    // closes.
    TntEdFilterName->setFocus();
    // A broken mask under a switched-off name section does not hold the dialog open, though its
    // text is still returned with the other values.
    if (TntChkFileName->isChecked() && !IsValidMaskPattern(TntEdFilterName->currentText())) {
        foundation::MessageDlgTask(QMMaskInvalidCaption, QMMaskInvalidTitle, foundation::cbOK,
                                   foundation::tdiError);
        return;
    }
    QDialog::accept();
}

} // namespace panels
