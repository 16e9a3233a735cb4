// The favourites file ("QMFavorites.ini"), which a user may edit by hand:
// loading never fails, keeps only readable favourites, and what it loaded
// saves and loads back the same.
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "shell/clsQMFavList.h"
#include "support/FuzzSupport.h"

namespace {

bool SameLists(const shell::TQMFavList &First, const shell::TQMFavList &Second)
{
    if (First.Count() != Second.Count() || First.Visible != Second.Visible)
        return false;
    for (int i = 0; i < First.Count(); ++i)
        if (!platform::ILIsEqual(First.GetPIDL(i).get(), Second.GetPIDL(i).get())
            || First.GetAlias(i) != Second.GetAlias(i) || First.GetComment(i) != Second.GetComment(i))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureWidgetApplication();
    static const bool shellReady = [] {
        foundation::InitShellGlobals();
        // A clash of aliases keeps the favourite already loaded.
        foundation::SetTaskDialogAnswerHook([](const foundation::TTaskDialogQuestion &) {
            foundation::TTaskDialogAnswer answer;
            answer.Answer = foundation::mrNo;
            return answer;
        });
        return true;
    }();
    Q_UNUSED(shellReady);
    const QByteArray input = fuzz::InputBytes(data, size);
    const QString path = fuzz::WriteInputFile(QStringLiteral("QMFavorites.ini"), input);
    shell::TQMFavList loaded;
    loaded.LoadFromIni(path, QStringLiteral("Favorites"));
    for (int i = 0; i < loaded.Count(); ++i) {
        fuzz::Expect(loaded.GetPIDL(i) != nullptr, "a loaded favourite names a place");
        loaded.GetHint(i);
    }
    // Saved in place, as the window does at its end, so the file keeps its
    // other sections. A file read as Latin-1 (not valid UTF-8) may turn
    // valid once its other lines are gone, and then reads differently: the
    // promise holds for the UTF-8 files this program writes.
    const bool validUtf8 = QString::fromUtf8(input).toUtf8() == input;
    if (!validUtf8 || !loaded.SaveToIni(path, QStringLiteral("Favorites")))
        return 0;
    shell::TQMFavList again;
    again.LoadFromIni(path, QStringLiteral("Favorites"));
    fuzz::Expect(SameLists(loaded, again), "saved favourites load back the same");
    return 0;
}
