// qmfileop copy SOURCE... FOLDER | qmfileop delete PATH...: our own copy
// engine on the command line, every question answered as "to all", so that
// fileops_vs_cp_rm.sh can time it beside cp -a and rm -rf as a process of
// its own, as they are. It prints the milliseconds the operation itself
// took, the part a running file manager pays.

#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

using namespace fileops;

int main(int argc, char **argv)
{
    const bool copy = argc >= 4 && std::strcmp(argv[1], "copy") == 0;
    const bool remove = argc >= 3 && std::strcmp(argv[1], "delete") == 0;
    if (!copy && !remove) {
        std::fprintf(stderr, "usage: qmfileop copy SOURCE... FOLDER | qmfileop delete PATH...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QStringList paths = app.arguments().mid(2);
    TtrdFileOperations operation(TFileOpControl::Create());
    operation.OperationKind = copy ? okCopy : okKill;
    if (copy)
        operation.DestPath = paths.takeLast();
    operation.ListPaths = paths;
    operation.ActOnReadOnly = aqConfirmOnce;
    operation.ActOnSystemHidden = aqConfirmOnce;
    operation.ActOnDirNotEmpty = aqConfirmOnce;
    QElapsedTimer elapsed;
    elapsed.start();
    operation.Execute();
    std::printf("%lld\n", static_cast<long long>(elapsed.elapsed()));
    if (operation.LastOperOnError()) {
        std::fprintf(stderr, "qmfileop: the operation failed\n");
        return 1;
    }
    return 0;
}
