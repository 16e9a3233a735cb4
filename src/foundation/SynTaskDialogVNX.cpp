#include "foundation/SynTaskDialogVNX.h"

#include "foundation/uSkinColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

namespace foundation {

namespace {

TTaskDialogAnswerHook &answerHook()
{
    static TTaskDialogAnswerHook hook;
    return hook;
}

// Segoe UI, else Tahoma, else Arial, else the desktop's own font, at 9 pt.
QFont taskDialogFont()
{
    static const QFont font = [] {
        const QStringList installed = QFontDatabase::families();
        QFont chosen = QApplication::font();
        for (const char *family : {"Segoe UI", "Tahoma", "Arial"}) {
            if (installed.contains(QLatin1String(family))) {
                chosen = QFont(QLatin1String(family));
                break;
            }
        }
        chosen.setPointSize(9);
        chosen.setBold(false);
        chosen.setItalic(false);
        return chosen;
    }();
    return font;
}

QString withLineBreaks(const QString &text)
{
    return QString(text).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// Entries of a one-per-line text: a line ends at any character below the
// space, runs of those are skipped, and each entry is trimmed.
QStringList dialogLines(const QString &text)
{
    QStringList lines;
    QString current;
    const auto flush = [&] {
        const QString entry = current.trimmed();
        if (!entry.isEmpty())
            lines << entry;
        current.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            flush();
        else
            current += c;
    }
    flush();
    return lines;
}

struct CaptionAndHint {
    QString Caption;
    QString Hint;
};

CaptionAndHint splitCaption(const QString &line)
{
    const qsizetype mark = line.indexOf(QLatin1String("\\n"));
    if (mark < 0)
        return {line, QString()};
    return {line.left(mark), withLineBreaks(line.mid(mark + 2))};
}

// Button captions are shown without hot-key marks; a doubled "&" stays, as
// it is how a button shows one "&".
QString withoutHotKeys(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&')) {
            shown += caption.at(i);
        } else if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            shown += QLatin1String("&&");
            ++i;
        }
    }
    return shown;
}

struct CommonButtonInfo {
    TCommonButton Button;
    const char *Caption;
    int Answer;
};

// Right to left along the button row.
constexpr CommonButtonInfo CommonButtonsRightToLeft[] = {
    {cbClose, "&Close", mrAbort}, {cbRetry, "&Retry", mrRetry}, {cbCancel, "Cancel", mrCancel},
    {cbNo, "&No", mrNo},          {cbYes, "&Yes", mrYes},       {cbOK, "OK", mrOk},
};

QIcon standardIcon(int kind)
{
    QStyle *style = QApplication::style();
    switch (kind) {
    case 1: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 2: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 3: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case 4: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return {};
    }
}

QIcon logoIcon()
{
    const QIcon application = QApplication::windowIcon();
    return application.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : application;
}

QIcon dialogIcon(TTaskDialogIcon icon)
{
    return icon == tdiLogo ? logoIcon() : standardIcon(icon);
}

QIcon footerIcon(TTaskDialogFooterIcon icon)
{
    return icon == tfiShield ? logoIcon() : standardIcon(icon);
}

QString mainWindowCaption()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget))
            return widget->windowTitle();
    return QApplication::applicationDisplayName();
}

int defaultRadioResult(const TTaskDialogQuestion &question)
{
    const qsizetype radioCount = dialogLines(question.Dialog.RadioButtons).size();
    if (radioCount == 0)
        return 0;
    const int chosen = question.RadioDef - FirstRadioAnswer;
    return FirstRadioAnswer + (chosen >= 0 && chosen < radioCount ? chosen : 0);
}

int matchingSelection(const TTaskDialog &dialog)
{
    return int(dialogLines(dialog.SelectionList).indexOf(dialog.QueryText));
}

void applyAnswer(TTaskDialog &dialog, const TTaskDialogQuestion &question, const TTaskDialogAnswer &answer)
{
    dialog.RadioResult = answer.RadioResult.value_or(defaultRadioResult(question));
    if (!dialog.SelectionList.isEmpty())
        dialog.SelectionResult = answer.SelectionResult.value_or(matchingSelection(dialog));
    if (answer.QueryText)
        dialog.QueryText = *answer.QueryText;
    if (!dialog.VerificationText.isEmpty())
        dialog.VerificationChecked = answer.VerificationChecked.value_or(dialog.VerificationChecked);
}

constexpr int IconSize = 32;

// Background (Window) and text (WindowText) of one widget; clNone keeps one.
void setColors(QWidget *widget, TColor background, TColor text)
{
    QPalette palette = widget->palette();
    if (background != clNone)
        palette.setColor(QPalette::Window, ColorToQColor(background));
    if (text != clNone)
        palette.setColor(QPalette::WindowText, ColorToQColor(text));
    widget->setPalette(palette);
}

