#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace viewer {

// Chooses the static-map service the viewer draws with and holds the access
// key of each service that needs one. Keys are typed in password edits and
// stored in the desktop keyring (the settings file keeps only a marker).
// Each showing reloads the stored service and keys.
class TformMapsSettings : public QDialog {
    Q_OBJECT
public:
    explicit TformMapsSettings(QWidget *Parent = nullptr);

    // The services the list offers for the keys typed now, by display name.
    QStringList ListedProviders() const;
    // OK: checks that the chosen service has a key, stores the choice and
    // every key, writes section Maps at once and closes. False (the dialog
    // stays) when the key is missing or the file could not be written.
    bool btnOKClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void TntFormCreate();
    void ReloadStoredValues();
    void RebuildProviderList();
    void SelectStoredService();
    QLineEdit *KeyEdit(int Index) const;

    QComboBox *cboMapProviders = nullptr;
    QVBoxLayout *pnlKeys = nullptr;
    QList<QLineEdit *> FKeyEdits;
};

// The maps dialog of Owner's window, created on first use and kept.
TformMapsSettings &MapsSettingsDialog(QWidget *Owner);

} // namespace viewer
