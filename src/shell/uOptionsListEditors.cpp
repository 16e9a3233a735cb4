/*
 * Provides the option widgets that edit colours and lists: a colour picker button, the list's
 * colour scheme with a live preview, file colours by mask, editor programs by mask, and view modes
 * by mask. Each editor is filled by Load, holds the user's edits in its own controls or list, and
 * emits Changed when the user alters something, while loading stays silent. The colour scheme
 * writes to the global settings only in Apply; the editor and view mode lists are rebuilt from
 * their controls on request. The two lists with a hover panel work alike: an event filter on the
 * viewport finds the row under the mouse, remembers it in FHoverRow, and the panel's controls act
 * on that row.
 */
#include "shell/uOptionsListEditors.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uColors.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSkinColors.h"
#include "foundation/uLanguageManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

using foundation::TColor;

const QLatin1String FormName("TQMOptions");
// Used as the number of characters read after the bar of a view mode line, which in practice takes
// the whole rest of the line.
constexpr int MaxModeDigits = 999;
// Ties together the preview's height, its paint loop and the table in RowColors; the texts set in
// Load follow the same six rows.
constexpr int PreviewRows = 6;
// Where the program dialog starts when the current text names no existing folder.
const QLatin1String ProgramFolder("/usr/bin");

QPushButton *NewButton(const QString &Caption, const QString &Name, QWidget *Parent)
{
    auto *button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    return button;
}

QToolButton *NewFlatButton(const QString &Caption, const char *Name, QWidget *Parent)
{
    auto *button = new QToolButton(Parent);
    button->setText(Caption);
    button->setObjectName(QLatin1String(Name));
    button->setAutoRaise(true);
    return button;
}

QLabel *NewWrappedLabel(const QString &Caption, QWidget *Parent)
{
    auto *label = new QLabel(Caption, Parent);
    label->setWordWrap(true);
    return label;
}

// A panel that follows the mouse over a list's rows: placed on the row's
// band of the viewport, from X to Right.
void PlaceOnRow(QWidget *Panel, const QRect &Row, int X, int Right)
{
    // The rectangle is in viewport coordinates, so Panel has to be a child of that viewport. The
    // width never falls below the size hint: with X 180, Right 200 and a hint of 60 the panel is
    // 60 wide and runs past Right.
    Panel->setGeometry(X, Row.top(), std::max(Right - X, Panel->sizeHint().width()), Row.height());
    Panel->show();
    Panel->raise();
}

// Row of the sample list each colour row describes.
struct TSchemeRow {
    // Serves twice: as the object name of the picker and, between "lbl" and ".Caption", as the key
    // of the row's translated caption.
    const char *Name;
    const char *Caption;
    TColor Reference;
    // Points at the global setting itself: Load reads through it and Apply writes through it.
    quint32 *Option;
};

// The order has to match TSchemeColor, because FPickers is filled by position in this table and
// read by the enum's values. A row added or moved here needs the same change there.
std::array<TSchemeRow, 8> SchemeRows()
{
    using namespace foundation;
    return {{
        {"cpbColorBackground", "List background", clWindow, &ColorBackground},
        {"cpbColorTexte", "Normal item", clWindowText, &ColorTexte},
        {"cpbColorSelection", "Selected item", clHighlightText, &ColorSelection},
        {"cpbColorBackgrSelection", "Selected item background", clHighlight, &ColorBackgrSelection},
        {"cpbColorCurrTexte", "Focused item", clHighlightText, &ColorCurrTexte},
        {"cpbColorCurrBckGrTexte", "Focused item background", clMenuHighlight, &ColorCurrBckGrTexte},
        {"cpbColorCompressed", "Compressed item (NTFS)", clWindowText, &ColorCompressed},
        {"cpbColorOdd", "Odd lines", clWindow, &ColorOdd},
    }};
}

// Indexes into SchemeRows and FPickers, so scBackground is 0 and scOdd is 7, the last row of the
// table.
enum TSchemeColor { scBackground, scText, scSelText, scSelBackground, scCurText, scCurBackground, scCompressed, scOdd };

// The six sample rows: compressed, two selected, focused, two normal.
class TColorPreview : public QWidget {
public:
    TColorPreview(TColorSchemeEditor *Editor, QWidget *Parent)
        : QWidget(Parent)
        , FEditor(Editor)
    {
        setObjectName(QStringLiteral("lvPreview"));
        // Room for six rows and a pixel above and below: with a font 16 high a row takes 22, which
        // gives 6 * 22 + 2 = 134.
        setMinimumHeight(PreviewRows * (fontMetrics().height() + 6) + 2);
    }
    // Empty until TColorSchemeEditor::Load sets it; until then the rows are painted without text.
    QStringList RowTexts;
    bool GridLines = false;

protected:
    // Asks the editor for its colours at every paint and keeps none, so after a change a plain
    // update() is enough to bring the preview up to date.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), FEditor->ListBackground());
        const int rowHeight = fontMetrics().height() + 6;
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        for (int row = 0; row < PreviewRows; ++row) {
            const TColorSchemeEditor::TRowColors colors = FEditor->RowColors(row);
            // Rows start one pixel below the top edge: with a row height of 22, row 2 begins at 1
            // + 2 * 22 = 45.
            const QRect band(1, 1 + row * rowHeight, width() - 2, rowHeight);
            painter.fillRect(band, colors.Background);
            icon.paint(&painter, band.left() + 2, band.top() + (rowHeight - 16) / 2, 16, 16);
            QFont font = this->font();
            font.setBold(colors.Bold);
            painter.setFont(font);
            painter.setPen(colors.Text);
            // The text starts 22 pixels in, past the 16 pixel icon, which itself starts at 2.
            painter.drawText(band.adjusted(22, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             row < RowTexts.size() ? RowTexts[row] : QString());
            if (GridLines) {
                painter.setPen(palette().color(QPalette::Mid));
                painter.drawLine(band.bottomLeft(), band.bottomRight());
            }
        }
    }

private:
    TColorSchemeEditor *FEditor;
};

} // namespace

