#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QWidget;

namespace viewer {

// An open file, closed with the object.
class TNyFileHandle {
public:
    TNyFileHandle() = default;
    explicit TNyFileHandle(int descriptor) : FDescriptor(descriptor) {}
    ~TNyFileHandle();
    TNyFileHandle(TNyFileHandle &&other) noexcept;
    TNyFileHandle &operator=(TNyFileHandle &&other) noexcept;
    TNyFileHandle(const TNyFileHandle &) = delete;
    TNyFileHandle &operator=(const TNyFileHandle &) = delete;

    bool IsValid() const { return FDescriptor >= 0; }
    int Descriptor() const { return FDescriptor; }
    void Close();

private:
    int FDescriptor = -1;
};

bool PathExists(const QString &path, bool &isFolder);
bool IsExistingFile(const QString &path);
// Drops one trailing "/", but the root folder stays "/".
QString DropTrailingBackslashW(const QString &path);
bool IsExistingFolder(const QString &path);
// A regular file opened for reading; invalid for anything else, so a pipe
// or a folder never blocks or fools a caller.
TNyFileHandle OpenFileForRead(const QString &path);
// Replaces the destination only once the copy is complete.
bool CopyFileOverwrite(const QString &source, const QString &destination);
bool IsFileReadable(const QString &path);
qint64 GetFileSizeByName(const QString &path);
qint64 GetFileSizeByHandle(const TNyFileHandle &handle);
bool GetFileSizeAndTime(const QString &path, qint64 &size, QDateTime &lastWrite);
// Paths have no short form here: the path itself when it exists, else empty.
QString GetShortPath(const QString &path);
// Opens web and mail addresses only (http, https, ftp, mailto; "www." is
// taken for http); anything else, programs and local files included, is
// refused with False.
bool OpenURL(const QString &url, QWidget *owner);

// Content sniffing from the start of the file.
bool IsUnicodeBOM(const TNyFileHandle &handle);
bool IsUtf8BOM(const TNyFileHandle &handle);
bool IsRtfFile(const TNyFileHandle &handle);
bool IsWebText(const TNyFileHandle &handle);
void DetectRtfAndUtf8(const QString &path, bool &isRtf, bool &isUtf8);
bool IsTextFile(const TNyFileHandle &handle, quint32 bufferSizeKB, bool detectOEM, bool detectUTF8,
                bool &isOEM, bool &isUTF8);

void AddTrailingBackslashA(QByteArray &path);
// The path's bytes when it names a readable file or an existing folder
// (a folder ends with "/"), else empty.
QByteArray GetAnsiSafeFileName(const QString &path);
bool RemoveFile(const QString &path);
QString ExpandToFullPath(const QString &fileName);
// The folder for temporary files, ending with "/".
QString GetTempFolder();

} // namespace viewer
