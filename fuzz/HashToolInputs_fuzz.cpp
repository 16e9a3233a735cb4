// What reaches the hash tool from outside: the scanning service's report
// answers (JSON), and the list of paths handed over by the file manager.
#include "support/FuzzSupport.h"
#include "tools/clsVirusTotal.h"
#include "tools/uHashOutputs.h"

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    for (const VTObject &report : TVirusTotal::ParseReports(input))
        fuzz::Expect(report.response_code == 1 || (report.permalink.isEmpty() && report.total == 0),
                     "only a present report carries its figures");
    try {
        for (const QString &path : TakeHashListFile(fuzz::WriteInputFile(QStringLiteral("list.lst"), input)))
            fuzz::Expect(!path.isEmpty() && !path.contains(QLatin1Char('\n')), "one non-empty path a line");
    } catch (const EHashOutputError &) {
    }
    return 0;
}
