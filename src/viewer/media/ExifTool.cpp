/*
 * Keeps one ExifTool process running and turns its JSON replies into tags sorted by group. A
 * request starts in GetExifInfoRaw, which checks the name and passes a numbered command to
 * Exchange; that starts the tool if needed and collects output up to the matching marker.
 * ParseExifToolReply then fills FReply, which the record and tag list methods read. FReply and the
 * two cached lists describe the latest request only and are cleared when the next one begins.
 * After a failed exchange the process is dropped, and the next request starts a new one.
 */
#include "viewer/media/ExifTool.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace viewer {

namespace {

// How often a request under way looks whether it was asked to stop.
constexpr qint64 StopPollMs = 50;

// Indexed by TETGroupCategories, so the order must follow the enum. The spelling must be the one
// ExifTool uses for its groups, since ETGroupOfName compares the names exactly.
constexpr std::array<const char *, ETGroupCount> GroupNames = {
    "Audio", "Author", "Camera", "Device", "Document", "ExifTool", "Image",
    "Location", "Other", "Preview", "Printing", "Time", "Unknown", "Video",
};

// Lists are flattened into one text, nested ones included: ["a", ["b", "c"]] gives "a, b, c". A
// missing member, null or an object gives an empty text. Numbers do not arrive as such, because
// NumbersAsStrings has put them in quotes before.
QString MemberText(const QJsonValue &Value)
{
    switch (Value.type()) {
    case QJsonValue::String: return Value.toString();
    case QJsonValue::Bool: return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : Value.toArray())
            items << MemberText(item);
        return items.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

bool IsNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The reply with every bare number turned into a string of its own text.
// ExifTool prints numbers as it means them to be read ("0.003", "2e104");
// a trip through a double would show "0.0030000000000000001" or need a
// range check before any integer conversion.
QByteArray NumbersAsStrings(const QByteArray &Json)
{
    QByteArray result;
    result.reserve(Json.size() + Json.size() / 8);
    bool inString = false;
    for (qsizetype i = 0; i < Json.size(); ++i) {
        const char c = Json.at(i);
        if (inString) {
            result += c;
            // An escaped character is copied together with its backslash, so the quote in \" does
            // not count as the end of the string.
            if (c == '\\' && i + 1 < Json.size())
                result += Json.at(++i);
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            result += c;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Collects the whole number and leaves i on its last character, as the loop steps on
            // by itself: -1.5e3 becomes "-1.5e3". The words true, false and null never start with
            // a digit or minus and pass unchanged.
            const qsizetype start = i;
            while (i + 1 < Json.size() && IsNumberCharacter(Json.at(i + 1)))
                ++i;
            result += '"' + Json.mid(start, i - start + 1) + '"';
        } else {
            result += c;
        }
    }
    return result;
}

// A value that is no object yields a tag with only its name. Control characters are escaped in all
// the texts, so that a tag stays on one line in GroupLines.
TExifTag TagOf(const QString &Name, const QJsonValue &Value)
{
    TExifTag tag;
    tag.Name = EscapeControlCharacters(Name);
    const QJsonObject member = Value.toObject();
    tag.Description = EscapeControlCharacters(MemberText(member.value(QLatin1String("desc"))));
    tag.Value = EscapeControlCharacters(MemberText(member.value(QLatin1String("val"))));
    // The flag tells a tag without a "num" member from one whose number is an empty text.
    if (member.contains(QLatin1String("num"))) {
        tag.NumericValue = EscapeControlCharacters(MemberText(member.value(QLatin1String("num"))));
        tag.HasNumericValue = true;
    }
    return tag;
}

// The names of the groups (members of the file's object) and of their
// tags, in the reply's order, which QJsonObject does not keep: ExifTool
// lists tags in an order people expect to read them. Only strings and
// nesting are tracked; QJsonDocument has checked the text already.
using TKeyOrder = QList<std::pair<QString, QStringList>>;

// Gives the key as QJsonObject spells it, because ParseExifToolReply looks members up by this
// text. A literal with escapes is wrapped into a one-item array, so that Qt decodes it by its own
// rules.
QString KeyText(const QByteArray &Literal)
{
    if (!Literal.contains('\\'))
        return QString::fromUtf8(Literal);
    const QJsonArray decoded = QJsonDocument::fromJson("[\"" + Literal + "\"]").array();
    return decoded.isEmpty() ? QString() : decoded.first().toString();
}

// For [{"SourceFile":"a.jpg","Image":{"ImageWidth":{"val":640}}}] the result is SourceFile without
// tags, then Image with ImageWidth; "val" lies at depth 4 and is passed over. Repeated keys are
// listed again, and the caller sorts them out.
TKeyOrder KeyOrder(const QByteArray &Json)
{
    TKeyOrder order;
    int depth = 0;
    for (qsizetype i = 0; i < Json.size(); ++i) {
        const char c = Json.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            // Steps over the whole string, so braces and colons inside it do not disturb the
            // depth. A backslash skips two characters, which keeps an escaped quote from ending
            // it.
            const qsizetype start = ++i;
            while (i < Json.size() && Json.at(i) != '"')
                i += Json.at(i) == '\\' ? 2 : 1;
            const QByteArray literal = Json.mid(start, i - start);
            qsizetype next = i + 1;
            while (next < Json.size() && QChar::isSpace(uchar(Json.at(next))))
                ++next;
            // Only a key is followed by a colon; a string that is a value is dropped here.
            if (next >= Json.size() || Json.at(next) != ':')
                continue;
            // The array is depth 1, the file's object 2, a group's object 3.
            if (depth == 2)
                order.append({KeyText(literal), {}});
            else if (depth == 3 && !order.isEmpty())
                order.last().second << KeyText(literal);
        }
    }
    return order;
}

// A language code goes to the tool as one argument line: letters, digits,
// "_" and "-" only.
bool IsLanguageCode(const QString &Code)
{
    if (Code.isEmpty() || Code.size() > 16)
        return false;
    // The limit of 128 is needed because isLetterOrNumber also accepts letters of other scripts,
    // which toLatin1 could not carry into the request.
    return std::all_of(Code.begin(), Code.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-';
    });
}

