/*
 * Reads and writes settings files in memory while keeping each untouched line, the encoding and
 * the line breaks as they were. TMemIniFile loads the whole file, answers from its list of
 * sections, and saves through UpdateFile; TIniFile does the same for one call at a time. For an
 * update a lock is held from before the read until the save. The window's thread does not wait for
 * that lock: if the file is busy, its changes are recorded in a TLaterWrite and replayed by
 * TLaterWrites on a timer. Its finished bytes go to TSettingsWriter, while other threads wait,
 * write directly and get failures as exceptions.
 */
#include "foundation/uIniFiles.h"

#include "foundation/uSettingsWriter.h"

#include "platform/FileNameCodec.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace foundation {

namespace {

constexpr int RetryIntervalMs = 100;

QByteArray ByteOrderMark(TIniEncoding Encoding)
{
    switch (Encoding) {
    case TIniEncoding::ieUtf8Bom: return QByteArrayLiteral("\xEF\xBB\xBF");
    case TIniEncoding::ieUtf16LE: return QByteArrayLiteral("\xFF\xFE");
    case TIniEncoding::ieUtf16BE: return QByteArrayLiteral("\xFE\xFF");
    default: return {};
    }
}

// Marks are looked for first, since they settle the matter; only a file without one is tested as
// UTF-8. Plain ASCII and an empty file pass that test and count as ieUtf8.
TIniEncoding DetectEncoding(const QByteArray &Bytes)
{
    if (Bytes.startsWith("\xFF\xFE"))
        return TIniEncoding::ieUtf16LE;
    if (Bytes.startsWith("\xFE\xFF"))
        return TIniEncoding::ieUtf16BE;
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return TIniEncoding::ieUtf8Bom;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(Bytes); // decoding is lazy; hasError() needs it done
    // Bytes that are not UTF-8 are kept one character per byte, so that a
    // rewrite gives back exactly what was read.
    return utf8.hasError() ? TIniEncoding::ieLatin1 : TIniEncoding::ieUtf8;
}

QStringConverter::Encoding ConverterFor(TIniEncoding Encoding)
{
    switch (Encoding) {
    case TIniEncoding::ieUtf16LE: return QStringConverter::Utf16LE;
    case TIniEncoding::ieUtf16BE: return QStringConverter::Utf16BE;
    case TIniEncoding::ieLatin1: return QStringConverter::Latin1;
    default: return QStringConverter::Utf8;
    }
}

// Text after the byte-order mark. A U+FEFF that follows the mark is text and
// stays. A UTF-8 file that names itself so by its mark keeps even its invalid
// bytes: each becomes a lone surrogate that encodes back to that byte.
QString Decoded(const QByteArray &Bytes, TIniEncoding Encoding)
{
    if (Encoding == TIniEncoding::ieUtf8Bom)
        return platform::FileNameToText(Bytes);
    // ConvertInitialBom keeps the decoder from swallowing a U+FEFF at the start: the caller has
    // already cut off the real mark.
    QStringDecoder decoder(ConverterFor(Encoding),
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(Bytes);
}

QByteArray Encoded(const QString &Text, TIniEncoding Encoding)
{
    if (Encoding == TIniEncoding::ieUtf8Bom)
        return platform::TextToFileName(Text);
    QStringEncoder encoder(ConverterFor(Encoding), QStringConverter::Flag::Stateless);
    return encoder.encode(Text);
}

bool FitsLatin1(const QString &Text)
{
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// A line break inside a key or value would end the line and let the rest read
// as a key or section of its own; it is stored as a space instead.
QString OneLine(QString Text)
{
    Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Text;
}

// Reads an optional sign, then "$" or "0x" hexadecimal or decimal digits, and touches Value only
// on success. Hexadecimal wraps to 32 bits, so "$FFFFFFFF" is -1, while decimal has to fit:
// "2147483648" fails. Anything after the digits fails too.
bool ParseInteger(QString Text, int &Value)
{
    Text = Text.trimmed();
    bool negative = false;
    if (Text.startsWith(QLatin1Char('-')) || Text.startsWith(QLatin1Char('+'))) {
        negative = Text.startsWith(QLatin1Char('-'));
        Text.remove(0, 1);
    }
    bool ok = false;
    qint64 number = 0;
    if (Text.startsWith(QLatin1Char('$'))) {
        number = Text.mid(1).toUInt(&ok, 16);
        number = static_cast<qint32>(static_cast<quint32>(number));
    } else if (Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        number = Text.mid(2).toUInt(&ok, 16);
        number = static_cast<qint32>(static_cast<quint32>(number));
    } else if (!Text.isEmpty() && Text.front().isDigit()) {
        number = Text.toLongLong(&ok, 10);
        // The negative side reaches one further: 2147483648 is accepted after a minus sign and
        // becomes -2147483648.
        ok = ok && number <= std::numeric_limits<qint32>::max() + qint64(negative);
    }
    if (!ok)
        return false;
    Value = static_cast<int>(negative ? -number : number);
    return true;
}

QDateTime ParseDateTime(const QString &Text)
{
    // WriteDateTime stores ISO text, so that form is tried first; the system locale's forms come
    // after it.
    QDateTime value = QDateTime::fromString(Text, Qt::ISODate);
    if (value.isValid())
        return value;
    const QLocale locale = QLocale::system();
    QStringList dateFormats = {locale.dateFormat(QLocale::ShortFormat)};
    // A short format such as dd.MM.yy would not take a year of four digits, so dd.MM.yyyy is tried
    // as well.
    if (!dateFormats.first().contains(QLatin1String("yyyy")))
        dateFormats.append(QString(dateFormats.first()).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    QStringList formats;
    for (const QString &date : std::as_const(dateFormats))
        formats << date + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat)
                << date + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat)
                << date + QLatin1String(" h:mm:ss AP") << date + QLatin1String(" H:mm:ss") << date;
    // The first format that fits wins, with the date alone as the last choice for each date form.
    for (const QString &format : formats) {
        value = locale.toDateTime(Text, format);
        if (value.isValid())
            return value;
    }
    return {};
}

// Another writer holds the file's lock: worth trying again.
class EIniFileBusy : public EIniFileError {
public:
    using EIniFileError::EIniFileError;
};

// Takes the lock on a companion file in the same folder, .settings.ini.lock for settings.ini, and
// returns its descriptor, which the caller has to close to release the lock. Throws EIniFileBusy
// when another holder has it and a plain EIniFileError for other failures, so that callers can
// tell what is worth another try.
int LockForUpdate(const QString &FileName)
{
    // Every name of a linked file shares the lock of the file it names.
    const QFileInfo given(FileName);
    // canonicalFilePath is empty for a link whose target does not exist, so such a link is locked
    // under its own name.
    const QFileInfo info(given.isSymLink() && given.exists() ? given.canonicalFilePath() : FileName);
    const QString lockPath = info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock");
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, and with it the
    // lock.
    const int handle = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EIniFileError(QStringLiteral("The settings file \u201c%1\u201d cannot be locked: %2")
                                .arg(QDir::toNativeSeparators(FileName), QString::fromLocal8Bit(strerror(errno))));
    // LOCK_NB makes a held lock fail at once; any waiting is left to OpenWaiting or the timer. The
    // lock belongs to this opening of the file, so a second open in the same process finds it busy
    // too.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno.
        const int error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK)
            throw EIniFileBusy(QStringLiteral("The settings file \u201c%1\u201d is in use by another process.")
                                   .arg(QDir::toNativeSeparators(FileName)));
        throw EIniFileError(QStringLiteral("The settings file \u201c%1\u201d cannot be locked: %2")
                                .arg(QDir::toNativeSeparators(FileName), QString::fromLocal8Bit(strerror(error))));
    }
    return handle;
}

