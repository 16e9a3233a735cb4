/*
 * Carries a search form's state two ways: into the criteria a search runs with, and to and from an
 * ini file. Saving and loading share the section names and the key tables below, so a key renamed
 * there changes both directions at once. Loading does not stop at bad input: missing keys take
 * defaults, and unreadable dates take the current moment with an optional warning. Building the
 * criteria is the strict step, which refuses a bad hexadecimal phrase or location with an error
 * text.
 */
#include "panels/uSearchCriteriaFile.h"

#include "foundation/uIniFiles.h"
#include "foundation/NyxSHex.h"

#include <QLocale>

namespace panels {

QString QMListFindErrHexaTitle = QStringLiteral("Hexadecimal value error");
// The %s is filled by a plain text replace in BuildSearchCriteria, not by arg(), so it must stay
// spelled this way.
QString QMListFindErrHexaCaption =
    QStringLiteral("%s is not a valid hexadecimal expression.\r\nHexadecimal expression can contain numbers from 0 "
                   "to 9, letters from a to f and from A to F");
QString QMListFindBadDateInFile = QStringLiteral("%1: \"%2\" is no date or time; today or now is used instead");

namespace {

// SaveSearchCriteria erases these five sections before it writes; a section added here has to join
// that list, or its old keys outlive a save.
const QString SectionFiles = QStringLiteral("Criteria.Files");
const QString SectionContent = QStringLiteral("Criteria.Content");
const QString SectionTimeStamp = QStringLiteral("Criteria.TimeStamp");
const QString SectionSize = QStringLiteral("Criteria.Size");
const QString SectionAttributes = QStringLiteral("Criteria.Attributes");
const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString IsoTime = QStringLiteral("HH:mm:ss");

struct TAttributeKey {
    const char *Key;
    int Index;
};
// Indexed directly by TSearchAttributeBox, so the rows must stand in the order of that enum. The
// Key texts are also the names in saved files: changing one makes older files fall back to the
// default for that box.
constexpr TAttributeKey AttributeKeys[sabCount] = {
    {"Archive", aiArchive},           {"Readonly", aiReadonly},         {"Hidden", aiHidden},
    {"System", aiSystem},             {"Directory", aiDirectory},       {"Compressed", aiCompressed},
    {"Encrypted", aiEncrypted},       {"Offline", aiOffline},           {"ReparsePoint", aiReparsePoint},
    {"SparseFile", aiSparseFile},     {"Temporary", aiTemporary},       {"Device", aiDevice},
    {"Normal", aiNormal},             {"Virtual", aiVirtual},           {"NotContentIndexed", aiNotContentIndexed},
};

// Row points to a member of the form, which lets one loop serve all three date rows. Check is the
// key of the row's tick, and Prefix starts its four value keys, such as "ModifiedAfterD" and
// "ModifiedBeforeT".
struct TDateRowKeys {
    const char *Check;
    const char *Prefix;
    TSearchDateRow TSearchFormState::*Row;
};
constexpr TDateRowKeys DateRows[] = {
    {"Mod", "Modified", &TSearchFormState::Modified},
    {"Acc", "Accessed", &TSearchFormState::Accessed},
    {"Creat", "Created", &TSearchFormState::Created},
};

struct TRangeName {
    TSearchDateRange Range;
    const char *Name;
};
// drSpecify and drIgnore have no name and so leave no Type key. Both load as drSpecify; a saved
// drIgnore then has no row checked, which sets no time bound either.
constexpr TRangeName RangeNames[] = {{drLastWeek, "week"}, {drLastMonth, "month"}, {drLastYear, "year"}};

TFileAttributeStatus StatusOfBox(Qt::CheckState State)
{
    switch (State) {
    case Qt::Checked: return fsSet;
    case Qt::Unchecked: return fsUnset;
    case Qt::PartiallyChecked: break;
    }
    return fsIgnore;
}

int StoredBox(Qt::CheckState State)
{
    return State == Qt::Checked ? 1 : State == Qt::Unchecked ? 0 : 2;
}

// Inverse of StoredBox, but tolerant: 2 and any other unexpected number, say 7, become the
// partially checked box, which StatusOfBox turns into fsIgnore.
Qt::CheckState BoxOfStored(int Value)
{
    return Value == 1 ? Qt::Checked : Value == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

QString Key(const char *Prefix, const char *Rest)
{
    return QLatin1String(Prefix) + QLatin1String(Rest);
}

// An absent or blank value gives Today silently; a warning is added only for text that neither
// format can read.
QDate ReadDate(const foundation::TMemIniFile &File, const QString &Name, const QDate &Today, QStringList *Warnings)
{
    const QString text = File.ReadString(SectionTimeStamp, Name, QString()).trimmed();
    if (text.isEmpty())
        return Today;
    // The fixed format that saving writes is tried first, so a saved file reads the same under any
    // locale. The user's short format is only a fallback.
    QDate date = QDate::fromString(text, IsoDate);
    if (!date.isValid()) {
        // For example, 24 read as 1924: the text does not contain "1924", so a century is added
        // and the year is 2024. A text that spells out 1924 is left alone.
        date = QLocale().toDate(text, QLocale::ShortFormat);
        // A year of two digits is read as one of the 1900s.
        if (date.isValid() && !text.contains(QString::number(date.year())))
            date = date.addYears(100);
    }
    if (date.isValid())
        return date;
    // Without a list the message is dropped, but the fallback still applies. Both values go into
    // one arg() call, so a "%1" inside the file's text is not itself replaced.
    if (Warnings)
        Warnings->append(QMListFindBadDateInFile.arg(Name, text));
    return Today;
}

QTime ReadTime(const foundation::TMemIniFile &File, const QString &Name, const QTime &Now, QStringList *Warnings)
{
    const QString text = File.ReadString(SectionTimeStamp, Name, QString()).trimmed();
    if (text.isEmpty())
        return Now;
    QTime time = QTime::fromString(text, IsoTime);
    if (!time.isValid())
        time = QLocale().toTime(text, QLocale::ShortFormat);
    if (time.isValid())
        return time;
    if (Warnings)
        Warnings->append(QMListFindBadDateInFile.arg(Name, text));
    return Now;
}

} // namespace

QString SearchAttributeKey(TSearchAttributeBox Box)
{
    return QLatin1String(AttributeKeys[Box].Key);
}

int SearchAttributeIndex(TSearchAttributeBox Box)
{
    return AttributeKeys[Box].Index;
}

qint64 SearchSizeInBytes(int Number, int Unit)
{
    // Each unit step is a factor of 1024: 5 with unit 2 is 5 << 20, or 5242880. The number is
    // widened first because 4 with unit 3 is already 4294967296, too large for 32 bits. A unit of
    // -1, as loaded from a file that names none, counts as bytes.
    return qint64(Number) << (10 * qBound(0, Unit, 3));
}

// Both refusals come before the first write to Criteria, so on false the caller's criteria are
// unchanged and Error says why. Keep new checks above that point.
bool BuildSearchCriteria(const TSearchFormState &Form, const QDate &Today, TSearchCriteria &Criteria,
                         QString &Error)
{
    TContentCriteria content;
    if (Form.Hexadecimal) {
        QByteArray bytes;
        if (!foundation::HexTextToBytes(Form.Content.toLatin1(), bytes)) {
            Error = QString(QMListFindErrHexaCaption).replace(QLatin1String("%s"), Form.Content);
            return false;
        }
        content.SetPhraseBytes(bytes);
    } else {
        content.SetPhrase(Form.Content);
    }
    TContentSearchOptions options;
    options.setFlag(csoCaseSensitive, Form.CaseSensitive);
    options.setFlag(csoWholeWord, Form.WholeWord);
    options.setFlag(csoNegate, Form.Negate);
    content.SetOptions(options);

    // The assignment also empties Error when the location is accepted, so no older message
    // survives a success.
    if (Error = RefusedLocation(Form.Folders); !Error.isEmpty())
        return false;
    Criteria.Files.SetFileName(Form.FileMasks);
    Criteria.Files.SetLocation(Form.Folders);
    Criteria.Files.SetSubfolders(Form.Depth != sdOnlySelected);
    Criteria.Files.SetMinLevel(0);
    // A maximum of 0 stands for no limit. Clamping precedes the narrowing cast, since 70000 would
    // otherwise wrap to 4464 instead of stopping at 65535.
    Criteria.Files.SetMaxLevel(Form.Depth == sdUnlimited ? 0 : quint16(qBound(0, Form.DepthCustom, 0xFFFF)));
    Criteria.Content = content;

    // The branches set only some bounds, so those of an earlier search must go first.
    Criteria.TimeStamp.Clear();
    switch (Form.DateRange) {
    case drLastWeek: Criteria.TimeStamp.ModifiedAfter.Date = Today.addDays(-7); break;
    // addMonths keeps to the calendar: from 31 March 2024 it lands on 29 February. The year branch
    // counts 365 days instead, so from 1 March 2024 it reaches 2 March 2023.
    case drLastMonth: Criteria.TimeStamp.ModifiedAfter.Date = Today.addMonths(-1); break;
    case drLastYear: Criteria.TimeStamp.ModifiedAfter.Date = Today.addDays(-365); break;
    case drSpecify: {
        const auto bounds = [](const TSearchDateRow &Row, TDateTimeBound &After, TDateTimeBound &Before) {
            if (!Row.Checked)
                return;
            After = {Row.FromDate, Row.FromTime};
            Before = {Row.ToDate, Row.ToTime};
        };
        TDateTimeCriteria &times = Criteria.TimeStamp;
        bounds(Form.Modified, times.ModifiedAfter, times.ModifiedBefore);
        bounds(Form.Accessed, times.AccessedAfter, times.AccessedBefore);
        bounds(Form.Created, times.CreatedAfter, times.CreatedBefore);
        break;
    }
    case drIgnore: break;
    }

    Criteria.Size.Min = Form.SizeDontCare ? 0 : SearchSizeInBytes(Form.SizeMin, Form.SizeMinUnit);
    Criteria.Size.Max = Form.SizeDontCare ? 0 : SearchSizeInBytes(Form.SizeMax, Form.SizeMaxUnit);

    Criteria.Attributes.Clear();
    // Every box is applied before the phrase is looked at, because a search for content then
    // overrides whatever the Directory box asked for.
    for (int box = 0; box < sabCount; ++box)
        Criteria.Attributes.SetAttribute(AttributeKeys[box].Index, StatusOfBox(Form.Attributes[size_t(box)]));
    // Folders have no content.
    if (!content.PhraseVariants().Ansi.isEmpty())
        Criteria.Attributes.SetAttribute(aiDirectory, fsUnset);
    return true;
}

void SaveSearchCriteria(const QString &FileName, const TSearchFormState &Form)
{
    foundation::TMemIniFile file(FileName, foundation::TMemIniFile::omUpdate);
    // Several keys below are written only in some states: Type, the date rows, Min and Max.
    // Without erasing, a range saved earlier would come back on the next load.
    for (const QString &section : {SectionFiles, SectionContent, SectionTimeStamp, SectionSize, SectionAttributes})
        file.EraseSection(section);

    file.WriteString(SectionFiles, QStringLiteral("Filename"), Form.FileMasks);
    file.WriteString(SectionFiles, QStringLiteral("Location"), Form.Folders);
    // One number holds both the depth choice and its value: 0 is unlimited, 1 is the selected
    // folder only, and a chosen depth of 4 is stored as 4. LoadSearchCriteria decodes it the same
    // way.
    file.WriteInteger(SectionFiles, QStringLiteral("MaxLevel"),
                      Form.Depth == sdUnlimited ? 0 : Form.Depth == sdOnlySelected ? 1 : Form.DepthCustom);

    file.WriteString(SectionContent, QStringLiteral("Phrase"), Form.Content);
    file.WriteBool(SectionContent, QStringLiteral("Options.CaseSensitive"), Form.CaseSensitive);
    file.WriteBool(SectionContent, QStringLiteral("Options.WholeWord"), Form.WholeWord);
    file.WriteBool(SectionContent, QStringLiteral("Options.Negate"), Form.Negate);

    for (const TRangeName &range : RangeNames)
        if (range.Range == Form.DateRange)
            file.WriteString(SectionTimeStamp, QStringLiteral("Type"), QLatin1String(range.Name));
    if (Form.DateRange == drSpecify) {
        for (const TDateRowKeys &keys : DateRows) {
            const TSearchDateRow &row = Form.*keys.Row;
            if (!row.Checked)
                continue;
            file.WriteBool(SectionTimeStamp, QLatin1String(keys.Check), true);
            file.WriteString(SectionTimeStamp, Key(keys.Prefix, "AfterD"), row.FromDate.toString(IsoDate));
            file.WriteString(SectionTimeStamp, Key(keys.Prefix, "AfterT"), row.FromTime.toString(IsoTime));
            file.WriteString(SectionTimeStamp, Key(keys.Prefix, "BeforeD"), row.ToDate.toString(IsoDate));
            file.WriteString(SectionTimeStamp, Key(keys.Prefix, "BeforeT"), row.ToTime.toString(IsoTime));
        }
    }

    file.WriteBool(SectionSize, QStringLiteral("DontCare"), Form.SizeDontCare);
    if (!Form.SizeDontCare) {
        file.WriteInteger(SectionSize, QStringLiteral("Min"), Form.SizeMin);
        file.WriteInteger(SectionSize, QStringLiteral("Max"), Form.SizeMax);
    }
    // The units are kept even when the size does not matter, so the form gets its unit choice
    // back.
    file.WriteInteger(SectionSize, QStringLiteral("MinUnit"), Form.SizeMinUnit);
    file.WriteInteger(SectionSize, QStringLiteral("MaxUnit"), Form.SizeMaxUnit);

    for (int box = 0; box < sabCount; ++box)
        file.WriteInteger(SectionAttributes, QLatin1String(AttributeKeys[box].Key),
                          StoredBox(Form.Attributes[size_t(box)]));
    file.UpdateFile();
}

// Now is passed in, so all fallback dates and times of one load come from the same moment.
TSearchFormState LoadSearchCriteria(const QString &FileName, const QDateTime &Now, QStringList *Warnings)
{
    const foundation::TMemIniFile file(FileName);
    TSearchFormState form;
    form.FileMasks = file.ReadString(SectionFiles, QStringLiteral("Filename"), QString());
    form.Folders = file.ReadString(SectionFiles, QStringLiteral("Location"), QString());
    const int maxLevel = file.ReadInteger(SectionFiles, QStringLiteral("MaxLevel"), 0);
    form.Depth = maxLevel == 0 ? sdUnlimited : maxLevel == 1 ? sdOnlySelected : sdChooseDepth;
    if (form.Depth == sdChooseDepth)
        form.DepthCustom = maxLevel;

    form.Content = file.ReadString(SectionContent, QStringLiteral("Phrase"), QString());
    form.CaseSensitive = file.ReadBool(SectionContent, QStringLiteral("Options.CaseSensitive"), false);
    form.WholeWord = file.ReadBool(SectionContent, QStringLiteral("Options.WholeWord"), false);
    form.Negate = file.ReadBool(SectionContent, QStringLiteral("Options.Negate"), false);

    const QString type = file.ReadString(SectionTimeStamp, QStringLiteral("Type"), QString());
    // Starts from drSpecify, so a missing or unknown Type leaves the date rows in charge.
    form.DateRange = drSpecify;
    for (const TRangeName &range : RangeNames)
        if (type == QLatin1String(range.Name))
            form.DateRange = range.Range;
    for (const TDateRowKeys &keys : DateRows) {
        TSearchDateRow &row = form.*keys.Row;
        // A tick counts only without a named range: with Type "week", a "Mod" key is ignored. The
        // dates are read regardless, so an unchecked row is filled too, and its bad dates also
        // warn.
        row.Checked = form.DateRange == drSpecify && file.ReadBool(SectionTimeStamp, QLatin1String(keys.Check), false);
        row.FromDate = ReadDate(file, Key(keys.Prefix, "AfterD"), Now.date(), Warnings);
        row.FromTime = ReadTime(file, Key(keys.Prefix, "AfterT"), Now.time(), Warnings);
        row.ToDate = ReadDate(file, Key(keys.Prefix, "BeforeD"), Now.date(), Warnings);
        row.ToTime = ReadTime(file, Key(keys.Prefix, "BeforeT"), Now.time(), Warnings);
    }

    form.SizeDontCare = file.ReadBool(SectionSize, QStringLiteral("DontCare"), true);
    form.SizeMin = file.ReadInteger(SectionSize, QStringLiteral("Min"), 0);
    form.SizeMax = file.ReadInteger(SectionSize, QStringLiteral("Max"), 0);
    form.SizeMinUnit = file.ReadInteger(SectionSize, QStringLiteral("MinUnit"), -1);
    form.SizeMaxUnit = file.ReadInteger(SectionSize, QStringLiteral("MaxUnit"), -1);

    for (int box = 0; box < sabCount; ++box) {
        // A file silent on attributes asks for Hidden and System to be unset and ignores the
        // others.
        const int fallback = box == sabHidden || box == sabSystem ? 0 : 2;
        form.Attributes[size_t(box)] =
            BoxOfStored(file.ReadInteger(SectionAttributes, QLatin1String(AttributeKeys[box].Key), fallback));
    }
    return form;
}

} // namespace panels
