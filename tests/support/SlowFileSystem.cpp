// A read-only file system for tests that answers every call after a delay,
// as a slow or distant network file system does. Its root holds the
// folder "slow" with QM_SLOW_FS_FILES empty files (100 by default); every
// call waits QM_SLOW_FS_DELAY_MS milliseconds (20 by default) first.
// Its folder "locked" cannot be opened (EACCES). The volume holds 1,000
// blocks of 4 KiB, 250 of them free.
// With QM_SLOW_FS_CALLERS naming a file, every call is appended to it as
// "<caller's thread id> <call> <path>", so a test can tell which of its
// threads asked.
// With QM_SLOW_FS_SHOWN naming a folder, its regular files appear, with
// their content and permissions, in the root's folder "shown" (a script
// there can run).
// Usage: qm_slowfs <mount point> [-f] (the usual libfuse options).
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long FileCount = 100;
long DelayMs = 20;
int CallersFile = -1;
std::string ShownFolder;

void NoteCaller(const char *Call, const char *Path)
{
    if (CallersFile < 0)
        return;
    const std::string line = std::to_string(fuse_get_context()->pid) + ' ' + Call + ' ' + Path + '\n';
    // One write per line with O_APPEND: lines of parallel calls never mix.
    if (::write(CallersFile, line.data(), line.size()) < 0)
        std::perror("qm_slowfs: callers file");
}

void Delay(const char *Call, const char *Path)
{
    NoteCaller(Call, Path);
    std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
}

// The index of "/slow/f<index>", or -1 for another path.
long FileIndexOf(const char *Path)
{
    if (std::strncmp(Path, "/slow/f", 7) != 0)
        return -1;
    char *end = nullptr;
    const long index = std::strtol(Path + 7, &end, 10);
    return *end == '\0' && index >= 0 && index < FileCount ? index : -1;
}

bool IsShownFolder(const char *Path)
{
    return !ShownFolder.empty() && std::strcmp(Path, "/shown") == 0;
}

// The real file behind "/shown/<name>", or empty for another path.
std::string ShownFileOf(const char *Path)
{
    if (ShownFolder.empty() || std::strncmp(Path, "/shown/", 7) != 0 || std::strchr(Path + 7, '/'))
        return {};
    return ShownFolder + '/' + (Path + 7);
}

int ShownGetAttr(const std::string &File, struct stat *Stat)
{
    struct stat real {};
    if (::stat(File.c_str(), &real) != 0)
        return -errno;
    if (!S_ISREG(real.st_mode))
        return -ENOENT;
    Stat->st_mode = real.st_mode;
    Stat->st_size = real.st_size;
    Stat->st_nlink = 1;
    return 0;
}

int ShownReadDir(void *Buffer, fuse_fill_dir_t Fill)
{
    DIR *folder = ::opendir(ShownFolder.c_str());
    if (!folder)
        return -errno;
    while (const dirent *item = ::readdir(folder))
        if (item->d_type == DT_REG)
            Fill(Buffer, item->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(folder);
    return 0;
}

int SlowGetAttr(const char *Path, struct stat *Stat, fuse_file_info *)
{
    Delay("getattr", Path);
    *Stat = {};
    if (const std::string shown = ShownFileOf(Path); !shown.empty())
        return ShownGetAttr(shown, Stat);
    if (std::strcmp(Path, "/") == 0 || std::strcmp(Path, "/slow") == 0 || std::strcmp(Path, "/locked") == 0
        || IsShownFolder(Path)) {
        Stat->st_mode = S_IFDIR | 0755;
        Stat->st_nlink = 2;
        return 0;
    }
    if (FileIndexOf(Path) < 0)
        return -ENOENT;
    Stat->st_mode = S_IFREG | 0644;
    Stat->st_nlink = 1;
    return 0;
}

int SlowOpenDir(const char *Path, fuse_file_info *)
{
    Delay("opendir", Path);
    if (std::strcmp(Path, "/locked") == 0)
        return -EACCES;
    return std::strcmp(Path, "/") == 0 || std::strcmp(Path, "/slow") == 0 || IsShownFolder(Path) ? 0 : -ENOENT;
}

int SlowReadDir(const char *Path, void *Buffer, fuse_fill_dir_t Fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    Delay("readdir", Path);
    Fill(Buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    Fill(Buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    if (std::strcmp(Path, "/") == 0) {
        Fill(Buffer, "slow", nullptr, 0, fuse_fill_dir_flags(0));
        Fill(Buffer, "locked", nullptr, 0, fuse_fill_dir_flags(0));
        if (!ShownFolder.empty())
            Fill(Buffer, "shown", nullptr, 0, fuse_fill_dir_flags(0));
        return 0;
    }
    if (IsShownFolder(Path))
        return ShownReadDir(Buffer, Fill);
    if (std::strcmp(Path, "/slow") != 0)
        return -ENOENT;
    char name[32];
    for (long i = 0; i < FileCount; ++i) {
        std::snprintf(name, sizeof name, "f%ld", i);
        Fill(Buffer, name, nullptr, 0, fuse_fill_dir_flags(0));
    }
    return 0;
}

int SlowOpen(const char *Path, fuse_file_info *Info)
{
    Delay("open", Path);
    if (const std::string shown = ShownFileOf(Path); !shown.empty()) {
        const int fd = ::open(shown.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -errno;
        Info->fh = uint64_t(fd);
        return 0;
    }
    Info->fh = uint64_t(-1);
    return FileIndexOf(Path) < 0 ? -ENOENT : 0;
}

int SlowRead(const char *Path, char *Buffer, size_t Size, off_t Offset, fuse_file_info *Info)
{
    Delay("read", Path);
    if (Info->fh == uint64_t(-1))
        return 0;
    const ssize_t got = ::pread(int(Info->fh), Buffer, Size, Offset);
    return got < 0 ? -errno : int(got);
}

int SlowRelease(const char *, fuse_file_info *Info)
{
    if (Info->fh != uint64_t(-1))
        ::close(int(Info->fh));
    return 0;
}

// A volume of 1,000 blocks of 4 KiB, 250 of them free.
int SlowStatFs(const char *Path, struct statvfs *Stat)
{
    Delay("statfs", Path);
    *Stat = {};
    Stat->f_bsize = 4096;
    Stat->f_frsize = 4096;
    Stat->f_blocks = 1000;
    Stat->f_bfree = 250;
    Stat->f_bavail = 250;
    Stat->f_namemax = 255;
    return 0;
}

long NumberFromEnvironment(const char *Name, long Default)
{
    const char *text = std::getenv(Name);
    return text && *text ? std::strtol(text, nullptr, 10) : Default;
}

} // namespace

int main(int argc, char *argv[])
{
    FileCount = NumberFromEnvironment("QM_SLOW_FS_FILES", FileCount);
    DelayMs = NumberFromEnvironment("QM_SLOW_FS_DELAY_MS", DelayMs);
    if (const char *callers = std::getenv("QM_SLOW_FS_CALLERS"); callers && *callers)
        CallersFile = ::open(callers, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (const char *shown = std::getenv("QM_SLOW_FS_SHOWN"); shown && *shown)
        ShownFolder = shown;
    static const fuse_operations operations = {
        .getattr = SlowGetAttr,
        .open = SlowOpen,
        .read = SlowRead,
        .statfs = SlowStatFs,
        .release = SlowRelease,
        .opendir = SlowOpenDir,
        .readdir = SlowReadDir,
    };
    return fuse_main(argc, argv, &operations, nullptr);
}