// A missing file reads as empty; a file whose save still waits for the
// writer reads as saved.
QByteArray ReadFileBytes(const QString &FileName)
{
    if (const std::optional<QByteArray> waiting = TSettingsWriter::Instance().WaitingBytes(FileName))
        return *waiting;
    QFile file(FileName);
    if (!file.exists())
        return {};
    const auto fail = [&](const QString &reason) {
        throw EIniFileError(QStringLiteral("The settings file \u201c%1\u201d cannot be read: %2")
                                .arg(QDir::toNativeSeparators(FileName), reason));
    };
    if (QFileInfo(FileName).isDir())
        fail(QStringLiteral("it is a folder"));
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    // readAll does not report a failure in its result. Without the check after it, a partly read
    // file would pass as the whole and the next save would cut off the rest.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    return bytes;
}

bool OnWindowThread()
{
    // False as well in a program without a QApplication, whose saves are therefore written
    // directly.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Off the window's thread: tries again every 100 ms while the file is busy or
// unreadable, until Deadline.
std::unique_ptr<TMemIniFile> OpenWaiting(const QString &FileName, QDeadlineTimer Deadline, QString *LastError)
{
    // Tries at least once, even with no time left, and looks at the deadline only after a failure.
    // With 250 ms and quick attempts they fall at about 0, 100, 200 and 300 ms, and the last one
    // gives up.
    for (;;) {
        try {
            return std::make_unique<TMemIniFile>(FileName, TMemIniFile::omUpdate);
        } catch (const EIniFileError &error) {
            if (Deadline.hasExpired()) {
                if (LastError)
                    *LastError = error.Message();
                return nullptr;
            }
            QThread::msleep(RetryIntervalMs);
        }
    }
}

void ShowFailure(const QString &Message)
{
    qWarning("%s", qUtf8Printable(Message));
    // The log line above is written in any case; a message box needs the window's thread and an
    // application that is not closing.
    if (!OnWindowThread() || QCoreApplication::closingDown())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), Message, QMessageBox::Ok);
    // show returns at once, so nobody waits for the answer and the box has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