QString OptionsText(const QString &Key, const char *Default)
{
    return foundation::LanguageManager().FormText(FormName, Key, QString::fromUtf8(Default));
}

QString OptionsText(const char *Key, const char *Default)
{
    return OptionsText(QString::fromLatin1(Key), Default);
}

QString OptionsConstText(const char *Key, const char *Default)
{
    // A lookup that gives back the key itself, in whatever case, counts as having no translation,
    // and the default is used.
    const QString text = foundation::LanguageManager().Constant(QLatin1String(Key));
    return text.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(Default) : text;
}


// Colour picker

TColorPickerButton::TColorPickerButton(QWidget *Parent)
    : QToolButton(Parent)
{
    // Has to come before SetColor, which makes its swatch in the icon size.
    setIconSize(QSize(32, 14));
    SetColor(FColor);
    connect(this, &QToolButton::clicked, this, &TColorPickerButton::AskForColor);
}

// Sets the colour without a signal, for loading and for showing a row under the mouse. Use
// ChooseColor where listeners have to hear of it.
void TColorPickerButton::SetColor(TColor Color)
{
    FColor = Color;
    QPixmap swatch(iconSize());
    swatch.fill(foundation::ColorToQColor(Color));
    // A disabled picker still shows its colour truly (the reference boxes
    // are never enabled).
    QIcon icon(swatch);
    icon.addPixmap(swatch, QIcon::Disabled);
    setIcon(icon);
}

// Signals only a real change, so choosing the same colour again does not mark the options as
// changed.
void TColorPickerButton::ChooseColor(TColor Color)
{
    if (Color == FColor)
        return;
    SetColor(Color);
    Q_EMIT ColorChanged();
}

void TColorPickerButton::AskForColor()
{
    // A cancelled dialog returns an invalid colour, which leaves the present one in place.
    const QColor chosen = QColorDialog::getColor(foundation::ColorToQColor(FColor), this);
    if (chosen.isValid())
        ChooseColor(foundation::QColorToColor(chosen));
}

// Colour scheme

TColorSchemeEditor::TColorSchemeEditor(QWidget *Parent)
    : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *radios = new QHBoxLayout;
    rbSysteme = new QRadioButton(OptionsText("rbSysteme.Caption", "System"), this);
    rbSysteme->setObjectName(QStringLiteral("rbSysteme"));
    rbPerso = new QRadioButton(OptionsText("rbPerso.Caption", "User"), this);
    rbPerso->setObjectName(QStringLiteral("rbPerso"));
    rbImmersive = new QRadioButton(OptionsText("rbImmersive.Caption", "Immersive"), this);
    rbImmersive->setObjectName(QStringLiteral("rbImmersive"));
    for (QRadioButton *radio : {rbSysteme, rbPerso, rbImmersive}) {
        radios->addWidget(radio);
        // clicked comes from the user only, unlike toggled, so the setChecked calls in Load do not
        // end in Changed. The check boxes below use it for the same reason.
        connect(radio, &QRadioButton::clicked, this, &TColorSchemeEditor::SchemeChosen);
    }
    radios->addStretch();
    layout->addLayout(radios);

    auto *grid = new QGridLayout;
    const auto rows = SchemeRows();
    for (int i = 0; i < int(rows.size()); ++i) {
        QWidget *caption = nullptr;
        // The colour of odd lines can be switched off by itself, so its caption is a check box;
        // the other rows get a plain label.
        if (i == scOdd) {
            ChckOdd = new QCheckBox(OptionsText("ChckOdd.Caption", rows[i].Caption), this);
            ChckOdd->setObjectName(QStringLiteral("ChckOdd"));
            connect(ChckOdd, &QCheckBox::clicked, this, [this] {
                EnablePickers();
                FPreview->update();
                Q_EMIT Changed();
            });
            caption = ChckOdd;
        } else {
            caption = new QLabel(OptionsText(QString(QLatin1String("lbl") + QLatin1String(rows[i].Name) + QLatin1String(".Caption")), rows[i].Caption),
                                 this);
        }
        // Shows the system's colour beside the user's own. It stays disabled and is not kept in a
        // member, since nothing changes it later.
        auto *reference = new TColorPickerButton(this);
        reference->SetColor(rows[i].Reference);
        reference->setEnabled(false);
        FPickers[size_t(i)] = new TColorPickerButton(this);
        FPickers[size_t(i)]->setObjectName(QLatin1String(rows[i].Name));
        // Fires for ChooseColor but not for SetColor, so filling the pickers in Load does not
        // count as a change.
        connect(FPickers[size_t(i)], &TColorPickerButton::ColorChanged, this, [this] {
            FPreview->update();
            Q_EMIT Changed();
        });
        grid->addWidget(caption, i, 0);
        grid->addWidget(reference, i, 1);
        grid->addWidget(FPickers[size_t(i)], i, 2);
    }
    layout->addLayout(grid);
    ChckBoldSel = new QCheckBox(OptionsText("ChckBoldSel.Caption", "Selected items in bold text"), this);
    ChckBoldSel->setObjectName(QStringLiteral("ChckBoldSel"));
    connect(ChckBoldSel, &QCheckBox::clicked, this, [this] {
        FPreview->update();
        Q_EMIT Changed();
    });
    layout->addWidget(ChckBoldSel);
    auto *preview = new TColorPreview(this, this);
    FPreview = preview;
    layout->addWidget(preview);
    layout->addStretch();
}

