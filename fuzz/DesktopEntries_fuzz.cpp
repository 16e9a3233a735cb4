// Desktop entries as any file under an "applications" folder may hold them:
// the main group read, its command split, and the command lines built for
// two files, which must reach every start whole.
#include "shell/uDesktopEntries.h"
#include "support/FuzzSupport.h"

#include <algorithm>

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    TDesktopEntry entry;
    const QString exec = ParseDesktopEntry(input, QStringLiteral("de_DE"), entry) ? entry.Exec
                                                                                  : QString::fromUtf8(input);
    QStringList arguments;
    if (!SplitDesktopArguments(exec, arguments))
        return 0;
    const QStringList files{QStringLiteral("/tmp/a \"b\".txt"), QStringLiteral("/tmp/%f $(x)")};
    for (const QStringList &command : DesktopCommandLines(arguments, {QStringLiteral("-x")}, files)) {
        fuzz::Expect(!command.isEmpty(), "every start names a program");
        const bool holdsAFile = std::any_of(command.begin(), command.end(), [&](const QString &Argument) {
            return Argument.contains(files[0]) || Argument.contains(files[1]);
        });
        fuzz::Expect(holdsAFile, "the files arrive whole");
    }
    return 0;
}