std::function<void(const QString &)> &FailureReporter()
{
    // Handed out by reference, so that SetSettingsWriteFailureReporter can replace it in place.
    static std::function<void(const QString &)> reporter = ShowFailure;
    return reporter;
}

// Told on the window's thread: the caller's handler, else the settings
// failure reporter.
void ReportWriteFailure(const std::function<void(const QString &)> &WhenFailed, const QString &Reason)
{
    const QString message = QStringLiteral("The settings could not be saved. %1").arg(Reason);
    if (WhenFailed)
        WhenFailed(message);
    else if (FailureReporter())
        FailureReporter()(message);
}

// Saves of the window's thread are written on the settings writer's thread;
// it holds the file's lock (LockHandle, when the save has it) until the
// bytes are on disk, so that another writer reads them, not the file they
// replace. A failure goes to WhenFailed, else to the settings failure
// reporter. False once the writer stopped at the program's end.
bool HandToWriter(const QString &FileName, const QByteArray &Bytes, int LockHandle,
                  std::function<void(const QString &)> WhenFailed)
{
    // The duplicate shares the same lock, which ends only when the last descriptor is closed. The
    // TMemIniFile can thus go away and close its own while the writer still holds the file. -1
    // stands for a save without a lock.
    const int shared = LockHandle >= 0 ? ::fcntl(LockHandle, F_DUPFD_CLOEXEC, 0) : -1;
    return TSettingsWriter::Instance().Save(
        FileName, Bytes, shared,
        [WhenFailed = std::move(WhenFailed)](const QString &Reason) { ReportWriteFailure(WhenFailed, Reason); });
}

} // namespace

// A save put off because the file was busy. It keeps the changes as functions, not the finished
// bytes: replayed on a fresh read, they leave in place what the other writer stored in the
// meantime.
struct TMemIniFile::TLaterWrite {
    QString FileName;
    std::vector<TChange> Changes;
    QDeadlineTimer Deadline;
    std::function<void(const QString &)> WhenFailed;

