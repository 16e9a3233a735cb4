#include "panels/uFrame2Tabs.h"

#include "foundation/uSettingsPaths.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"

namespace panels {

TFrame2Tabs::TFrame2Tabs(TFrame2 &Frame)
    : FFrame(Frame)
{
}

TTabFolderPane *TFrame2Tabs::Create(QWidget *Parent)
{
    auto *tabs = new TTabFolderPlaceholder(Parent);
    tabs->setObjectName(QStringLiteral("TCFolderTabs"));
    tabs->hide();
    return tabs;
}

QString TFrame2Tabs::Section() const
{
    return QStringLiteral("TabFolder") + FFrame.objectName().right(1);
}

void TFrame2Tabs::Load()
{
    TTabFolderPane *tabs = FFrame.TCFolderTabs;
    tabs->LoadFromIni(foundation::IniFilePath, Section());
    tabs->setVisible(tabs->TabCount() > 0);
}

void TFrame2Tabs::Save()
{
    TTabFolderPane *tabs = FFrame.TCFolderTabs;
    tabs->StoreTabState(tabs->ActiveTabIndex(), false);
    tabs->SaveToIni(foundation::IniFilePath, Section());
}

void TFrame2Tabs::StoreLocation()
{
    const TFrmLVControler *controler = FFrame.Controler();
    if (!controler || controler->DisplayName().trimmed().isEmpty())
        return;
    TTabFolderPane *tabs = FFrame.TCFolderTabs;
    if (tabs->TabCount() == 0)
        tabs->StoreTabState(0, true);
    tabs->StoreTabState(tabs->ActiveTabIndex(), false);
}

} // namespace panels
