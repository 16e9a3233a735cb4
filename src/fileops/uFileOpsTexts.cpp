/*
 * Finds a text through an installed lookup function, falling back to the English given by the
 * caller.
 */
#include "fileops/uFileOpsTexts.h"

#include <atomic>

namespace fileops {

namespace {

// Read by workers while they run.
std::atomic<TFileOpsLanguage> Language{nullptr};

} // namespace

QString QMErrDestPathCannotCreate = QStringLiteral("Failed to create the destination folder.");
QString QMDialogOpenSelectDir = QStringLiteral("Select a folder");
// The lookup pointer is constant-initialised, so it is null already when these run during static
// initialisation.
QString QMOpsTrdRename = FileOpsText("QMOpsTrdRename", "Renaming");
QString QMOpsTrdKill = FileOpsText("QMOpsTrdKill", "Delete permanently");
QString QMOpsTrdCreateDir = FileOpsText("QMOpsTrdCreateDir", "Folder creation");

void SetFileOpsLanguage(TFileOpsLanguage Lookup)
{
    Language = Lookup;
}

QString FileOpsText(const char *Key, const char *English)
{
    // Read once, so that the null test and the call use the same function.
    const TFileOpsLanguage lookup = Language;
    if (!lookup)
        return QString::fromUtf8(English);
    const QString text = lookup(Key);
    return text == QLatin1String(Key) ? QString::fromUtf8(English) : text;
}

} // namespace fileops