// The skin's text colour of hot tool-bar items, where the main instruction
// takes its colour from.
TColor skinHotTextColor()
{
    const TColor hot = SkinManager().CurrentSkin().Options(skncToolbarItem, sknsHotTrack).TextColor;
    return hot == clNone ? clHotLight : hot;
}

} // namespace

void PrepareTaskDialogQuestion(TTaskDialogQuestion &AQuestion)
{
    if (!AQuestion.CommonButtons && AQuestion.Dialog.CustomButtons.isEmpty()) {
        AQuestion.CommonButtons = cbOK;
        if (AQuestion.ButtonDef == 0)
            AQuestion.ButtonDef = mrOk;
    }
    if (AQuestion.Dialog.Title.isEmpty())
        AQuestion.Dialog.Title = mainWindowCaption();
    if (!AQuestion.Parent)
        AQuestion.Parent = QApplication::activeWindow();
}

int TTaskDialog::Execute(TCommonButtons ACommonButtons, int AButtonDef, TTaskDialogFlags AFlags,
                         TTaskDialogIcon ADialogIcon, TTaskDialogFooterIcon AFooterIcon, int ARadioDef,
                         int AWidth, QWidget *AParent, bool, bool AEmulateClassicStyle)
{
    TTaskDialogQuestion question{*this,      ACommonButtons, AButtonDef, AFlags, ADialogIcon,
                                 AFooterIcon, ARadioDef,     AWidth,     AParent, AEmulateClassicStyle};
    PrepareTaskDialogQuestion(question);
    if (answerHook()) {
        const TTaskDialogAnswer answer = answerHook()(question);
        applyAnswer(*this, question, answer);
        return answer.Answer;
    }
    TTaskDialogForm form(question);
    const int answer = form.exec();
    form.CollectResults(*this);
    return answer;
}

void SetTaskDialogAnswerHook(TTaskDialogAnswerHook AHook)
{
    answerHook() = std::move(AHook);
}

TScriptedTaskDialogAnswers::TScriptedTaskDialogAnswers()
{
    SetTaskDialogAnswerHook([this](const TTaskDialogQuestion &question) {
        FQuestions << question;
        if (FAnswers.isEmpty()) {
            TTaskDialogAnswer closed;
            closed.Answer = mrCancel;
            return closed;
        }
        return FAnswers.takeFirst();
    });
}

TScriptedTaskDialogAnswers::~TScriptedTaskDialogAnswers()
{
    SetTaskDialogAnswerHook({});
}

void TScriptedTaskDialogAnswers::Push(const TTaskDialogAnswer &AAnswer)
{
    FAnswers << AAnswer;
}

TTaskDialogForm::TTaskDialogForm(const TTaskDialogQuestion &AQuestion)
    : QDialog(AQuestion.Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    Build(AQuestion);
}

QLabel *TTaskDialogForm::AddLabel(QWidget *AParent, const QString &AText, int APixelSize, bool ABold, int AX,
                                  int &AY, int AWidth)
{
    auto *label = new QLabel(AParent);
    QFont labelFont = font();
    labelFont.setPixelSize(APixelSize);
    labelFont.setBold(ABold);
    label->setFont(labelFont);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(withLineBreaks(AText));
    const int height =
        QFontMetrics(labelFont).boundingRect(QRect(0, 0, AWidth, 0), Qt::TextWordWrap, label->text()).height();
    label->setGeometry(AX, AY, AWidth, height);
    AY += height + 16;
    FTextLabels << label;
    return label;
}

QAbstractButton *TTaskDialogForm::AddAnswerButton(QAbstractButton *AButton, int AAnswer)
{
    AButton->setProperty("answer", AAnswer);
    connect(AButton, &QAbstractButton::clicked, this, [this, AAnswer] { done(AAnswer); });
    FAnswerButtons << AButton;
    return AButton;
}

