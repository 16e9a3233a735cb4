/*
 * Holds the replaceable message texts and shows modal message boxes, translating between flag and
 * ID integers and Qt's buttons and icons. The info and error helpers supply the caption and icon,
 * then pass through ShowMessageBox, which picks buttons from the flags and maps the click back to
 * an ID. The text table and the enabling switch are shared by the whole process.
 */
#include "viewer/engine/NyViewerMsg.h"

#include <QMessageBox>

#include <array>

namespace viewer {

bool ViewerMessagesEnabled = true;

namespace {

// The position is the TNyViewerMessage value, so both lists must keep the same order: entry 3 is
// ViewerMsgFileNotFound. A text left out would shift the later ones and leave the last string
// empty without a compile error.
std::array<QString, ViewerMsgCount> DefaultMessageTexts()
{
    return {
        QStringLiteral("Viewer"),
        QStringLiteral("Format unknown\rClick here to show binary dump"),
        QStringLiteral("File is empty"),
        QStringLiteral("File not found: \"%s\""),
        QStringLiteral("Folder not found: \"%s\""),
        QStringLiteral("Cannot open file: \"%s\""),
        QStringLiteral("Cannot load file: \"%s\""),
        QStringLiteral("Cannot read file: \"%s\""),
        QStringLiteral("Cannot read stream"),
        QStringLiteral("Read error at offset %s"),
        QStringLiteral("Program could not detect file format\rDump is shown"),
        QStringLiteral("Unknown image format"),
        QStringLiteral("Unknown multimedia format"),
        QStringLiteral("MS Office module doesn't support this file type"),
        QStringLiteral("Cannot initialize %s"),
        QStringLiteral("Cannot initialize MS Office control"),
        QStringLiteral("Cannot copy data to Clipboard"),
        QStringLiteral("Exception in plugin \"%s\" in function \"%s\""),
        QStringLiteral("Cannot load plugins: parent form not specified"),
        QStringLiteral("Title: "),
        QStringLiteral("Creator: "),
        QStringLiteral("Previous/Next page\rCurrent page: %d of %d"),
    };
}

struct TButtonAnswer {
    QMessageBox::StandardButton Button;
    int Answer;
};

// The low four bits choose the button set: 0x24 gives 4, so Yes and No. Unknown values fall back
// to a lone OK.
QList<TButtonAnswer> ButtonsOf(quint32 flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(quint32 flags)
{
    // The next four bits are one number, not separate flags, so they are compared whole: 0x30 is a
    // warning, though it contains the bits of 0x10 and 0x20.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

QString &ViewerMessageText(TNyViewerMessage id)
{
    // Filled on the first call and kept until exit, so a text assigned through the returned
    // reference stays for later callers.
    static std::array<QString, ViewerMsgCount> texts = DefaultMessageTexts();
    // An id of ViewerMsgCount or above throws std::out_of_range.
    return texts.at(id);
}

int ShowMessageBox(const QString &text, const QString &caption, quint32 flags, QWidget *owner)
{
    if (!ViewerMessagesEnabled)
        return IDCANCEL;
    QString shown = text;
    // Pairs go first, otherwise "\r\n" would become two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(IconOf(flags), caption, shown, QMessageBox::NoButton, owner);
    box.setWindowModality(Qt::ApplicationModal);
    const QList<TButtonAnswer> buttons = ButtonsOf(flags);
    QMessageBox::StandardButtons standardButtons;
    for (const TButtonAnswer &b : buttons)
        standardButtons |= b.Button;
    box.setStandardButtons(standardButtons);
    box.show();
    box.raise();
    box.activateWindow();
    const int clicked = box.exec();
    // The same list that set the buttons turns the click into an ID, so Yes returns 6.
    for (const TButtonAnswer &b : buttons) {
        if (b.Button == clicked)
            return b.Answer;
    }
    // Closing the box without a button is a cancel.
    return IDCANCEL;
}

int ShowInfoBox(const QString &text, QWidget *owner)
{
    return ShowMessageBox(text, ViewerMessageText(ViewerMsgCaption), MB_ICONINFORMATION, owner);
}

int ShowErrorBox(const QString &text, QWidget *owner)
{
    return ShowMessageBox(text, ViewerMessageText(ViewerMsgCaption), MB_ICONERROR, owner);
}

} // namespace viewer
