// Language files of the "Lang/" folder: anybody may drop one there.
#include "foundation/uLanguageManager.h"
#include "support/FuzzSupport.h"

#include <QDir>

using foundation::TLanguageManager;

// The input is stored as a language file in a private folder, and the identifier ReadLangFileID
// finds in it decides what the scan must count: 1 for a non-zero identifier, 0 otherwise. A file
// with an identifier is then made current and two texts are looked up, with their results left
// unchecked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    // Static, so the folder is made on the first input only and used again for later ones.
    static const QString folder = [] {
        const QString path = fuzz::PrivateFolder() + QStringLiteral("/Lang");
        QDir().mkpath(path);
        return path;
    }();
    const QString file = folder + QStringLiteral("/Fuzz.lng");
    fuzz::WriteInputFile(QStringLiteral("Lang/Fuzz.lng"), fuzz::InputBytes(data, size));

    const int id = foundation::TLanguageManager::ReadLangFileID(file);
    foundation::TLanguageManager manager;
    fuzz::Expect(manager.ScanForLangFiles(folder) == (id != 0 ? 1 : 0), "a file with an identifier is registered");
    if (id == 0)
        return 0;
    manager.SetCurrentLanguageID(id);
    fuzz::Expect(manager.CurrentLanguageID() == id || manager.CurrentLanguageID() == 0,
                 "the language in force is the file's or the built-in one");
    manager.Constant(QStringLiteral("QMUnexpectedError"));
    manager.FormText(QStringLiteral("frmMainGui"), QStringLiteral("SpTBXtiLExpl.Caption"), QString());
    return 0;
}