QString ShownName(const QByteArray &RawPath)
{
    return platform::FileNameToText(RawPath);
}

} // namespace

QString ETGroupName(TETGroupCategories Group)
{
    return QLatin1String(GroupNames[Group]);
}

// The comparison respects letter case. Members that are no group, such as "SourceFile", give
// nullopt, and the parser skips them.
std::optional<TETGroupCategories> ETGroupOfName(const QString &Name)
{
    for (int i = 0; i < ETGroupCount; ++i)
        if (Name == QLatin1String(GroupNames[i]))
            return TETGroupCategories(i);
    return std::nullopt;
}

// Replaces these five characters only. A backslash already in the text is not doubled, so the
// result is for showing and cannot be turned back with certainty.
QString EscapeControlCharacters(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '\b': result += QLatin1String("\\b"); break;
        case '\f': result += QLatin1String("\\f"); break;
        case '\n': result += QLatin1String("\\n"); break;
        case '\r': result += QLatin1String("\\r"); break;
        case '\t': result += QLatin1String("\\t"); break;
        default: result += c;
        }
    }
    return result;
}

// The group's name comes first, then one line a tag, such as "ImageWidth=Image Width=640", with a
// fourth part when there is a numeric value. A group absent from the reply gives no lines at all,
// while one without tags still gives its name.
QStringList TExifReply::GroupLines(TETGroupCategories Group) const
{
    if (!Groups[Group])
        return {};
    QStringList lines{ETGroupName(Group)};
    for (const TExifTag &tag : *Groups[Group]) {
        QString line = tag.Name + u'=' + tag.Description + u'=' + tag.Value;
        if (tag.HasNumericValue)
            line += u'=' + tag.NumericValue;
        lines << line;
    }
    return lines;
}

