// qmhashtool DIGEST[,DIGEST...] FILE: the hash tool's worker on one file,
// printing "name value" lines. DIGEST is a key of the tool's settings
// (CRC32, MD5, SHA256, SHA3_256, Whirlpool, RipeMD160, Tiger, ...), in any
// case. The hash-tool benchmark script times it against rhash.

#include "tools/uHashDigestTable.h"
#include "tools/uHashThread.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace tools;

namespace {

int digestWithKey(const QString &Key)
{
    const QList<THashDigestInfo> &table = HashDigestTable();
    for (int i = 0; i < table.size(); ++i)
        if (Key.compare(QLatin1String(table[i].Key), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qmhashtool DIGEST[,DIGEST...] FILE\n");
        return 2;
    }
    QList<int> digests;
    for (const QString &key : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(','))) {
        const int digest = digestWithKey(key);
        if (digest < 0) {
            std::fprintf(stderr, "qmhashtool: unknown digest \"%s\"\n", qPrintable(key));
            return 2;
        }
        if (!digests.contains(digest))
            digests << digest;
    }
    std::sort(digests.begin(), digests.end());
    std::atomic<bool> cancel{false};
    const THashFileOutcome outcome = HashFileOnce(QFile::decodeName(argv[2]), digests, cancel);
    if (!outcome.ErrorMsg.isEmpty()) {
        std::fprintf(stderr, "qmhashtool: %s\n", qPrintable(outcome.ErrorMsg));
        return 1;
    }
    for (const THashResult &result : outcome.Hashes)
        std::printf("%s %s\n", qPrintable(result.HashName), qPrintable(result.HashValue));
    return 0;
}
