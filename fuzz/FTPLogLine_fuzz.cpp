#include "panels/uFrame2FTPLog.h"
#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// The log pane shows what an FTP server answered, whatever it sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    const QColor plain(1, 2, 3);
    const QColor colour = panels::FTPLogLineColor(line, plain);
    fuzz::Expect(line.startsWith(u'<') || colour == plain, "only server lines are coloured");
    return 0;
}
