#include "fileops/uFileOpsTexts.h"

#include "shell/uLanguageManager.h"

namespace fileops {

QString QMErrDestPathCannotCreate = QStringLiteral("Failed to create the destination folder.");
QString QMDialogOpenSelectDir = QStringLiteral("Select a folder");
QString QMOpsTrdRename = FileOpsText("QMOpsTrdRename", "Renaming");
QString QMOpsTrdKill = FileOpsText("QMOpsTrdKill", "Delete permanently");
QString QMOpsTrdCreateDir = FileOpsText("QMOpsTrdCreateDir", "Folder creation");

QString FileOpsText(const char *Key, const char *English)
{
    // The manager answers the key itself for a constant it does not know.
    const QString text = shell::LangConst(Key);
    return text == QLatin1String(Key) ? QString::fromUtf8(English) : text;
}

} // namespace fileops
