// The panels' search engine on the command line, and the trees it is timed
// on (bench/search_vs_find_grep.sh times it against find and grep):
//   qmsearch make-names DIR              200,000 files in 2,000 folders
//   qmsearch make-texts DIR              1 GiB of text in 4,096 files
//   qmsearch names DIR MASK              the files of DIR whose names match
//   qmsearch content DIR PHRASE [-i]     the files of DIR holding PHRASE
//                                        (-i: without regard to case)
//   qmsearch abort DIR PHRASE            content searches aborted after
//                                        0.1 to 1 s: the time from each
//                                        abort to the end of the search
// A search prints the path of every match, one a line, as find and grep -l
// do; with --times FILE it appends its own time from the start of the
// search to its end, in milliseconds, to FILE.

#include "panels/frmSearchFS.h"
#include "platform/FileNameCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

using namespace panels;

namespace {

constexpr int TopFolders = 100;
constexpr int SubFolders = 20;
constexpr int FilesPerFolder = 100;
constexpr int TextFiles = 4096;
constexpr qint64 TextFileSize = qint64(256) << 10;
constexpr char AsciiPhrase[] = "Quillen needle phrase";
constexpr char NonAsciiPhrase[] = "Stra\xC3\x9F" "enbahn nach Z\xC3\xBC" "rich";

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

void MakeNames(const QString &root)
{
    static const char *const extensions[] = {"txt", "log", "JPG", "c", "h", "dat", "md", "pdf", "TXT", "png"};
    int n = 0;
    for (int top = 0; top < TopFolders; ++top) {
        for (int sub = 0; sub < SubFolders; ++sub) {
            const QString folder = QStringLiteral("%1/d%2/s%3").arg(root).arg(top).arg(sub);
            if (!QDir().mkpath(folder))
                qFatal("cannot make %s", qPrintable(folder));
            for (int file = 0; file < FilesPerFolder; ++file, ++n)
                WriteFile(QStringLiteral("%1/report_%2.%3").arg(folder).arg(n, 6, 10, QLatin1Char('0')).arg(
                              QLatin1String(extensions[n % 10])), {});
        }
    }
}

QByteArray TextOf(qint64 size, quint32 seed)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "quill", "needle", "phrase",
                                        "\xC3\xBC" "ber", "stra\xC3\x9F" "e", "caf\xC3\xA9", "K\xC3\xB6ln", "aus",
                                        "Gr\xC3\xBC\xC3\x9F" "e", "mark", "search", "block", "Quill"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size + 16);
    int column = 0;
    while (text.size() < size) {
        const char *word = words[random.bounded(int(std::size(words)))];
        text += word;
        column += int(std::strlen(word)) + 1;
        text += column > 72 ? '\n' : ' ';
        column = column > 72 ? 0 : column;
    }
    text.truncate(size);
    return text;
}

// One file in 512 holds each phrase, near its end; the words around them
// hold letters beyond ASCII too, but never the phrases.
void MakeTexts(const QString &root)
{
    const QByteArray base = TextOf(TextFileSize, 42);
    for (int n = 0; n < TextFiles; ++n) {
        const QString folder = QStringLiteral("%1/t%2").arg(root).arg(n / 256);
        if (!QDir().mkpath(folder))
            qFatal("cannot make %s", qPrintable(folder));
        QByteArray text = base;
        if (n % 512 == 7)
            text.replace(TextFileSize - 100, qsizetype(std::strlen(AsciiPhrase)), AsciiPhrase);
        if (n % 512 == 9)
            text.replace(TextFileSize - 100, qsizetype(std::strlen(NonAsciiPhrase)), NonAsciiPhrase);
        WriteFile(QStringLiteral("%1/text_%2.txt").arg(folder).arg(n), text);
    }
}

int Search(const QString &root, const std::function<void(TSearchCriteria &)> &setUp, const QString &times)
{
    TFindFileWQM engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(root);
    setUp(engine.Criteria());
    QObject::connect(&engine, &TFindFileW::FilesFound, [](const TFoundFiles &files) {
        for (const TFoundFile &file : files) {
            const QByteArray path = platform::TextToFileName(file.Location) + file.FindData.cFileName + '\n';
            std::fwrite(path.constData(), 1, size_t(path.size()), stdout);
        }
    });
    QElapsedTimer clock;
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] {
        const qint64 elapsed = clock.elapsed();
        if (!times.isEmpty()) {
            QFile file(times);
            if (file.open(QIODevice::Append))
                file.write(QByteArray::number(elapsed) + '\n');
        }
        QCoreApplication::quit();
    });
    clock.start();
    engine.Execute();
    const int status = QCoreApplication::exec();
    for (const QString &error : engine.Errors())
        std::fprintf(stderr, "qmsearch: %s\n", qPrintable(error));
    return status;
}

// Ten searches, each aborted 15 ms later than the one before (a search of
// the whole tree in the page cache ends within about 250 ms); prints the
// longest and the mean time from the abort to the end of the search.
int AbortLatencies(const QString &root, const QString &phrase)
{
    TFindFileWQM engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(root);
    engine.Criteria().Content.SetPhrase(phrase);
    QList<qint64> latencies;
    QElapsedTimer sinceAbort;
    const auto start = [&] {
        engine.Execute();
        QTimer::singleShot(15 * (latencies.size() + 1), &engine, [&] {
            sinceAbort.start();
            engine.Abort();
        });
    };
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] {
        if (!engine.Aborted()) {
            std::fprintf(stderr, "qmsearch: the search ended before its abort\n");
            QCoreApplication::exit(1);
            return;
        }
        latencies << sinceAbort.elapsed();
        if (latencies.size() < 10)
            QTimer::singleShot(0, &engine, start);
        else
            QCoreApplication::quit();
    });
    start();
    const int status = QCoreApplication::exec();
    if (status == 0) {
        const qint64 total = std::accumulate(latencies.cbegin(), latencies.cend(), qint64(0));
        std::printf("abort to end: longest %lld ms, mean %lld ms, over %lld searches\n",
                    static_cast<long long>(*std::max_element(latencies.cbegin(), latencies.cend())),
                    static_cast<long long>(total / latencies.size()), static_cast<long long>(latencies.size()));
    }
    return status;
}

int Usage()
{
    std::fprintf(stderr, "usage: qmsearch make-names|make-texts DIR\n"
                         "       qmsearch names DIR MASK [--times FILE]\n"
                         "       qmsearch content DIR PHRASE [-i] [--times FILE]\n"
                         "       qmsearch abort DIR PHRASE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString times;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--times")); at >= 0 && at + 1 < arguments.size()) {
        times = arguments[at + 1];
        arguments.remove(at, 2);
    }
    const bool ignoreCase = arguments.removeAll(QStringLiteral("-i")) > 0;
    if (arguments.size() == 2 && arguments[0] == u"make-names") {
        MakeNames(arguments[1]);
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == u"make-texts") {
        MakeTexts(arguments[1]);
        return 0;
    }
    if (arguments.size() != 3)
        return Usage();
    const QString root = platform::FileNameToText(QFile::encodeName(arguments[1]));
    const QString what = arguments[2];
    if (arguments[0] == u"names")
        return Search(root, [&](TSearchCriteria &c) { c.Files.SetFileName(what); }, times);
    if (arguments[0] == u"abort")
        return AbortLatencies(root, what);
    if (arguments[0] == u"content") {
        return Search(root, [&](TSearchCriteria &c) {
            c.Content.SetPhrase(what);
            c.Content.SetOptions(ignoreCase ? TContentSearchOptions() : TContentSearchOptions(csoCaseSensitive));
        }, times);
    }
    return Usage();
}