    void Fail(const QString &Reason) const { ReportWriteFailure(WhenFailed, Reason); }
    // Locked, read anew, changed and written; false while the file is busy.
    bool TryWrite() const
    {
        try {
            // This object has no FLaterWrite, so replaying the changes on it does not record them
            // again.
            TMemIniFile ini(FileName, omUpdate);
            for (const TChange &change : Changes)
                change(ini);
            // Called directly rather than through UpdateFile, which would pass the FWhenFailed of
            // this temporary object and not the caller's handler.
            if (!OnWindowThread() || !HandToWriter(FileName, ini.ToBytes(), ini.FLockHandle, WhenFailed))
                ini.UpdateFile();
        } catch (const EIniFileBusy &busy) {
            // The busy case has to be caught before its base class, or it would be reported as
            // final at the first attempt.
            if (!Deadline.hasExpired())
                return false;
            Fail(busy.Message());
        } catch (const EIniFileError &error) {
            Fail(error.Message());
        }
        // True means finished, whether written or reported as failed; either way the queue drops
        // the entry.
        return true;
    }
};

namespace {

// The changes of the window's thread waiting for their file to be free, in
// the order they were made; tried on a timer, never by waiting.
class TLaterWrites : public QObject {
public:
    static TLaterWrites &Instance()
    {
        // Never deleted, so the queue still exists when WriteRestAtExit runs. The timer belongs to
        // the thread of the first call, which has to be the window's.
        static auto *writes = new TLaterWrites;
        return *writes;
    }

    bool Waits(const QString &FileName) const
    {
        // Names are compared as text, without resolving links or different spellings of a path.
        return std::any_of(FQueue.cbegin(), FQueue.cend(),
                           [&](const TMemIniFile::TLaterWrite &Write) { return Write.FileName == FileName; });
    }
    int Count() const { return int(FQueue.size()); }

    void Add(TMemIniFile::TLaterWrite Write)
    {
        FQueue.push_back(std::move(Write));
        if (!FTimer.isActive())
            FTimer.start();
    }

    // At the program's end, after its windows are gone, nothing runs the
    // timer any more: what still waits is written now, each within its time.
    static void WriteRestAtExit()
    {
        TLaterWrites &writes = Instance();
        // Empties the queue before going through it, so the loop works on a list that nothing else
        // changes.
        for (const TMemIniFile::TLaterWrite &write : std::exchange(writes.FQueue, {})) {
            QString reason;
            // Opening serves only to wait until the lock can be had. The temporary object is gone
            // before TryWrite, which takes the lock itself.
            if (OpenWaiting(write.FileName, write.Deadline, &reason))
                write.TryWrite();
            else
                write.Fail(reason);
        }
    }

private:
    TLaterWrites()
    {
        FTimer.setInterval(RetryIntervalMs);
        connect(&FTimer, &QTimer::timeout, this, &TLaterWrites::TryAll);
        // Qt runs this routine while the application object is being destroyed.
        qAddPostRoutine(WriteRestAtExit);
    }

    void TryAll()
    {
        // A file still busy holds back its later changes, not other files'.
        QStringList busy;
        for (auto write = FQueue.begin(); write != FQueue.end();) {
            // With A1, B1 and A2 queued and file A busy, B1 is written while A2 is held back
            // without a try, so that it cannot overtake A1.
            if (!busy.contains(write->FileName) && write->TryWrite()) {
                // erase returns the next entry, so only the other branch steps forward.
                write = FQueue.erase(write);
            } else {
                busy << write->FileName;
                ++write;
            }
        }
        if (FQueue.empty())
            FTimer.stop();
    }

    std::vector<TMemIniFile::TLaterWrite> FQueue;
    QTimer FTimer;
};

} // namespace

EIniFileError::EIniFileError(const QString &Message)
    : std::runtime_error(Message.toStdString())
{
}