// Copies the global settings into the controls. The immersive skin is asked first, so with both
// ImmersiveSkin and UserColor set the Immersive button is the one checked.
void TColorSchemeEditor::Load()
{
    const auto rows = SchemeRows();
    for (size_t i = 0; i < rows.size(); ++i)
        FPickers[i]->SetColor(TColor(*rows[i].Option));
    if (foundation::ImmersiveSkin)
        rbImmersive->setChecked(true);
    else if (foundation::UserColor)
        rbPerso->setChecked(true);
    else
        rbSysteme->setChecked(true);
    ChckOdd->setChecked(foundation::OddLine);
    ChckBoldSel->setChecked(foundation::SelectedBold);
    auto *preview = static_cast<TColorPreview *>(FPreview);
    const QString compressed = OptionsText("lblcpbColorCompressed.Caption", "Compressed item (NTFS)");
    const QString selected = OptionsText("lblcpbColorSelection.Caption", "Selected item");
    const QString focused = OptionsText("lblcpbColorCurrTexte.Caption", "Focused item");
    const QString normal = OptionsText("lblcpbColorTexte.Caption", "Normal item");
    // Same order as the rows in RowColors: compressed, two selected, focused, two normal. The two
    // have to be changed together.
    preview->RowTexts = {compressed, selected, selected, focused, normal, normal};
    // Needed here because setChecked does not emit clicked, so neither SchemeChosen nor the odd
    // lines handler has run.
    EnablePickers();
    FPreview->update();
}

// Writes everything back to the global settings, the user colours included even when another
// scheme is chosen, so they are there when the user returns to them. UserColor follows the User
// button alone and is therefore cleared by choosing Immersive. The result is true only when the
// immersive skin was switched on or off.
bool TColorSchemeEditor::Apply()
{
    using namespace foundation;
    const auto rows = SchemeRows();
    for (size_t i = 0; i < rows.size(); ++i)
        *rows[i].Option = quint32(FPickers[i]->Color());
    UserColor = rbPerso->isChecked();
    OddLine = ChckOdd->isChecked();
    SelectedBold = ChckBoldSel->isChecked();
    const bool immersive = rbImmersive->isChecked();
    if (immersive == ImmersiveSkin)
        return false;
    ImmersiveSkin = immersive;
    return true;
}

// Anything other than Immersive or User counts as the system scheme, also when no button is
// checked yet.
TColorSchemeEditor::TScheme TColorSchemeEditor::Scheme() const
{
    if (rbImmersive->isChecked())
        return csImmersive;
    return rbPerso->isChecked() ? csUser : csSystem;
}

void TColorSchemeEditor::SetGridLines(bool Shown)
{
    // The cast holds because the constructor stores a TColorPreview in FPreview and nothing here
    // replaces it.
    static_cast<TColorPreview *>(FPreview)->GridLines = Shown;
    FPreview->update();
}

void TColorSchemeEditor::SchemeChosen()
{
    EnablePickers();
    FPreview->update();
    // Compares the chosen scheme with the stored settings, not with the button checked before.
    // With UserColor set and ImmersiveSkin off, a click on System emits Changed, while a click on
    // User matches what is stored and emits nothing.
    const bool changed = Scheme() == csImmersive ? !foundation::ImmersiveSkin
                                                 : foundation::ImmersiveSkin ||
                                                       foundation::UserColor != (Scheme() == csUser);
    if (changed)
        Q_EMIT Changed();
}

void TColorSchemeEditor::EnablePickers()
{
    const bool user = Scheme() == csUser;
    for (TColorPickerButton *picker : FPickers)
        picker->setEnabled(user);
    // Comes after the loop because it narrows what the loop has just set: this picker also needs
    // its check box.
    FPickers[scOdd]->setEnabled(user && ChckOdd->isChecked());
}

// The colour behind and around the rows. In each scheme it is the same one that RowColors gives to
// an unselected, even row, so those rows blend into the list.
QColor TColorSchemeEditor::ListBackground() const
{
    switch (Scheme()) {
    case csImmersive:
        return foundation::ColorToQColor(foundation::GetSkinColor(1, true));
    case csUser:
        return foundation::ColorToQColor(FPickers[scBackground]->Color());
    case csSystem:
        break;
    }
    return foundation::ColorToQColor(foundation::clWindow);
}

