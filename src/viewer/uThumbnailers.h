#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace viewer {

// One freedesktop thumbnailer: a "*.thumbnailer" file of a "thumbnailers"
// folder under the XDG data folders, whose [Thumbnailer Entry] group names
// the program (Exec, with the field codes %i input path, %u input URI,
// %o output PNG, %s size, %% a percent sign), an optional TryExec and the
// MIME types it takes.
struct TThumbnailerEntry {
    QString FileName;
    QString TryExec;
    QString Exec;
    QStringList MimeTypes;
};

// A thumbnailer file larger than this is refused.
constexpr qint64 ThumbnailerFileMaxSize = 64 * 1024;
// What a thumbnailer may take and give.
constexpr int ThumbnailerDefaultTimeLimitMs = 10000;
constexpr qint64 ThumbnailerMaxOutputBytes = 32 * 1024 * 1024;
constexpr int ThumbnailerMaxOutputSide = 4096;

// The entry of a thumbnailer file's text; nothing, with the reason, when
// the group, its Exec or its MIME types are missing.
std::optional<TThumbnailerEntry> ParseThumbnailerFile(const QByteArray &Text, QString *Error = nullptr);

// The argument vector of an Exec line (the program first): quoted
// arguments as the desktop-entry format has them, each field code filled
// as platform::ExpandFieldCodes does, so a path never splits or joins
// arguments nor becomes shell code. Nothing, with the reason, for broken
// quoting or an unknown field code.
std::optional<QStringList> ThumbnailerArguments(const QString &Exec, const QString &InputPath,
                                                const QString &OutputPath, int Size, QString *Error = nullptr);

// $XDG_DATA_HOME/thumbnailers, then thumbnailers under each of
// $XDG_DATA_DIRS, in that order of precedence.
QStringList ThumbnailerFolders();

// The first thumbnailer that takes the MIME type (or one of its aliases)
// and whose TryExec program exists; a file name met before hides the same
// name in later folders.
std::optional<TThumbnailerEntry> FindThumbnailer(const QString &MimeType);
// The same for a file's MIME type, by name and content.
std::optional<TThumbnailerEntry> FindThumbnailerForFile(const QString &FilePath);

// Runs the thumbnailer on the file (never through a shell, ended after the
// time limit) and reads the PNG it wrote. A null image, with the reason
// naming the file, when it fails, takes too long or writes nothing usable.
QImage RunThumbnailer(const TThumbnailerEntry &Entry, const QString &FilePath, int Size,
                      int TimeLimitMs = ThumbnailerDefaultTimeLimitMs, QString *Error = nullptr);

} // namespace viewer
