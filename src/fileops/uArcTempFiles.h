#pragma once

#include <QString>

#include <sys/types.h>

// Files that appear under their final names only once complete: extracted
// entries and rewritten archives. Where the file system allows, such a file
// has no name at all until then, so a killed process leaves nothing behind;
// elsewhere it has a hidden name that carries the writer's process id, and
// the next operation in that folder removes what a writer that no longer
// runs left there.
namespace fileops {

class TArcTempFile {
public:
    // A new file in Folder with the given permissions (under no mask; 0600
    // under the mask); its hidden name starts with Prefix (".qm-extract-",
    // ".qm-archive-").
    // MayBeUnnamed false: a file that a later step opens by its name.
    TArcTempFile(const QString &Folder, const QString &Prefix, mode_t Mode, bool MayBeUnnamed = true);
    ~TArcTempFile();
    TArcTempFile(const TArcTempFile &) = delete;
    TArcTempFile &operator=(const TArcTempFile &) = delete;

    bool IsOpen() const { return FFd >= 0; }
    int Handle() const { return FFd; }
    // The error of a failed creation or commit.
    int Error() const { return FError; }
    // Whether the file has no name yet.
    bool IsUnnamed() const { return FUnnamed; }
    // A path that reads the file while it is open, named or not.
    QString ReadablePath() const;
    // Appends all of Data, in writes of at most WritePiece bytes; false
    // with Error() set.
    bool Write(const void *Data, qsizetype Size);
    // Writes of a megabyte, each filling a large block of the page cache,
    // were seen to take several times longer on a virtual machine from one
    // run to the next; pieces of this size kept the time steady.
    static constexpr qsizetype WritePiece = 128 << 10;
    // Puts the file at Target in one step, replacing what is there (a link
    // there is replaced, never written through). False with Error() set.
    bool CommitAs(const QString &Target);

private:
    void SetModeUnlessCreatedWith(mode_t Mode);

    QString FFolder;
    QString FPrefix;
    QString FNamedPath;
    int FFd = -1;
    int FError = 0;
    bool FUnnamed = false;
    bool FCommitted = false;
};

// A fresh hidden name in Folder for a writer of this process.
QString ArcTempFileName(const QString &Folder, const QString &Prefix);

// Removes the files with our hidden temporary names in Folder whose writer
// process no longer runs; only regular files of this user.
void RemoveLeftoversOfDeadWriters(const QString &Folder);

// Unnamed files are used where the file system takes them (the default);
// off, every temporary file gets its hidden name, as on file systems
// without them.
void SetUnnamedArcTempFiles(bool Allowed);

} // namespace fileops
