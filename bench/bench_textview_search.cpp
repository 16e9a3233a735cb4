// The text view's searches over a 1 GiB UTF-8 text file held in the page
// cache, each beside the grep run that does the same work on the same file:
// - a case-insensitive search of a phrase that plain ASCII folding cannot
//   handle (non-ASCII letters; a "k", which the Kelvin sign lowers to),
//   through the whole file, against `grep -c -Fi`;
// - highlight-all over the whole file: every match of a phrase found one
//   after the other, as the view marks them on a page, against `grep -c -F`
//   (and `grep -c -Fi` for the case-insensitive form).
// The file goes to $QM_BENCH_DIR (default: the temporary folder).

#include "BenchTextFile.h"
#include "viewer/engine/NyStreamSearch.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

namespace {

constexpr qint64 FileSize = qint64(1) << 30;
// Placed once near the end; its words also stand alone all over the file.
const char NonAsciiPhrase[] = "Straße der GRÖSSE über";
const char KelvinPhrase[] = "Quillenmark needle phrase";
// Frequent: about once every 30 lines.
const char FrequentPhrase[] = "needle phrase";
QString BenchFile;
QString CountFile;
qint64 TailStart = 0; // where the phrases placed once begin

QByteArray TextChunk(qint64 size)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "quill", "needle",
                                        "phrase", "mark", "stream", "search", "block", "Quill", "straße",
                                        "Größe", "über", "der", "kelvin"};
    QByteArray chunk = RandomWordsText(size, words);
    // Whole lines only, so that every copy starts a line.
    chunk.truncate(chunk.lastIndexOf('\n') + 1);
    return chunk;
}

bool CreateBenchFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk = TextChunk(1 << 20);
    qint64 written = 0;
    while (written + chunk.size() <= FileSize - 4096) {
        if (file.write(chunk) != chunk.size())
            return false;
        written += chunk.size();
    }
    TailStart = written;
    const QByteArray tail = QByteArray("\n") + NonAsciiPhrase + "\n" + KelvinPhrase + "\n";
    if (file.write(tail) != tail.size())
        return false;
    file.close();
    return ReadIntoPageCache(name);
}

// grep's count of matching lines, or -1 when it failed.
qint64 GrepCount(const char *option, const char *phrase)
{
    const QByteArray file = QFile::encodeName(BenchFile);
    const QByteArray countFile = QFile::encodeName(CountFile);
    char *const argv[] = {const_cast<char *>("grep"), const_cast<char *>("-c"), const_cast<char *>(option),
                          const_cast<char *>(phrase), const_cast<char *>(file.constData()), nullptr};
    // Case folding of non-ASCII letters needs a UTF-8 locale.
    char *const env[] = {const_cast<char *>("LC_ALL=en_US.UTF-8"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, countFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, env) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    QFile output(CountFile);
    if (status != 0 || !output.open(QIODevice::ReadOnly))
        return -1;
    return output.readAll().trimmed().toLongLong();
}

// Every match from the start, one after the other; the count of them.
qint64 CountMatches(viewer::TNyStreamSearch &search, const char *phrase, viewer::TNyStreamSearchOptions options)
{
    qint64 count = 0;
    for (bool found = search.FindFirst(QString::fromUtf8(phrase), 0, viewer::CodepageIndexUtf8, options); found;
         found = search.FindNext(false))
        ++count;
    return count;
}

void FindOnce(benchmark::State &state, const char *phrase)
{
    viewer::TNyStreamSearch search;
    search.SetFileName(BenchFile);
    for (auto _ : state) {
        if (!search.FindFirst(QString::fromUtf8(phrase), 0, viewer::CodepageIndexUtf8, {})
            || search.FoundStart() < TailStart)
            state.SkipWithError("phrase not found where it was put");
    }
    state.SetBytesProcessed(state.iterations() * TailStart);
}

void Grep(benchmark::State &state, const char *option, const char *phrase)
{
    qint64 count = 0;
    for (auto _ : state) {
        count = GrepCount(option, phrase);
        if (count < 1)
            state.SkipWithError("grep failed");
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void HighlightAll(benchmark::State &state, const char *phrase, viewer::TNyStreamSearchOptions options)
{
    viewer::TNyStreamSearch search;
    search.SetFileName(BenchFile);
    qint64 count = 0;
    for (auto _ : state)
        count = CountMatches(search, phrase, options);
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_CaseInsensitiveNonAscii(benchmark::State &state)
{
    FindOnce(state, NonAsciiPhrase);
}

void BM_GrepFiNonAscii(benchmark::State &state)
{
    Grep(state, "-Fi", NonAsciiPhrase);
}

void BM_CaseInsensitiveKelvin(benchmark::State &state)
{
    FindOnce(state, KelvinPhrase);
}

void BM_GrepFiKelvin(benchmark::State &state)
{
    Grep(state, "-Fi", KelvinPhrase);
}

void BM_HighlightAll(benchmark::State &state)
{
    HighlightAll(state, FrequentPhrase, viewer::asoCaseSens);
}

void BM_GrepFFrequent(benchmark::State &state)
{
    Grep(state, "-F", FrequentPhrase);
}

void BM_HighlightAllCaseInsensitive(benchmark::State &state)
{
    HighlightAll(state, FrequentPhrase, {});
}

void BM_GrepFiFrequent(benchmark::State &state)
{
    Grep(state, "-Fi", FrequentPhrase);
}

} // namespace

BENCHMARK(BM_CaseInsensitiveNonAscii)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepFiNonAscii)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CaseInsensitiveKelvin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepFiKelvin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HighlightAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepFFrequent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HighlightAllCaseInsensitive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepFiFrequent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    return RunBenchmarksOverFile(argc, argv, [](const QTemporaryDir &dir) {
        BenchFile = dir.filePath(QStringLiteral("textview-search.txt"));
        CountFile = dir.filePath(QStringLiteral("grep-count.txt"));
        return CreateBenchFile(BenchFile);
    });
}
