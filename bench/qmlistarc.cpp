// qmlistarc ARCHIVE: the archive read by the handler an archive's panel
// uses, its root folder picked out as the panel shows it, beside `7z l` in
// all_vs_peers.sh: its time, and (through /usr/bin/time) the memory the
// entries cost without the window's own. Prints the count of entries and
// the milliseconds the reading took.

#include "fileops/uNonWinFS.h"
#include "platform/LocalZone.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <malloc.h>

using namespace fileops;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmlistarc ARCHIVE\n");
        return 2;
    }
    // What the program's start sets before a panel reads an archive: its
    // heap's mapping size and the named local zone.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    platform::NameTheSystemZoneForTheRun();
    QCoreApplication app(argc, argv);
    QElapsedTimer elapsed;
    elapsed.start();
    TArcSevenZipNonWinFS handler;
    try {
        handler.OpenNonWinFS(app.arguments().at(1));
        handler.CloseNonWinFS();
        handler.SetPath(QString());
    } catch (const ENonWinFSError &error) {
        std::fprintf(stderr, "qmlistarc: %s\n", qPrintable(error.Text()));
        return 1;
    }
    std::printf("%d entries at the root, %lld ms\n", handler.ItemCount(), static_cast<long long>(elapsed.elapsed()));
    return 0;
}
