// Command lines handed over by a second start: the input taken apart as a
// command line, and the input's lines taken as an argument list that the
// builder writes and the splitter must read back unchanged.
#include "shell/UHandleNonCMDParams.h"
#include "support/FuzzSupport.h"

using namespace shell;

namespace {

void CheckRoundTrip(const QStringList &arguments)
{
    if (!CommandLineCanCarry(arguments))
        return;
    fuzz::Expect(ParamsOf(BuildCommandLine(arguments)) == arguments.mid(1),
                 "every argument of a built command line reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString input = QString::fromUtf8(fuzz::InputBytes(data, size));
    const QStringList params = ParamsOf(input);
    CheckRoundTrip(QStringList{QStringLiteral("quillenmark")} + params);
    // A program argument never holds a zero character.
    if (!input.contains(QChar(0)))
        CheckRoundTrip(input.split(u'\n'));
    return 0;
}
