/*
 * Turns ".desktop" texts into TDesktopEntry records, and an Exec text into argument vectors.
 * MainGroupKeys collects the unescaped keys of one group, ParseDesktopEntry fills the fields from
 * them, and ReadDesktopEntry feeds it a file in the user's locale. InstalledApplications walks its
 * folders in the order given, normally that of ApplicationDataFolders, and that order decides
 * which of two entries with one id counts. DesktopCommandLines works on Exec alone: it checks the
 * program word first and only then fills in files and extra arguments. No state is kept between
 * calls.
 */
#include "shell/uDesktopEntries.h"

#include "platform/CommandFieldCodes.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace shell {

namespace {

const QLatin1String MainGroup("[Desktop Entry]");

// The escapes a key file's values may hold.
QString UnescapeValue(const QString &Value)
{
    QString result;
    result.reserve(Value.size());
    for (int i = 0; i < Value.size(); ++i) {
        // One pass from left to right, so an escaped backslash cannot begin another escape: the
        // three characters \\n give a backslash and an n, not a line break. A backslash at the
        // very end has nothing to escape and stays.
        if (Value[i] != u'\\' || i + 1 == Value.size()) {
            result += Value[i];
            continue;
        }
        const QChar next = Value[++i];
        switch (next.unicode()) {
        case 's': result += u' '; break;
        case 'n': result += u'\n'; break;
        case 't': result += u'\t'; break;
        case 'r': result += u'\r'; break;
        case '\\': result += u'\\'; break;
        // An unknown escape keeps both characters, so \$ in an Exec value still reaches the
        // command splitting with its backslash.
        default: result += u'\\'; result += next; break;
        }
    }
    return result;
}

// The keys of the main group, localised keys with their "[locale]".
QHash<QString, QString> MainGroupKeys(const QByteArray &Content, bool &Found)
{
    QHash<QString, QString> keys;
    Found = false;
    bool inMain = false;
    for (const QByteArray &rawLine : Content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The next header after the main group ends the reading. Later groups cannot add a
            // Name or Exec of their own, and a second main group is ignored.
            if (Found && inMain)
                break;
            inMain = line == MainGroup;
            Found = Found || inMain;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Also skips a line without "=" (-1) and one with no key before it (0).
        if (!inMain || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of two equal keys stands. The value is trimmed before it is unescaped, so a
        // blank written as \s at either end survives.
        if (!keys.contains(key))
            keys.insert(key, UnescapeValue(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

// A key that is present but empty ends the search as well, since presence is tested and not
// content. A locale without "_", such as "C", tries its own name and then the plain key.
QString LocalisedValue(const QHash<QString, QString> &Keys, const QString &Key, const QString &Locale)
{
    QStringList tries;
    if (!Locale.isEmpty()) {
        tries << Key + u'[' + Locale + u']';
        if (const qsizetype cut = Locale.indexOf(u'_'); cut > 0)
            tries << Key + u'[' + Locale.left(cut) + u']';
    }
    tries << Key;
    for (const QString &name : std::as_const(tries))
        if (Keys.contains(name))
            return Keys.value(name);
    return {};
}

bool IsTrue(const QString &Value)
{
    return Value == QLatin1String("true") || Value == QLatin1String("1");
}

// The keeping of a quoted argument's escapes.
bool IsQuotedEscape(QChar Char)
{
    return Char == u'"' || Char == u'`' || Char == u'$' || Char == u'\\';
}

bool IsFileCode(QChar Code)
{
    return QStringView(u"fFuU").contains(Code);
}

// The first word that is a file code alone, where the extra arguments go;
// the number of words when there is none.
qsizetype ExtraArgumentsPlace(const platform::TCommandWords &Exec)
{
    // IsLoneCode is asked first, so Parts.first() is read only from a word that is a single code.
    // A code inside other text, as in --file=%f, is passed over.
    const auto lone = std::find_if(Exec.begin(), Exec.end(), [](const platform::TCommandWord &Word) {
        return Word.IsLoneCode() && IsFileCode(Word.Parts.first().Code);
    });
    return lone - Exec.begin();
}

// Expands the word with no value for any field code; it must come to exactly one argument that is
// not empty. A program written as "" therefore fails.
bool NamesAProgram(const platform::TCommandWord &Word)
{
    const platform::TFieldValues noValues = [](QChar) { return std::optional<QStringList>(QStringList()); };
    const std::optional<QStringList> program = platform::ExpandFieldCodes({Word}, noValues);
    return program && program->size() == 1 && !program->first().isEmpty();
}

bool TryExecFound(const QString &TryExec)
{
    // An entry without TryExec sets no condition. Otherwise an absolute path is tested itself, and
    // any other name is searched for in PATH.
    if (TryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(TryExec))
        return QFileInfo(TryExec).isExecutable();
    return !QStandardPaths::findExecutable(TryExec).isEmpty();
}

} // namespace

bool ParseDesktopEntry(const QByteArray &Content, const QString &Locale, TDesktopEntry &Entry)
{
    bool found = false;
    const QHash<QString, QString> keys = MainGroupKeys(Content, found);
    // Entry is written only after this test, so a refused text leaves it as it was.
    if (!found || keys.value(QStringLiteral("Type")).isEmpty())
        return false;
    Entry.Type = keys.value(QStringLiteral("Type"));
    Entry.Name = LocalisedValue(keys, QStringLiteral("Name"), Locale);
    Entry.Comment = LocalisedValue(keys, QStringLiteral("Comment"), Locale);
    Entry.Icon = LocalisedValue(keys, QStringLiteral("Icon"), Locale);
    // Exec has lost its key-file escapes here but still has its quotes and field codes, which
    // DesktopCommandLines takes apart.
    Entry.Exec = keys.value(QStringLiteral("Exec"));
    Entry.TryExec = keys.value(QStringLiteral("TryExec"));
    Entry.Path = keys.value(QStringLiteral("Path"));
    Entry.NoDisplay = IsTrue(keys.value(QStringLiteral("NoDisplay")));
    Entry.Hidden = IsTrue(keys.value(QStringLiteral("Hidden")));
    Entry.Terminal = IsTrue(keys.value(QStringLiteral("Terminal")));
    return true;
}

bool ReadDesktopEntry(const QString &FilePath, TDesktopEntry &Entry)
{
    QFile file(FilePath);
    // A desktop entry is a few kilobytes; a huge file is no entry.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return false;
    // Set before parsing, so it is filled even when the text turns out to be no entry.
    Entry.FilePath = FilePath;
    return ParseDesktopEntry(file.readAll(), QLocale().name(), Entry);
}

bool SplitDesktopArguments(const QString &Text, QStringList &Arguments)
{
    QStringList result;
    QString current;
    // Kept apart from current being empty, so that a pair of quotes with nothing inside still
    // counts: x "" y gives three arguments, the second one empty.
    bool inArgument = false;
    bool quoted = false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < Text.size() && IsQuotedEscape(Text[i + 1]))
                current += Text[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                result << current;
            current.clear();
            inArgument = false;
        } else {
            // Quotes may open or close in the middle of an argument: a"b c"d is the single
            // argument ab cd. Outside quotes a backslash is an ordinary character.
            inArgument = true;
            if (c == u'"')
                quoted = true;
            else
                current += c;
        }
    }
    if (quoted)
        return false;
    if (inArgument)
        result << current;
    Arguments = result;
    return true;
}

std::optional<QList<QStringList>> DesktopCommandLines(const QString &Exec, const QStringList &Extra,
                                                     const QStringList &Files, QString *Error)
{
    const std::optional<platform::TCommandWords> exec =
        platform::SplitCommandWords(Exec, platform::TUnclosedQuote::Refuse, Error);
    if (!exec)
        return std::nullopt;
    // A command without words is no error: the empty list means there is nothing to start, while
    // nullopt means refused.
    if (exec->isEmpty())
        return QList<QStringList>();
    // A dropped file must never become the program that runs.
    if (std::any_of(exec->first().Parts.begin(), exec->first().Parts.end(),
                    [](const platform::TCommandPart &Part) { return Part.IsCode(); })) {
        if (Error)
            *Error = QStringLiteral("its program holds a field code");
        return std::nullopt;
    }
    // Nor may a program word that comes to nothing let the next word take its place.
    if (!NamesAProgram(exec->first())) {
        if (Error)
            *Error = QStringLiteral("it names no program");
        return std::nullopt;
    }
    const bool oneFileEach = platform::HasFieldCode(*exec, u"fu");
    const bool hasFileCode = platform::HasFieldCode(*exec, u"fFuU");
    // One start per file, or one with all of them.
    QList<QStringList> groups;
    // Empty Files still make one group, so the program starts once without a file. When %f and %F
    // both occur, %f decides: three files give three starts, and %F then yields one file in each.
    if (oneFileEach && Files.size() > 1)
        for (const QString &file : Files)
            groups.append(QStringList{file});
    else
        groups.append(Files);

    // At least 1, because the program word was found to hold no code; Extra can therefore never
    // come before the program. Without a lone file code it is the number of words, and the second
    // part below is empty.
    const qsizetype extraPlace = ExtraArgumentsPlace(*exec);
    QList<QStringList> commands;
    for (const QStringList &files : std::as_const(groups)) {
        // A single file code gives the first file, the plural ones all;
        // the deprecated and the icon, name and location codes nothing.
        const platform::TFieldValues valuesOf = [&files](QChar Code) -> std::optional<QStringList> {
            if (Code == u'f' || Code == u'u')
                return files.mid(0, 1);
            if (Code == u'F' || Code == u'U')
                return files;
            return QStringList();
        };
        // With the command "prog --new %F --end", Extra "-x" and files a and b, the place is 2:
        // before is prog --new, after is a b --end, and the command becomes prog --new -x a b
        // --end.
        const std::optional<QStringList> before = platform::ExpandFieldCodes(exec->mid(0, extraPlace), valuesOf, Error);
        const std::optional<QStringList> after = platform::ExpandFieldCodes(exec->mid(extraPlace), valuesOf, Error);
        // A refusal for one group drops the commands already built for the others, so a caller
        // never gets half of the starts.
        if (!before || !after)
            return std::nullopt;
        QStringList command = *before + Extra + *after;
        // A code inside a word, as in --open=%f, has already taken its file, so files are added
        // only when no file code occurs at all.
        if (!hasFileCode)
            command << files;
        if (!command.isEmpty())
            commands.append(command);
    }
    return commands;
}

QStringList ApplicationDataFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QLatin1String("/.local/share");
    QStringList folders{home};
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // A folder named twice keeps its first, higher place; this also covers the home folder listed
    // again in XDG_DATA_DIRS.
    for (const QString &folder : dirs.split(u':', Qt::SkipEmptyParts))
        if (!folders.contains(folder))
            folders << folder;
    return folders;
}

QList<TDesktopEntry> InstalledApplications(const QStringList &DataFolders)
{
    QSet<QString> seenIds;
    QList<TDesktopEntry> applications;
    for (const QString &folder : DataFolders) {
        const QString root = QDir(folder).filePath(QStringLiteral("applications"));
        QDirIterator files(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths << files.next();
        // The iterator promises no order, and two paths in one folder can share an id:
        // kde-foo.desktop and kde/foo.desktop both become kde-foo.desktop. Sorting makes the
        // winner the same each time, here the first, as "-" sorts before "/".
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            const QString id = QDir(root).relativeFilePath(path).replace(u'/', u'-');
            // The first folder's entry of an id stands, also a hidden one,
            // which hides the others.
            if (seenIds.contains(id))
                continue;
            // Marked before the file is read, so an entry that is unreadable or fails a test below
            // also blocks the same id in later folders.
            seenIds.insert(id);
            TDesktopEntry entry;
            if (!ReadDesktopEntry(path, entry) || entry.Type != QLatin1String("Application") || entry.NoDisplay
                || entry.Hidden || entry.Name.isEmpty() || !TryExecFound(entry.TryExec))
                continue;
            entry.Id = id;
            applications.append(entry);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so entries with equal names stay in folder order and, within a folder, in path
    // order.
    std::stable_sort(applications.begin(), applications.end(), [&](const TDesktopEntry &A, const TDesktopEntry &B) {
        return collator.compare(A.Name, B.Name) < 0;
    });
    return applications;
}

} // namespace shell
