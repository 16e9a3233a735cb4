#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class QProcess;

// The metadata of a file as ExifTool reads it. One ExifTool process runs in
// its stay-open mode for the life of the driver and answers one request at
// a time on its standard output. The driver blocks while a request runs:
// it belongs on a worker thread (see uQMMetadataMM for the asynchronous
// front the windows use).
namespace viewer {

// ExifTool's family-2 groups, in the order of the group lists.
enum TETGroupCategories {
    CatAudio,
    CatAuthor,
    CatCamera,
    CatDevice,
    CatDocument,
    CatExifTool,
    CatImage,
    CatLocation,
    CatOther,
    CatPreview,
    CatPrinting,
    CatTime,
    CatUnknown,
    CatVideo,
};
inline constexpr int ETGroupCount = CatVideo + 1;
using TETGroupCategoriesArray = QList<TETGroupCategories>;

// The reply's name of a group ("Audio" ... "Video").
QString ETGroupName(TETGroupCategories Group);
// The group of an exact, case-sensitive name.
std::optional<TETGroupCategories> ETGroupOfName(const QString &Name);

struct TDescValNum {
    QString InternalName;
    QString Description;
    QString Value;
    QString NumericValue;
    bool Exists = false;
    bool HasNumericValue = false;
};

// One tag of a reply. The fields stay apart, so a value holding "=" is
// never split into a bogus numeric value.
struct TExifTag {
    QString Name;
    QString Description;
    QString Value;
    QString NumericValue;
    bool HasNumericValue = false;
};

// Everything one reply gave, by group; a group the reply did not have is
// absent (not an empty list).
struct TExifReply {
    QString FileName;
    QStringList Lines; // the raw reply, one line per item
    std::array<std::optional<QList<TExifTag>>, ETGroupCount> Groups;

    bool HasGroup(TETGroupCategories Group) const { return Groups[Group].has_value(); }
    // The group's list in text form: the group name, then one
    // "Name=Description=Value[=NumericValue]" line per tag, with control
    // characters written as \b \f \n \r \t. Empty without the group.
    QStringList GroupLines(TETGroupCategories Group) const;
    // Name ignoring case, the first match wins; a record with both flags
    // false when the group or the tag is missing.
    TDescValNum Record(TETGroupCategories Group, const QString &Name) const;
};

// Parses the JSON of one reply (an array holding one object, grouped by
// family 2, long form). Anything else gives no groups.
TExifReply ParseExifToolReply(const QString &FileName, const QByteArray &Json);

// Writes the five control characters as two-character escapes.
QString EscapeControlCharacters(const QString &Text);

class TExifToolStayOpen {
public:
    TExifToolStayOpen();
    ~TExifToolStayOpen();
    TExifToolStayOpen(const TExifToolStayOpen &) = delete;
    TExifToolStayOpen &operator=(const TExifToolStayOpen &) = delete;

    // The arguments the tool is started with; requests add the file,
    // "-lang" and its code.
    static QStringList StartArguments();
    // The executable used when none is set.
    static QString DefaultExifToolPath();

    QString Language() const { return FLanguage; }
    void SetLanguage(const QString &Code) { FLanguage = Code; }
    QString ExifToolPath() const { return FExifToolPath; }
    // Takes the path only while none is set: the first one stays.
    void SetExifToolPath(const QString &Path);
    TETGroupCategoriesArray SelectedGroups() const { return FSelectedGroups; }
    void SetSelectedGroups(const TETGroupCategoriesArray &Groups);
    // Limit for one whole request, from writing it to the end of its
    // reply. When it passes, the tool is stopped and the next request
    // starts a new one, so a late reply can never be taken for the next.
    int ReplyTimeoutMs() const { return FReplyTimeoutMs; }
    void SetReplyTimeoutMs(int Ms) { FReplyTimeoutMs = Ms; }
    // Set from another thread, it ends a request under way within a moment
    // and makes the tool stop at once rather than finish politely.
    void SetStopFlag(std::shared_ptr<const std::atomic_bool> Flag) { FStop = std::move(Flag); }

    // Starts the tool unless it runs already; false when it cannot start.
    bool StartupET();
    bool IsStarted() const;
    // The process id of the running tool, 0 when none.
    qint64 InternalProcess() const;
    // Ends the stay-open run and waits a little for the tool to leave;
    // nothing when no tool runs.
    void CloseExifTool();

    // One request for the file, raw bytes of its name or the name as text
    // (see platform/FileNameCodec.h). True when the reply had at least two
    // lines. On false, LastError() names the file and the reason.
    bool GetExifInfo(const QString &FileName);
    bool GetExifInfoRaw(const QByteArray &RawPath);
    QString CurrentFilename() const { return FReply.FileName; }
    QString LastError() const { return FLastError; }
    const TExifReply &Reply() const { return FReply; }

    TDescValNum GetExifInfoRecord(const QString &GroupName, const QString &Name) const;
    QStringList Tags(TETGroupCategories Group) const { return FReply.GroupLines(Group); }
    QStringList TagsAudio() const { return Tags(CatAudio); }
    QStringList TagsAuthor() const { return Tags(CatAuthor); }
    QStringList TagsCamera() const { return Tags(CatCamera); }
    QStringList TagsDevice() const { return Tags(CatDevice); }
    QStringList TagsDocument() const { return Tags(CatDocument); }
    QStringList TagsExifTool() const { return Tags(CatExifTool); }
    QStringList TagsImage() const { return Tags(CatImage); }
    QStringList TagsLocation() const { return Tags(CatLocation); }
    QStringList TagsOther() const { return Tags(CatOther); }
    QStringList TagsPreview() const { return Tags(CatPreview); }
    QStringList TagsPrinting() const { return Tags(CatPrinting); }
    QStringList TagsTime() const { return Tags(CatTime); }
    QStringList TagsUnknown() const { return Tags(CatUnknown); }
    QStringList TagsVideo() const { return Tags(CatVideo); }
    // All groups joined in group order; built once per reply.
    const QStringList &TagsAll();
    // The selected groups joined in their order, groups without a list
    // skipped; built once per reply.
    const QStringList &TagsSelectedGroups();

private:
    std::optional<QByteArray> Exchange(const QByteArray &Request, const QByteArray &Marker, const QString &Shown);
    void StopProcess();
    bool StopAsked() const { return FStop && FStop->load(); }
    void ClearReply(const QString &FileName);

    QString FLanguage = QStringLiteral("en");
    QString FExifToolPath;
    TETGroupCategoriesArray FSelectedGroups;
    int FReplyTimeoutMs = 10000;
    quint64 FRequestNumber = 0;
    std::unique_ptr<QProcess> FProcess;
    std::shared_ptr<const std::atomic_bool> FStop;
    TExifReply FReply;
    QString FLastError;
    std::optional<QStringList> FTagAllList;
    std::optional<QStringList> FTagSelectedGroupList;
};

} // namespace viewer

Q_DECLARE_METATYPE(viewer::TExifReply)
