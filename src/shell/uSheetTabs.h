#pragma once

#include <QTabWidget>

namespace shell {

// The sheets of a side of the main window. Only the sheet shown counts
// for the side's size: a search sheet or a quick view opened once would
// otherwise keep the side as wide as it needs, and the panes could no
// longer be arranged.
class TSheetTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit TSheetTabs(QWidget *Parent = nullptr);

protected:
    void tabInserted(int Index) override;

private:
    void SizeByShownSheet();
};

} // namespace shell
