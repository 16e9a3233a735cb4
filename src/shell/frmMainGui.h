#pragma once

#include <QMainWindow>

class QSplitter;
class QFrame;

namespace shell {

// The main window: two file panels side by side.
class TfrmMainGui : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMainGui(QWidget *parent = nullptr);

    QFrame *leftPane() const { return FLeftPane; }
    QFrame *rightPane() const { return FRightPane; }

private:
    QFrame *createPane(const QString &objectName);

    QSplitter *FSplitter = nullptr;
    QFrame *FLeftPane = nullptr;
    QFrame *FRightPane = nullptr;
};

} // namespace shell
