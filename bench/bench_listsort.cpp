// Sorting a panel's list of 100,000 items by name (logical and by the
// user's locale), by size and by modification date. Every sort starts from
// the items alone, as the first sort of a freshly listed folder does: the
// names' keys are made within the measured time.

#include "../tests/panels/FakeListModel.h"

#include <benchmark/benchmark.h>

#include <QLocale>

#include <random>

#include <unistd.h>

using namespace panels;

namespace {

constexpr int ItemCount = 100000;

// Names such as "IMG_20240512_0042.jpg" and "report 7 (final).docx", sizes
// and dates spread widely, one item in twenty a folder.
void FillModel(TFakeListModel &Model)
{
    std::mt19937 random(2024);
    const QStringList stems{"IMG_", "report ", "Invoice-", "track", "notes_", "Backup "};
    const QStringList extensions{".jpg", ".docx", ".pdf", ".mp3", ".txt", ""};
    for (int i = 0; i < ItemCount; ++i) {
        const QString name = stems[int(random() % stems.size())] + QString::number(random() % 100000) +
                             QLatin1Char('_') + QString::number(i) + extensions[int(random() % extensions.size())];
        const bool folder = random() % 20 == 0;
        Model.Add(name, folder ? 0 : qint64(random() % 50000000), folder,
                  quint64(130000000000000000ULL + (random() % 10000000000ULL) * 10000));
    }
    Model.Host.Count = quint32(Model.Count());
}

void SortBenchmark(benchmark::State &State, int Column, bool Logical)
{
    TFakeListModel model;
    FillModel(model);
    model.SetSortWithLogicalOrder(Logical);
    std::mt19937 random(7);
    for (auto _ : State) {
        State.PauseTiming();
        model.Shuffle(random);
        State.ResumeTiming();
        model.SortList(Column);
    }
    State.SetItemsProcessed(State.iterations() * ItemCount);
    State.SetLabel(QLocale::system().name().toStdString());
}

void BM_SortByNameLogical(benchmark::State &State)
{
    SortBenchmark(State, TFakeListModel::ColName, true);
}
void BM_SortByNameLocale(benchmark::State &State)
{
    SortBenchmark(State, TFakeListModel::ColName, false);
}
void BM_SortBySize(benchmark::State &State)
{
    SortBenchmark(State, TFakeListModel::ColSize, true);
}
void BM_SortByDate(benchmark::State &State)
{
    SortBenchmark(State, TFakeListModel::ColDate, true);
}

} // namespace

BENCHMARK(BM_SortByNameLogical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByNameLocale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);

// Qt reads the user's locale while it loads, before any code of this file
// runs; a run in another locale starts itself again in one with rules of
// its own (in the C locale names order by code point, which costs far less
// than a locale's collation).
int main(int argc, char **argv)
{
    const QByteArray measuredLocale = "en_US.UTF-8";
    if (qgetenv("LC_ALL") != measuredLocale) {
        qputenv("LC_ALL", measuredLocale);
        execv("/proc/self/exe", argv);
        perror("bench_listsort: cannot start again in en_US.UTF-8");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