// The first tag whose name matches in any letter case wins. Exists stays false when the group or
// the tag is absent.
TDescValNum TExifReply::Record(TETGroupCategories Group, const QString &Name) const
{
    TDescValNum record;
    if (!Groups[Group])
        return record;
    for (const TExifTag &tag : *Groups[Group]) {
        if (tag.Name.compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        record.InternalName = tag.Name;
        record.Description = tag.Description;
        record.Value = tag.Value;
        record.NumericValue = tag.NumericValue;
        record.HasNumericValue = tag.HasNumericValue;
        record.Exists = true;
        break;
    }
    return record;
}

// Lines receives the reply's text whatever it holds; Groups is filled only if the JSON is sound
// and describes exactly one file. Callers must therefore expect lines without groups.
TExifReply ParseExifToolReply(const QString &FileName, const QByteArray &Json)
{
    TExifReply reply;
    reply.FileName = FileName;
    QString text = QString::fromUtf8(Json);
    text.remove(u'\r');
    reply.Lines = text.split(u'\n');
    // The split leaves an empty last item after a final line break, and a single empty item for an
    // empty reply; neither should count as a line.
    if (!reply.Lines.isEmpty() && reply.Lines.last().isEmpty())
        reply.Lines.removeLast();
    if (reply.Lines.size() < 2)
        return reply;
    QJsonParseError error;
    // The raw text is checked before the numbers are quoted, since quoting would hide a malformed
    // number: 1-2 would become the valid string "1-2". KeyOrder also relies on this check.
    QJsonDocument::fromJson(Json, &error);
    if (error.error != QJsonParseError::NoError)
        return reply;
    const QJsonDocument document = QJsonDocument::fromJson(NumbersAsStrings(Json));
    if (!document.isArray() || document.array().size() != 1 || !document.array().first().isObject())
        return reply;
    const QJsonObject file = document.array().first().toObject();
    for (const auto &[groupName, tagNames] : KeyOrder(Json)) {
        const std::optional<TETGroupCategories> category = ETGroupOfName(groupName);
        const QJsonValue group = file.value(groupName);
        // A group already filled is not opened again, so a key that appears twice in the reply
        // does not replace the tags gathered at its first place.
        if (!category || reply.Groups[*category] || !group.isObject())
            continue;
        QList<TExifTag> &tags = reply.Groups[*category].emplace();
        const QJsonObject members = group.toObject();
        // A repeated tag name occurs twice in tagNames but has one value in members, so it is
        // added once, at its first position.
        QSet<QString> seen;
        for (const QString &name : tagNames)
            if (members.contains(name) && !seen.contains(name)) {
                seen.insert(name);
                tags << TagOf(name, members.value(name));
            }
    }
    return reply;
}

TExifToolStayOpen::TExifToolStayOpen() = default;

TExifToolStayOpen::~TExifToolStayOpen()
{
    CloseExifTool();
}

// The first four arguments make the tool stay alive and read its commands from standard input.
// Those after -common_args apply to each command. The parser depends on several of them: -g2 nests
// the tags by the groups in GroupNames, -json sets the format, and -l gives each tag its "desc",
// "val" and, where it differs, "num".
QStringList TExifToolStayOpen::StartArguments()
{
    return {QStringLiteral("-stay_open"), QStringLiteral("true"), QStringLiteral("-@"), QStringLiteral("-"),
            QStringLiteral("-common_args"), QStringLiteral("-g2"), QStringLiteral("-c"),
            QStringLiteral("%2d %2d' %2.8f"), QStringLiteral("-charset"), QStringLiteral("filename=UTF-8"),
            QStringLiteral("-d"), QStringLiteral("%c"), QStringLiteral("-json"), QStringLiteral("-l"),
            QStringLiteral("--b")};
}

QString TExifToolStayOpen::DefaultExifToolPath()
{
    return QStringLiteral("/usr/bin/exiftool");
}

// The first path that is not empty stays for the life of the object; later calls change nothing.
void TExifToolStayOpen::SetExifToolPath(const QString &Path)
{
    if (FExifToolPath.isEmpty())
        FExifToolPath = Path;
}

void TExifToolStayOpen::SetSelectedGroups(const TETGroupCategoriesArray &Groups)
{
    FSelectedGroups = Groups;
    // The cached list was built for the old selection; the reply itself stays valid.
    FTagSelectedGroupList.reset();
}

bool TExifToolStayOpen::IsStarted() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

qint64 TExifToolStayOpen::InternalProcess() const
{
    return IsStarted() ? FProcess->processId() : 0;
}

bool TExifToolStayOpen::StartupET()
{
    if (IsStarted())
        return true;
    // Clears away a process object whose tool has ended, before a new one takes its place.
    StopProcess();
    const QString program = FExifToolPath.isEmpty() ? DefaultExifToolPath() : FExifToolPath;
    // Never a search of PATH: only the named executable runs.
    if (!QDir::isAbsolutePath(program)) {
        FLastError = QStringLiteral("ExifTool is not named by an absolute path: \"%1\"").arg(program);
        return false;
    }
    FProcess = std::make_unique<QProcess>();
    FProcess->setProgram(program);
    FProcess->setArguments(StartArguments());
    // Runs in the child before the tool is loaded, and asks the kernel to end it when its parent
    // dies. Linux ties this to the thread that started the child, so that thread has to live as
    // long as the tool is wanted.
    FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FProcess->start(QIODevice::ReadWrite);
    if (!FProcess->waitForStarted(FReplyTimeoutMs)) {
        FLastError = QStringLiteral("ExifTool (\"%1\") could not be started: %2").arg(program, FProcess->errorString());
        FProcess.reset();
        return false;
    }
    return true;
}

// Kills without asking the tool to finish, then waits up to two seconds for it to go. FProcess is
// null afterwards.
void TExifToolStayOpen::StopProcess()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(2000);
    }
    FProcess.reset();
}

