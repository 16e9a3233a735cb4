#pragma once

#include <QString>

class QWidget;

namespace viewer {

// The engine's message texts; the id is the index a viewer uses to replace one.
enum TNyViewerMessage {
    ViewerMsgCaption,
    ViewerMsgFormatUnknown,
    ViewerMsgFileEmpty,
    ViewerMsgFileNotFound,
    ViewerMsgFolderNotFound,
    ViewerMsgCannotOpenFile,
    ViewerMsgCannotLoadFile,
    ViewerMsgCannotReadFile,
    ViewerMsgCannotReadStream,
    ViewerMsgReadErrorAtOffset,
    ViewerMsgDetectFailed,
    ViewerMsgUnknownImage,
    ViewerMsgUnknownMedia,
    ViewerMsgOfficeUnsupported,
    ViewerMsgCannotInitialize,
    ViewerMsgCannotInitOffice,
    ViewerMsgCannotCopyData,
    ViewerMsgPluginException,
    ViewerMsgPluginsNoParent,
    ViewerMsgTitle,
    ViewerMsgCreator,
    ViewerMsgPageHint,
    ViewerMsgCount
};

// The current text of a message, which a viewer may replace. "\r" inside a
// text is a line break.
QString &ViewerMessageText(TNyViewerMessage id);

// While False every engine message box answers IDCANCEL without showing.
extern bool ViewerMessagesEnabled;

// Buttons, icons and answers of the engine's message boxes, with the values
// the engine's callers store and compare.
constexpr quint32 MB_OK = 0x0;
constexpr quint32 MB_OKCANCEL = 0x1;
constexpr quint32 MB_ABORTRETRYIGNORE = 0x2;
constexpr quint32 MB_YESNOCANCEL = 0x3;
constexpr quint32 MB_YESNO = 0x4;
constexpr quint32 MB_RETRYCANCEL = 0x5;
constexpr quint32 MB_ICONERROR = 0x10;
constexpr quint32 MB_ICONQUESTION = 0x20;
constexpr quint32 MB_ICONWARNING = 0x30;
constexpr quint32 MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal box raised above the other windows; returns the answer's ID.
int ShowMessageBox(const QString &text, const QString &caption, quint32 flags, QWidget *owner);
int ShowInfoBox(const QString &text, QWidget *owner);
int ShowErrorBox(const QString &text, QWidget *owner);

} // namespace viewer
