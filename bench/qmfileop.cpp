// qmfileop [--times FILE] copy SOURCE... FOLDER | qmfileop [--times FILE]
// delete PATH...: our own copy engine on the command line, every question
// answered as "to all", so that fileops_vs_cp_rm.sh can time it beside
// cp -a and rm -rf as a process of its own, as they are. It prints the
// milliseconds the operation itself took, the part a running file manager
// pays, and appends them to FILE when given, so that a script can read them
// from the very runs it timed. It links the engine alone, on Qt Core.

#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace fileops;

int main(int argc, char **argv)
{
    const int first = argc >= 3 && std::strcmp(argv[1], "--times") == 0 ? 3 : 1;
    const int given = argc - first;
    const bool copy = given >= 3 && std::strcmp(argv[first], "copy") == 0;
    const bool remove = given >= 2 && std::strcmp(argv[first], "delete") == 0;
    if (!copy && !remove) {
        std::fprintf(stderr, "usage: qmfileop [--times FILE] copy SOURCE... FOLDER\n"
                             "       qmfileop [--times FILE] delete PATH...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QStringList paths = app.arguments().mid(first + 1);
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
    const qint64 ms = elapsed.elapsed();
    std::printf("%lld\n", static_cast<long long>(ms));
    if (first == 3) {
        QFile times(QFile::decodeName(argv[2]));
        if (times.open(QIODevice::Append))
            times.write(QByteArray::number(ms) + '\n');
    }
    if (operation.LastOperOnError()) {
        std::fprintf(stderr, "qmfileop: the operation failed\n");
        return 1;
    }
    return 0;
}