void TTaskDialogForm::Build(const TTaskDialogQuestion &AQuestion)
{
    const TTaskDialog &dialog = AQuestion.Dialog;
    const bool classic = AQuestion.EmulateClassicStyle;
    if (!classic)
        setFont(taskDialogFont());
    const int FH = -QFontInfo(font()).pixelSize();
    const QFontMetrics metrics(font());
    setWindowTitle(dialog.Title);

    const auto textWidth = [&metrics](const QString &text) {
        return metrics.boundingRect(QRect(), 0, withLineBreaks(text)).width();
    };
    int W = AQuestion.Width;
    if (W <= 0) {
        const bool wide = textWidth(dialog.MainInstruction) > 300 || textWidth(dialog.Content) > 300
            || dialog.CustomButtons.size() > 40;
        W = wide ? 480 : 420;
    }

    FPanel = new TSkinnedPanel(this);
    FPanel->setObjectName(QStringLiteral("pnlTop"));

    int X = classic ? 10 : 48;
    int Y = X;
    const QIcon icon = dialogIcon(AQuestion.DialogIcon);
    if (!icon.isNull()) {
        const int m = classic ? 10 : 24;
        auto *image = new QLabel(FPanel);
        image->setPixmap(icon.pixmap(IconSize, IconSize));
        image->setGeometry(m, m, IconSize, IconSize);
        X = IconSize + 2 * m;
        Y = m + (classic ? 8 : 0);
    }

    const int labelWidth = W - X - 8;
    if (!dialog.MainInstruction.isEmpty())
        FMainLabel = AddLabel(FPanel, dialog.MainInstruction, classic ? 2 - FH : 4 - FH, classic, X, Y, labelWidth);
    if (!dialog.Content.isEmpty())
        FContentLabel = AddLabel(FPanel, dialog.Content, -FH, false, X, Y, labelWidth);
    if (!dialog.ExpandedInfo.isEmpty())
        AddLabel(FPanel, dialog.ExpandedInfo, -FH, false, X, Y, labelWidth);

    const QStringList customButtons = dialogLines(dialog.CustomButtons);
    const bool commandLinks = AQuestion.Flags.testFlag(tdfUseCommandLinks) && !customButtons.isEmpty();
    if (commandLinks) {
        Y += 8;
        for (qsizetype i = 0; i < customButtons.size(); ++i) {
            const CaptionAndHint text = splitCaption(customButtons.at(i));
            auto *link = new QCommandLinkButton(withoutHotKeys(text.Caption), FPanel);
            link->setToolTip(text.Hint);
            QFont linkFont = font();
            linkFont.setPixelSize(classic ? 2 - FH : 3 - FH);
            linkFont.setBold(classic);
            link->setFont(linkFont);
            link->setGeometry(X, Y, W - X - (classic ? 10 : 16), 40);
            AddAnswerButton(link, FirstCustomButtonAnswer + int(i));
            Y += link->height() + 2;
        }
        Y += 24;
    }

    const QStringList radios = dialogLines(dialog.RadioButtons);
    if (!radios.isEmpty()) {
        for (qsizetype i = 0; i < radios.size(); ++i) {
            const CaptionAndHint text = splitCaption(radios.at(i));
            auto *radio = new QRadioButton(text.Caption, FPanel);
            radio->setToolTip(text.Hint);
            radio->setGeometry(X + 16, Y, W - X - 32, 6 - FH);
            Y += radio->height();
            FRadios << radio;
        }
        FRadios.first()->setChecked(true);
        const qsizetype chosen = AQuestion.RadioDef - FirstRadioAnswer;
        if (chosen >= 0 && chosen < FRadios.size())
            FRadios.at(chosen)->setChecked(true);
        Y += 24;
    }

    const bool query = AQuestion.Flags.testFlag(tdfQuery);
    const QStringList selection = dialogLines(dialog.SelectionList);
    if (!selection.isEmpty()) {
        FSelection = new QComboBox(FPanel);
        FSelection->setEditable(query);
        FSelection->addItems(selection);
        FSelection->setCurrentIndex(int(selection.indexOf(dialog.QueryText)));
        if (query)
            FSelection->setEditText(dialog.QueryText);
        FSelection->setGeometry(X, Y, W - X - 32, 22);
        Y += 42;
    } else if (query) {
        FQueryEdit = new QLineEdit(dialog.QueryText, FPanel);
        if (AQuestion.Flags.testFlag(tdfQueryMasked)) {
            FQueryEdit->setEchoMode(QLineEdit::Password);
            FQueryEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        }
        FQueryEdit->setGeometry(X, Y, W - X - 16, 22);
        Y += 42;
    }
    FPanel->setGeometry(0, 0, W, Y);

    const bool buttonRow = AQuestion.CommonButtons || !dialog.VerificationText.isEmpty()
        || (!customButtons.isEmpty() && !commandLinks);
    if (buttonRow) {
        Y += 16;
        int XB = W;
        const auto place = [&](QPushButton *button) {
            const int WB = metrics.horizontalAdvance(button->text()) + 52;
            XB -= WB;
            if (XB < X / 2) {
                XB = W - WB;
                Y += 32;
            }
            if (classic)
                button->setGeometry(XB, Y, WB - 10, 22);
            else
                button->setGeometry(XB, Y, WB - 12, 28);
        };
        if (!commandLinks) {
            for (qsizetype i = customButtons.size() - 1; i >= 0; --i) {
                const CaptionAndHint text = splitCaption(customButtons.at(i));
                auto *button = new QPushButton(withoutHotKeys(text.Caption), this);
                button->setToolTip(text.Hint);
                place(button);
                AddAnswerButton(button, FirstCustomButtonAnswer + int(i));
            }
        }
        for (const CommonButtonInfo &info : CommonButtonsRightToLeft) {
            if (!AQuestion.CommonButtons.testFlag(info.Button))
                continue;
            auto *button = new QPushButton(withoutHotKeys(QLatin1String(info.Caption)), this);
            place(button);
            AddAnswerButton(button, info.Answer);
            if (info.Button == cbOK) {
                button->setDefault(true);
                if (AQuestion.CommonButtons == cbOK)
                    FCancelButton = button;
            } else if (info.Button == cbCancel
                       || (info.Button == cbNo && !AQuestion.CommonButtons.testFlag(cbCancel))) {
                // Escape says no where there is nothing to cancel.
                FCancelButton = button;
            }
        }
        if (!dialog.VerificationText.isEmpty()) {
            FVerification = new QCheckBox(withLineBreaks(dialog.VerificationText), this);
            FVerification->setChecked(dialog.VerificationChecked);
            const int needed = metrics.horizontalAdvance(FVerification->text()) + X + 16;
            if (XB < needed) {
                Y += 32;
                FVerification->setGeometry(X, Y, W - X, 24);
            } else {
                FVerification->setGeometry(X, Y, XB - X, 24);
            }
        }
        Y += 36;
    }

    if (!dialog.Footer.isEmpty()) {
        const QIcon footer = footerIcon(AQuestion.FooterIcon);
        if (buttonRow) {
            auto *separator = new QFrame(this);
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Sunken);
            const int left = footer.isNull() ? 2 : X;
            separator->setGeometry(left, Y, W - 2 - left, 2);
        }
        Y += 16;
        int footerX = 24;
        if (!footer.isNull()) {
            const int half = IconSize / 2;
            auto *image = new QLabel(this);
            image->setPixmap(footer.pixmap(half, half));
            image->setGeometry(24, Y, half, half);
            footerX = half + 40;
        }
        AddLabel(this, dialog.Footer, -FH, false, footerX, Y, W - footerX - 8);
    }

    setFixedSize(W, Y);
    ApplySkin(classic);
    TakeDefaultButton(AQuestion.ButtonDef);
}

