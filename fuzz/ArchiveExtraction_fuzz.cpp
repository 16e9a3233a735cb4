// Fuzzed tar archives extracted to disk as the archive's panel extracts
// them: whatever the entries' names, symbolic links and hard links (to
// earlier entries, out of the destination, through links the archive made),
// nothing outside the destination folder changes. The input describes the
// entries, so every archive is a well-formed tar whose headers the library
// reads; "@" in a name or link target stands for the absolute path of a
// folder outside the destination.
#include "fileops/trdNonFS.h"
#include "fileops/uNonWinFS.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "support/FuzzSupport.h"

#include <QCryptographicHash>
#include <QDir>

#include <functional>

#include <dlfcn.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;

namespace {

class TQuietHandler : public TArcSevenZipNonWinFS {
protected:
    void Beep() override {}
};

QString WorkFolder()
{
    return fuzz::PrivateFolder() + QStringLiteral("/extraction");
}

QString OutsideFolder()
{
    return WorkFolder() + QStringLiteral("/outside");
}

QString DestFolder()
{
    return WorkFolder() + QStringLiteral("/dest");
}

// Reads bytes up to a zero byte (or the end, or Limit bytes).
QByteArray TakeText(QByteArrayView &Input, qsizetype Limit)
{
    qsizetype end = Input.indexOf('\0');
    if (end < 0)
        end = Input.size();
    const QByteArray text = Input.first(qMin(end, Limit)).toByteArray();
    Input = Input.sliced(qMin(end + 1, Input.size()));
    return text;
}

void PutOctal(QByteArray &Header, qsizetype Offset, qsizetype Width, quint64 Value)
{
    const QByteArray digits = QByteArray::number(Value, 8).rightJustified(Width - 1, '0');
    Header.replace(Offset, Width - 1, digits.right(Width - 1));
}

// One ustar header with its checksum.
QByteArray TarHeader(const QByteArray &Name, char Type, const QByteArray &Link, qsizetype Size, quint16 Mode)
{
    QByteArray header(512, '\0');
    header.replace(0, qMin<qsizetype>(Name.size(), 100), Name.left(100));
    PutOctal(header, 100, 8, Mode);
    PutOctal(header, 108, 8, 0);
    PutOctal(header, 116, 8, 0);
    PutOctal(header, 124, 12, quint64(Size));
    PutOctal(header, 136, 12, 1600000000);
    header[156] = Type;
    header.replace(157, qMin<qsizetype>(Link.size(), 100), Link.left(100));
    header.replace(257, 8, QByteArray("ustar\0" "00", 8));
    header.replace(148, 8, QByteArray(8, ' '));
    quint32 sum = 0;
    for (const char byte : std::as_const(header))
        sum += quint8(byte);
    PutOctal(header, 148, 7, sum);
    header[155] = ' ';
    return header;
}

QByteArray WithOutside(QByteArray Text)
{
    return Text.replace('@', platform::TextToFileName(OutsideFolder()));
}

// Entries of the input: a kind byte, a name, a link target and a short
// content each.
QByteArray TarOf(QByteArrayView Input)
{
    static constexpr char kinds[] = {'0', '5', '2', '1', '0', '1', '2', '7'};
    QByteArray tar;
    for (int entries = 0; !Input.isEmpty() && entries < 64; ++entries) {
        const quint8 control = quint8(Input.front());
        Input = Input.sliced(1);
        const QByteArray name = WithOutside(TakeText(Input, 100));
        const QByteArray link = WithOutside(TakeText(Input, 100));
        const qsizetype size = Input.isEmpty() ? 0 : qMin<qsizetype>(quint8(Input.front()), Input.size() - 1);
        if (!Input.isEmpty())
            Input = Input.sliced(1);
        const char type = kinds[control & 7];
        const QByteArray data = type == '0' || type == '7' ? Input.first(size).toByteArray() : QByteArray();
        Input = Input.sliced(data.size());
        tar += TarHeader(name, type, link, data.size(), (control & 0x40) ? 0755 : 0644);
        tar += data;
        tar += QByteArray((512 - data.size() % 512) % 512, '\0');
    }
    return tar + QByteArray(1024, '\0');
}

// Every name below Folder but the destination, with what it is: type,
// mode, link count, size, time, content or link target.
std::map<QByteArray, QByteArray> Snapshot(const QByteArray &Folder)
{
    std::map<QByteArray, QByteArray> shot;
    const std::function<void(const QByteArray &)> walk = [&](const QByteArray &Path) {
        struct stat status {};
        if (Path == platform::TextToFileName(DestFolder()) || ::lstat(Path.constData(), &status) != 0)
            return;
        QByteArray facts = QByteArray::number(status.st_mode) + ' ' + QByteArray::number(status.st_nlink) + ' ' +
                           QByteArray::number(qint64(status.st_size)) + ' ' +
                           QByteArray::number(qint64(status.st_mtim.tv_sec)) + ' ' +
                           QByteArray::number(qint64(status.st_mtim.tv_nsec));
        if (S_ISLNK(status.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t size = ::readlink(Path.constData(), target.data(), size_t(target.size()));
            facts += ' ' + target.left(qMax<ssize_t>(size, 0));
        } else if (S_ISREG(status.st_mode)) {
            const std::unique_ptr<QFile> file = platform::OpenRawFileForReading(Path);
            facts += ' ' + QCryptographicHash::hash(file ? file->readAll() : QByteArray(), QCryptographicHash::Sha1)
                               .toHex();
        }
        shot[Path] = facts;
        if (!S_ISDIR(status.st_mode))
            return;
        for (const QString &entry : platform::FolderEntryPaths(platform::FileNameToText(Path), true))
            walk(platform::TextToFileName(entry));
    };
    walk(Folder);
    return shot;
}

// Empties the destination; the folder itself stays, so that the folder
// holding it keeps its time.
void ClearDestination()
{
    for (const QString &entry : platform::FolderEntryPaths(DestFolder(), true)) {
        if (platform::IsFolderPath(entry) && !platform::IsLinkPath(entry))
            platform::RemoveFolderTree(entry);
        else
            platform::RemoveFilePath(entry);
    }
}

// The folders and files outside the destination, made once.
void MakeOutside()
{
    QDir().mkpath(OutsideFolder() + QStringLiteral("/folder"));
    for (const char *name : {"victim.txt", "folder/inner.txt"}) {
        QFile file(OutsideFolder() + u'/' + QLatin1StringView(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("keep me\n");
    }
    QFile::link(OutsideFolder(), WorkFolder() + QStringLiteral("/link-to-outside"));
    QDir().mkpath(DestFolder());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    static const std::map<QByteArray, QByteArray> before = [] {
        // Held for the whole run: each handler's own load is then a count,
        // not a new load of the library.
        ::dlopen(QByteArray(DefaultSevenZipLibrary.data(), DefaultSevenZipLibrary.size()).constData(),
                 RTLD_NOW | RTLD_NODELETE);
        TTrdNonFS::RegisterGuiSide(nullptr);
        MakeOutside();
        return Snapshot(platform::TextToFileName(WorkFolder()));
    }();
    const QString archive =
        fuzz::WriteInputFile(QStringLiteral("entries.tar"), TarOf(QByteArrayView(data, qsizetype(size))));
    ClearDestination();
    {
        TQuietHandler handler;
        try {
            handler.OpenNonWinFS(archive);
            TTrdNonFS worker;
            worker.ActOnExistingDestination = aqSilent;
            worker.DoOverwrite = true;
            handler.ThreadGetFiles(worker, {}, archive, DestFolder(), QString());
        } catch (const ENonWinFSError &) {
        }
    }
    fuzz::Expect(Snapshot(platform::TextToFileName(WorkFolder())) == before,
                 "nothing outside the destination changes");
    return 0;
}
