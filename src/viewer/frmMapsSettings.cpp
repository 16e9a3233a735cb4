/*
 * Edits two global settings, the map provider in use and the API keys, through a drop list and one
 * password edit for each provider that needs a key. ReloadStoredValues copies the globals into the
 * controls, the list is derived from the key edits, and btnOKClick copies the controls back and
 * saves them. A provider is known by its index in StaticMapsProviders: an edit carries that index
 * in its Tag property, while the list, which can leave providers out, is matched by display name.
 * Display names must therefore differ.
 */
#include "viewer/frmMapsSettings.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSkinColors.h"
#include "foundation/uLanguageManager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace viewer {

namespace {

// Serves as the dialog's object name, which MapsSettingsDialog searches for, and as the form name
// under which its texts are looked up.
const QLatin1String FormName("TformMapsSettings");

QString Text(const char *Key, const char *Default)
{
    return foundation::LanguageManager().FormText(FormName, QLatin1String(Key), QString::fromUtf8(Default));
}

// A lookup that gives back the key itself, in whatever case, counts as having no text, and Default
// is used instead.
QString ConstText(const char *Key, const char *Default)
{
    const QString text = foundation::LanguageManager().Constant(QLatin1String(Key));
    return text.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(Default) : text;
}

QString DisplayName(int Index)
{
    return QString(foundation::StaticMapsProviders.at(size_t(Index)).DisplayName);
}

// A key is a secret: hidden while typed, with a switch to read it back.
void AddRevealAction(QLineEdit *Edit)
{
    QAction *reveal = Edit->addAction(QIcon::fromTheme(QStringLiteral("view-reveal-symbolic"),
                                                       Edit->style()->standardIcon(QStyle::SP_FileDialogInfoView)),
                                      QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("actRevealKey"));
    reveal->setCheckable(true);
    reveal->setToolTip(Text("actRevealKey.Hint", "Show the key"));
    // Edit is also the context object, so the connection ends with the edit that the lambda points
    // to.
    QObject::connect(reveal, &QAction::toggled, Edit, [Edit](bool Shown) {
        Edit->setEchoMode(Shown ? QLineEdit::Normal : QLineEdit::Password);
    });
}

} // namespace

TformMapsSettings::TformMapsSettings(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(FormName);
    TntFormCreate();
}

