#pragma once

#include <QtGlobal>

// The values of the Windows platform that the design's code and its stored
// data use, defined once here.
namespace platform {

// File attribute bits of find data and item-identifier lists.
constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x1;
constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr quint32 FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr quint32 FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr quint32 FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr quint32 FILE_ATTRIBUTE_COMPRESSED = 0x800;
// Bits only the file search sets (see FindFileW.h) or that are never set
// here, kept so that stored search criteria keep their meaning.
constexpr quint32 FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr quint32 FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr quint32 FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr quint32 FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr quint32 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr quint32 FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr quint32 FILE_ATTRIBUTE_VIRTUAL = 0x10000;

// The normal window show command. The window manager decides how the
// windows of launched programs appear, so launching and links take show
// commands and ignore them.
constexpr int SW_SHOWNORMAL = 1;

} // namespace platform