TMemIniFile::TMemIniFile(const QString &FileName, TOpenMode Mode)
    : FFileName(FileName)
{
    // A save of the window's thread that the settings writer has still to
    // write holds the file's lock: the window's thread shares it rather than
    // find the file busy, and reads what was saved.
    if (Mode == omUpdate && OnWindowThread())
        FLockHandle = TSettingsWriter::Instance().SharedLock(FileName);
    // A negative handle means there was no waiting save to share a lock with.
    if (Mode == omUpdate && FLockHandle < 0)
        FLockHandle = LockForUpdate(FileName);
    try {
        // For an update the read comes after the lock. The other way round, another writer could
        // save in between and have its changes overwritten.
        Load(ReadFileBytes(FileName));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws; without this the
        // lock would stay held.
        if (FLockHandle >= 0)
            ::close(FLockHandle);
        throw;
    }
}

TMemIniFile::~TMemIniFile()
{
    if (FLockHandle >= 0)
        ::close(FLockHandle);
}

// Gives back a file to change, or null with the reason in LastError. Other threads block for up to
// TimeoutMs. The window's thread returns without waiting, either with a locked file or, when that
// is busy or older changes are queued, with an unlocked copy that records its changes. The caller
// uses both in the same way and ends with UpdateFile.
std::unique_ptr<TMemIniFile> TMemIniFile::OpenForUpdate(const QString &FileName, quint32 TimeoutMs,
                                                        QString *LastError,
                                                        std::function<void(const QString &Message)> WhenFailed)
{
    if (!OnWindowThread())
        return OpenWaiting(FileName, QDeadlineTimer(qint64(TimeoutMs)), LastError);
    try {
        // Changes still waiting for this file go first.
        if (!TLaterWrites::Instance().Waits(FileName)) {
            auto ini = std::make_unique<TMemIniFile>(FileName, omUpdate);
            ini->FWhenFailed = std::move(WhenFailed);
            return ini;
        }
    } catch (const EIniFileBusy &) {
        // Read as it is now; written once free.
    } catch (const EIniFileError &error) {
        if (LastError)
            *LastError = error.Message();
        return nullptr;
    }
    try {
        auto ini = std::make_unique<TMemIniFile>(FileName, omRead);
        // TimeoutMs counts from here, so the time the caller takes for its changes is part of it.
        ini->FLaterWrite = std::make_shared<TLaterWrite>(
            TLaterWrite{FileName, {}, QDeadlineTimer(qint64(TimeoutMs)), std::move(WhenFailed)});
        return ini;
    } catch (const EIniFileError &error) {
        if (LastError)
            *LastError = error.Message();
        return nullptr;
    }
}

void TMemIniFile::Record(TChange Change)
{
    // Does nothing for a file that is saved directly; only a put-off save needs the list.
    if (FLaterWrite)
        FLaterWrite->Changes.push_back(std::move(Change));
}

int PendingSettingsWrites()
{
    // Saves still waiting for a lock plus those already handed to the settings writer.
    return TLaterWrites::Instance().Count() + TSettingsWriter::Instance().Count();
}

void WhenSettingsWritten(QObject *Context, std::function<void()> Then)
{
    TSettingsWriter::Instance().WhenWritten(Context, std::move(Then));
}

void SetSettingsWriteFailureReporter(std::function<void(const QString &Message)> Reporter)
{
    // An empty function brings back the default, ShowFailure.
    FailureReporter() = Reporter ? std::move(Reporter) : ShowFailure;
}

