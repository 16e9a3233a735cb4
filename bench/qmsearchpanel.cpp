// A panel's search tool streaming 100,000 results into its list, for
// bench/search_panel_vs_find.sh:
//   qmsearchpanel make DIR     100,000 empty files in 1,000 folders
//   qmsearchpanel panel DIR    searches DIR for every file through a shown
//                              panel (offscreen unless QT_QPA_PLATFORM says
//                              otherwise) and prints the time from the
//                              search button to the last row shown, the
//                              rows listed, the longest wait of the GUI
//                              thread, the peak resident memory and what
//                              it grew by per row
//   qmsearchpanel listing DIR  the same figures for the panel listing DIR,
//                              so a result's cost stands beside a listed
//                              entry's
// The results arrive in batches while the list paints; the time ends when
// the finished list has been painted with its count. Any count of rows is
// measured; only the tree "make" builds is checked for its count.

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmSearchFS.h"
#include "panels/uFrame2Search.h"
#include "../tests/support/StallWatch.h"
#include "../tests/support/PanelGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace panels;

namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;

int Make(const QString &Root)
{
    for (int folder = 0; folder < Folders; ++folder) {
        const QString path = QStringLiteral("%1/f%2").arg(Root).arg(folder, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(path))
            return 1;
        for (int file = 0; file < FilesPerFolder; ++file) {
            QFile entry(QStringLiteral("%1/result_%2.dat").arg(path).arg(file));
            if (!entry.open(QIODevice::WriteOnly))
                return 1;
        }
    }
    return 0;
}

// A line of the process's status in kB, such as "VmHWM" (the peak
// resident memory).
qint64 StatusKilobytes(const QByteArray &Name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = Name + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified().split(' ').value(0).toLongLong();
    return 0;
}

// How the panel is filled: by a search of the folder, or by listing it.
enum class TFill { Search, Listing };

// Starts filling Frame and tells, while the event loop turns, when the
// list is complete.
std::function<bool()> StartFilling(TFrame2 &Frame, const QString &Root, TFill Fill)
{
    if (Fill == TFill::Listing) {
        Frame.SetListInBackground(true);
        Frame.ChangePath(Root);
        return [&Frame] {
            return !Frame.ListFilling() && !Frame.Controler()->ShellModelInUse()->BackgroundSortRunning();
        };
    }
    const QStringList folders{Root};
    Frame.SearchShow(nullptr, &folders, slsForceLite);
    Frame.Search().cboFileMasksLite->setCurrentText(QStringLiteral("*.dat"));
    Frame.Search().btnSearch->click();
    return [&Frame] { return !Frame.Search().Running() && Frame.stbLbl1->text() == QMListFindResComplete; };
}

int Measure(const QString &Root, TFill Fill)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    foundation::IniFilePath = home.filePath(QStringLiteral("config/Quillenmark.ini"));
    foundation::LoadSettings(foundation::IniFilePath);
    InitPanelGlobals();
    ShellFolderListMaker = [] { return std::make_unique<TIShellFolderList>(); };
    SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
    int rows = 0;
    qint64 elapsed = 0;
    qint64 longestWait = 0;
    qint64 before = 0;
    qint64 after = 0;
    {
        TFrame2 frame;
        frame.resize(900, 700);
        frame.LVInit();
        frame.show();
        QElapsedTimer clock;
        std::unique_ptr<TStallWatch> watch;
        std::function<bool()> complete;
        // Once complete, the list is painted with its count, and the time
        // taken.
        QTimer finished;
        finished.setInterval(10);
        QObject::connect(&finished, &QTimer::timeout, &frame, [&] {
            if (!complete())
                return;
            finished.stop();
            frame.repaint();
            elapsed = clock.elapsed();
            rows = int(frame.frmLVSyncsManager1->ItemsCount());
            longestWait = watch->Longest().count();
            after = StatusKilobytes("VmRSS");
            QApplication::quit();
        });
        QTimer::singleShot(0, &frame, [&] {
            before = StatusKilobytes("VmRSS");
            watch = std::make_unique<TStallWatch>();
            clock.start();
            complete = StartFilling(frame, Root, Fill);
            finished.start();
        });
        QApplication::exec();
    }
    FinalizePanelGlobals();
    const qint64 peak = StatusKilobytes("VmHWM");
    const auto perRow = [rows](qint64 Kilobytes) { return static_cast<long long>(rows ? Kilobytes * 1024 / rows : 0); };
    std::printf("last row shown after %lld ms, %d rows, longest GUI wait %lld ms, peak resident memory %lld kB, "
                "%lld bytes per row at the peak, %lld once complete\n",
                static_cast<long long>(elapsed), rows, static_cast<long long>(longestWait),
                static_cast<long long>(peak), perRow(peak - before), perRow(after - before));
    return rows > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == u"make")
        return Make(arguments[1]);
    if (arguments.size() == 2 && arguments[0] == u"panel")
        return Measure(arguments[1], TFill::Search);
    if (arguments.size() == 2 && arguments[0] == u"listing")
        return Measure(arguments[1], TFill::Listing);
    std::fprintf(stderr, "usage: qmsearchpanel make|panel|listing DIR\n");
    return 2;
}
