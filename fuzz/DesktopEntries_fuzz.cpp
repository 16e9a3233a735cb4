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
    const QStringList files{QStringLiteral("/tmp/a \"b\".txt"), QStringLiteral("/tmp/%f $(x)")};
    const std::optional<QList<QStringList>> commands = DesktopCommandLines(exec, {QStringLiteral("-x")}, files);
    if (!commands)
        return 0;
    // A file in a shell text is quoted for where it stands: whole inside
    // '…', or with '"', '$', '`' and '\' escaped inside "…" and $'…'.
    QStringList forms;
    for (const QString &file : files) {
        QString escaped;
        for (const QChar c : file)
            escaped += QStringView(u"\"$`\\").contains(c) ? QString(u'\\') + c : QString(c);
        forms << file << escaped;
    }
    for (const QStringList &command : *commands) {
        fuzz::Expect(!command.isEmpty(), "every start names a program");
        fuzz::Expect(!forms.contains(command.first()), "no file becomes the program");
        const bool holdsAFile = std::any_of(command.begin(), command.end(), [&](const QString &Argument) {
            return std::any_of(forms.begin(), forms.end(), [&](const QString &Form) { return Argument.contains(Form); });
        });
        fuzz::Expect(holdsAFile, "the files arrive whole");
    }
    return 0;
}
