// The folder tabs read from a settings file: any section text loads some
// tabs or none, every loaded tab has a list that can be walked or none, and
// what is saved again loads to the same tabs.
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "panels/clsQMTabFolder.h"
#include "support/FuzzSupport.h"

// The tab row measures its text: fontconfig keeps its font cache for the
// life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureWidgetApplication();
    static const bool shellReady = [] {
        foundation::InitShellGlobals();
        return true;
    }();
    Q_UNUSED(shellReady);
    const QString file = fuzz::WriteInputFile(QStringLiteral("tabs.ini"), fuzz::InputBytes(data, size));
    const QString section = QStringLiteral("TabFolder1");
    panels::TFolderTabBar bar;
    panels::TTabFolder folder(&bar);
    folder.LoadFromIni(file, section);
    fuzz::Expect(bar.count() == folder.Count(), "one tab per record");
    for (int i = 0; i < folder.Count(); ++i) {
        const PCItemIDList list = folder.Item(i).FullPIDL.get();
        if (list)
            fuzz::Expect(platform::IsWellFormedIDList(platform::ILToBytes(list)), "only well-formed lists load");
    }
    foundation::TMemIniFile saved(QString{});
    folder.SaveToIni(saved, section);
    panels::TFolderTabBar otherBar;
    panels::TTabFolder reloaded(&otherBar);
    reloaded.LoadFromIni(saved, section);
    fuzz::Expect(reloaded.Count() == folder.Count(), "what was saved loads to as many tabs");
    return 0;
}
