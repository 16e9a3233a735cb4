/*
 * Cuts a command line into words made of text and field-code parts, then replaces the codes with
 * values to form an argument list. Splitting removes the command's own double quotes but marks the
 * word, and the mark steers the expansion: unquoted words take values as they are, while quoted
 * words are treated as shell text, where TShellReader follows the quoting up to each code and the
 * value is quoted to suit. UserCommandArguments runs both stages for numbered paths.
 */
#include "platform/CommandFieldCodes.h"

#include <algorithm>

namespace platform {

namespace {

void SetError(QString *Error, const QString &Text)
{
    if (Error)
        *Error = Text;
}

bool IsBlank(QChar Char)
{
    return Char == u' ' || Char == u'\t' || Char == u'\n';
}

bool IsQuotedEscape(QChar Char)
{
    return Char == u'"' || Char == u'`' || Char == u'$' || Char == u'\\';
}

void AppendText(TCommandWord &Word, QChar Char)
{
    // Text after a code starts a new part: a%fb becomes the text a, the code f and the text b.
    if (Word.Parts.isEmpty() || Word.Parts.last().IsCode())
        Word.Parts.append(TCommandPart());
    Word.Parts.last().Text += Char;
}

// Where a POSIX shell reading a text stands at the end of what it has read:
// the innermost quoting or substitution. Only the constructs that change
// how a value must be quoted are followed.
class TShellReader {
public:
    enum TPlace { Plain, Single, AnsiC, Double, Substitution, Group, Backquote };

    void Read(QStringView Text)
    {
        for (qsizetype i = 0; i < Text.size(); ++i) {
            const QChar next = i + 1 < Text.size() ? Text[i + 1] : QChar();
            if (ReadChar(Text[i], next))
                ++i;
        }
    }

    // A value inserted here, quoted for the place; nullopt where the
    // character before would change how the shell reads the value.
    std::optional<QString> Quoted(const QString &Value) const
    {
        // A backslash would escape the opening quote, a "$" would turn it into the start of
        // $'...', and inside backquotes, at whatever depth, the shell handles backslashes once
        // more.
        if (FEscaped || FDollar || FPlaces.contains(Backquote))
            return std::nullopt;
        switch (FPlaces.last()) {
        // Closes the open quote, adds an escaped one and opens it again: it's goes in as it'\''s.
        case Single: return QString(Value).replace(u'\'', QLatin1String("'\\''"));
        case AnsiC: return Escaped(Value, u"\\'");
        case Double: return Escaped(Value, u"\\\"$`");
        default: return ShellQuoted(Value);
        }
    }

    // What was read after a value: the value is balanced, so only what
    // stood right before it is gone.
    void Passed()
    {
        FEscaped = false;
        FDollar = false;
    }

private:
    static QString Escaped(const QString &Value, QStringView Specials)
    {
        QString result;
        result.reserve(Value.size() * 2);
        for (const QChar c : Value) {
            if (Specials.contains(c))
                result += u'\\';
            result += c;
        }
        return result;
    }

    // True when Next was taken with Char.
    bool ReadChar(QChar Char, QChar Next)
    {
        FDollar = false;
        if (FEscaped) {
            FEscaped = false;
            return false;
        }
        const TPlace place = FPlaces.last();
        // Tested before the backslash, which is an ordinary character in single quotes; in $'...'
        // it does escape, so \' does not close that one.
        if (place == Single) {
            if (Char == u'\'')
                FPlaces.removeLast();
            return false;
        }
        if (Char == u'\\') {
            FEscaped = true;
            return false;
        }
        if (place == AnsiC) {
            if (Char == u'\'')
                FPlaces.removeLast();
            return false;
        }
        if (Char == u'$' && Next == u'(') {
            FPlaces.append(Substitution);
            return true;
        }
        // Taking both characters keeps Read from seeing the quote again and closing the place just
        // opened. Inside double quotes $' has no special meaning.
        if (Char == u'$' && Next == u'\'' && place != Double) {
            FPlaces.append(AnsiC);
            return true;
        }
        FDollar = Char == u'$';
        if (Char == u'`') {
            if (place == Backquote)
                FPlaces.removeLast();
            else
                FPlaces.append(Backquote);
        } else if (place == Double) {
            if (Char == u'"')
                FPlaces.removeLast();
        } else if (Char == u'\'') {
            FPlaces.append(Single);
        } else if (Char == u'"') {
            FPlaces.append(Double);
        } else if (Char == u'(') {
            // Groups are followed so that in $(a (b) c) the first ")" ends the group, not the
            // substitution.
            FPlaces.append(Group);
        } else if (Char == u')' && (place == Substitution || place == Group)) {
            FPlaces.removeLast();
        }
        return false;
    }

