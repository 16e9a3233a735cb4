#pragma once

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uBufferedStreamReader.h"
#include "platform/WinConstants.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QMimeData;
class QWidget;

// How every module talks to the user and hands files to other programs:
// questions and messages on the task dialog (so the dialog's test hook
// answers them all), questions whose answer can be remembered, a text
// question, launching documents, folders, links and programs with errors in
// the program's own words, and a few small helpers.
namespace foundation {

// Shell result codes: a launch succeeded when the code is above 32.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_DDETIMEOUT = 28;
constexpr int SE_ERR_DDEFAIL = 29;
constexpr int SE_ERR_DDEBUSY = 30;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_DLLNOTFOUND = 32;
constexpr int ShellExecuteSucceeded = 42;

using platform::SW_SHOWNORMAL;

// Message-box flags of AppMessageBox: one button set, one icon, one default.
constexpr quint32 MB_OK = 0x0;
constexpr quint32 MB_OKCANCEL = 0x1;
constexpr quint32 MB_ABORTRETRYIGNORE = 0x2;
constexpr quint32 MB_YESNOCANCEL = 0x3;
constexpr quint32 MB_YESNO = 0x4;
constexpr quint32 MB_RETRYCANCEL = 0x5;
constexpr quint32 MB_CANCELTRYCONTINUE = 0x6;
constexpr quint32 MB_ICONERROR = 0x10;
constexpr quint32 MB_ICONQUESTION = 0x20;
constexpr quint32 MB_ICONWARNING = 0x30;
constexpr quint32 MB_ICONINFORMATION = 0x40;
constexpr quint32 MB_DEFBUTTON2 = 0x100;
constexpr quint32 MB_DEFBUTTON3 = 0x200;

// Answers of AppMessageBox beyond the task dialog's (mrOk ... mrNo).
constexpr int IDIGNORE = 5;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Module start-up: the settings' keyring notice becomes an information
// message on the task dialog. FinalizeMsgDlgFcts returns it to the log.
void InitMsgDlgFcts();
void FinalizeMsgDlgFcts();

// A question whose answer the user may ask to be remembered under
// Identifier (settings section MsgBoxRemChoices). A remembered answer is
// returned at once, with nothing shown and no sound. Otherwise the text is
// asked with the buttons and icon, with VerificationText as a check box;
// when it was ticked the answer (any answer, Cancel too) is stored. A
// failure to store is ignored.
int MessageDlgRemember(const QString &Identifier, const QString &Text, const QString &VerificationText,
                       TCommonButtons Buttons, TTaskDialogIcon Icon);
// The text under a main instruction, after the icon's sound.
int MessageDlgTask(const QString &Text, const QString &MainInstruction, TCommonButtons Buttons,
                   TTaskDialogIcon Icon);
// A message box titled with the application's name; Flags combine one MB_
// button set, one MB_ICON and one MB_DEFBUTTON value. Answers mrOk, mrCancel,
// mrAbort, mrRetry, IDIGNORE, mrYes, mrNo, IDTRYAGAIN or IDCONTINUE.
int AppMessageBox(const QString &Text, quint32 Flags);
// The text under "Error" or "Information", with OK only.
int ShowTaskMessage(const QString &Text, bool IsError);
// A question with a text field holding Value (shown as "*" when Masked). OK
// stores the edited text in Value and answers true.
bool InputQueryTask(const QString &MainInstruction, const QString &Text, QString &Value, bool Masked);
// The text under "Error", with OK only.
void ShowErrorMessage(QWidget *Owner, const QString &Text);
// The words of a failed launch for the shell result codes 2, 3, 5, 8 and 26
// to 32, as an error message naming Subject (the file or program) when
// given; any other code shows nothing.
void ShowShellExecuteError(QWidget *Owner, int Code, const QString &Subject = QString());

// Launches File as a double click would: an executable program (a file with
// the execute bit that the system can run: a binary or a "#!" script) or an
// executable application launcher (.desktop) gets the arguments; a
// document, folder or URL goes to the desktop's default application for it.
// A bare program name is looked for on PATH. Programs start with an
// argument vector, never through a shell, and run on after this program
// ends. Failures are shown (ShowShellExecuteError); the answer is the shell
// result code. A document that no application opens (none registered for
// its type, or the registered one failed) is reported with its name, its
// type and the reason, and the user may choose an application for it, once
// or for every file of the type: the answer is then that launch's code.
int ShellExecuteReport(QWidget *Owner, const QString &File, const QStringList &Arguments,
                       int ShowCommand = SW_SHOWNORMAL);
// What launching a file came to: the shell result code; for a document,
// its path and what GIO said when its application failed; for a document
// no application opened, its type (MIME name and description) and the
// name of the application registered for it.
struct TLaunchResult {
    int Code = SE_ERR_NOASSOC;
    QByteArray Document;
    QString Failure;
    QByteArray Mime;
    QString TypeDescription;
    QString RegisteredApplication;
};
// ShellExecuteReport in two steps, so that the launch, which looks at the
// disk and may wait for a program's start, can run on a worker: the launch
// (any thread) and the report of its failure (the window's thread), which
// answers the code.
TLaunchResult LaunchFile(const QString &File, const QStringList &Arguments);
int ReportLaunch(QWidget *Owner, const QString &File, const TLaunchResult &Result);
// Starts Program (a path, or a name looked for on PATH) detached, in
// WorkingFolder, with an argument vector of the names' own bytes; shows
// nothing and answers the shell result code.
int StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &WorkingFolder);
// The same with the parameters as one text: blank means none, otherwise it
// is split into arguments as a command line is ("a \"b c\"" gives a and b c).
int ShellExecuteReport(QWidget *Owner, const QString &File, const QString &Parameters,
                       int ShowCommand = SW_SHOWNORMAL);
