// The least a two-pane file manager needs to show its window: two lists of
// a folder side by side on Qt's own file-system model. The yardstick for
// our main window's start-up (all_vs_peers.sh).
//
// usage: qmtwolists [FOLDER]   (default: the home folder)
// With QM_QUIT_WHEN_SHOWN set it ends once its window has painted; with
// QM_SHOWN_STAMP_FILE it writes the steady clock's time of that paint (ns)
// to that file first, the moment a measurement times.

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <chrono>

namespace {

// Ends the program after the window's first paint.
class TQuitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                NoteShownTime();
                QApplication::quit();
            });
        }
        return false;
    }

private:
    static void NoteShownTime()
    {
        const QString path = qEnvironmentVariable("QM_SHOWN_STAMP_FILE");
        if (path.isEmpty())
            return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        QFile stamp(path);
        if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            stamp.write(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::homePath();
    QFileSystemModel model;
    model.setRootPath(folder);
    QSplitter window;
    for (int pane = 0; pane < 2; ++pane) {
        auto *list = new QTreeView(&window);
        list->setModel(&model);
        list->setRootIndex(model.index(folder));
    }
    window.resize(1100, 700);
    TQuitAfterPaint quitAfterPaint;
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN"))
        window.installEventFilter(&quitAfterPaint);
    window.show();
    return QApplication::exec();
}
