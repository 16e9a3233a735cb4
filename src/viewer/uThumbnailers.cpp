/*
 * Finds an installed freedesktop thumbnailer for a file's MIME type and runs it to get a picture.
 * FindThumbnailer walks the folders in order of precedence, has each candidate file read and
 * parsed, and returns an entry, which the caller hands to RunThumbnailer. That turns the Exec line
 * into an argument vector, starts the program on a temporary folder and reads back the picture it
 * left there. Nothing is kept between calls, so a newly installed thumbnailer is found by the next
 * search. Failures come back as empty results, with the reason in an optional Error text.
 */
#include "viewer/uThumbnailers.h"

#include "platform/CommandFieldCodes.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace viewer {

namespace {

// Compared exactly with the text between the brackets: other letter case or spaces inside them
// make it another group.
const QLatin1String EntryGroup("Thumbnailer Entry");

// Callers may pass null when they do not want the reason, so every error text goes through this
// test.
void SetError(QString *Error, const QString &Text)
{
    if (Error)
        *Error = Text;
}

// The escapes of a desktop-entry value: \s \n \t \r \\ (and \; inside
// lists, kept for the list split).
QString UnescapedValue(QStringView Value, bool KeepListSeparators)
{
    // One pass from left to right. With KeepListSeparators "a\;b" stays "a\;b", so that ListValue
    // can still tell it from a real separator; without it the result is "a;b".
    QString text;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // A backslash at the very end has nothing to escape and stays as text, which also keeps
        // the read of the next character within the value.
        if (c != u'\\' || i + 1 == Value.size()) {
            text += c;
            continue;
        }
        const QChar next = Value.at(++i);
        switch (next.unicode()) {
        case 's': text += u' '; break;
        case 'n': text += u'\n'; break;
        case 't': text += u'\t'; break;
        case 'r': text += u'\r'; break;
        case ';':
            if (KeepListSeparators)
                text += u'\\';
            text += u';';
            break;
        // Covers the doubled backslash, which becomes one, and unknown escapes, which lose their
        // backslash.
        default: text += next; break;
        }
    }
    return text;
}

QStringList ListValue(QStringView Value)
{
    // Works in two passes: the escapes are resolved first, with "\;" left standing, then the text
    // is split at the bare semicolons. "image/png;a\;b;" gives "image/png" and "a;b". Items are
    // trimmed and empty ones dropped.
    QStringList items;
    QString item;
    const QString text = UnescapedValue(Value, true);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size() && text.at(i + 1) == u';') {
            item += u';';
            ++i;
        } else if (text.at(i) == u';') {
            if (!item.trimmed().isEmpty())
                items.append(item.trimmed());
            item.clear();
        } else {
            item += text.at(i);
        }
    }
    // The last item needs no semicolon after it.
    if (!item.trimmed().isEmpty())
        items.append(item.trimmed());
    return items;
}

// A path QProcess hands on unchanged. It passes its arguments as UTF-8,
// which turns a name that is not UTF-8 into another name: such a file is
// given through a link of a plain name, with the file's extension, in the
// run's own folder.
QString ArgumentPathOf(const QString &Path, const QTemporaryDir &Folder)
{
    const QByteArray raw = platform::TextToFileName(Path);
    if (raw == Path.toUtf8())
        return Path;
    // The extension is kept because a program may choose its decoder by it, but only when it
    // survives UTF-8 itself; otherwise the link would have the same trouble as the name.
    const QString suffix = QFileInfo(Path).suffix();
    const bool plainSuffix = platform::TextToFileName(suffix) == suffix.toUtf8();
    const QString link = Folder.filePath(plainSuffix && !suffix.isEmpty() ? QStringLiteral("input.") + suffix
                                                                          : QStringLiteral("input"));
    // The link lives only as long as Folder, so the program must have ended before that is
    // removed. When no link can be made the path itself is handed on.
    return ::symlink(raw.constData(), link.toUtf8().constData()) == 0 ? link : Path;
}