// Gives the colours of one preview row under the scheme now chosen in the controls, not the stored
// one. Each row carries three sets of sources, and the scheme decides which set is read; bold
// depends on the selected rows and the check box alone.
TColorSchemeEditor::TRowColors TColorSchemeEditor::RowColors(int Row) const
{
    // Per row: the colour index of its text and background in the user
    // colours, the reference colours and the skin's parts.
    struct TRowParts {
        TSchemeColor Text, Background;
        TColor RefText, RefBackground;
        int SkinText, SkinBackground;
        bool Selected;
    };
    using namespace foundation;
    static const TRowParts parts[PreviewRows] = {
        {scCompressed, scBackground, clWindowText, clWindow, 6, 1, false},
        {scSelText, scSelBackground, clHighlightText, clHighlight, 2, 3, true},
        {scSelText, scSelBackground, clHighlightText, clHighlight, 2, 3, true},
        {scCurText, scCurBackground, clHighlightText, clMenuHighlight, 4, 5, false},
        {scText, scBackground, clWindowText, clWindow, 0, 1, false},
        {scText, scBackground, clWindowText, clWindow, 0, 1, false},
    };
    // Keeps an index outside the table from reading past it: row 9 gets the parts of row 5.
    const TRowParts &part = parts[std::clamp(Row, 0, PreviewRows - 1)];
    TRowColors colors;
    colors.Bold = part.Selected && ChckBoldSel->isChecked();
    switch (Scheme()) {
    case csImmersive:
        colors.Text = ColorToQColor(GetSkinColor(part.SkinText, true));
        colors.Background = ColorToQColor(GetSkinColor(part.SkinBackground, true));
        break;
    case csUser: {
        colors.Text = ColorToQColor(FPickers[size_t(part.Text)]->Color());
        // The odd colour replaces only the plain list background. Of the odd rows 1, 3 and 5, the
        // first is selected and the second focused, so they keep their own backgrounds and only
        // row 5 shows it.
        TSchemeColor background = part.Background;
        if (background == scBackground && Row % 2 == 1 && ChckOdd->isChecked())
            background = scOdd;
        colors.Background = ColorToQColor(FPickers[size_t(background)]->Color());
        break;
    }
    case csSystem:
        colors.Text = ColorToQColor(part.RefText);
        colors.Background = ColorToQColor(part.RefBackground);
        break;
    }
    return colors;
}

// File colours

TFileColorEditor::TFileColorEditor(QWidget *Parent)
    : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewWrappedLabel(
        OptionsText("lblFileColor.Caption", "Insert masks below. Separate them with semicolons if there are more than "
                                     "one. Then select the color and finally press the 'Add' button."),
        this));
    auto *row = new QHBoxLayout;
    edFileCOlor = new QLineEdit(this);
    edFileCOlor->setObjectName(QStringLiteral("edFileCOlor"));
    cpbFileColor = new TColorPickerButton(this);
    cpbFileColor->setObjectName(QStringLiteral("cpbFileColor"));
    // Set before the handler below is connected, so the edit's text colour is left alone at the
    // start.
    cpbFileColor->SetColor(foundation::GetSkinColor(0, false));
    btnAdd = NewButton(OptionsText("btnAdd.Caption", "Add"), "btnAdd", this);
    row->addWidget(edFileCOlor, 1);
    row->addWidget(cpbFileColor);
    row->addWidget(btnAdd);
    layout->addLayout(row);
    lbFileColorValue = new QListWidget(this);
    lbFileColorValue->setObjectName(QStringLiteral("lbFileColorValue"));
    // Without tracking, move events come only while a button is held. They go to the viewport, not
    // to the list widget, which is why the filter is installed there.
    lbFileColorValue->setMouseTracking(true);
    lbFileColorValue->viewport()->installEventFilter(this);
    layout->addWidget(lbFileColorValue, 1);

    // A child of the viewport, so a row's visual rectangle can be used as it is. It is not a list
    // item either, so clearing the list leaves it alive.
    pnlEditColor = new QWidget(lbFileColorValue->viewport());
    pnlEditColor->setObjectName(QStringLiteral("pnlEditColor"));
    pnlEditColor->setAutoFillBackground(true);
    auto *hover = new QHBoxLayout(pnlEditColor);
    hover->setContentsMargins(0, 0, 0, 0);
    cpbExistingFileColor = new TColorPickerButton(pnlEditColor);
    cpbExistingFileColor->setObjectName(QStringLiteral("cpbExistingFileColor"));
    QToolButton *remove = NewFlatButton(QStringLiteral("✘"), "btnDeleteFileColor", pnlEditColor);
    hover->addWidget(cpbExistingFileColor);
    hover->addWidget(remove);
    pnlEditColor->hide();

    // The mask being typed is shown in the colour it will get in the list.
    connect(cpbFileColor, &TColorPickerButton::ColorChanged, this, [this] {
        QPalette palette = edFileCOlor->palette();
        palette.setColor(QPalette::Text, foundation::ColorToQColor(cpbFileColor->Color()));
        edFileCOlor->setPalette(palette);
    });
    connect(btnAdd, &QPushButton::clicked, this, &TFileColorEditor::AddClick);
    connect(edFileCOlor, &QLineEdit::returnPressed, this, &TFileColorEditor::AddClick);
    connect(cpbExistingFileColor, &TColorPickerButton::ColorChanged, this, [this] {
        // The remembered row may be -1, or may lie beyond a list loaded since, so it is tested
        // before use.
        if (FHoverRow < 0 || FHoverRow >= FEntries.size())
            return;
        FEntries[FHoverRow].FileColor = quint32(cpbExistingFileColor->Color());
        FillList();
        Q_EMIT Changed();
    });
    connect(remove, &QToolButton::clicked, this, [this] { DeleteRow(FHoverRow); });
    connect(lbFileColorValue, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { RowDoubleClicked(lbFileColorValue->row(Item)); });
}

// Replaces the working copy and emits nothing. The edits are made on FEntries, and the widget's
// rows are only a view of it.
void TFileColorEditor::Load(const QList<foundation::TFileColor> &Entries)
{
    FEntries = Entries;
    FillList();
}

void TFileColorEditor::SetListFont(const QFont &Font)
{
    lbFileColorValue->setFont(Font);
}

