#pragma once

#include "panels/clsBaseFrmLVModel.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QWidget;

// The dialog in which the user defines a panel filter: name masks, three
// date ranges and five attributes, each part switched on by its own box. The
// same dialog filters a panel's list, or selects or deselects the matching
// items; it only edits and validates, its caller stores and applies.
namespace panels {

enum TFilterUsage { fuFilterList, fuSelect, fuDeselect };

// The attribute bits of a filter (the values settings files keep).
constexpr int FilterAttrReadOnly = 0x1;
constexpr int FilterAttrHidden = 0x2;
constexpr int FilterAttrSystem = 0x4;
constexpr int FilterAttrArchive = 0x20;
constexpr int FilterAttrCompressed = 0x800;

// Texts of the dialog.
extern QString QMFilterFilter;
extern QString QMFilterSelect;
extern QString QMFilterDeselect;
extern QString QMMaskInvalidTitle;
extern QString QMMaskInvalidCaption;

// True when the text compiles as one mask pattern ("*", "?" and sets in
// "[" "]"): every "[" is closed by a "]" after at least one character. The
// ";" between masks is an ordinary character here.
bool IsValidMaskPattern(const QString &Masks);

// What the dialog shows and answers, in local time. Each range is From, To.
struct TFilterForm {
    QString Name;
    QStringList History;
    bool OnName = false;
    bool OnModDate = false;
    bool OnCreatDate = false;
    bool OnLastAccDate = false;
    bool OnAttributes = false;
    QDateTime ModFrom, ModTo;
    QDateTime CreatFrom, CreatTo;
    QDateTime LastAccFrom, LastAccTo;
    int Attributes = 0;
};

class TfrmFilterSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilterSettings(QWidget *Parent = nullptr);

    TFilterUsage FilterUsage = fuFilterList;

    // Fills every control, the section boxes included.
    void SetForm(const TFilterForm &Form);
    // The controls' values: each bound is its date picker's date joined with
    // its time picker's time; the name is trimmed.
    TFilterForm Form() const;
    // Shows a record (file times in UTC) without touching the section boxes.
    void SetFilterAttributes(const TFilterAttributes &Value);
    // The record of the controls: UTC file times, the name trimmed, folders
    // never filtered by name.
    TFilterAttributes FilterAttributes() const;

    // File name on with "*.*"; every other section off.
    void btnClearClick();
    // Stays open with an error when the name section is on and its mask does
    // not compile.
    void accept() override;

    QCheckBox *TntChkFileName;
    QComboBox *TntEdFilterName;
    QCheckBox *TntChkModDate;
    QCheckBox *TntChkCreatDate;
    QCheckBox *TntChkLastAccDate;
    QCheckBox *TntChkAttrs;
    QCheckBox *TntChkReadOnly;
    QCheckBox *TntChkHidden;
    QCheckBox *TntChkSystem;
    QCheckBox *TntChkArchive;
    QCheckBox *TntChkCompressed;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnClear;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // One date range: a date and a time picker for each bound.
    struct TRangeRow {
        QWidget *Panel;
        QDateEdit *DateFrom;
        QTimeEdit *TimeFrom;
        QDateEdit *DateTo;
        QTimeEdit *TimeTo;
    };
    TRangeRow AddRangeRow(QWidget *Parent, QCheckBox *Section);
    static void ShowRange(const TRangeRow &Row, const QDateTime &From, const QDateTime &To);
    static QDateTime RangeFrom(const TRangeRow &Row);
    static QDateTime RangeTo(const TRangeRow &Row);
    void SetAttributeBoxes(int Attributes);
    int AttributeBits() const;

    TRangeRow FModRow;
    TRangeRow FCreatRow;
    TRangeRow FLastAccRow;
    QWidget *FNamePanel;
    QWidget *FAttributesPanel;
};

} // namespace panels
