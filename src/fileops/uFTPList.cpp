/*
 * Turns the raw lines of an FTP folder listing into records with name, kind, size, time and
 * permission text. A LIST line takes three steps: LineText makes text of the bytes, MatchMask
 * splits it into TMaskFields by one mask, and ItemOf checks and converts those fields. MLSD lines
 * need no mask and go through MLSDItemOf. Callers fill Lines and then call one of the parse
 * methods, which rebuild Items; the tidying methods work on Items afterwards and rely on the
 * OriginalLine and Mask stored there.
 */
#include "fileops/uFTPList.h"

#include "platform/FileNameCodec.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

#include <optional>

namespace fileops {

namespace {

// What a mask collected from one line, before it is read as an item.
struct TMaskFields {
    QString Permission;
    QString Size;
    bool DirMark = false;
    QString MonthName;
    QString Month;
    QString Day;
    QString Year;
    QString YearOrTime;
    QString Hour;
    QString Minute;
    QString AmPm;
    QString Name;
};

bool IsBlank(QChar Ch)
{
    return Ch == u' ' || Ch == u'\t';
}

// The field a fixed-width token fills; null for tokens that are not one.
QString *FieldOf(QChar Token, TMaskFields &Fields)
{
    switch (Token.unicode()) {
    case 'p':
        return &Fields.Permission;
    case 'S':
        return &Fields.Size;
    case 'T':
        return &Fields.MonthName;
    case 'M':
        return &Fields.Month;
    case 'D':
        return &Fields.Day;
    case 'Y':
        return &Fields.Year;
    case 'U':
        return &Fields.YearOrTime;
    case 'h':
        return &Fields.Hour;
    case 'm':
        return &Fields.Minute;
    case 'H':
        return &Fields.AmPm;
    case 'n':
        return &Fields.Name;
    default:
        return nullptr;
    }
}

// D and U accept blanks because the "$" before them has already eaten the padding. In "Jan  5
// 12:34" the two D tokens take "5" and the blank after it; in "Jan 15  2024 a" the five U tokens
// take "2024" and the blank before the name.
bool TokenAccepts(QChar Token, QChar Ch)
{
    switch (Token.unicode()) {
    case 'S':
    case 'M':
    case 'Y':
    case 'h':
    case 'm':
        return Ch.isDigit();
    case 'D':
        return Ch.isDigit() || IsBlank(Ch);
    case 'U':
        return Ch.isDigit() || Ch == u':' || IsBlank(Ch);
    case 'H':
        return Ch.isLetter();
    case 'n':
        return true;
    default:
        return !IsBlank(Ch);
    }
}

// Walks Mask and Line side by side, with at as the position in the line, and gives up at the first
// token that does not fit. Nothing is tried twice: a repeated token keeps all it has taken.
std::optional<TMaskFields> MatchMask(const QString &Mask, const QString &Line)
{
    TMaskFields fields;
    qsizetype at = 0;
    for (qsizetype m = 0; m < Mask.size(); ++m) {
        const QChar token = Mask[m];
        const bool repeated = m + 1 < Mask.size() && Mask[m + 1] == u'*';
        if (repeated)
            ++m;
        if (token == u'$') {
            while (at < Line.size() && IsBlank(Line[at]))
                ++at;
        } else if (token == u'!') {
            if (at >= Line.size() || IsBlank(Line[at]))
                return std::nullopt;
            while (at < Line.size() && !IsBlank(Line[at]))
                ++at;
            while (at < Line.size() && IsBlank(Line[at]))
                ++at;
        } else if (token == u's') {
            if (Line.mid(at, 5).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
                fields.DirMark = true;
                at += 5;
            } else {
                const qsizetype start = at;
                while (at < Line.size() && Line[at].isDigit())
                    ++at;
                if (at == start)
                    return std::nullopt;
                fields.Size = Line.mid(start, at - start);
            }
        } else if (QString *field = FieldOf(token, fields)) {
            if (at >= Line.size() || !TokenAccepts(token, Line[at]))
                return std::nullopt;
            // The first character was tested above and is taken even if it is a blank. The repeats
            // stop at a blank, except in a name, which keeps its inner blanks up to the end of the
            // line.
            do {
                field->append(Line[at++]);
            } while (repeated && at < Line.size() && TokenAccepts(token, Line[at]) &&
                     (token == u'n' || !IsBlank(Line[at])));
        } else {
            if (at >= Line.size() || Line[at] != token)
                return std::nullopt;
            ++at;
        }
    }
    // Text left over means that the mask was too short for the line, so a partial match is no
    // match.
    if (at != Line.size())
        return std::nullopt;
    return fields;
}

constexpr const char *EnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};

// Gives 1 to 12, or 0 for an unknown name, which ItemOf rejects. English comes first: "mars" is 3
// by "mar", while "avril" fits no English name and gives 4 if the fourth custom name is "avr".
int MonthNumber(const QString &Name, const QStringList &CustomNames)
{
    const QString lower = Name.toLower();
    // "juin" and "juillet" share their first three letters.
    if (lower.startsWith(QLatin1String("juil")))
        return 7;
    for (int i = 0; i < 12; ++i)
        if (lower.startsWith(QLatin1String(EnglishMonths[i])))
            return i + 1;
    for (int i = 0; i < std::min<qsizetype>(12, CustomNames.size()); ++i)
        if (!CustomNames[i].isEmpty() && lower.startsWith(CustomNames[i].toLower()))
            return i + 1;
    return 0;
}

// Two digits turn at 70: "69" gives 2069 and "70" gives 1970. Longer years are taken as written.
int FullYear(const QString &Digits)
{
    const int year = Digits.toInt();
    if (Digits.size() > 2)
        return year;
    return year < 70 ? 2000 + year : 1900 + year;
}

// A listed time without a year is the last such date not in the future
// (29 February looks back to a leap year).
QDate DateWithoutYear(int Month, int Day)
{
    // One day of slack keeps a file dated tomorrow, as a server in a time zone ahead can list it,
    // from falling back a whole year. On 10 March 2025 "Dec 24" lies past the limit and becomes 24
    // December 2024.
    const QDate latest = QDate::currentDate().addDays(1);
    for (int year = latest.year(); year > latest.year() - 8; --year) {
        const QDate date(year, Month, Day);
        if (date.isValid() && date <= latest)
            return date;
    }
    return {};
}

std::optional<TFTPListRec> ItemOf(const TMaskFields &Fields, const QStringList &CustomMonths)
{
    TFTPListRec item;
    item.Permission = Fields.Permission;
    const QChar kind = Fields.Permission.isEmpty() ? QChar() : Fields.Permission[0].toLower();
    item.Directory = Fields.DirMark || kind == u'd';
    item.IsLink = kind == u'l';
    item.FileName = Fields.Name;
    if (item.IsLink) {
        // Only the part before the arrow is the name; ApplyLinkTargets later reads the target from
        // OriginalLine.
        const qsizetype arrow = item.FileName.indexOf(QLatin1String(" -> "));
        if (arrow > 0)
            item.FileName.truncate(arrow);
    }
    if (item.FileName.isEmpty())
        return std::nullopt;
    item.FileSize = Fields.Size.toLongLong();

    const int month = Fields.MonthName.isEmpty() ? Fields.Month.toInt() : MonthNumber(Fields.MonthName, CustomMonths);
    const int day = Fields.Day.trimmed().toInt();
    if (month < 1 || day < 1)
        return std::nullopt;
    QDate date;
    int hour = Fields.Hour.toInt();
    int minute = Fields.Minute.toInt();
    const QString yearOrTime = Fields.YearOrTime.trimmed();
    if (!Fields.Year.isEmpty()) {
        date = QDate(FullYear(Fields.Year), month, day);
    } else if (yearOrTime.contains(u':')) {
        date = DateWithoutYear(month, day);
        hour = yearOrTime.section(u':', 0, 0).toInt();
        minute = yearOrTime.section(u':', 1, 1).toInt();
    } else {
        // A year without a clock time leaves hour and minute at 0, so the file is dated midnight.
        // If the year is missing too, the number is 0, which is no valid year for QDate, and the
        // item is refused below.
        date = QDate(yearOrTime.toInt(), month, day);
    }
    if (!Fields.AmPm.isEmpty()) {
        const bool pm = Fields.AmPm.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
        // The modulo takes care of twelve: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QTime time(hour, minute);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    item.FileTime = QDateTime(date, time);
    return item;
}

// Bytes that are not UTF-8 stay apart (see FileNameCodec.h), so a name
// goes back to the server as the very bytes it listed.
QString LineText(const QByteArray &Line)
{
    QByteArray text = Line;
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    return platform::FileNameToText(text);
}

QDateTime MLSDTime(const QString &Value)
{
    // Fourteen characters reach to the second, so "20240131120000.250" loses its fraction. Setting
    // the zone afterwards keeps the clock reading and declares it to be UTC.
    QDateTime time = QDateTime::fromString(Value.left(14), QStringLiteral("yyyyMMddHHmmss"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

std::optional<TFTPListRec> MLSDItemOf(const QString &Line)
{
    // The first blank ends the facts, so a name with blanks stays whole: "type=file;size=12; my
    // file" gives "my file".
    const qsizetype blank = Line.indexOf(u' ');
    if (blank < 0 || blank + 1 >= Line.size())
        return std::nullopt;
    TFTPListRec item;
    item.FileName = Line.mid(blank + 1);
    bool typed = false;
    for (const QString &fact : Line.left(blank).split(u';', Qt::SkipEmptyParts)) {
        const QString name = fact.section(u'=', 0, 0).toLower();
        // All text after the first "=" is the value, which keeps the second one in
        // "type=OS.unix=slink:/pub".
        const QString value = fact.section(u'=', 1);
        if (name == u"type") {
            const QString type = value.toLower();
            if (type == u"cdir" || type == u"pdir")
                return std::nullopt;
            typed = true;
            item.Directory = type == u"dir";
            item.IsLink = type.startsWith(QLatin1String("os.unix=slink")) || type == u"os.unix=symlink";
        } else if (name == u"size" || name == u"sizd") {
            item.FileSize = value.toLongLong();
        } else if (name == u"modify") {
            item.FileTime = MLSDTime(value);
        } else if (name == u"perm") {
            item.Permission = value;
        }
    }
    if (!typed)
        return std::nullopt;
    return item;
}

} // namespace

TFTPList::TFTPList() : Masks(DefaultMasks())
{
    for (int i = 1; i <= 12; ++i)
        CustomMonthNames.append(QLocale::system().monthName(i, QLocale::ShortFormat));
}

QStringList TFTPList::DefaultMasks()
{
    // The first mask that yields an item wins. A line without a group column fails the "!!!" mask,
    // because the third "!" eats the size and S then meets the month name; the "!!" mask fits it.
    // A four-digit year fails the YY mask at the colon: in "01-31-2024" YY takes "20" and hh takes
    // "24".
    return {
        QStringLiteral("pppppppppp $!!!S*$TTT$DD$UUUUU$n*"),
        QStringLiteral("pppppppppp $!!S*$TTT$DD$UUUUU$n*"),
        // An access-list mark ("+", ".") after the permissions.
        QStringLiteral("ppppppppppp$!!!S*$TTT$DD$UUUUU$n*"),
        QStringLiteral("MM-DD-YY$hh:mmHH$s$n*"),
        QStringLiteral("MM-DD-YYYY$hh:mmHH$s$n*"),
        QStringLiteral("MM-DD-YY$hh:mm$s$n*"),
        QStringLiteral("MM-DD-YYYY$hh:mm$s$n*"),
    };
}

void TFTPList::Clear()
{
    Lines.clear();
    Items.clear();
}

void TFTPList::ParseLines()
{
    Items.clear();
    for (const QByteArray &raw : std::as_const(Lines)) {
        const QString line = LineText(raw);
        for (const QString &mask : std::as_const(Masks)) {
            const std::optional<TMaskFields> fields = MatchMask(mask, line);
            if (!fields)
                continue;
            std::optional<TFTPListRec> item = ItemOf(*fields, CustomMonthNames);
            if (!item)
                continue;
            item->OriginalLine = raw;
            item->Mask = mask;
            Items.append(*item);
            break;
        }
    }
}

void TFTPList::ParseMLSDLines()
{
    Items.clear();
    for (const QByteArray &raw : std::as_const(Lines)) {
        std::optional<TFTPListRec> item = MLSDItemOf(LineText(raw));
        if (!item)
            continue;
        item->OriginalLine = raw;
        Items.append(*item);
    }
}

void TFTPList::ApplyLinkTargets()
{
    // The kind of a target is guessed from its text: "-> notes.txt" holds a hint and is a file,
    // "-> /srv/data" holds none and becomes a folder. A hint counts anywhere in the target, not
    // just at its end.
    static const char *const fileHints[] = {".gz",   ".exe", ".txt", ".tar", "copying", "readme",
                                            ".diff", ".log", ".html", ".htm"};
    for (TFTPListRec &item : Items) {
        if (!item.Permission.startsWith(u'l', Qt::CaseInsensitive) || !item.OriginalLine.contains("->"))
            continue;
        const QString target = QString::fromUtf8(item.OriginalLine.mid(item.OriginalLine.indexOf("->"))).toLower();
        item.Directory = std::none_of(std::begin(fileHints), std::end(fileHints),
                                      [&](const char *hint) { return target.contains(QLatin1String(hint)); });
    }
}

void TFTPList::RemoveTotalLine(bool UnixSystem)
{
    if (UnixSystem && !Items.isEmpty() && Items[0].OriginalLine.trimmed().toLower().startsWith("total"))
        Items.removeFirst();
}

void TFTPList::KeepMajorityMask()
{
    QStringList seen;
    QList<int> counts;
    for (const TFTPListRec &item : std::as_const(Items)) {
        const qsizetype at = seen.indexOf(item.Mask);
        if (at < 0) {
            seen.append(item.Mask);
            counts.append(1);
        } else {
            ++counts[at];
        }
    }
    // Items from MLSD share the empty mask, so they stop here and all stay.
    if (seen.size() < 2)
        return;
    // max_element gives the first of equal counts, so on a tie the mask met first wins. With 40
    // items of one mask and 2 of another, the 2 go.
    const QString winner = seen[std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin()];
    Items.removeIf([&](const TFTPListRec &item) { return item.Mask.compare(winner, Qt::CaseInsensitive) != 0; });
}

QStringList FrenchMonthNames()
{
    // The position gives the month, so the row must stay in calendar order. "jui" stands for June
    // here: MonthNumber has already taken out "juillet" before it tries this row.
    return {QStringLiteral("jan"), QStringLiteral("fév"), QStringLiteral("mar"), QStringLiteral("avr"),
            QStringLiteral("mai"), QStringLiteral("jui"), QStringLiteral("jul"), QStringLiteral("aoû"),
            QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("déc")};
}

QString AnyMonthNameMask()
{
    // T* reads up to the next blank, so "août" and "janvier" fit, where TTT takes exactly three
    // characters.
    return QStringLiteral("pppppppppp $!!!S*$T*$DD$UUUUU$n*");
}

bool IsSafeLocalName(const QString &Name)
{
    return !Name.isEmpty() && Name != u"." && Name != u".." && !Name.contains(u'/') && !Name.contains(u'\\') &&
           !Name.contains(QChar(0));
}

} // namespace fileops
