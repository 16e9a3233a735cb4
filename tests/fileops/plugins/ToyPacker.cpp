// A packer plug-in for the tests, written as outside code would be: it
// declares the interface's records itself and exports the C entry points.
// It serves a toy container:
//
//   QMTOY1\n
//   then per entry a line  "<kind> <size> <dostime> <attr> <check> <name>\n"
//   followed by <size> bytes of data (kind F) or none (kind D).
//
// <check> is the sum of the data bytes modulo 2^32; an entry whose data does
// not match is written out in full and then reported as damaged, as a
// plug-in that finds the fault at the end of a file does. Kind N stands for
// a file whose header fills the whole name field with no terminator.
//
// Variants, chosen at build time: TOY_NO_DATA_PROC lacks the data callback
// setter, TOY_NO_CLOSE lacks a required entry point, TOY_HANG_HEADER and
// TOY_HANG_EXTRACT never return from reading a header or extracting a file
// while the file named by TOY_HANG_FILE exists (they create TOY_HANG_FILE
// with ".entered" appended once they hang).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" {

struct tOpenArchiveData {
    char *ArcName;
    int OpenMode;
    int OpenResult;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

struct tHeaderData {
    char ArcName[260];
    char FileName[260];
    int Flags;
    int PackSize;
    int UnpSize;
    int HostOS;
    int FileCRC;
    int FileTime;
    int UnpVer;
    int Method;
    int FileAttr;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

typedef int (*tProcessDataProc)(char *FileName, int Size);

}

namespace {

constexpr int E_END_ARCHIVE = 10;
constexpr int E_BAD_DATA = 12;
constexpr int E_BAD_ARCHIVE = 13;
constexpr int E_UNKNOWN_FORMAT = 14;
constexpr int E_EOPEN = 15;
constexpr int E_ECREATE = 16;
constexpr int E_EWRITE = 19;
constexpr int E_EABORTED = 21;
constexpr int PK_SKIP = 0;
constexpr int PK_EXTRACT = 2;
constexpr const char Magic[] = "QMTOY1\n";
// Small blocks, so the data callback is called several times per file.
constexpr size_t BlockSize = 1024;

struct Archive {
    FILE *File = nullptr;
    long DataSize = 0;
    unsigned long Check = 0;
    bool HasData = false;
    tProcessDataProc DataProc = nullptr;
};

#if defined(TOY_HANG_HEADER) || defined(TOY_HANG_EXTRACT)
// Stuck as a plug-in caught in a system call is: no callback, no return.
void HangWhileHeld()
{
    const char *held = std::getenv("TOY_HANG_FILE");
    if (!held)
        return;
    if (FILE *entered = std::fopen((std::string(held) + ".entered").c_str(), "w"))
        std::fclose(entered);
    while (::access(held, F_OK) == 0)
        ::usleep(20000);
}
#endif

bool HasMagic(FILE *File)
{
    char head[sizeof Magic - 1];
    return std::fread(head, 1, sizeof head, File) == sizeof head && std::memcmp(head, Magic, sizeof head) == 0;
}

bool ReadLine(FILE *File, std::string &Line)
{
    Line.clear();
    for (int c = std::fgetc(File); c != EOF; c = std::fgetc(File)) {
        if (c == '\n')
            return true;
        Line += char(c);
    }
    return !Line.empty();
}

int Extract(Archive &Arc, const char *DestName)
{
#ifdef TOY_HANG_EXTRACT
    HangWhileHeld();
#endif
    FILE *out = std::fopen(DestName, "wb");
    if (!out)
        return E_ECREATE;
    unsigned long sum = 0;
    char block[BlockSize];
    for (long left = Arc.DataSize; left > 0;) {
        const size_t want = size_t(left) < BlockSize ? size_t(left) : BlockSize;
        const size_t got = std::fread(block, 1, want, Arc.File);
        if (got != want) {
            std::fclose(out);
            return E_BAD_DATA;
        }
        for (size_t i = 0; i < got; ++i)
            sum += static_cast<unsigned char>(block[i]);
        if (std::fwrite(block, 1, got, out) != got) {
            std::fclose(out);
            return E_EWRITE;
        }
        left -= long(got);
        if (Arc.DataProc && Arc.DataProc(const_cast<char *>(DestName), int(got)) == 0) {
            std::fclose(out);
            return E_EABORTED;
        }
    }
    std::fclose(out);
    if ((sum & 0xffffffffUL) != Arc.Check)
        return E_BAD_ARCHIVE;
    if (Arc.DataProc) {
        // The file's own percentage, then the whole archive's, which the
        // host does not follow.
        Arc.DataProc(const_cast<char *>(DestName), -100);
        Arc.DataProc(const_cast<char *>(DestName), -1050);
    }
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *OpenArchive(tOpenArchiveData *ArchiveData)
{
    FILE *file = std::fopen(ArchiveData->ArcName, "rb");
    if (!file) {
        ArchiveData->OpenResult = E_EOPEN;
        return nullptr;
    }
    if (!HasMagic(file)) {
        std::fclose(file);
        ArchiveData->OpenResult = E_UNKNOWN_FORMAT;
        return nullptr;
    }
    auto *arc = new Archive;
    arc->File = file;
    return arc;
}

__attribute__((visibility("default"))) int ReadHeader(void *Handle, tHeaderData *HeaderData)
{
    auto &arc = *static_cast<Archive *>(Handle);
#ifdef TOY_HANG_HEADER
    HangWhileHeld();
#endif
    std::string line;
    if (!ReadLine(arc.File, line))
        return E_END_ARCHIVE;
    char kind = 0;
    long size = 0;
    long dosTime = 0;
    int attr = 0;
    unsigned long check = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%c %ld %ld %d %lu %n", &kind, &size, &dosTime, &attr, &check, &used) < 5 ||
        size < 0)
        return E_BAD_ARCHIVE;
    const std::string name = line.substr(size_t(used));
    if (kind == 'N')
        std::memset(HeaderData->FileName, 'n', sizeof HeaderData->FileName);
    else
        std::snprintf(HeaderData->FileName, sizeof HeaderData->FileName, "%s", name.c_str());
    HeaderData->PackSize = int(size);
    HeaderData->UnpSize = int(size);
    HeaderData->HostOS = 3;
    HeaderData->FileCRC = int(check);
    HeaderData->FileTime = int(dosTime);
    HeaderData->UnpVer = 20;
    HeaderData->Method = 48;
    HeaderData->FileAttr = attr | (kind == 'D' ? 0x10 : 0);
    arc.DataSize = kind == 'D' ? 0 : size;
    arc.Check = check;
    arc.HasData = true;
    return 0;
}

__attribute__((visibility("default"))) int ProcessFile(void *Handle, int Operation, char *, char *DestName)
{
    auto &arc = *static_cast<Archive *>(Handle);
    if (!arc.HasData)
        return E_BAD_DATA;
    arc.HasData = false;
    if (Operation == PK_EXTRACT && DestName)
        return Extract(arc, DestName);
    if (Operation != PK_SKIP)
        return E_BAD_DATA;
    return std::fseek(arc.File, arc.DataSize, SEEK_CUR) == 0 ? 0 : E_BAD_DATA;
}

#ifndef TOY_NO_CLOSE
__attribute__((visibility("default"))) int CloseArchive(void *Handle)
{
    auto *arc = static_cast<Archive *>(Handle);
    std::fclose(arc->File);
    delete arc;
    return 0;
}
#endif

#ifndef TOY_NO_DATA_PROC
__attribute__((visibility("default"))) void SetProcessDataProc(void *Handle, tProcessDataProc DataProc)
{
    if (Handle)
        static_cast<Archive *>(Handle)->DataProc = DataProc;
}
#endif

// Claims to pack and delete too: the host must still not offer either.
__attribute__((visibility("default"))) int GetPackerCaps()
{
    return 1 | 2 | 4 | 8 | 64;
}

__attribute__((visibility("default"))) int CanYouHandleThisFile(char *FileName)
{
    FILE *file = std::fopen(FileName, "rb");
    if (!file)
        return 0;
    const bool ours = HasMagic(file);
    std::fclose(file);
    return ours ? 1 : 0;
}

}