bool ProgramExists(const QString &Program)
{
    // A name with a slash is taken as a path and must be absolute: "bin/tool" is refused, since it
    // would depend on the current folder. A bare name is looked up in PATH.
    if (Program.contains(u'/'))
        return QFileInfo(Program).isAbsolute() && QFileInfo(Program).isExecutable() && QFileInfo(Program).isFile();
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

std::optional<TThumbnailerEntry> ReadThumbnailerFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ThumbnailerFileMaxSize)
        return std::nullopt;
    // The read has the limit too, so a file that grows after the size test still cannot fill the
    // memory. A file of exactly 65536 bytes is accepted.
    std::optional<TThumbnailerEntry> entry = ParseThumbnailerFile(file.read(ThumbnailerFileMaxSize));
    if (entry)
        entry->FileName = FileName;
    return entry;
}

bool TakesAnyOf(const TThumbnailerEntry &Entry, const QStringList &Types)
{
    for (const QString &type : Entry.MimeTypes)
        if (Types.contains(type, Qt::CaseInsensitive))
            return true;
    return false;
}

// Runs in the child between fork and exec, where only async-signal-safe calls are allowed: no
// allocation, no Qt. The setting survives an ordinary exec, so the kernel kills the thumbnailer
// when the thread that started it ends.
void EndWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

std::optional<TThumbnailerEntry> ParseThumbnailerFile(const QByteArray &Text, QString *Error)
{
    // Keys count only inside the entry group. When a key is repeated the last one wins, and
    // unknown keys are ignored.
    TThumbnailerEntry entry;
    bool inGroup = false;
    bool groupSeen = false;
    const QString text = QString::fromUtf8(Text);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Any other group header switches the reading off again, so an Exec of a foreign group
            // is not taken.
            inGroup = line.mid(1, line.size() - 2) == EntryGroup;
            groupSeen = groupSeen || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without "=" and lines that begin with it, which have no key.
        if (!inGroup || equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec"))
            entry.Exec = UnescapedValue(value, false);
        else if (key == QLatin1String("TryExec"))
            entry.TryExec = UnescapedValue(value, false);
        else if (key == QLatin1String("MimeType"))
            entry.MimeTypes = ListValue(value);
    }
    if (!groupSeen)
        SetError(Error, QStringLiteral("it has no [Thumbnailer Entry] group"));
    else if (entry.Exec.trimmed().isEmpty())
        SetError(Error, QStringLiteral("it has no Exec line"));
    else if (entry.MimeTypes.isEmpty())
        SetError(Error, QStringLiteral("it names no MIME type"));
    else
        return entry;
    return std::nullopt;
}

std::optional<QStringList> ThumbnailerArguments(const QString &Exec, const QString &InputPath,
                                                const QString &OutputPath, int Size, QString *Error)
{
    const std::optional<platform::TCommandWords> words =
        platform::SplitCommandWords(Exec, platform::TUnclosedQuote::Refuse, Error);
    if (!words)
        return std::nullopt;
    // All codes are checked before any is filled in. The value function below relies on this: its
    // default branch stands for "s" alone.
    for (const platform::TCommandWord &word : *words)
        for (const platform::TCommandPart &part : word.Parts)
            if (part.IsCode() && !QStringView(u"iuos").contains(part.Code)) {
                SetError(Error, QStringLiteral("the Exec line has the unknown field code \"%%1\"").arg(part.Code));
                return std::nullopt;
            }
    // The viewed file must never become the program that runs.
    if (!words->isEmpty() && platform::HasFieldCode(words->mid(0, 1), u"iuos")) {
        SetError(Error, QStringLiteral("the program of the Exec line holds a field code"));
        return std::nullopt;
    }
    // The encoded URL is plain ASCII, so the Latin-1 conversion loses nothing.
    const platform::TFieldValues valuesOf = [&](QChar Code) -> std::optional<QStringList> {
        switch (Code.unicode()) {
        case 'i': return QStringList{InputPath};
        case 'u': return QStringList{QString::fromLatin1(platform::FileUrlOf(InputPath).toEncoded())};
        case 'o': return QStringList{OutputPath};
        default: return QStringList{QString::number(Size)};
        }
    };
    const std::optional<QStringList> arguments = platform::ExpandFieldCodes(*words, valuesOf, Error);
    if (!arguments)
        return std::nullopt;
    // RunThumbnailer takes the first argument as the program without a further test.
    if (arguments->isEmpty() || arguments->first().isEmpty()) {
        SetError(Error, QStringLiteral("the Exec line names no program"));
        return std::nullopt;
    }
    return arguments;
}