void TFileColorEditor::SetEditable(bool Editable)
{
    // The hover panel needs no mention, since it sits inside the list and is disabled along with
    // it.
    for (QWidget *control : {static_cast<QWidget *>(edFileCOlor), static_cast<QWidget *>(cpbFileColor),
                             static_cast<QWidget *>(btnAdd), static_cast<QWidget *>(lbFileColorValue)})
        control->setEnabled(Editable);
}

// Rebuilds all rows from FEntries, one item per entry in the same order. The other methods rely on
// this when they use a list row as an index into FEntries.
void TFileColorEditor::FillList()
{
    lbFileColorValue->clear();
    // Rows tall enough for the hover panel's picker.
    const int rowHeight = std::max(lbFileColorValue->fontMetrics().height() + foundation::ScaleFrom96Dpi(2),
                                   pnlEditColor->sizeHint().height());
    for (const foundation::TFileColor &entry : std::as_const(FEntries)) {
        auto *item = new QListWidgetItem(entry.FileExtension, lbFileColorValue);
        item->setForeground(foundation::ColorToQColor(TColor(entry.FileColor)));
        item->setSizeHint(
            QSize(lbFileColorValue->fontMetrics().horizontalAdvance(entry.FileExtension) + 8, rowHeight));
    }
}

void TFileColorEditor::AddClick()
{
    // Blank input is refused, but the mask is stored as typed, with any spaces around it.
    if (edFileCOlor->text().trimmed().isEmpty())
        return;
    FEntries.append({edFileCOlor->text(), quint32(cpbFileColor->Color())});
    FillList();
    // ChooseColor, not SetColor: its signal also turns the edit's text back to the default colour
    // for the next mask.
    cpbFileColor->ChooseColor(foundation::GetSkinColor(0, false));
    edFileCOlor->clear();
    Q_EMIT Changed();
}

// Shows the panel on Row, or hides it and forgets the row when the mouse is over no entry.
void TFileColorEditor::HoverRow(int Row)
{
    FHoverRow = Row;
    if (Row < 0 || Row >= FEntries.size()) {
        pnlEditColor->hide();
        return;
    }
    // SetColor keeps this silent. A signal here would run the handler that stores the colour, and
    // merely moving the mouse over a row would count as a change.
    cpbExistingFileColor->SetColor(TColor(FEntries[Row].FileColor));
    const QRect band = lbFileColorValue->visualItemRect(lbFileColorValue->item(Row));
    // At the row's right end, so that the mask stays readable.
    const int right = lbFileColorValue->viewport()->width();
    PlaceOnRow(pnlEditColor, band, right - pnlEditColor->sizeHint().width(), right);
}

// Deletes one entry. The hover row is reset because the indexes behind the removed one shift;
// callers pass FHoverRow by value, so the reset does not disturb Row.
void TFileColorEditor::DeleteRow(int Row)
{
    if (Row < 0 || Row >= FEntries.size())
        return;
    pnlEditColor->hide();
    FHoverRow = -1;
    FEntries.removeAt(Row);
    FillList();
    Q_EMIT Changed();
}

void TFileColorEditor::RowDoubleClicked(int Row)
{
    if (Row < 0 || Row >= FEntries.size())
        return;
    // The entry moves back into the input controls to be edited, and Add then puts it at the end
    // of the list. Both values have to be read before DeleteRow removes them.
    edFileCOlor->setText(FEntries[Row].FileExtension);
    cpbFileColor->ChooseColor(TColor(FEntries[Row].FileColor));
    DeleteRow(Row);
}