// Asks a running tool to leave and gives it five seconds before killing it. When a stop was asked
// for, it is killed at once. The destructor comes through here too, so destroying the object can
// block for that time.
void TExifToolStayOpen::CloseExifTool()
{
    if (!IsStarted() || StopAsked()) {
        StopProcess();
        return;
    }
    FProcess->write("-stay_open\r\nFalse\r\n-execute\r\n");
    FProcess->closeWriteChannel();
    if (!FProcess->waitForFinished(5000))
        StopProcess();
    FProcess.reset();
}

// Called before a request is checked, so that a refused name does not leave the tags of the
// previous file in place. It also ends the life of the lists that TagsAll and TagsSelectedGroups
// returned by reference.
void TExifToolStayOpen::ClearReply(const QString &FileName)
{
    FReply = TExifReply();
    FReply.FileName = FileName;
    FTagAllList.reset();
    FTagSelectedGroupList.reset();
    FLastError.clear();
}

bool TExifToolStayOpen::GetExifInfo(const QString &FileName)
{
    return GetExifInfoRaw(platform::TextToFileName(FileName));
}

bool TExifToolStayOpen::GetExifInfoRaw(const QByteArray &RawPath)
{
    const QString shown = ShownName(RawPath);
    ClearReply(shown);
    // The name travels as one line of the tool's argument stream, where a
    // line break would end it and start an option of the file's choosing.
    if (RawPath.isEmpty() || RawPath.contains('\n') || RawPath.contains('\r') || RawPath.contains('\0')) {
        FLastError = QStringLiteral("The metadata of \"%1\" cannot be read: its name holds a line break").arg(shown);
        return false;
    }
    // The tool would wait for ever on a FIFO and walk a whole folder.
    if (!platform::IsFilePath(shown)) {
        FLastError = QStringLiteral("The metadata of \"%1\" cannot be read: it is missing or no regular file").arg(shown);
        return false;
    }
    // A relative name could start with "-" or "#" and be read as an option
    // or a comment.
    QByteArray path = RawPath;
    if (!path.startsWith('/'))
        path = platform::TextToFileName(QDir::currentPath()) + '/' + path;
    // An unusable code is replaced in the field itself, so later requests use "en" as well.
    if (!IsLanguageCode(FLanguage))
        FLanguage = QStringLiteral("en");

    // The tool repeats the number in its marker: -execute7 is answered by {ready7}, which ties a
    // reply to its request.
    const QByteArray number = QByteArray::number(++FRequestNumber);
    const QByteArray request = path + "\r\n-lang\r\n" + FLanguage.toLatin1() + "\r\n-execute" + number + "\r\n";
    const std::optional<QByteArray> json = Exchange(request, "{ready" + number + "}", shown);
    if (!json)
        return false;
    FReply = ParseExifToolReply(shown, *json);
    // Counts lines, not groups, with the same limit of two that ParseExifToolReply uses.
    if (FReply.Lines.size() >= 2)
        return true;
    // Exchange emptied the error channel before sending, so what is found here belongs to this
    // request. Only its first line goes into the message.
    const QByteArray complaint = FProcess ? FProcess->readAllStandardError().trimmed() : QByteArray();
    FLastError = QStringLiteral("ExifTool found no metadata in \"%1\"").arg(shown);
    if (!complaint.isEmpty())
        FLastError += QStringLiteral(": ") + QString::fromUtf8(complaint.split('\n').first());
    return false;
}

