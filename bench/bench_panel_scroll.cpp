// A panel lists a folder of 100,000 files and is scrolled through it page by
// page, in the report, list and icon modes. Measured: the time to move one
// page on and paint the list's whole visible area, each page for the first
// time (its items' details load then, as when a user scrolls) and again.

#include "BenchPanelApplication.h"

#include "panels/frmFrame2.h"
#include "panels/frmLVSyncsManager.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QImage>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace panels;

namespace {

constexpr int FileCount = 100000;
constexpr int GiveUpMs = 600000;

// Made once per process: files of a few types, so the list shows several
// icons and type names.
QString HundredThousandFiles()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        const char *extensions[] = {"txt", "jpg", "cpp", "pdf", "zip", "mp3", "html", "sh"};
        for (int i = 0; i < FileCount; ++i) {
            const QByteArray name = QFile::encodeName(folder.path()) + "/file" + QByteArray::number(i) + '.' +
                                    extensions[i % std::size(extensions)];
            const int handle = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            if (handle < 0)
                return false;
            ::close(handle);
        }
        return true;
    }();
    return made ? folder.path() : QString();
}

// The bar the mode scrolls along: the list mode runs its columns sideways.
QScrollBar *ScrollBarOf(QAbstractItemView *View)
{
    return View->verticalScrollBar()->maximum() > 0 ? View->verticalScrollBar() : View->horizontalScrollBar();
}

void BM_PanelScrollsPageByPage(benchmark::State &State)
{
    PreparePanelApplication("bench_panel_scroll");
    const QString folder = HundredThousandFiles();
    if (folder.isEmpty()) {
        State.SkipWithError("the files could not be made");
        return;
    }
    TFrame2 frame;
    frame.resize(1000, 800);
    frame.LVInit();
    frame.show();
    frame.SetViewMode(TLVViewMode(State.range(0)));
    frame.ChangePath(folder);
    const QDeadlineTimer deadline(GiveUpMs);
    while (frame.Controler()->Count() < FileCount && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (frame.Controler()->Count() < FileCount) {
        State.SkipWithError("the list never held every file");
        return;
    }
    QCoreApplication::processEvents();
    QAbstractItemView *view = frame.frmLVSyncsManager1->CurrentListView();
    QWidget *viewport = view->viewport();
    QImage canvas(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = ScrollBarOf(view);
    const bool again = State.range(1) != 0;
    for (auto _ : State) {
        if (!again)
            bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        viewport->render(&canvas);
        State.PauseTiming();
        QCoreApplication::processEvents();
        State.ResumeTiming();
    }
    State.counters["pages"] = double(bar->maximum()) / qMax(1, bar->pageStep());
    frame.LVClose();
}
BENCHMARK(BM_PanelScrollsPageByPage)
    ->ArgNames({"mode", "again"})
    ->Args({vmReport, 0})
    ->Args({vmReport, 1})
    ->Args({vmList, 0})
    ->Args({vmIcon, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

} // namespace