QStringList ThumbnailerFolders()
{
    QStringList folders;
    // An unset and an empty variable count alike. With neither variable set the list is the
    // .local/share folder of the home, then /usr/local/share and /usr/share, each with
    // "/thumbnailers" added. Folders that do not exist stay in the list; listing them yields no
    // files.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QLatin1String("/.local/share");
    folders.append(dataHome + QLatin1String("/thumbnailers"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &folder : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(folder + QLatin1String("/thumbnailers"));
    return folders;
}

std::optional<TThumbnailerEntry> FindThumbnailer(const QString &MimeType)
{
    // A thumbnailer may name the type by an alias, so the given name, the canonical name and its
    // aliases are all tried.
    const QMimeType type = QMimeDatabase().mimeTypeForName(MimeType);
    QStringList types{MimeType};
    if (type.isValid())
        types += QStringList{type.name()} + type.aliases();
    QSet<QString> seenNames;
    for (const QString &folder : ThumbnailerFolders()) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &file : files) {
            if (seenNames.contains(file.fileName()))
                continue;
            // Noted before the file is read: a broken or unsuitable file in an earlier folder
            // therefore still hides the one of the same name in later folders.
            seenNames.insert(file.fileName());
            const std::optional<TThumbnailerEntry> entry = ReadThumbnailerFile(file.filePath());
            if (entry && TakesAnyOf(*entry, types) && (entry->TryExec.isEmpty() || ProgramExists(entry->TryExec)))
                return entry;
        }
    }
    return std::nullopt;
}

std::optional<TThumbnailerEntry> FindThumbnailerForFile(const QString &FilePath)
{
    return FindThumbnailer(QMimeDatabase().mimeTypeForFile(FilePath).name());
}

QImage RunThumbnailer(const TThumbnailerEntry &Entry, const QString &FilePath, int Size, int TimeLimitMs,
                      QString *Error)
{
    auto fail = [&](const QString &Reason) {
        SetError(Error, QStringLiteral("No thumbnail of \"%1\": %2.").arg(FilePath, Reason));
        return QImage();
    };
    const QString input = QFileInfo(FilePath).absoluteFilePath();
    if (!platform::IsFilePath(input))
        return fail(QStringLiteral("it is no file"));
    // Holds the output and, where needed, the link to the input. It is deleted on every return, so
    // the picture must be read before then.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("no temporary folder: %1").arg(folder.errorString()));
    const QString output = folder.filePath(QStringLiteral("thumbnail.png"));
    // An absolute path starts with "/", so no file name becomes an option.
    QString reason;
    const std::optional<QStringList> arguments =
        ThumbnailerArguments(Entry.Exec, ArgumentPathOf(input, folder), output, Size, &reason);
    if (!arguments)
        return fail(QStringLiteral("the thumbnailer \"%1\" is not usable: %2").arg(Entry.FileName, reason));

    QProcess process;
    process.setProgram(arguments->first());
    process.setArguments(arguments->mid(1));
    // With null devices the program gets end-of-file instead of waiting for input, and cannot
    // block on a full output pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier(EndWithParent);
    process.start();
    if (!process.waitForStarted())
        return fail(QStringLiteral("\"%1\" cannot be started: %2").arg(arguments->first(), process.errorString()));
    // The limit counts from the successful start. After the kill the second wait collects the
    // process, so that it is gone before its folder is removed.
    if (!process.waitForFinished(TimeLimitMs)) {
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("\"%1\" did not finish within %2 ms").arg(arguments->first()).arg(TimeLimitMs));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("\"%1\" failed (exit code %2)").arg(arguments->first()).arg(process.exitCode()));

    // An exit code of 0 is not taken as proof of a picture: the file must exist and hold
    // something.
    const QFileInfo written(output);
    if (!written.isFile() || written.size() == 0)
        return fail(QStringLiteral("the thumbnailer wrote no picture"));
    if (written.size() > ThumbnailerMaxOutputBytes)
        return fail(QStringLiteral("its picture is larger than %1 bytes").arg(ThumbnailerMaxOutputBytes));
    QImageReader reader(output);
    // The size comes from the reader before the pixels are decoded, so a small file that claims a
    // huge picture is refused before memory is taken. At 4 bytes a pixel, 4096 by 4096 already
    // needs 64 MiB.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ThumbnailerMaxOutputSide || size.height() > ThumbnailerMaxOutputSide)
        return fail(QStringLiteral("its picture has no usable size"));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("its picture cannot be read: %1").arg(reader.errorString()));
    return image;
}

} // namespace viewer