// Returns the output before the marker, or nullopt with FLastError set. Once the tool is running,
// each failure also stops it, as it may be in the middle of an answer.
std::optional<QByteArray> TExifToolStayOpen::Exchange(const QByteArray &Request, const QByteArray &Marker,
                                                      const QString &Shown)
{
    if (!StartupET())
        return std::nullopt;
    FProcess->readAllStandardError();
    // One deadline for the whole reply: output that trickles in does not extend it.
    QDeadlineTimer deadline(FReplyTimeoutMs);
    FProcess->write(Request);
    QByteArray buffer;
    for (;;) {
        // The search covers all output so far, so a marker split between two reads is still found.
        // It comes before the tests below, so a complete reply counts even if the tool has just
        // ended or the time is up.
        buffer += FProcess->readAllStandardOutput();
        // The marker stands on a line of its own; JSON never holds a raw
        // line break, so no value of the file can fake it.
        const qsizetype at = buffer.startsWith(Marker) ? 0 : buffer.indexOf(QByteArray('\n' + Marker));
        if (at >= 0)
            return buffer.left(at);
        if (FProcess->state() != QProcess::Running) {
            FLastError = QStringLiteral("The metadata of \"%1\" cannot be read: ExifTool ended").arg(Shown);
            StopProcess();
            return std::nullopt;
        }
        if (StopAsked()) {
            FLastError = QStringLiteral("The metadata of \"%1\" was not read: the request was stopped").arg(Shown);
            StopProcess();
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            FLastError = QStringLiteral("The metadata of \"%1\" cannot be read: ExifTool did not answer within %2 s")
                             .arg(Shown)
                             .arg(FReplyTimeoutMs / 1000.0);
            // The late reply must not reach the next request.
            StopProcess();
            return std::nullopt;
        }
        // In short steps, so that a stop is seen soon.
        FProcess->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, StopPollMs)));
    }
}

// A group name that is not in GroupNames gives the same blank record as a tag that is absent.
TDescValNum TExifToolStayOpen::GetExifInfoRecord(const QString &GroupName, const QString &Name) const
{
    const std::optional<TETGroupCategories> group = ETGroupOfName(GroupName);
    return group ? FReply.Record(*group, Name) : TDescValNum();
}

// Built at the first call after a request, group by group in the enum's order, and then reused.
// The reference holds only until the next request clears the list.
const QStringList &TExifToolStayOpen::TagsAll()
{
    if (!FTagAllList) {
        FTagAllList.emplace();
        for (int i = 0; i < ETGroupCount; ++i)
            *FTagAllList << Tags(TETGroupCategories(i));
    }
    return *FTagAllList;
}

// Follows the order of FSelectedGroups. SetSelectedGroups drops the list as well as a new request,
// so a reference must not be kept across either.
const QStringList &TExifToolStayOpen::TagsSelectedGroups()
{
    if (!FTagSelectedGroupList) {
        FTagSelectedGroupList.emplace();
        for (TETGroupCategories group : FSelectedGroups)
            *FTagSelectedGroupList << Tags(group);
    }
    return *FTagSelectedGroupList;
}

} // namespace viewer
