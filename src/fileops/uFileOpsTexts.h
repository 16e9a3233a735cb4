#pragma once

#include <QString>

namespace fileops {

// The text of a language constant: the current language file's when it
// has one, else the built-in English text given here, so that the texts of
// this subsystem live beside the code that shows them.
QString FileOpsText(const char *Key, const char *English);

// The language module's lookup, which answers the key itself for a
// constant it does not know. Set once at start-up, before any worker runs;
// until then every text is the built-in English one. The file-operation
// engine builds on Qt Core alone and so cannot ask the module itself.
using TFileOpsLanguage = QString (*)(const char *Key);
void SetFileOpsLanguage(TFileOpsLanguage Lookup);

// Texts the archive dialogs share; the language module replaces them at
// start-up.
extern QString QMErrDestPathCannotCreate;
extern QString QMDialogOpenSelectDir;

// Worker captions the archive and FTP panels share.
extern QString QMOpsTrdRename;
extern QString QMOpsTrdKill;
extern QString QMOpsTrdCreateDir;

} // namespace fileops
