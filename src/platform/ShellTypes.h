#pragma once

#include <QtGlobal>

#include <stdexcept>

// Result codes, flag words and folder ids of the shell namespace. The values
// are the ones the file manager's code was written against, so that code
// keeps comparing and combining them as it always did.
namespace platform {

using HRESULT = qint32;

constexpr HRESULT MakeFailure(quint32 code) { return static_cast<HRESULT>(code); }
constexpr HRESULT HResultFromWin32(quint32 error) { return MakeFailure(0x80070000u | (error & 0xFFFFu)); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002u);
constexpr HRESULT E_POINTER = MakeFailure(0x80004003u);
constexpr HRESULT E_FAIL = MakeFailure(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = MakeFailure(0x80070005u);

constexpr quint32 ERROR_FILE_NOT_FOUND = 2;
constexpr quint32 ERROR_PATH_NOT_FOUND = 3;
constexpr quint32 ERROR_FILENAME_EXCED_RANGE = 206;
constexpr quint32 ERROR_DIRECTORY = 267;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// Maps a POSIX error number onto the result code a caller tests for.
HRESULT HResultFromErrno(int error);

// Attribute bits asked of and answered by IShellFolder::GetAttributesOf.
constexpr quint32 SFGAO_CANCOPY = 0x1;
constexpr quint32 SFGAO_CANMOVE = 0x2;
constexpr quint32 SFGAO_CANLINK = 0x4;
constexpr quint32 SFGAO_CANRENAME = 0x10;
constexpr quint32 SFGAO_CANDELETE = 0x20;
constexpr quint32 SFGAO_HASPROPSHEET = 0x40;
constexpr quint32 SFGAO_DROPTARGET = 0x100;
constexpr quint32 SFGAO_GHOSTED = 0x8000;
constexpr quint32 SFGAO_LINK = 0x10000;
constexpr quint32 SFGAO_SHARE = 0x20000;
constexpr quint32 SFGAO_READONLY = 0x40000;
constexpr quint32 SFGAO_HIDDEN = 0x80000;
constexpr quint32 SFGAO_STREAM = 0x400000;
constexpr quint32 SFGAO_REMOVABLE = 0x2000000;
constexpr quint32 SFGAO_COMPRESSED = 0x4000000;
constexpr quint32 SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr quint32 SFGAO_FOLDER = 0x20000000;
constexpr quint32 SFGAO_FILESYSTEM = 0x40000000;
constexpr quint32 SFGAO_HASSUBFOLDER = 0x80000000;

// Display-name kinds of IShellFolder::GetDisplayNameOf.
constexpr quint32 SHGDN_NORMAL = 0;
constexpr quint32 SHGDN_INFOLDER = 0x1;
constexpr quint32 SHGDN_FOREDITING = 0x1000;
constexpr quint32 SHGDN_FORADDRESSBAR = 0x4000;
constexpr quint32 SHGDN_FORPARSING = 0x8000;

// What IShellFolder::EnumObjects lists.
constexpr quint32 SHCONTF_FOLDERS = 0x20;
constexpr quint32 SHCONTF_NONFOLDERS = 0x40;
constexpr quint32 SHCONTF_INCLUDEHIDDEN = 0x80;

// Drop effects; equal to Qt::CopyAction, Qt::MoveAction and Qt::LinkAction.
constexpr quint32 DROPEFFECT_NONE = 0;
constexpr quint32 DROPEFFECT_COPY = 1;
constexpr quint32 DROPEFFECT_MOVE = 2;
constexpr quint32 DROPEFFECT_LINK = 4;

// Special folder ids.
constexpr int CSIDL_DESKTOP = 0x00;
constexpr int CSIDL_CONTROLS = 0x03;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_BITBUCKET = 0x0A;
constexpr int CSIDL_MYMUSIC = 0x0D;
constexpr int CSIDL_MYVIDEO = 0x0E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr int CSIDL_DRIVES = 0x11;
constexpr int CSIDL_NETWORK = 0x12;
constexpr int CSIDL_TEMPLATES = 0x15;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
constexpr int CSIDL_SYSTEM = 0x25;
constexpr int CSIDL_MYPICTURES = 0x27;
constexpr int CSIDL_PROFILE = 0x28;

// Raised for text that does not convert (malformed numbers, item-list texts).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised where a failed namespace call is an error to the caller.
class EOleSysError : public std::runtime_error {
public:
    EOleSysError(const std::string &message, HRESULT errorCode)
        : std::runtime_error(message), ErrorCode(errorCode) {}
    const HRESULT ErrorCode;
};

} // namespace platform