// Splits the text into the preamble, which is everything before the first section, and the
// sections with their lines. Each line keeps its original text beside the parsed key and value, so
// comments and lines that make no sense here are written back as they were.
void TMemIniFile::Load(const QByteArray &Bytes)
{
    FEncoding = DetectEncoding(Bytes);
    const QString text = Decoded(Bytes.mid(ByteOrderMark(FEncoding).size()), FEncoding);
    // The first line's break is the file's; in an LF file a CR before a break
    // belongs to its line and is written back with it.
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    // The position test guards a file that starts with a break, where there is no character before
    // it.
    const bool crlf = firstBreak > 0 && text.at(firstBreak - 1) == QLatin1Char('\r');
    FLineBreak = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // Empty text counts as ending with a break, so a new file gets one after its last line.
    FEndsWithLineBreak = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty piece that is no line; empty text likewise
    // ends up with no lines.
    if (FEndsWithLineBreak)
        lines.removeLast();

    // A last line without a break keeps all its CRs: none of them is part of
    // a CR LF pair, and chopping one would change the file on every save.
    const qsizetype unterminatedLine = FEndsWithLineBreak ? -1 : lines.size() - 1;
    QList<TLine> *target = &FPreamble;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (crlf && i != unterminatedLine && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // "[ Main ]" is found as "Main", but its header is written back with the spaces.
            FSections.append({trimmed.mid(1, trimmed.size() - 2).trimmed(), line, {}});
            // Set anew after each append, because appending may move the sections and leave the
            // old pointer dangling.
            target = &FSections.last().Lines;
            continue;
        }
        TLine entry{line, {}, {}, false};
        // The first equals sign divides the line: "a=b=c" is key "a" with value "b=c". A line that
        // starts with a semicolon stays a comment even if it has one.
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals >= 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            entry.IsKey = true;
            entry.Key = trimmed.left(equals).trimmed();
            entry.Value = trimmed.mid(equals + 1).trimmed();
        }
        target->append(entry);
    }
    IndexSections();
}

// The index holds positions in FSections, so it has to be rebuilt whenever a section is taken out.
// Later sections of a repeated name stay in the file but are not found by name.
void TMemIniFile::IndexSections()
{
    FSectionIndex.clear();
    // Walked backwards, so that the first section of a name wins.
    for (qsizetype i = FSections.size() - 1; i >= 0; --i)
        FSectionIndex.insert(IndexKey(FSections.at(i).Name), i);
}

QString TMemIniFile::IndexKey(const QString &Section)
{
    return Section.toCaseFolded();
}

const TMemIniFile::TSection *TMemIniFile::FindSection(const QString &Section) const
{
    const auto found = FSectionIndex.constFind(IndexKey(Section));
    // Points into FSections and is valid only until sections are added or removed.
    return found == FSectionIndex.cend() ? nullptr : &FSections.at(*found);
}

TMemIniFile::TSection *TMemIniFile::FindSection(const QString &Section)
{
    return const_cast<TSection *>(std::as_const(*this).FindSection(Section));
}

const TMemIniFile::TLine *TMemIniFile::FindKey(const TSection &Section, const QString &Key)
{
    // The first of several equal keys counts, whatever its case. The IsKey test keeps blank lines
    // and comments from matching an empty key.
    for (const TLine &line : Section.Lines)
        if (line.IsKey && line.Key.compare(Key, Qt::CaseInsensitive) == 0)
            return &line;
    return nullptr;
}

bool TMemIniFile::SectionExists(const QString &Section) const
{
    return FindSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &Section, const QString &Key) const
{
    const TSection *section = FindSection(Section);
    return section && FindKey(*section, Key);
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &section : FSections)
        names.append(section.Name);
    return names;
}

QStringList TMemIniFile::ReadSection(const QString &Section) const
{
    QStringList keys;
    if (const TSection *section = FindSection(Section))
        for (const TLine &line : section->Lines)
            if (line.IsKey)
                keys.append(line.Key);
    return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString &Section) const
{
    QStringList values;
    if (const TSection *section = FindSection(Section))
        for (const TLine &line : section->Lines)
            if (line.IsKey)
                values.append(line.Key + QLatin1Char('=') + line.Value);
    return values;
}

QString TMemIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    const TSection *section = FindSection(Section);
    const TLine *line = section ? FindKey(*section, Key) : nullptr;
    // A key that is there with nothing after its equals sign gives an empty string, not Default.
    return line ? line->Value : Default;
}

int TMemIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    int value = Default;
    // A missing key reads as empty text, which does not parse, so it gives Default just as "12abc"
    // does.
    return ParseInteger(ReadString(Section, Key, QString()), value) ? value : Default;
}

bool TMemIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) const
{
    // Any number but 0 is true; words such as "true" are not numbers and give Default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

QDateTime TMemIniFile::ReadDateTime(const QString &Section, const QString &Key, const QDateTime &Default) const
{
    const QString text = ReadString(Section, Key, QString());
    const QDateTime value = text.isEmpty() ? QDateTime() : ParseDateTime(text);
    return value.isValid() ? value : Default;
}

// Finds the section or adds it at the end of the file. The reference holds only until sections are
// added or removed.
TMemIniFile::TSection &TMemIniFile::SectionForWriting(const QString &Section)
{
    if (TSection *section = FindSection(Section))
        return *section;
    QList<TLine> &previous = FSections.isEmpty() ? FPreamble : FSections.last().Lines;
    const bool fileIsEmpty = FSections.isEmpty() && FPreamble.isEmpty();
    // Sets the new header off with one blank line, unless the text before it already ends with one
    // or the file is empty.
    if (!fileIsEmpty && (previous.isEmpty() || !previous.last().Text.trimmed().isEmpty()))
        previous.append(TLine{});
    // Every section ends with an empty line, as the program has always written them.
    FSections.append({OneLine(Section), QLatin1Char('[') + OneLine(Section) + QLatin1Char(']'), {TLine{}}});
    // Appending leaves the other positions as they were, so one new entry is enough here.
    FSectionIndex.insert(IndexKey(FSections.last().Name), FSections.size() - 1);
    return FSections.last();
}

void TMemIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    // Recorded with the caller's own arguments; the replay goes through this method again and
    // finds the line's place in the file as it is then.
    Record([Section, Key, Value](TMemIniFile &Ini) { Ini.WriteString(Section, Key, Value); });
    TSection &section = SectionForWriting(Section);
    const QString key = OneLine(Key);
    const QString value = OneLine(Value);
    const TLine line{key + QLatin1Char('=') + value, key, value, true};
    if (const TLine *existing = FindKey(section, Key)) {
        // The whole line is replaced, so "Key = 1" written under the name "key" becomes "key=2",
        // without the old spaces and case.
        section.Lines[existing - section.Lines.constData()] = line;
        return;
    }
    // Steps back over trailing blank lines, so a new key joins the others and the gap before the
    // next section stays. In a new section, which holds one blank line, the key goes in at 0.
    qsizetype at = section.Lines.size();
    while (at > 0 && section.Lines.at(at - 1).Text.trimmed().isEmpty())
        --at;
    section.Lines.insert(at, line);
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Key, int Value)
{
    WriteString(Section, Key, QString::number(Value));
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Key, bool Value)
{
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteDateTime(const QString &Section, const QString &Key, const QDateTime &Value)
{
    WriteString(Section, Key, Value.toString(Qt::ISODate));
}

void TMemIniFile::DeleteKey(const QString &Section, const QString &Key)
{
    Record([Section, Key](TMemIniFile &Ini) { Ini.DeleteKey(Section, Key); });
    // A missing section or key is no error, and no section is created for it.
    if (TSection *section = FindSection(Section))
        if (const TLine *line = FindKey(*section, Key))
            section->Lines.removeAt(line - section->Lines.constData());
}

void TMemIniFile::EraseSection(const QString &Section)
{
    Record([Section](TMemIniFile &Ini) { Ini.EraseSection(Section); });
    if (const TSection *section = FindSection(Section)) {
        FSections.removeAt(section - FSections.constData());
        // The sections behind the removed one have moved up by one, and a second section of the
        // same name, if there is one, now becomes the one that is found.
        IndexSections();
    }
}

QByteArray TMemIniFile::ToBytes() const
{
    QString text;
    for (const TLine &line : FPreamble)
        text += line.Text + FLineBreak;
    for (const TSection &section : FSections) {
        text += section.Header + FLineBreak;
        for (const TLine &line : section.Lines)
            text += line.Text + FLineBreak;
    }
    // The loops end every line with a break; a file that came without a last one gets none.
    if (!FEndsWithLineBreak)
        text.chop(FLineBreak.size());
    TIniEncoding encoding = FEncoding;
    // Latin-1 ends at U+00FF. A single character beyond it, such as U+20AC, turns the whole file
    // into UTF-8, as it would be lost otherwise.
    if (encoding == TIniEncoding::ieLatin1 && !FitsLatin1(text))
        encoding = TIniEncoding::ieUtf8;
    return ByteOrderMark(encoding) + Encoded(text, encoding);
}

// Saves in one of three ways: a put-off save joins the queue, the window's thread hands its bytes
// to the settings writer, and other threads write here. Only the last throws EIniFileError when
// writing fails; the first two return before anything is on disk and report later.
void TMemIniFile::UpdateFile() const
{
    if (FLaterWrite) {
        TLaterWrite handed = *FLaterWrite;
        // The recorded changes now belong to the queue; without clearing them, a second UpdateFile
        // would hand them over again.
        FLaterWrite->Changes.clear();
        TLaterWrites::Instance().Add(std::move(handed));
        return;
    }
    const QByteArray bytes = ToBytes();
    if (OnWindowThread() && HandToWriter(FFileName, bytes, FLockHandle, FWhenFailed))
        return;
    QString failure;
    if (!WriteSettingsFile(FFileName, bytes, failure))
        throw EIniFileError(failure);
}

TIniFile::TIniFile(const QString &FileName, quint32 TimeoutMs)
    : FFileName(FileName)
    , FTimeoutMs(TimeoutMs)
{
}

bool TIniFile::SectionExists(const QString &Section) const
{
    // Each read loads the file anew and so sees what others have saved since; for many values one
    // TMemIniFile saves the repeated loading.
    return TMemIniFile(FFileName).SectionExists(Section);
}

QStringList TIniFile::ReadSectionValues(const QString &Section) const
{
    return TMemIniFile(FFileName).ReadSectionValues(Section);
}

QString TIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    return TMemIniFile(FFileName).ReadString(Section, Key, Default);
}

