// qmview FILE: the text view alone in a window, to try its modes, encodings
// and scrolling on any file.

#include "viewer/engine/NyBinHex.h"
#include "viewer/engine/NyxCodepages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include <cstdio>

using namespace viewer;

namespace {

QComboBox *ModeChooser(TNyBinHex *AView, QWidget *AParent)
{
    auto *modes = new QComboBox(AParent);
    modes->addItems({QStringLiteral("Text"), QStringLiteral("Binary"), QStringLiteral("Hex"),
                     QStringLiteral("Unicode"), QStringLiteral("Unicode hex")});
    QObject::connect(modes, &QComboBox::currentIndexChanged, AView,
                     [AView](int AIndex) { AView->SetMode(TNyBinHexMode(AIndex)); });
    return modes;
}

QComboBox *EncodingChooser(TNyBinHex *AView, QWidget *AParent)
{
    auto *encodings = new QComboBox(AParent);
    for (int i = 0; i < CodepageCount; ++i) {
        const QString group = QString::fromUtf8(CodepageList[i].Group);
        QString name = QString::fromUtf8(CodepageList[i].Name).replace(QStringLiteral("&&"), QStringLiteral("&"));
        encodings->addItem(group.isEmpty() ? name : group + QStringLiteral(": ") + name);
    }
    encodings->setCurrentIndex(AView->TextEncoding());
    QObject::connect(encodings, &QComboBox::currentIndexChanged, AView,
                     [AView](int AIndex) { AView->SetTextEncoding(AIndex); });
    return encodings;
}

void AddSwitch(QToolBar *ABar, const QString &ACaption, bool AChecked, const std::function<void(bool)> &ASet)
{
    QAction *action = ABar->addAction(ACaption);
    action->setCheckable(true);
    action->setChecked(AChecked);
    QObject::connect(action, &QAction::toggled, ABar, ASet);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmview FILE\n");
        return 2;
    }

    QMainWindow window;
    auto *view = new TNyBinHex(&window);
    window.setCentralWidget(view);
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]) + QStringLiteral(" - qmview"));

    QToolBar *bar = window.addToolBar(QStringLiteral("View"));
    bar->addWidget(ModeChooser(view, bar));
    bar->addWidget(EncodingChooser(view, bar));
    AddSwitch(bar, QStringLiteral("Wrap"), view->TextWrap(), [view](bool AOn) { view->SetTextWrap(AOn); });
    AddSwitch(bar, QStringLiteral("Marks"), view->TextNonPrintable(),
              [view](bool AOn) { view->SetTextNonPrintable(AOn); });
    AddSwitch(bar, QStringLiteral("Gutter"), view->TextGutter(), [view](bool AOn) {
        view->SetTextGutter(AOn);
        view->Redraw();
    });

    auto *position = new QLabel(&window);
    window.statusBar()->addWidget(position);
    const auto showPosition = [view, position] {
        position->setText(QStringLiteral("Offset %1 of %2 (%3%)")
                              .arg(view->PosOffset())
                              .arg(view->FileSize())
                              .arg(view->PosPercent()));
    };
    QObject::connect(view, &TNyBinHex::OnScroll, position, showPosition);

    if (!view->Open(QString::fromLocal8Bit(argv[1])))
        return 1;
    showPosition();
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