// As in the desktop's own task dialog, the default button answers Return
// and has the focus, unless a text is to be typed first.
void TTaskDialogForm::TakeDefaultButton(int AButtonDef)
{
    QAbstractButton *chosen = ButtonForAnswer(AButtonDef);
    if (!chosen)
        return;
    if (auto *push = qobject_cast<QPushButton *>(chosen)) {
        for (QAbstractButton *button : std::as_const(FAnswerButtons))
            if (auto *other = qobject_cast<QPushButton *>(button))
                other->setDefault(false);
        push->setDefault(true);
    }
    if (!FQueryEdit && !FSelection)
        chosen->setFocus();
}

// The form and its controls follow the skin; without a skin in charge the
// dialog keeps the desktop's look: a window-coloured text area above a
// 3D-light button area.
void TTaskDialogForm::ApplySkin(bool AClassic)
{
    SkinControlTree(this);
    const bool skinned = SkinIsInCharge(false);
    const TColor formColor = skinned ? GetSkinColor(1, false) : cl3DLight;
    const TColor formText = skinned ? GetSkinColor(0, false) : clBtnText;
    setColors(this, formColor, formText);

    FPanel->SetColor(AClassic ? clNone : (skinned ? GetSkinColor(1, false) : clWindow));
    const TColor panelText = AClassic ? formText : (skinned ? GetSkinColor(0, false) : clWindowText);
    for (QLabel *label : std::as_const(FTextLabels))
        setColors(label, clNone, label->parentWidget() == FPanel ? panelText : formText);
    if (FMainLabel && !AClassic)
        setColors(FMainLabel, clNone, skinned ? skinHotTextColor() : clHotLight);
}

QAbstractButton *TTaskDialogForm::ButtonForAnswer(int AAnswer) const
{
    for (QAbstractButton *button : FAnswerButtons)
        if (button->property("answer").toInt() == AAnswer)
            return button;
    return nullptr;
}

void TTaskDialogForm::CollectResults(TTaskDialog &ADialog) const
{
    if (FSelection) {
        ADialog.SelectionResult = FSelection->currentIndex();
        ADialog.QueryText = FSelection->currentText();
    }
    if (FQueryEdit)
        ADialog.QueryText = FQueryEdit->text();
    if (FVerification)
        ADialog.VerificationChecked = FVerification->isChecked();
    ADialog.RadioResult = 0;
    for (qsizetype i = 0; i < FRadios.size(); ++i)
        if (FRadios.at(i)->isChecked())
            ADialog.RadioResult = FirstRadioAnswer + int(i);
}

void TTaskDialogForm::reject()
{
    done(mrCancel);
}

void TTaskDialogForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (FCancelButton)
            FCancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTaskDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace foundation
