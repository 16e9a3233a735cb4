// The least a two-pane file manager needs to show its window: two lists of
// a folder side by side on Qt's own file-system model. The yardstick for
// our main window's start-up (all_vs_peers.sh).
//
// usage: qmtwolists [FOLDER]   (default: the home folder)
// With QM_QUIT_WHEN_SHOWN set it ends once its window shows.

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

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
    window.show();
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &window, &QWidget::close);
    return QApplication::exec();
}
