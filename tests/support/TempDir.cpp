#include "TempDir.h"

#include "EventWait.h"

#include "foundation/uSettingsWriter.h"
#include "platform/FileNameCodec.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Created through the raw bytes of the path, so that a fixture may hold
// names that are not UTF-8 (written as text through the file name codec).
bool MakeFolders(const QByteArray &rawPath)
{
    for (qsizetype slash = rawPath.indexOf('/', 1); slash != -1; slash = rawPath.indexOf('/', slash + 1))
        if (::mkdir(rawPath.left(slash).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    return ::mkdir(rawPath.constData(), 0777) == 0 || errno == EEXIST;
}

bool WriteRaw(const QByteArray &rawPath, const QByteArray &content)
{
    const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path) == 0 ? 0 : -1;
}

} // namespace

TempDirTest::~TempDirTest()
{
    // A settings file the test saved from the window's thread may still be
    // on its way to the folder.
    WaitUntil([] { return foundation::TSettingsWriter::Instance().Count() == 0; });
    ::nftw(platform::TextToFileName(FDir.path()).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QString TempDirTest::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = pathOf(relative);
    const QByteArray raw = platform::TextToFileName(file);
    if (!MakeFolders(raw.left(raw.lastIndexOf('/'))) || !WriteRaw(raw, content))
        ADD_FAILURE() << "cannot write fixture " << file.toStdString();
    return file;
}

QString TempDirTest::makeDir(const QString &relative) const
{
    const QString dir = pathOf(relative);
    if (!MakeFolders(platform::TextToFileName(dir)))
        ADD_FAILURE() << "cannot create fixture folder " << dir.toStdString();
    return dir;
}

QString QuillenmarkExecutable()
{
    return qEnvironmentVariable("QM_EXECUTABLE");
}

QString TestDataDir()
{
    return qEnvironmentVariable("QM_TEST_DATA");
}
