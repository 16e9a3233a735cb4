// qmhashfile ALGO FILE: prints the digest of FILE in lower-case hex, read the
// way the hash tool reads files. ALGO is a digest's short class name in any
// case, with "-" for "_" (md5, sha3-256, whirlpool1). The digest benchmark
// script times it against other programs.

#include "platform/FileNameCodec.h"
#include "tools/DECHash.h"
#include "tools/DECHashAuthentication.h"

#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>

using namespace tools;

namespace {

const TDECHash *hashClassNamed(QString name)
{
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (TDECClass cls : HashClassRegistry().Classes()) {
        const auto *hash = static_cast<const TDECHash *>(cls);
        if (!hash->IsPasswordHash() && hash->GetShortClassName().compare(name, Qt::CaseInsensitive) == 0)
            return hash;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qmhashfile ALGO FILE\n");
        return 2;
    }
    const TDECHash *cls = hashClassNamed(QString::fromLocal8Bit(argv[1]));
    if (!cls) {
        std::fprintf(stderr, "qmhashfile: unknown digest \"%s\"\n", argv[1]);
        return 2;
    }
    std::unique_ptr<TDECHash> hash = cls->CreateHash();
    if (dynamic_cast<IDECHashExtensibleOutput *>(hash.get())) {
        std::fprintf(stderr, "qmhashfile: \"%s\" needs an output length, which this tool does not take\n", argv[1]);
        return 2;
    }
    try {
        const QList<QByteArray> digests = CalcFileWithHashes(platform::FileNameToText(argv[2]), {hash.get()});
        std::printf("%s\n", digests.first().toHex().constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qmhashfile: %s\n", error.what());
        return 1;
    }
    return 0;
}
