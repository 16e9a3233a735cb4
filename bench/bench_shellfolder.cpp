// Listing a folder of 100,000 files through the shell-folder model as a
// panel sets it up (listing through the namespace), sorted by name, with
// every row's name, size, type and modification date, side by side with
// `ls -l` on the same folder; the memory each listed entry keeps; sorting
// the listed folder by each column.
//
// The folder is made once per run in a temporary folder. With
// QM_BENCH_FOLDER set, that folder is listed, and made there first when it
// does not exist yet (and kept, for timing `ls -l` on it with other tools).

#include "../tests/panels/FakeListModel.h"
#include "../tests/panels/ShellFolderListProbe.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <array>
#include <memory>

extern char **environ;

using namespace panels;

namespace {

constexpr int FileCount = 100000;

// Mixed names (digits inside, several extensions, a few without one),
// sizes up to 5 MB and modification times spread over ten years; sizes are
// set, not written.
void FillFolder(const QString &Folder)
{
    QDir().mkpath(Folder);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::array<const char *, 6> stems{"IMG_", "report ", "Invoice-", "track", "notes_", "Backup "};
    const std::array<const char *, 6> extensions{".jpg", ".txt", ".pdf", ".mp3", ".cpp", ""};
    for (int i = 0; i < FileCount; ++i) {
        const QByteArray name = QByteArray(stems[i % stems.size()]) + QByteArray::number((i * 7919) % 100003)
                                + '_' + QByteArray::number(i) + extensions[(i / 6) % extensions.size()];
        const QByteArray path = QFile::encodeName(Folder) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        const std::array<timespec, 2> times{timespec{now, 0},
                                            timespec{time_t(now - (qint64(i) * 104729) % 315360000), 0}};
        if (::ftruncate(fd, off_t((i * 2654435761u) % 5000000u)) != 0 || ::futimens(fd, times.data()) != 0)
            benchmark::DoNotOptimize(fd);
        ::close(fd);
    }
}

const QString &BenchFolder()
{
    static std::unique_ptr<QTemporaryDir> made;
    static const QString folder = [] {
        const QString given = qEnvironmentVariable("QM_BENCH_FOLDER");
        if (!given.isEmpty()) {
            if (!QDir(given).exists())
                FillFolder(given);
            return given;
        }
        made = std::make_unique<QTemporaryDir>();
        FillFolder(made->path());
        return made->path();
    }();
    return folder;
}

void PrepareFoundation()
{
    static const bool ready = [] {
        foundation::InitShellGlobals();
        return true;
    }();
    benchmark::DoNotOptimize(ready);
}

// A model set up as a panel's: the panel lists through the namespace.
void PrepareModel(TShellFolderListProbe &Model, TFakeHost &Host)
{
    Model.InitFS(&Host, nullptr);
    Model.EnumFileSystemTroughShell = true;
}

// Lists Folder into Model; a folder that cannot be listed ends the
// benchmark with an error.
bool ListedInto(TShellFolderListProbe &Model, const QString &Folder, benchmark::State &State)
{
    if (Model.SetPath(Folder, true))
        return true;
    State.SkipWithError("the folder could not be listed");
    return false;
}

qint64 HeapInUse()
{
    return qint64(mallinfo2().uordblks);
}

// Lists the folder (sorted by name) and reads name, size, type and date of
// every row, as a panel would for rows it shows.
void BM_ShellFolderModelListing(benchmark::State &State)
{
    PrepareFoundation();
    const QString &folder = BenchFolder();
    qint64 characters = 0;
    for (auto _ : State) {
        TFakeHost host;
        TShellFolderListProbe model;
        PrepareModel(model, host);
        model.SetSortColumnIndex(0);
        if (!ListedInto(model, folder, State))
            break;
        model.InitFSItems(0, model.Count() - 1);
        QString text;
        for (int i = 0; i < model.Count(); ++i) {
            for (int column : {0, 2, 3, 4}) {
                model.ListviewGetText(quint32(i), column, text, 0);
                characters += text.size();
            }
        }
        State.counters["rows"] = model.Count();
    }
    benchmark::DoNotOptimize(characters);
}
BENCHMARK(BM_ShellFolderModelListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the listing and the sort by name: what a panel does before it shows
// the first screenful.
void BM_ShellFolderModelSetPath(benchmark::State &State)
{
    PrepareFoundation();
    const QString &folder = BenchFolder();
    for (auto _ : State) {
        TFakeHost host;
        TShellFolderListProbe model;
        PrepareModel(model, host);
        if (!ListedInto(model, folder, State))
            break;
        benchmark::DoNotOptimize(model.Count());
    }
}
BENCHMARK(BM_ShellFolderModelSetPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap each listed entry keeps: after the listing (what a panel holds
// for rows it has not shown yet) and after the details of every row are
// loaded (what sorting by a detail column leaves).
void BM_ShellFolderModelBytesPerEntry(benchmark::State &State)
{
    PrepareFoundation();
    const QString &folder = BenchFolder();
    for (auto _ : State) {
        const qint64 before = HeapInUse();
        TFakeHost host;
        TShellFolderListProbe model;
        PrepareModel(model, host);
        if (!ListedInto(model, folder, State))
            break;
        const double rows = model.Count();
        State.counters["listed_bytes_per_entry"] = double(HeapInUse() - before) / rows;
        model.InitFSItems(0, model.Count() - 1);
        State.counters["detailed_bytes_per_entry"] = double(HeapInUse() - before) / rows;
    }
}
BENCHMARK(BM_ShellFolderModelBytesPerEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Sorting the listed folder by one column, starting from the order of
// another one, as a click on a column header does.
void SortListedFolder(benchmark::State &State, int Column, int StartColumn)
{
    PrepareFoundation();
    TFakeHost host;
    TShellFolderListProbe model;
    PrepareModel(model, host);
    if (!model.SetPath(BenchFolder(), true)) {
        State.SkipWithError("the folder could not be listed");
        return;
    }
    model.InitFSItems(0, model.Count() - 1);
    for (auto _ : State) {
        State.PauseTiming();
        model.SortList(StartColumn);
        State.ResumeTiming();
        model.SortList(Column);
    }
    State.counters["rows"] = model.Count();
}

void BM_ListedFolderSortByName(benchmark::State &State)
{
    SortListedFolder(State, 0, 4);
}
void BM_ListedFolderSortBySize(benchmark::State &State)
{
    SortListedFolder(State, 2, 0);
}
void BM_ListedFolderSortByType(benchmark::State &State)
{
    SortListedFolder(State, 3, 0);
}
void BM_ListedFolderSortByDate(benchmark::State &State)
{
    SortListedFolder(State, 4, 0);
}
BENCHMARK(BM_ListedFolderSortByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListedFolderSortBySize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListedFolderSortByType)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListedFolderSortByDate)->Unit(benchmark::kMillisecond)->UseRealTime();

// `ls -l` on the same folder, its output discarded; started directly, no
// shell.
void BM_LsLong(benchmark::State &State)
{
    const QByteArray folder = QFile::encodeName(BenchFolder());
    for (auto _ : State) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::array<char *, 4> argv{const_cast<char *>("ls"), const_cast<char *>("-l"),
                                   const_cast<char *>(folder.constData()), nullptr};
        pid_t child = 0;
        const int error = posix_spawnp(&child, "ls", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (error != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            State.SkipWithError("ls -l failed");
            break;
        }
    }
}
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
