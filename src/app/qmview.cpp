// qmview FILE: the multi-mode viewer control alone in a window, to try every
// mode (text, binary, hex, UTF-16, rich text, pictures and media, web pages)
// and the text view's encodings on any file.

#include "viewer/NyViewer.h"
#include "viewer/engine/NyxCodepages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

#include <unistd.h>

using namespace viewer;

namespace {

// Indexed by the viewer's mode number, so the order must follow TNyViewerMode, and a number past
// the last index, 7, has to be caught before the lookup.
const char *const ModeNames[] = {"Unknown", "Text", "Binary", "Hex", "Unicode", "Rich text", "Media", "Web"};

QComboBox *ModeChooser(TNyViewer *AViewer, QWidget *AParent)
{
    auto *modes = new QComboBox(AParent);
    for (const char *name : ModeNames)
        modes->addItem(QString::fromLatin1(name));
    modes->setCurrentIndex(AViewer->Mode() < int(std::size(ModeNames)) ? AViewer->Mode() : 0);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls here
    // do not loop back into SetMode.
    QObject::connect(modes, &QComboBox::activated, AViewer,
                     [AViewer](int AIndex) { AViewer->SetMode(TNyViewerMode(AIndex)); });
    QObject::connect(AViewer, &TNyViewer::OnModeDetected, modes, [AViewer, modes] {
        if (AViewer->Mode() < int(std::size(ModeNames)))
            modes->setCurrentIndex(AViewer->Mode());
    });
    return modes;
}

// One item is added per codepage in list order, so an item's index is the codepage's index.
// Skipping or sorting entries would break the value handed to SetTextEncoding.
QComboBox *EncodingChooser(TNyViewer *AViewer, QWidget *AParent)
{
    auto *encodings = new QComboBox(AParent);
    for (int i = 0; i < CodepageCount; ++i) {
        const QString group = QString::fromUtf8(CodepageList[i].Group);
        // A doubled ampersand is the menu spelling of a single one; a combo box shows its text
        // literally.
        QString name = QString::fromUtf8(CodepageList[i].Name).replace(QStringLiteral("&&"), QStringLiteral("&"));
        encodings->addItem(group.isEmpty() ? name : group + QStringLiteral(": ") + name);
    }
    encodings->setCurrentIndex(AViewer->TextEncoding());
    // The encoding is set before Reload, so that the file is read again under the new one.
    QObject::connect(encodings, &QComboBox::activated, AViewer, [AViewer](int AIndex) {
        AViewer->SetTextEncoding(AIndex);
        AViewer->Reload();
    });
    return encodings;
}

// The bar is the connection's context, so the action is no longer called once the bar is gone.
void AddButton(QToolBar *ABar, const QString &ACaption, const std::function<void()> &AAction)
{
    QObject::connect(ABar->addAction(ACaption), &QAction::triggered, ABar, AAction);
}

// Chromium refuses to start as root with its sandbox on, hence the test of the effective user.
void PrepareWebEngine()
{
    // The web view's engine needs these before the application object.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    // Counted after the application object has taken Qt's own options out of argc and argv:
    // "qmview -style fusion FILE" arrives here as two arguments and is accepted.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmview FILE\n");
        return 2;
    }

    QMainWindow window;
    auto *viewer = new TNyViewer(&window);
    window.setCentralWidget(viewer);
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" - qmview"));

    auto *status = new QLabel(&window);
    window.statusBar()->addWidget(status);
    const auto showStatus = [viewer, status] {
        const QString encoding = viewer->TextEncodingName();
        // The index is held to 7, so a mode number beyond the names cannot read past the table.
        status->setText(QStringLiteral("%1, %2 bytes%3")
                            .arg(QString::fromLatin1(ModeNames[std::min<int>(viewer->Mode(), std::size(ModeNames) - 1)]))
                            .arg(viewer->FileSize())
                            .arg(encoding.isEmpty() ? QString() : QStringLiteral(", ") + encoding));
    };
    // Connected before Open is called below, so a load that it starts is not missed.
    QObject::connect(viewer, &TNyViewer::OnFileLoad, status, showStatus);

    QToolBar *bar = window.addToolBar(QStringLiteral("View"));
    bar->addWidget(ModeChooser(viewer, bar));
    bar->addWidget(EncodingChooser(viewer, bar));
    QAction *wrap = bar->addAction(QStringLiteral("Wrap"));
    wrap->setCheckable(true);
    // Set before the connection is made, so the starting state does not call SetTextWrap.
    wrap->setChecked(viewer->TextWrap());
    QObject::connect(wrap, &QAction::toggled, viewer, &TNyViewer::SetTextWrap);
    AddButton(bar, QStringLiteral("Zoom in"), [viewer] { viewer->IncreaseScale(true); });
    AddButton(bar, QStringLiteral("Zoom out"), [viewer] { viewer->IncreaseScale(false); });
    AddButton(bar, QStringLiteral("Select all"), [viewer] { viewer->SelectAll(); });
    AddButton(bar, QStringLiteral("Copy"), [viewer] { viewer->CopyToClipboard(); });

    window.resize(1000, 700);
    window.show();
    // A failed open ends the program with 1 before the event loop starts.
    if (!viewer->Open(QString::fromLocal8Bit(argv[1])))
        return 1;
    return app.exec();
}