int TIniFile::ReadInteger(const QString &Section, const QString &Key, int Default) const
{
    return TMemIniFile(FFileName).ReadInteger(Section, Key, Default);
}

// Runs one change as open, apply and save. Failing to open becomes an exception here, because
// OpenForUpdate only returns null. When the window's thread finds the file busy, this returns with
// the change still queued.
template <typename Change> void TIniFile::Update(Change &&Apply)
{
    QString reason;
    const std::unique_ptr<TMemIniFile> ini = TMemIniFile::OpenForUpdate(FFileName, FTimeoutMs, &reason);
    if (!ini)
        throw EIniFileError(reason);
    Apply(*ini);
    ini->UpdateFile();
}

void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    Update([&](TMemIniFile &ini) { ini.WriteString(Section, Key, Value); });
}

void TIniFile::DeleteKey(const QString &Section, const QString &Key)
{
    Update([&](TMemIniFile &ini) { ini.DeleteKey(Section, Key); });
}

void TIniFile::EraseSection(const QString &Section)
{
    Update([&](TMemIniFile &ini) { ini.EraseSection(Section); });
}

void TIniFile::ReplaceSection(const QString &Section, const QList<QPair<QString, QString>> &Values)
{
    // Erasing and writing share one update, so the section is not saved half replaced. Keys
    // missing from Values disappear, and an empty list just removes the section.
    Update([&](TMemIniFile &ini) {
        ini.EraseSection(Section);
        for (const auto &[key, value] : Values)
            ini.WriteString(Section, key, value);
    });
}

} // namespace foundation
