#pragma once

#include "foundation/uColorValues.h"
#include "foundation/uSettings.h"

#include <QList>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// The editors of the options dialog that carry more than one value per
// control: the colour scheme with its preview, the file-colour masks, the
// editor associations and the forced viewer modes. Each edits a copy and
// hands it back when the dialog applies, so Cancel leaves the settings as
// they were. Each signals Changed on every edit a user makes.
namespace shell {

// The options dialog's texts, as the language file names them.
QString OptionsText(const QString &Key, const char *Default);
QString OptionsText(const char *Key, const char *Default);
QString OptionsConstText(const char *Key, const char *Default);

// A button showing a stored colour; clicking it asks for another one.
class TColorPickerButton : public QToolButton {
    Q_OBJECT
public:
    explicit TColorPickerButton(QWidget *Parent = nullptr);
    foundation::TColor Color() const { return FColor; }
    // Shows the colour; no ColorChanged (loading is not an edit).
    void SetColor(foundation::TColor Color);
    // Sets the colour as a user's choice would, signalling ColorChanged.
    void ChooseColor(foundation::TColor Color);

Q_SIGNALS:
    void ColorChanged();

private:
    void AskForColor();
    foundation::TColor FColor = foundation::clBlack;
};

// The list colours: System, User or Immersive, the eight user colours, odd
// lines and bold selection, drawn live in a six-row sample list.
class TColorSchemeEditor : public QWidget {
    Q_OBJECT
public:
    enum TScheme { csSystem, csUser, csImmersive };
    explicit TColorSchemeEditor(QWidget *Parent = nullptr);
    void Load();
    // Stores UserColor, the colours, OddLine and SelectedBold; answers
    // whether the Immersive choice changed ImmersiveSkin.
    bool Apply();
    TScheme Scheme() const;
    void SetGridLines(bool Shown);
    // The colours row Row of the sample is drawn in: text, background, bold.
    struct TRowColors {
        QColor Text;
        QColor Background;
        bool Bold = false;
    };
    TRowColors RowColors(int Row) const;
    QColor ListBackground() const;

Q_SIGNALS:
    void Changed();

private:
    void SchemeChosen();
    void EnablePickers();

    QRadioButton *rbSysteme = nullptr;
    QRadioButton *rbPerso = nullptr;
    QRadioButton *rbImmersive = nullptr;
    QCheckBox *ChckOdd = nullptr;
    QCheckBox *ChckBoldSel = nullptr;
    // Background, text, selection, selection background, focused text,
    // focused background, compressed, odd lines.
    std::array<TColorPickerButton *, 8> FPickers{};
    QWidget *FPreview = nullptr;
    bool FGridLines = false;
};

// The file-colour masks: add, recolour, remove, edit again by double-click.
class TFileColorEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFileColorEditor(QWidget *Parent = nullptr);
    void Load(const QList<foundation::TFileColor> &Entries);
    const QList<foundation::TFileColor> &Entries() const { return FEntries; }
    void SetListFont(const QFont &Font);
    void SetEditable(bool Editable);

Q_SIGNALS:
    void Changed();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void AddClick();
    void HoverRow(int Row);
    void DeleteRow(int Row);
    void RowDoubleClicked(int Row);
    void FillList();

    QLineEdit *edFileCOlor = nullptr;
    TColorPickerButton *cpbFileColor = nullptr;
    QPushButton *btnAdd = nullptr;
    QListWidget *lbFileColorValue = nullptr;
    QWidget *pnlEditColor = nullptr;
    TColorPickerButton *cpbExistingFileColor = nullptr;
    int FHoverRow = -1;
    QList<foundation::TFileColor> FEntries;
};

// The editor associations: the default editor and mask/command rows.
class TEditorListEditor : public QWidget {
    Q_OBJECT
public:
    explicit TEditorListEditor(QWidget *Parent = nullptr);
    void Load(const QList<foundation::TEditFile> &Entries);
    // Entry 0 the default editor, then the rows in order, all trimmed.
    QList<foundation::TEditFile> Entries() const;

Q_SIGNALS:
    void Changed();

private:
    void AddClick();
    void MoveFocusedRow(int Step);
    void DeleteFocusedRow();
    void BrowseInto(QLineEdit *Edit);

    QLineEdit *edFileEditDefault = nullptr;
    QLineEdit *edFileEditExt = nullptr;
    QLineEdit *edFileEditApp = nullptr;
    QTreeWidget *LVFileEdit = nullptr;
};

// The forced viewer modes: rows of masks and a mode of ListViewerModes.
class TForcedViewModesEditor : public QWidget {
    Q_OBJECT
public:
    explicit TForcedViewModesEditor(QWidget *Parent = nullptr);
    // Sorts Lines in place without regard to case, as loading does; lines
    // without "|" make no row.
    void Load(QStringList &Lines, const QStringList &ModeNames);
    // One "masks|mode" line per row, in row order.
    QStringList Lines() const;

Q_SIGNALS:
    void Changed();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void AddClick();
    void AddRow(const QString &Mask, int Mode);
    void SetRowMode(int Row, int Mode);
    void HoverRow(int Row);
    void DeleteRow(int Row);

    QLineEdit *edFileExtToForceViewMode = nullptr;
    QComboBox *ddlViewModes = nullptr;
    QTreeWidget *lvFileViewMode = nullptr;
    QWidget *pnlEditForceViewMode = nullptr;
    QComboBox *ddlExistingViewModes = nullptr;
    int FHoverRow = -1;
    QStringList FModeNames;
};

// The mode number a forced-mode line names after its first "|": its first
// 999 characters as a decimal number, 0 when they are not one.
int ForcedViewModeIndex(const QString &Line);
// A program picked in a file dialog starting in the folder of Current when
// it exists, else in the system's program folder; empty when cancelled.
QString BrowseForProgram(QWidget *Owner, const QString &Current);

} // namespace shell
