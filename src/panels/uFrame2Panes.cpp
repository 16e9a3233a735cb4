#include "panels/uFrame2Panes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace panels {

void TTabFolderPlaceholder::LoadFromIni(const QString &, const QString &Section)
{
    LoadedSection = Section;
}

void TTabFolderPlaceholder::SaveToIni(const QString &, const QString &Section)
{
    SavedSection = Section;
}

namespace {

void AddCaption(QWidget *Pane, const QString &Caption)
{
    auto *layout = new QVBoxLayout(Pane);
    auto *label = new QLabel(Caption, Pane);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
}

} // namespace

TShellTreePlaceholder::TShellTreePlaceholder(QWidget *Parent)
    : TShellTreePane(Parent)
{
    AddCaption(this, tr("Folders"));
}

TDrivesPanePlaceholder::TDrivesPanePlaceholder(QWidget *Parent)
    : TDrivesPane(Parent)
{
    AddCaption(this, tr("Drives"));
}

} // namespace panels