void TformMapsSettings::TntFormCreate()
{
    setWindowTitle(Text("Caption", "Maps settings"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(Text("Label1.Caption", "Select here the map provider to use. If a provider requires an "
                                                    "API Key, the key must be filled in the form below before it "
                                                    "appears in the drop list."),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    cboMapProviders = new QComboBox(this);
    cboMapProviders->setObjectName(QStringLiteral("cboMapProviders"));
    layout->addWidget(cboMapProviders);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pnlKeys"));
    scroll->setWidgetResizable(true);
    auto *keys = new QWidget(scroll);
    pnlKeys = new QVBoxLayout(keys);
    for (int i = 0; i < foundation::StaticMapsProviderCount; ++i) {
        const foundation::TStaticMapsProvider &provider = foundation::StaticMapsProviders.at(size_t(i));
        // A provider without an edit is how KeyEdit, the list and btnOKClick recognise one that
        // needs no key.
        if (!provider.NeedsAPIKey)
            continue;
        auto *name = new QLabel(DisplayName(i), keys);
        name->setObjectName(QLatin1String("lbl_") + provider.IniKey);
        auto *edit = new QLineEdit(keys);
        edit->setObjectName(QLatin1String("Edit_") + provider.IniKey);
        // Ties the edit to its slot in StaticMapsAPIKeys; its position in FKeyEdits differs as
        // soon as a provider has been skipped.
        edit->setProperty("Tag", i);
        edit->setEchoMode(QLineEdit::Password);
        AddRevealAction(edit);
        name->setBuddy(edit);
        // Fires on Enter or when the focus leaves, not on each keystroke. The rebuild empties the
        // list and loses its selection, so a selection has to follow it.
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            RebuildProviderList();
            SelectStoredService();
        });
        pnlKeys->addWidget(name);
        pnlKeys->addWidget(edit);
        FKeyEdits.append(edit);
    }
    pnlKeys->addStretch();
    scroll->setWidget(keys);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(Text("btnOK.Caption", "&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(Text("btnCancel.Caption", "&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] {
        if (btnOKClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 320);
    // Filled here as well as in showEvent, so that ListedProviders gives an answer before the
    // dialog is first shown.
    ReloadStoredValues();
}

void TformMapsSettings::showEvent(QShowEvent *Event)
{
    foundation::SkinControlTree(this);
    // The dialog is kept between showings; reloading drops keys that were typed and then
    // cancelled.
    ReloadStoredValues();
    QDialog::showEvent(Event);
}

// The order matters: the list is built from the texts of the key edits, and a service can be
// selected once it is in the list. setText does not emit editingFinished, so the loop causes no
// rebuilds.
void TformMapsSettings::ReloadStoredValues()
{
    for (QLineEdit *edit : std::as_const(FKeyEdits))
        edit->setText(foundation::StaticMapsAPIKeys.at(size_t(edit->property("Tag").toInt())));
    RebuildProviderList();
    SelectStoredService();
}

// Null means that the provider at Index needs no key.
QLineEdit *TformMapsSettings::KeyEdit(int Index) const
{
    for (QLineEdit *edit : FKeyEdits)
        if (edit->property("Tag").toInt() == Index)
            return edit;
    return nullptr;
}

// Lists providers that need no key and those whose key is not blank. List positions are thus not
// provider indices: if provider 1 of 0, 1 and 2 has no key yet, provider 2 stands at position 1.
void TformMapsSettings::RebuildProviderList()
{
    cboMapProviders->clear();
    for (int i = 0; i < foundation::StaticMapsProviderCount; ++i) {
        const QLineEdit *edit = KeyEdit(i);
        if (!edit || !edit->text().trimmed().isEmpty())
            cboMapProviders->addItem(DisplayName(i));
    }
}

void TformMapsSettings::SelectStoredService()
{
    // A stored service that is not listed gives -1 from findText, which leaves the list without a
    // selection.
    cboMapProviders->setCurrentIndex(cboMapProviders->findText(DisplayName(foundation::StaticMapsService)));
}

QStringList TformMapsSettings::ListedProviders() const
{
    QStringList names;
    for (int i = 0; i < cboMapProviders->count(); ++i)
        names.append(cboMapProviders->itemText(i));
    return names;
}

bool TformMapsSettings::btnOKClick()
{
    // With nothing selected the current text is empty and matches no provider's name, so provider
    // 0 is taken.
    int chosen = 0;
    for (int i = 0; i < foundation::StaticMapsProviderCount; ++i)
        if (DisplayName(i) == cboMapProviders->currentText())
            chosen = i;
    const QLineEdit *chosenEdit = KeyEdit(chosen);
    // The list follows an edit when editing finishes, and provider 0 may be taken without being
    // listed, so the key is checked again here.
    if (chosenEdit && chosenEdit->text().trimmed().isEmpty()) {
        foundation::MessageDlgTask(ConstText("QMMapsProviderNeedsAPIKey", "%s needs an API Key to be used.")
                                       .replace(QLatin1String("%s"), DisplayName(chosen)),
                                   ConstText("QMTitleNormal", "Quillenmark"), foundation::cbOK, foundation::tdiError);
        return false;
    }
    // SaveMapsSettings takes no arguments, so the globals are changed before the call. These
    // copies put them back when the file cannot be written, while the edits keep what was typed
    // for another try.
    const int previousService = foundation::StaticMapsService;
    const auto previousKeys = foundation::StaticMapsAPIKeys;
    foundation::StaticMapsService = chosen;
    // Stores the keys of all edits, not just the chosen provider's. Spaces around a key are
    // dropped, and a blank one is stored as empty.
    for (const QLineEdit *edit : std::as_const(FKeyEdits))
        foundation::StaticMapsAPIKeys.at(size_t(edit->property("Tag").toInt())) = edit->text().trimmed();
    try {
        foundation::SaveMapsSettings();
    } catch (const foundation::EIniFileError &error) {
        foundation::StaticMapsService = previousService;
        foundation::StaticMapsAPIKeys = previousKeys;
        foundation::ShowErrorMessage(this, ConstText("QMMapsNotSaved", "The maps settings could not be saved: %1")
                                               .arg(error.Message()));
        return false;
    }
    return true;
}

// Owner must not be null. Widgets in the same window share one dialog, since it belongs to
// window() and not to Owner itself.
TformMapsSettings &MapsSettingsDialog(QWidget *Owner)
{
    // Kept by the owner's window, so that it is freed with it and not after
    // the application.
    QWidget *window = Owner->window();
    auto *dialog = window->findChild<TformMapsSettings *>(FormName, Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new TformMapsSettings(window);
    return *dialog;
}

} // namespace viewer
