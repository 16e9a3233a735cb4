// A lister plug-in for the tests. It "shows" any file that exists by
// answering a window token (no real window), and records what the host
// hands it, which the tests read through the Test* exports. Built in
// variants: WLX_THROWS makes loading throw, WLX_MINIMAL exports ListLoad alone.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using ListWindow = std::uintptr_t;

struct TListDefaultParams {
    std::int32_t Size;
    std::int32_t PluginInterfaceVersionLow;
    std::int32_t PluginInterfaceVersionHi;
    char DefaultIniName[260];
};

struct TListRect {
    std::int32_t Left, Top, Right, Bottom;
};

namespace {

constexpr ListWindow Token = 0x5157;
TListDefaultParams LastParams {};
int LastFlags = -1;
int LastCommand = -1;
int LastCommandParam = -1;
int Closed = 0;
std::string LastFile;

bool Exists(const char *Path)
{
    std::FILE *file = std::fopen(Path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

extern "C" {

ListWindow ListLoad(ListWindow, char *File, int ShowFlags)
{
#ifdef WLX_THROWS
    throw std::runtime_error("plug-in failure");
#endif
    LastFlags = ShowFlags;
    LastFile = File;
    return Exists(File) ? Token : 0;
}

#ifndef WLX_MINIMAL
ListWindow ListLoadW(ListWindow Parent, char16_t *File, int ShowFlags)
{
    std::string narrow;
    for (const char16_t *c = File; *c; ++c)
        narrow.push_back(*c < 0x80 ? char(*c) : '?');
    return ListLoad(Parent, narrow.data(), ShowFlags);
}

int ListLoadNext(ListWindow, ListWindow, char *File, int ShowFlags)
{
    LastFlags = ShowFlags;
    LastFile = File;
    return Exists(File) ? 0 : 1;
}

void ListCloseWindow(ListWindow)
{
    ++Closed;
}

void ListSetDefaultParams(TListDefaultParams *Params)
{
    LastParams = *Params;
}

int ListSendCommand(ListWindow, int Command, int Parameter)
{
    LastCommand = Command;
    LastCommandParam = Parameter;
    return 0;
}

int ListPrint(ListWindow, char *, char *, int, TListRect *Margins)
{
    return Margins->Left >= 0 ? 0 : 1;
}

int ListSearchText(ListWindow, char *Text, int SearchParameter)
{
    LastFlags = SearchParameter;
    return std::strcmp(Text, "absent") == 0 ? 1 : 0;
}

int ListSearchDialog(ListWindow, int FindNext)
{
    return FindNext ? 0 : 1;
}
#endif

// What the tests read back.
const TListDefaultParams *TestLastParams()
{
    return &LastParams;
}
int TestLastFlags()
{
    return LastFlags;
}
int TestLastCommand()
{
    return LastCommand * 1000 + LastCommandParam;
}
int TestClosed()
{
    return Closed;
}
const char *TestLastFile()
{
    return LastFile.c_str();
}
}
