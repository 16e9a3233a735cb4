#pragma once

#include "panels/FindFileW.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

// What the search panel's controls hold, how it becomes the engine's
// criteria, and the saved-search file that keeps it: the sections
// Criteria.Files, Criteria.Content, Criteria.TimeStamp, Criteria.Size and
// Criteria.Attributes of an INI file.
//
// Dates and times are written as yyyy-MM-dd and HH:mm:ss, whatever the
// locale, and read back in that form first, then in the locale's short
// formats; a value neither reads becomes today or now, with a warning.
namespace panels {

extern QString QMListFindErrHexaTitle;
extern QString QMListFindErrHexaCaption;
extern QString QMListFindBadDateInFile;

enum TSearchDepth { sdUnlimited, sdOnlySelected, sdChooseDepth };
enum TSearchDateRange { drIgnore, drLastWeek, drLastMonth, drLastYear, drSpecify };

// The attribute boxes in the order of the file's keys.
enum TSearchAttributeBox {
    sabArchive,
    sabReadonly,
    sabHidden,
    sabSystem,
    sabDirectory,
    sabCompressed,
    sabEncrypted,
    sabOffline,
    sabReparsePoint,
    sabSparseFile,
    sabTemporary,
    sabDevice,
    sabNormal,
    sabVirtual,
    sabNotContentIndexed,
    sabCount
};
// The key of a box in Criteria.Attributes, and the engine's attribute index.
QString SearchAttributeKey(TSearchAttributeBox Box);
int SearchAttributeIndex(TSearchAttributeBox Box);

struct TSearchDateRow {
    bool Checked = false;
    QDate FromDate;
    QTime FromTime;
    QDate ToDate;
    QTime ToTime;

    bool operator==(const TSearchDateRow &) const = default;
};

struct TSearchFormState {
    QString FileMasks;
    QString Folders;
    TSearchDepth Depth = sdUnlimited;
    int DepthCustom = 2;
    bool IgnoreReparsePoints = false;
    QString Content;
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool Negate = false;
    bool Hexadecimal = false;
    TSearchDateRange DateRange = drIgnore;
    TSearchDateRow Modified;
    TSearchDateRow Accessed;
    TSearchDateRow Created;
    bool SizeDontCare = true;
    int SizeMin = 0;
    int SizeMax = 0;
    // 0 B, 1 KB, 2 MB, 3 GB; -1 none.
    int SizeMinUnit = 0;
    int SizeMaxUnit = 0;
    // Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked (ignored).
    std::array<Qt::CheckState, sabCount> Attributes{};

    bool operator==(const TSearchFormState &) const = default;
};

// The bytes of a size number in a unit; 64-bit, so 4 GB is 4,294,967,296.
qint64 SearchSizeInBytes(int Number, int Unit);

// Fills Criteria from the form, Today being the first day of the ranges
// counted back. False, with the error text, when the content is meant as
// hexadecimal and is not; Criteria are then unchanged.
bool BuildSearchCriteria(const TSearchFormState &Form, const QDate &Today, TSearchCriteria &Criteria,
                         QString &Error);

// Rewrites the five sections in FileName, keeping the file's other
// sections. Raises foundation::EIniFileError.
void SaveSearchCriteria(const QString &FileName, const TSearchFormState &Form);
// The form a file describes; what it does not name takes the file's
// defaults, the pickers Now. Dates or times that could not be read are
// named in Warnings. "Ignore reparse points" is not kept in the file.
// Raises foundation::EIniFileError.
TSearchFormState LoadSearchCriteria(const QString &FileName, const QDateTime &Now, QStringList *Warnings = nullptr);

} // namespace panels