// Only watches: the event always goes on to the base class, so the list still handles its own
// mouse input.
bool TFileColorEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lbFileColorValue->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(Event)->position().toPoint();
            const QListWidgetItem *item = lbFileColorValue->itemAt(at);
            HoverRow(item ? lbFileColorValue->row(item) : -1);
        } else if (Event->type() == QEvent::Leave) {
            // The row stays remembered: the picker's colour dialog takes the
            // mouse away before the colour comes back.
            pnlEditColor->hide();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Editor associations

TEditorListEditor::TEditorListEditor(QWidget *Parent)
    : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    // Adds a caption and a row with an edit and its browse button, and returns the edit. The
    // lambda captures the edit by value, since the local pointer is gone when the button is
    // clicked.
    const auto editWithBrowse = [this, layout](const QString &Caption, const char *Name) {
        layout->addWidget(NewWrappedLabel(Caption, this));
        auto *row = new QHBoxLayout;
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(Name));
        auto *browse = NewButton(QStringLiteral("..."), QString(QLatin1String("btnBrowse_") + QLatin1String(Name)), this);
        connect(browse, &QPushButton::clicked, this, [this, edit] { BrowseInto(edit); });
        row->addWidget(edit, 1);
        row->addWidget(browse);
        layout->addLayout(row);
        return edit;
    };
    edFileEditDefault = editWithBrowse(OptionsText("lblFileEditDefault.Caption", "Default file editor"), "edFileEditDefault");
    // textEdited reports typing only, not setText, so Load stays silent; BrowseInto has to emit
    // Changed itself.
    connect(edFileEditDefault, &QLineEdit::textEdited, this, &TEditorListEditor::Changed);
    layout->addWidget(NewWrappedLabel(
        OptionsText("lblFileEditExt.Caption", "Custom file masks (separated by semicolons. Example: *.txt;*.ini)"), this));
    edFileEditExt = new QLineEdit(this);
    edFileEditExt->setObjectName(QStringLiteral("edFileEditExt"));
    layout->addWidget(edFileEditExt);
    edFileEditApp = editWithBrowse(
        OptionsText("lblFileEditApp.Caption", "Custom editor command (%1, if present, represents the file to be edited)"),
        "edFileEditApp");
    QPushButton *add = NewButton(OptionsText("btnAddF4.Caption", "Add"), "btnAddF4", this);
    layout->addWidget(add, 0, Qt::AlignRight);

    auto *listRow = new QHBoxLayout;
    LVFileEdit = new QTreeWidget(this);
    LVFileEdit->setObjectName(QStringLiteral("LVFileEdit"));
    LVFileEdit->setRootIsDecorated(false);
    LVFileEdit->setColumnCount(2);
    LVFileEdit->setHeaderLabels({OptionsText("LVFileEdit.Columns0", "File Masks"),
                                 OptionsText("LVFileEdit.Columns1", "Editor Program")});
    LVFileEdit->header()->resizeSection(0, 150);
    LVFileEdit->header()->resizeSection(1, 250);
    // A cell is edited with the edit key or a click on a row already selected. The double click is
    // left out because it takes the row back to the input fields.
    LVFileEdit->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    listRow->addWidget(LVFileEdit, 1);
    auto *moves = new QVBoxLayout;
    QToolButton *up = NewFlatButton(QStringLiteral("▲"), "btnUpF4", this);
    QToolButton *down = NewFlatButton(QStringLiteral("▼"), "btnDownF4", this);
    QToolButton *remove = NewFlatButton(QStringLiteral("✘"), "btnDeleteF4", this);
    for (QToolButton *button : {up, down, remove})
        moves->addWidget(button);
    moves->addStretch();
    listRow->addLayout(moves);
    layout->addLayout(listRow, 1);

    connect(add, &QPushButton::clicked, this, &TEditorListEditor::AddClick);
    connect(up, &QToolButton::clicked, this, [this] { MoveFocusedRow(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveFocusedRow(1); });
    connect(remove, &QToolButton::clicked, this, &TEditorListEditor::DeleteFocusedRow);
    // Comes after editing in place, but also after setFlags or setText from code, which is why the
    // methods that add rows block the tree's signals.
    connect(LVFileEdit, &QTreeWidget::itemChanged, this, &TEditorListEditor::Changed);
    connect(LVFileEdit, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        // Both texts are read before the delete; destroying the item also takes it out of the
        // tree.
        edFileEditExt->setText(Item->text(0));
        edFileEditApp->setText(Item->text(1));
        delete Item;
        Q_EMIT Changed();
    });
}

