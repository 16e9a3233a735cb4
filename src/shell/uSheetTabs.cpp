#include "shell/uSheetTabs.h"

namespace shell {

TSheetTabs::TSheetTabs(QWidget *Parent)
    : QTabWidget(Parent)
{
    connect(this, &QTabWidget::currentChanged, this, &TSheetTabs::SizeByShownSheet);
}

void TSheetTabs::tabInserted(int Index)
{
    QTabWidget::tabInserted(Index);
    SizeByShownSheet();
}

// A hidden sheet's size policy is Ignored, so its size hints are not asked.
void TSheetTabs::SizeByShownSheet()
{
    for (int i = 0; i < count(); ++i) {
        QWidget *sheet = widget(i);
        const QSizePolicy::Policy policy = i == currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        if (sheet->sizePolicy().horizontalPolicy() != policy)
            sheet->setSizePolicy(policy, policy);
    }
}

} // namespace shell
