// Stream search over a 1 GiB text file held in the page cache, with the
// phrase near its end, beside `grep -c -F` on the same file in the same run.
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

// main passes RunBenchmarksOverFile a callback that stores the path in BenchFile and writes the
// file, and the registered benchmarks run only after that succeeds. They all read that one file
// and depend on the two phrases planted near its end. The stream searches run in this process
// through TNyStreamSearch, while grep runs as a child process whose wait status shows whether it
// matched. Each benchmark checks its outcome, then reports the bytes covered so that the
// throughputs can be compared.
extern char **environ;

namespace {

constexpr qint64 FileSize = qint64(1) << 30;
const char Phrase[] = "Quillenmark needle phrase";
// Without a "k" (which the Kelvin sign also lowers to) a case-insensitive
// search of ASCII text can fold bytes instead of decoding them.
const char PhraseWithoutK[] = "Quillen needle phrase";
// The phrases sit 2048 bytes apart and the longer one has 25 bytes, so they cannot overlap. Moving
// either offset must keep that gap and leave the phrase inside FileSize.
constexpr qint64 PhraseAt = FileSize - 4096;
constexpr qint64 PhraseWithoutKAt = FileSize - 2048;
QString BenchFile;

QByteArray TextChunk(qint64 size)
{
    // No word here contains "Quillen" or "absent", so the filler cannot produce a planted phrase
    // early or satisfy the search that must fail.
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "quill", "needle",
                                        "phrase", "mark", "stream", "search", "block", "Quill"};
    return RandomWordsText(size, words);
}

bool CreateBenchFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk = TextChunk(1 << 20);
    // FileSize is a multiple of the 1 MiB chunk, so 1024 writes end exactly at FileSize; another
    // chunk size could overshoot.
    for (qint64 written = 0; written < FileSize; written += chunk.size()) {
        if (file.write(chunk) != chunk.size())
            return false;
    }
    // The phrases overwrite filler in place, so the file keeps its size. The "- 1" leaves out the
    // terminating zero, which write() does not send either.
    if (!file.seek(PhraseAt) || file.write(Phrase) != qint64(sizeof(Phrase) - 1)
        || !file.seek(PhraseWithoutKAt)
        || file.write(PhraseWithoutK) != qint64(sizeof(PhraseWithoutK) - 1))
        return false;
    // Closing flushes QFile's buffer, which may still hold the last phrase, before
    // ReadIntoPageCache opens the file by name.
    file.close();
    return ReadIntoPageCache(name);
}

void StreamSearch(benchmark::State &state, const char *phrase, qint64 at,
                  viewer::TNyStreamSearchOptions options)
{
    viewer::TNyStreamSearch search;
    search.SetFileName(BenchFile);
    for (auto _ : state) {
        const bool found = search.FindFirst(QString::fromLatin1(phrase), 0,
                                            viewer::CodepageIndexUtf8, options);
        // Comparing the position as well as the result catches a match in the wrong place, which
        // would mean that less of the file was read.
        if (!found || search.FoundStart() != at)
            state.SkipWithError("phrase not found where it was put");
    }
    state.SetBytesProcessed(state.iterations() * at);
}

void BM_StreamSearchCaseSensitive(benchmark::State &state)
{
    StreamSearch(state, Phrase, PhraseAt, viewer::asoCaseSens);
}

void BM_StreamSearchCaseInsensitive(benchmark::State &state)
{
    StreamSearch(state, PhraseWithoutK, PhraseWithoutKAt, {});
}

// Differs from the run above in the phrase, whose "k" rules out folding bytes, and in a position
// 2048 bytes earlier.
void BM_StreamSearchCaseInsensitiveDecoding(benchmark::State &state)
{
    StreamSearch(state, Phrase, PhraseAt, {});
}

void BM_StreamSearchCaseSensitiveBackwardFromStart(benchmark::State &state)
{
    viewer::TNyStreamSearch search;
    search.SetFileName(BenchFile);
    for (auto _ : state) {
        // From the phrase back to the start of the file: the whole file.
        if (search.FindFirst(QStringLiteral("absent phrase"), PhraseAt,
                             viewer::CodepageIndexUtf8, viewer::asoCaseSens | viewer::asoBackward))
            state.SkipWithError("found a phrase that is not there");
    }
    state.SetBytesProcessed(state.iterations() * PhraseAt);
}

// Returns the raw wait status: 0 only if grep exited normally after a match, 256 if it found
// nothing (exit code 1), and -1 if it could not be started.
int RunGrep(const char *option)
{
    const QByteArray file = QFile::encodeName(BenchFile);
    char *const argv[] = {const_cast<char *>("grep"), const_cast<char *>("-c"),
                          const_cast<char *>(option), const_cast<char *>(Phrase),
                          const_cast<char *>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_GrepCountFixed(benchmark::State &state)
{
    for (auto _ : state) {
        if (RunGrep("-F") != 0)
            state.SkipWithError("grep failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_GrepCountFixedIgnoreCase(benchmark::State &state)
{
    for (auto _ : state) {
        if (RunGrep("-Fi") != 0)
            state.SkipWithError("grep failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

} // namespace

// Real time matters for the grep rows, because their work happens in a child process that this
// process's CPU time would miss.
BENCHMARK(BM_StreamSearchCaseSensitive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepCountFixed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StreamSearchCaseInsensitive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StreamSearchCaseInsensitiveDecoding)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GrepCountFixedIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StreamSearchCaseSensitiveBackwardFromStart)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return RunBenchmarksOverFile(argc, argv, [](const QTemporaryDir &dir) {
        BenchFile = dir.filePath(QStringLiteral("stream-search.txt"));
        return CreateBenchFile(BenchFile);
    });
}
