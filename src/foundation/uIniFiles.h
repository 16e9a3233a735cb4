#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QObject;

namespace foundation {

// A settings file that cannot be read, locked or written.
class EIniFileError : public std::runtime_error {
public:
    explicit EIniFileError(const QString &Message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// Text encodings an INI file may come in; a file is written back in the one it
// was read in, and a new file is UTF-8 without a byte-order mark.
enum class TIniEncoding { ieUtf8, ieUtf8Bom, ieUtf16LE, ieUtf16BE, ieLatin1 };

// The in-memory INI object: the whole file is read when the object is created;
// section and key names match without regard to case; comments, unknown lines
// and the order of everything are kept; a new key goes to the end of its
// section and a new section to the end of the file. Nothing reaches the disk
// before UpdateFile(), which replaces the file atomically.
class TMemIniFile {
public:
    enum TOpenMode {
        omRead,   // read only; no lock
        omUpdate, // holds the file's advisory lock until destroyed (read-modify-write)
    };

    // Reads FileName (a missing file gives an empty object). Raises
    // EIniFileError when the file exists but cannot be read, or, in omUpdate
    // mode, when another writer holds the lock (on the window's thread, its
    // own save still waiting for the settings writer is no other writer).
    explicit TMemIniFile(const QString &FileName, TOpenMode Mode = omRead);
    ~TMemIniFile();
    TMemIniFile(const TMemIniFile &) = delete;
    TMemIniFile &operator=(const TMemIniFile &) = delete;

    // Opens the file in omUpdate mode. Off the window's thread it tries again
    // every 100 ms while the file is busy or unreadable, for at most
    // TimeoutMs; nothing when time runs out, with the last reason in
    // LastError. The window's thread never waits: while another writer holds
    // the file, it gets the file as it reads now, and what it changes is
    // written by UpdateFile once the file is free (tried again every 100 ms
    // for at most TimeoutMs, in the order the changes were made). When that
    // finally fails, or the settings writer cannot write what the window's
    // thread saved (see UpdateFile), WhenFailed (by default the settings
    // failure reporter) is told, in a message naming the file and the reason.
    static std::unique_ptr<TMemIniFile> OpenForUpdate(const QString &FileName, quint32 TimeoutMs,
                                                      QString *LastError = nullptr,
                                                      std::function<void(const QString &Message)> WhenFailed = {});
    // Whether the changes wait for the file to be free (see OpenForUpdate).
    bool WritesLater() const { return FLaterWrite != nullptr; }

    QString FileName() const { return FFileName; }
    TIniEncoding Encoding() const { return FEncoding; }

    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Key) const;
    QStringList ReadSections() const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString &Section) const;
    // "name=value" lines of the section, in file order.
    QStringList ReadSectionValues(const QString &Section) const;

    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else gives Default.
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;
    bool ReadBool(const QString &Section, const QString &Key, bool Default) const;
    // ISO 8601 first, then the locale's short date and long time forms.
    QDateTime ReadDateTime(const QString &Section, const QString &Key, const QDateTime &Default) const;

    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void WriteInteger(const QString &Section, const QString &Key, int Value);
    void WriteBool(const QString &Section, const QString &Key, bool Value);
    void WriteDateTime(const QString &Section, const QString &Key, const QDateTime &Value);

    void DeleteKey(const QString &Section, const QString &Key);
    void EraseSection(const QString &Section);

    // The file's whole text as it would be written.
    QByteArray ToBytes() const;
    // Writes the whole file through a temporary file in the same folder, synced
    // to disk and renamed over the old one, so a failure (full disk, missing
    // folder) leaves the previous file untouched; a file that holds these
    // bytes already is left as it is. Raises EIniFileError. An object that
    // writes later hands its changes over instead. On the window's thread
    // the bytes go to the settings writer (uSettingsWriter.h) and the call
    // returns at once: reads see them from then on, the file's lock is kept
    // until they are on disk, and a failure to write them is told there to
    // the WhenFailed of OpenForUpdate, else to the settings failure reporter.
    void UpdateFile() const;

    using TChange = std::function<void(TMemIniFile &)>;
    struct TLaterWrite;

private:
    struct TLine {
        QString Text;
        QString Key;
        QString Value;
        bool IsKey = false;
    };
    struct TSection {
        QString Name;
        QString Header;
        QList<TLine> Lines;
    };

    void Load(const QByteArray &Bytes);
    void Record(TChange Change);
    void IndexSections();
    static QString IndexKey(const QString &Section);
    const TSection *FindSection(const QString &Section) const;
    TSection *FindSection(const QString &Section);
    static const TLine *FindKey(const TSection &Section, const QString &Key);
    TSection &SectionForWriting(const QString &Section);

    QString FFileName;
    TIniEncoding FEncoding = TIniEncoding::ieUtf8;
    QString FLineBreak = QStringLiteral("\n");
    bool FEndsWithLineBreak = true;
    QList<TLine> FPreamble;
    QList<TSection> FSections;
    // Case-folded name -> position in FSections of the first section of that name.
    QHash<QString, qsizetype> FSectionIndex;
    // An flock on a lasting, empty ".<name>.lock" file beside the INI file: it
    // needs no free space, and the system drops it when its holder dies.
    int FLockHandle = -1;
    // Told when the settings writer cannot write a save (see OpenForUpdate).
    std::function<void(const QString &Message)> FWhenFailed;
    // Only while the file is held by another writer: the changes to make
    // once it is free.
    std::shared_ptr<TLaterWrite> FLaterWrite;
};

// Told when a settings file could not be written once it was free again,
// with a message naming the file and the reason; by default a warning
// window (or the log without a window); an empty one puts the default back.
void SetSettingsWriteFailureReporter(std::function<void(const QString &Message)> Reporter);
// Saves not yet on disk: changes waiting for their settings file to be free,
// and saves the settings writer has still to write.
int PendingSettingsWrites();
// Then runs once the saves the window's thread handed to the settings
// writer so far are on disk (or failed): at once when none waits, else
// later on the window's thread, and not at all once Context is gone. Other
// processes of ours read the settings files from the disk: one is started,
// or handed its work, through this.
void WhenSettingsWritten(QObject *Context, std::function<void()> Then);

// The direct-write INI object: every read looks at the file as it is now and
// every write is a locked read-modify-write that reaches the disk at once.
class TIniFile {
public:
    explicit TIniFile(const QString &FileName, quint32 TimeoutMs = 5000);

    QString FileName() const { return FFileName; }
    bool SectionExists(const QString &Section) const;
    QStringList ReadSectionValues(const QString &Section) const;
    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    int ReadInteger(const QString &Section, const QString &Key, int Default) const;

    // Each raises EIniFileError when the file cannot be written; on the
    // window's thread a failed write is told later (see UpdateFile).
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void DeleteKey(const QString &Section, const QString &Key);
    void EraseSection(const QString &Section);
    // Erases the section and writes the "name=value" pairs in one update.
    void ReplaceSection(const QString &Section, const QList<QPair<QString, QString>> &Values);

private:
    template <typename Change> void Update(Change &&Apply);

    QString FFileName;
    quint32 FTimeoutMs;
};

} // namespace foundation
