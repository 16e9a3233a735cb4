#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Command lines with field codes: the Exec lines of desktop entries and of
// thumbnailers, and the user's own command lines for the editor and the
// comparison tool ("%1", "%2"). A command is split into words before its
// field codes are filled, so a value (a file name) is data, never code:
// it is an argument of its own, or text inside one argument; and where a
// word was written with double quotes, which is how a text for a shell
// ("sh -c \"ls -l %f\"") is written, the value goes in quoted for the place
// it stands in that text, so the shell reads it back as the value itself.
namespace platform {

// A piece of a word: literal text, or a field code (the character after
// '%').
struct TCommandPart {
    QString Text;
    QChar Code;

    bool IsCode() const { return !Code.isNull(); }
    bool operator==(const TCommandPart &Other) const = default;
};

struct TCommandWord {
    QList<TCommandPart> Parts;
    // Some of the word stood in double quotes: a text a shell may read.
    bool Quoted = false;

    // The word is a field code and nothing else (quoted or not).
    bool IsLoneCode() const { return Parts.size() == 1 && Parts.first().IsCode(); }
    bool operator==(const TCommandWord &Other) const = default;
};
using TCommandWords = QList<TCommandWord>;

enum class TUnclosedQuote {
    Refuse,
    // The quote ends with the line, as the user's command lines have always
    // been read.
    EndsTheLine,
};

// Splits a command as a desktop entry's command is split: blanks (space,
// tab, line break) separate, double quotes group, inside quotes a backslash
// keeps the next '"', '`', '$' or '\'. "%%" is a percent sign, '%' and any
// other character a field code, a '%' at the end a percent sign. Refused
// (nullopt, Error telling why) for an unclosed quote unless the caller lets
// it end with the line.
std::optional<TCommandWords> SplitCommandWords(const QString &Command, TUnclosedQuote Unclosed,
                                              QString *Error = nullptr);

// Whether one of Codes stands anywhere in Words.
bool HasFieldCode(const TCommandWords &Words, QStringView Codes);

// The values of a field code; nullopt keeps the code as it was written
// ("%x"), an empty list drops it.
using TFieldValues = std::function<std::optional<QStringList>(QChar Code)>;

// The argument vector of Words with their field codes filled:
// - a word that is one field code alone gives one argument per value (none
//   without a value), whether it was quoted or not;
// - any other word without quotes is one argument, the values joined by
//   blanks in place of the code;
// - any other word with quotes is a shell text: each value goes in quoted
//   for where it stands (plain, '…', "…", $'…', inside $(…)), joined by
//   blanks, so the shell reads back each value as one word.
// Refused (nullopt, Error naming the code) where no quoting keeps a value
// data: a code in a shell text right after a '\' or '$', or inside `…`.
std::optional<QStringList> ExpandFieldCodes(const TCommandWords &Words, const TFieldValues &ValuesOf,
                                            QString *Error = nullptr);

// The arguments of one of the user's command lines (the program's
// parameters): "%1" is the first of Paths, "%2" the second and so on, filled
// as above; a path whose code is missing is appended (in order), other
// codes stay as written. An unclosed quote ends with the line.
std::optional<QStringList> UserCommandArguments(const QString &Parameters, const QStringList &Paths,
                                                QString *Error = nullptr);

// Value in single quotes, each of its single quotes written as '\'': one
// word of its own text for a POSIX shell.
QString ShellQuoted(const QString &Value);

} // namespace platform
