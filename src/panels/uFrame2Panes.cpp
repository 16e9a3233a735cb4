#include "panels/uFrame2Panes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace panels {

TCrumbBarPlaceholder::TCrumbBarPlaceholder(QWidget *Parent)
    : TCrumbBarPane(Parent)
    , FEdit(new QLineEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEdit);
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::returnPressed, this, [this] {
        const QString typed = FEdit->text();
        SetEditing(false);
        if (OnNewPath)
            OnNewPath(typed, nullptr);
    });
}

void TCrumbBarPlaceholder::SetActive(bool Value)
{
    QFont font = FEdit->font();
    font.setBold(Value);
    FEdit->setFont(font);
}

void TCrumbBarPlaceholder::SetEditing(bool Value)
{
    if (FEditing == Value)
        return;
    FEditing = Value;
    if (!Value)
        FEdit->setText(FLocation);
    if (Value ? bool(OnBeginEdit) : bool(OnEndEdit))
        (Value ? OnBeginEdit : OnEndEdit)();
}

void TCrumbBarPlaceholder::SetLocation(const QString &Path, PCItemIDList)
{
    FLocation = Path;
    if (!FEditing)
        FEdit->setText(Path);
}

void TCrumbBarPlaceholder::SetFilterButtonVisible(bool Value)
{
    FFilterButtonVisible = Value;
}

bool TCrumbBarPlaceholder::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FEdit) {
        if (Event->type() == QEvent::FocusIn)
            SetEditing(true);
        else if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape)
            SetEditing(false);
    }
    return TCrumbBarPane::eventFilter(Watched, Event);
}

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
