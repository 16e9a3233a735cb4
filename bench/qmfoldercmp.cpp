// qmfoldercmp LEFT RIGHT [--content]: the folder comparison's engine on two
// trees, by name, size and date (with --content also by content), printing
// the counts of its result. The tree comparison benchmark script times it
// against diff -rq and rsync -rn.

#include "tools/uFolderDiff.h"

#include <QFile>

#include <cstdio>
#include <cstring>

using namespace tools;

int main(int argc, char **argv)
{
    const bool content = argc == 4 && std::strcmp(argv[3], "--content") == 0;
    if (argc != 3 && !content) {
        std::fprintf(stderr, "usage: qmfoldercmp LEFT RIGHT [--content]\n");
        return 2;
    }
    TFolderDiff diff;
    diff.FolderPath1 = QFile::decodeName(argv[1]);
    diff.FolderPath2 = QFile::decodeName(argv[2]);
    diff.Options.IgnoreDate = false;
    diff.Options.IgnoreContent = !content;
    TCompareControl control;
    if (!diff.CompareFolders(control)) {
        std::fprintf(stderr, "qmfoldercmp: nothing compared\n");
        return 1;
    }
    std::printf("%lld rows, %u modified, %u left only, %u right only\n",
                static_cast<long long>(diff.DiffItems().size()), diff.ItemsModified, diff.ItemsLeftOnly,
                diff.ItemsRightOnly);
    return 0;
}