// Launches an item by verb: empty, "open" and "explore" open it as
// ShellExecuteReport does. Other verbs ("properties", "runas", ...) and
// virtual items have no handler here and are reported as such (code 31).
int ShellExecutePIDL(QWidget *Owner, PCItemIDList Pidl, const QString &Verb, int ShowCommand = SW_SHOWNORMAL);

// Opens a picture in the desktop's default application for its type. False,
// with nothing done, when the file is no picture, no application is set for
// its type or the application cannot be started: the caller then opens the
// file its usual way.
bool OpenImageInPhotos(const QString &FileName);

// Dropping files onto a program: when the child of Folder is an executable
// program or application launcher, it is started with the dropped local
// files as its arguments and Effect becomes DROPEFFECT_COPY (a failure is
// shown, and Effect becomes DROPEFFECT_NONE); the answer is then true. Any
// other target, or a drop without local files, answers false and leaves
// Effect alone.
bool DropOnFileByHandler(const QMimeData *Data, const PShellFolder &Folder, PCItemIDList Child,
                         quint32 &Effect);

// The control takes the focus and its window is enabled and visible.
bool CanFocusControl(const QWidget *Control);
// The command of an application-command message: bits 16 to 27 of lParam.
int GetAppCommandFromLParam(qintptr LParam);

// The text encoding of a stream, read from its position: a byte-order mark
// (FF FE UTF-16 little-endian, FE FF big-endian, EF BB BF UTF-8) leaves the
// stream after the mark; without one the stream is UTF-8 when
// StreamLooksUTF8 says so, else ANSI, and its position is kept.
TStreamCharSet DetectStreamEncoding(QIODevice &Stream);
// DetectStreamEncoding of the file. Raises EFOpenError when it cannot be
// opened or is no regular file.
TStreamCharSet DetectFileEncoding(const QString &FileName);
// From the stream's start, up to 1 MiB: every multi-byte sequence is
// well-formed (no overlong form, encoded surrogate or code point above
// U+10FFFF) and there is at least one (pure ASCII is not UTF-8). A
// character cut by the end of the data is malformed; one cut by the 1 MiB
// limit is not. The stream is put back to its start.
bool StreamLooksUTF8(QIODevice &Stream);

// A language text with each "%s" replaced by the next value in turn.
QString WithValues(QString Text, const QStringList &Values);

} // namespace foundation
