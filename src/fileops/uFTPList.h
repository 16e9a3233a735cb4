#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The parser of folder listings an FTP server sends: LIST lines in the
// Unix and DOS styles, matched against line masks, and MLSD fact lines.
namespace fileops {

struct TFTPListRec {
    QString FileName;
    bool Directory = false;
    bool IsLink = false;
    qint64 FileSize = 0;
    QDateTime FileTime;
    QByteArray OriginalLine;
    // The mask that parsed the line (empty for MLSD).
    QString Mask;
    QString Permission;
};

// Mask language, one token per character:
//   p  a permission character (kept as the permission text)
//   ' ' one blank;  $  any run of blanks;  !  a field and the blanks after it
//   S  a size digit;  s  a size or "<DIR>"
//   T  a month-name character;  M  a month digit;  D  a day character
//   Y  a year digit;  U  a year-or-time character ("12:34" or " 2024")
//   h  an hour digit;  m  a minute digit;  H  "AM"/"PM"
//   n  a name character
// A "*" after a token repeats it over the rest of the field ("n*": the
// rest of the line).
class TFTPList {
public:
    TFTPList();

    QList<QByteArray> Lines;
    QStringList Masks;
    QList<TFTPListRec> Items;
    // Month names tried after the English ones, January first; a name
    // matches when a listed month starts with it.
    QStringList CustomMonthNames;

    void Clear();
    // Parses Lines into Items; lines no mask matches are left out.
    void ParseLines();
    void ParseMLSDLines();

    // The tidying a listing gets before it is shown: link targets decide
    // the folder flag, a leading "total" line of a Unix server goes, and
    // only the lines of the mask most lines matched stay.
    void ApplyLinkTargets();
    void RemoveTotalLine(bool UnixSystem);
    void KeepMajorityMask();

    static QStringList DefaultMasks();
};

// The French month row the parser accepts beside the English names.
QStringList FrenchMonthNames();
// A Unix mask that reads month names of any length, tried before the
// built-in ones on a connection.
QString AnyMonthNameMask();

// A remote name that can become a local file name as it stands: not empty,
// not "." or "..", without "/", "\" or NUL.
bool IsSafeLocalName(const QString &Name);

} // namespace fileops