    // The innermost place is last. Plain at the bottom is never removed, as each removal first
    // checks for another place, so last() always has an element.
    QList<TPlace> FPlaces{Plain};
    bool FEscaped = false;
    bool FDollar = false;
};

QString CodeText(QChar Code)
{
    return QString(u'%') + Code;
}

// The arguments of a field code standing alone in its word.
QStringList LoneCodeArguments(QChar Code, const TFieldValues &ValuesOf)
{
    // Each value becomes an argument of its own, an empty list gives none, and a code for which
    // ValuesOf returns nullopt stays as its own text.
    return ValuesOf(Code).value_or(QStringList{CodeText(Code)});
}

// The one argument of a word without quotes.
std::optional<QString> PlainArgument(const TCommandWord &Word, const TFieldValues &ValuesOf)
{
    QString argument;
    bool anyValue = false;
    for (const TCommandPart &part : Word.Parts) {
        if (!part.IsCode()) {
            argument += part.Text;
            continue;
        }
        const std::optional<QStringList> values = ValuesOf(part.Code);
        argument += values ? values->join(u' ') : CodeText(part.Code);
        anyValue = anyValue || !values || !values->isEmpty();
    }
    // A word whose codes all give empty lists, with no text around them, is dropped; a value that
    // is an empty string still counts and leaves an empty argument.
    const bool onlyDroppedCodes = argument.isEmpty() && !anyValue;
    return onlyDroppedCodes ? std::nullopt : std::optional<QString>(argument);
}

// The one argument of a word with quotes, read as a shell's text.
std::optional<QString> ShellTextArgument(const TCommandWord &Word, const TFieldValues &ValuesOf, QString *Error)
{
    // For "cat %f" the reader stands in plain text at the code, so my file goes in as 'my file';
    // for "cat '%f'" it stands in single quotes and the value gets no further pair.
    TShellReader reader;
    QString argument;
    for (const TCommandPart &part : Word.Parts) {
        const std::optional<QStringList> values = part.IsCode() ? ValuesOf(part.Code) : std::nullopt;
        if (!values) {
            const QString text = part.IsCode() ? CodeText(part.Code) : part.Text;
            reader.Read(text);
            argument += text;
            continue;
        }
        QStringList quoted;
        for (const QString &value : *values) {
            const std::optional<QString> one = reader.Quoted(value);
            if (!one) {
                SetError(Error, QStringLiteral("the field code %1 stands where a shell would not read a file name "
                                               "as one word (right after \"\\\" or \"$\", or inside backquotes)")
                                    .arg(CodeText(part.Code)));
                return std::nullopt;
            }
            quoted << *one;
        }
        argument += quoted.join(u' ');
        if (!values->isEmpty())
            reader.Passed();
    }
    return argument;
}

} // namespace

std::optional<TCommandWords> SplitCommandWords(const QString &Command, TUnclosedQuote Unclosed, QString *Error)
{
    TCommandWords words;
    TCommandWord word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < Command.size(); ++i) {
        const QChar c = Command[i];
        if (!quoted && IsBlank(c)) {
            if (inWord)
                words.append(word);
            word = {};
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'"') {
            quoted = !quoted;
            // Marks the word even if nothing stands between the quotes, so "" still gives one
            // empty argument.
            word.Quoted = true;
        } else if (quoted && c == u'\\' && i + 1 < Command.size() && IsQuotedEscape(Command[i + 1])) {
            // Other backslashes stay: in quotes \n keeps both characters, while \" gives only the
            // quote.
            AppendText(word, Command[++i]);
        } else if (c == u'%' && i + 1 < Command.size()) {
            // Codes are recognised in quotes too; %% gives one percent sign, and a percent sign at
            // the very end of the command is plain text.
            const QChar code = Command[++i];
            if (code == u'%')
                AppendText(word, code);
            else
                word.Parts.append(TCommandPart{QString(), code});
        } else {
            AppendText(word, c);
        }
    }
    if (quoted && Unclosed == TUnclosedQuote::Refuse) {
        SetError(Error, QStringLiteral("the command has an unclosed quote"));
        return std::nullopt;
    }
    if (inWord)
        words.append(word);
    return words;
}

bool HasFieldCode(const TCommandWords &Words, QStringView Codes)
{
    return std::any_of(Words.begin(), Words.end(), [Codes](const TCommandWord &Word) {
        return std::any_of(Word.Parts.begin(), Word.Parts.end(),
                           [Codes](const TCommandPart &Part) { return Part.IsCode() && Codes.contains(Part.Code); });
    });
}

std::optional<QStringList> ExpandFieldCodes(const TCommandWords &Words, const TFieldValues &ValuesOf, QString *Error)
{
    QStringList arguments;
    for (const TCommandWord &word : Words) {
        if (word.IsLoneCode()) {
            arguments << LoneCodeArguments(word.Parts.first().Code, ValuesOf);
        } else if (!word.Quoted) {
            if (const std::optional<QString> argument = PlainArgument(word, ValuesOf))
                arguments << *argument;
        } else {
            const std::optional<QString> argument = ShellTextArgument(word, ValuesOf, Error);
            // One refused value fails the whole expansion; the arguments gathered so far are not
            // returned.
            if (!argument)
                return std::nullopt;
            arguments << *argument;
        }
    }
    return arguments;
}

std::optional<QStringList> UserCommandArguments(const QString &Parameters, const QStringList &Paths, QString *Error)
{
    // SplitCommandWords returns nullopt only under Refuse, so the result here always holds a
    // value.
    const TCommandWords words = *SplitCommandWords(Parameters, TUnclosedQuote::EndsTheLine);
    const TFieldValues pathOf = [&Paths](QChar Code) -> std::optional<QStringList> {
        // %1 is index 0; %0 and digits past the last path give nullopt and stay in the argument as
        // typed.
        const int index = Code.isDigit() ? Code.digitValue() - 1 : -1;
        if (index < 0 || index >= Paths.size())
            return std::nullopt;
        return QStringList{Paths.at(index)};
    };
    std::optional<QStringList> arguments = ExpandFieldCodes(words, pathOf, Error);
    if (!arguments)
        return std::nullopt;
    // Paths without a code follow at the end in their order: -o %2 with the paths a and b gives
    // -o, b, a.
    for (int i = 0; i < Paths.size(); ++i)
        if (!HasFieldCode(words, QString::number(i + 1)))
            *arguments << Paths.at(i);
    return arguments;
}

QString ShellQuoted(const QString &Value)
{
    // An empty value becomes '', which a shell still reads as one word.
    return u'\'' + QString(Value).replace(u'\'', QLatin1String("'\\''")) + u'\'';
}

} // namespace platform