// The first entry is the default editor and goes to its own edit; the others become rows. Three
// entries thus give one default and two rows, and an empty list gives DefaultEditor and no rows.
void TEditorListEditor::Load(const QList<foundation::TEditFile> &Entries)
{
    // Making a row editable through setFlags would otherwise emit itemChanged, and loading would
    // count as a change by the user.
    const QSignalBlocker blocker(LVFileEdit);
    LVFileEdit->clear();
    edFileEditDefault->setText(Entries.isEmpty() ? QString::fromLatin1(foundation::DefaultEditor)
                                                 : Entries.first().AppForEdition);
    for (qsizetype i = 1; i < Entries.size(); ++i) {
        auto *item = new QTreeWidgetItem(LVFileEdit, {Entries[i].ExtensionMask, Entries[i].AppForEdition});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

// The reverse of Load: the default editor comes first, with the mask "*.*" whatever mask it was
// loaded with, then the rows in their order. Texts are trimmed here, not when they are typed.
QList<foundation::TEditFile> TEditorListEditor::Entries() const
{
    QList<foundation::TEditFile> entries = {{QStringLiteral("*.*"), edFileEditDefault->text().trimmed()}};
    for (int i = 0; i < LVFileEdit->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = LVFileEdit->topLevelItem(i);
        entries.append({item->text(0).trimmed(), item->text(1).trimmed()});
    }
    return entries;
}

void TEditorListEditor::AddClick()
{
    if (edFileEditExt->text().isEmpty() || edFileEditApp->text().isEmpty()) {
        foundation::AppMessageBox(OptionsConstText("QMFillBothFields", "Please fill both fields"),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    const QString command = edFileEditApp->text();
    // The program is cut out only to test that it exists; the row gets the whole command with its
    // arguments.
    QString program = command.left(foundation::GetCommandProgramEnd(command) - 1).trimmed();
    // Takes off a pair of quotes, as around a path with spaces. The size test keeps a lone quote
    // from being counted as both the opening and the closing one.
    if (program.size() >= 2 && program.startsWith(u'"') && program.endsWith(u'"'))
        program = program.mid(1, program.size() - 2);
    // An absolute path is taken as it stands, while a bare name is looked up in the PATH.
    const QString found = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    // isFile also refuses a folder. Both fields keep their text, so the user can correct the
    // command.
    if (found.isEmpty() || !QFileInfo(found).isFile()) {
        foundation::AppMessageBox(OptionsConstText("QMAppDoesntExist", "The application selected doesn't exist"),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        if (foundation::CanFocusControl(edFileEditApp))
            edFileEditApp->setFocus();
        return;
    }
    // setFlags below would emit Changed through itemChanged; with the tree's signals blocked it is
    // emitted once, at the end.
    const QSignalBlocker blocker(LVFileEdit);
    auto *item = new QTreeWidgetItem(LVFileEdit, {edFileEditExt->text(), command});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    edFileEditExt->clear();
    edFileEditApp->clear();
    Q_EMIT Changed();
}

// Step is -1 for up and 1 for down. With no current row the index is -1, which ends in the same
// beep as a step past either end: in a list of three, row 2 cannot go to 3.
void TEditorListEditor::MoveFocusedRow(int Step)
{
    const int row = LVFileEdit->indexOfTopLevelItem(LVFileEdit->currentItem());
    const int target = row + Step;
    if (row < 0 || target < 0 || target >= LVFileEdit->topLevelItemCount()) {
        QApplication::beep();
        return;
    }
    const QSignalBlocker blocker(LVFileEdit);
    // The target index is right for both directions although the row is taken out first. Moving B
    // down in A B C takes it from 1, leaves A C, and inserting at 2 gives A C B.
    QTreeWidgetItem *item = LVFileEdit->takeTopLevelItem(row);
    LVFileEdit->insertTopLevelItem(target, item);
    // Taking the row out made another one current. Restoring it lets repeated clicks move the same
    // row further.
    LVFileEdit->setCurrentItem(item);
    Q_EMIT Changed();
}

void TEditorListEditor::DeleteFocusedRow()
{
    const int row = LVFileEdit->indexOfTopLevelItem(LVFileEdit->currentItem());
    if (row < 0)
        return;
    const QSignalBlocker blocker(LVFileEdit);
    delete LVFileEdit->takeTopLevelItem(row);
    const int count = LVFileEdit->topLevelItemCount();
    // The row that moved up into the gap becomes current, or the new last one: after deleting row
    // 2 of three, min(2, 1) picks row 1. Repeated clicks can so clear the list.
    if (count > 0)
        LVFileEdit->setCurrentItem(LVFileEdit->topLevelItem(std::min(row, count - 1)));
    Q_EMIT Changed();
}

void TEditorListEditor::BrowseInto(QLineEdit *Edit)
{
    const QString chosen = BrowseForProgram(this, Edit->text());
    // Empty means the dialog was cancelled; the edit keeps its text and nothing is signalled.
    if (chosen.isEmpty())
        return;
    Edit->setText(chosen);
    Q_EMIT Changed();
}

// Forced view modes

TForcedViewModesEditor::TForcedViewModesEditor(QWidget *Parent)
    : QWidget(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NewWrappedLabel(
        OptionsText("lblForceViewMode.Caption", "Insert masks below. Separate them with semicolons if there are more than "
                                         "one. Then select the View Mode and finally press the 'Add' button."),
        this));
    auto *row = new QHBoxLayout;
    edFileExtToForceViewMode = new QLineEdit(this);
    edFileExtToForceViewMode->setObjectName(QStringLiteral("edFileExtToForceViewMode"));
    ddlViewModes = new QComboBox(this);
    ddlViewModes->setObjectName(QStringLiteral("ddlViewModes"));
    QPushButton *add =
        NewButton(OptionsText("btnAddFileExtToForceViewMode.Caption", "Add"), "btnAddFileExtToForceViewMode", this);
    row->addWidget(edFileExtToForceViewMode, 1);
    row->addWidget(ddlViewModes);
    row->addWidget(add);
    layout->addLayout(row);
    lvFileViewMode = new QTreeWidget(this);
    lvFileViewMode->setObjectName(QStringLiteral("lvFileViewMode"));
    lvFileViewMode->setRootIsDecorated(false);
    lvFileViewMode->setColumnCount(2);
    lvFileViewMode->setHeaderHidden(true);
    lvFileViewMode->header()->resizeSection(0, 200);
    lvFileViewMode->setMouseTracking(true);
    lvFileViewMode->viewport()->installEventFilter(this);
    layout->addWidget(lvFileViewMode, 1);

    // A child of the viewport, so that item rectangles and column positions apply to it directly.
    pnlEditForceViewMode = new QWidget(lvFileViewMode->viewport());
    pnlEditForceViewMode->setObjectName(QStringLiteral("pnlEditForceViewMode"));
    pnlEditForceViewMode->setAutoFillBackground(true);
    auto *hover = new QHBoxLayout(pnlEditForceViewMode);
    hover->setContentsMargins(0, 0, 0, 0);
    ddlExistingViewModes = new QComboBox(pnlEditForceViewMode);
    ddlExistingViewModes->setObjectName(QStringLiteral("ddlExistingViewModes"));
    QToolButton *remove = NewFlatButton(QStringLiteral("✘"), "btnDeleteExistingViewMode", pnlEditForceViewMode);
    hover->addWidget(ddlExistingViewModes, 1);
    hover->addWidget(remove);
    pnlEditForceViewMode->hide();

    connect(add, &QPushButton::clicked, this, &TForcedViewModesEditor::AddClick);
    connect(edFileExtToForceViewMode, &QLineEdit::returnPressed, this, &TForcedViewModesEditor::AddClick);
    // activated comes from a choice by the user only, so the setCurrentIndex in HoverRow does not
    // write back to the row.
    connect(ddlExistingViewModes, &QComboBox::activated, this, [this](int Mode) {
        SetRowMode(FHoverRow, Mode);
        Q_EMIT Changed();
    });
    connect(remove, &QToolButton::clicked, this, [this] { DeleteRow(FHoverRow); });
    connect(lvFileViewMode, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        // Mask and mode are read before DeleteRow, which destroys Item.
        edFileExtToForceViewMode->setText(Item->text(0));
        ddlViewModes->setCurrentIndex(Item->data(1, Qt::UserRole).toInt());
        DeleteRow(lvFileViewMode->indexOfTopLevelItem(Item));
    });
}

// Reads the mode number behind the first bar: "*.jpg|3" gives 3, while "*.jpg|" and "*.jpg|x" give
// 0. Without a bar the search returns -1 and the whole line is read as the number. No range is
// checked here, so SetRowMode has to cope with an index that has no name.
int ForcedViewModeIndex(const QString &Line)
{
    const qsizetype bar = Line.indexOf(u'|');
    bool number = false;
    const int index = Line.mid(bar + 1, MaxModeDigits).toInt(&number);
    return number ? index : 0;
}

// Fills both mode boxes and the rows. The position of a name in ModeNames is the mode number kept
// in the lines. The names have to be set first, since SetRowMode looks them up for each row.
void TForcedViewModesEditor::Load(QStringList &Lines, const QStringList &ModeNames)
{
    FModeNames = ModeNames;
    for (QComboBox *modes : {ddlViewModes, ddlExistingViewModes}) {
        modes->clear();
        modes->addItems(ModeNames);
    }
    if (ddlViewModes->count() > 1)
        ddlViewModes->setCurrentIndex(0);
    // Sorts the caller's own list in place, not a copy. Lines without a bar are then left out of
    // the rows and so do not come back from Lines().
    Lines.sort(Qt::CaseInsensitive);
    lvFileViewMode->clear();
    for (const QString &line : std::as_const(Lines))
        if (line.contains(u'|'))
            AddRow(line.section(u'|', 0, 0), ForcedViewModeIndex(line));
}

// The new item goes to the end with its mask only; SetRowMode fills in the rest, so that text and
// number are set in one place.
void TForcedViewModesEditor::AddRow(const QString &Mask, int Mode)
{
    auto *item = new QTreeWidgetItem(lvFileViewMode, {Mask});
    SetRowMode(lvFileViewMode->indexOfTopLevelItem(item), Mode);
}

// Keeps the shown name and the stored number together. A row that does not exist, such as -1, is
// ignored.
void TForcedViewModesEditor::SetRowMode(int Row, int Mode)
{
    QTreeWidgetItem *item = lvFileViewMode->topLevelItem(Row);
    if (!item)
        return;
    // A number without a name shows as blank but is stored all the same. With 8 names, mode 12
    // leaves the cell empty and Lines() still writes "|12".
    item->setText(1, Mode >= 0 && Mode < FModeNames.size() ? FModeNames[Mode] : QString());
    item->setData(1, Qt::UserRole, Mode);
}

// Builds the lines from the stored numbers, not the shown names, in the form Load reads: mask,
// bar, number, as in "*.jpg|3".
QStringList TForcedViewModesEditor::Lines() const
{
    QStringList lines;
    for (int i = 0; i < lvFileViewMode->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvFileViewMode->topLevelItem(i);
        lines.append(item->text(0) + u'|' + QString::number(item->data(1, Qt::UserRole).toInt()));
    }
    return lines;
}

void TForcedViewModesEditor::AddClick()
{
    if (edFileExtToForceViewMode->text().trimmed().isEmpty())
        return;
    // An empty mode box has the index -1, which becomes 0. The row is added at the end and finds
    // its sorted place at the next Load.
    AddRow(edFileExtToForceViewMode->text(), std::max(0, ddlViewModes->currentIndex()));
    edFileExtToForceViewMode->clear();
    Q_EMIT Changed();
}

// topLevelItem gives null for -1 or any row out of range, so a single test covers the mouse being
// over no row.
void TForcedViewModesEditor::HoverRow(int Row)
{
    FHoverRow = Row;
    QTreeWidgetItem *item = lvFileViewMode->topLevelItem(Row);
    if (!item) {
        pnlEditForceViewMode->hide();
        return;
    }
    ddlExistingViewModes->setCurrentIndex(item->data(1, Qt::UserRole).toInt());
    // The panel covers the second column from its left edge to the end of the viewport, and the
    // mask in the first column stays readable.
    PlaceOnRow(pnlEditForceViewMode, lvFileViewMode->visualItemRect(item), lvFileViewMode->columnViewportPosition(1),
               lvFileViewMode->viewport()->width());
}

// Removes one row. The panel is hidden and the remembered row dropped first, because the rows
// behind it move up and the old index would mean another mask.
void TForcedViewModesEditor::DeleteRow(int Row)
{
    if (Row < 0 || Row >= lvFileViewMode->topLevelItemCount())
        return;
    pnlEditForceViewMode->hide();
    FHoverRow = -1;
    delete lvFileViewMode->takeTopLevelItem(Row);
    Q_EMIT Changed();
}

// Follows the mouse as in the file colours. The drop-down list of the mode box is a window of its
// own, so opening it can take the mouse out of the viewport; the panel stays shown while that list
// is visible.
bool TForcedViewModesEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lvFileViewMode->viewport()) {
        if (Event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(Event)->position().toPoint();
            QTreeWidgetItem *item = lvFileViewMode->itemAt(at);
            HoverRow(item ? lvFileViewMode->indexOfTopLevelItem(item) : -1);
        } else if (Event->type() == QEvent::Leave && !ddlExistingViewModes->view()->isVisible()) {
            // The row stays remembered for a choice still being made.
            pnlEditForceViewMode->hide();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Starts in the folder of the current program when that exists: "/opt/ed/ed" opens "/opt/ed".
// Returns an empty string when the dialog is cancelled, which BrowseInto takes as no change.
QString BrowseForProgram(QWidget *Owner, const QString &Current)
{
    QString folder = QFileInfo(Current.trimmed()).path();
    if (Current.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        folder = ProgramFolder;
    QFileDialog dialog(Owner, OptionsText("BrowseForProgram.Caption", "Select a program"), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Adds hidden files to the dialog's filter when the setting asks for them, and keeps what the
    // filter already holds.
    if (foundation::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace shell
