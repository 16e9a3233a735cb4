#include "fileops/uArcPrimedType.h"

#include "fileops/uArcSignatures.h"
#include "platform/RawFile.h"

#include <QDeadlineTimer>
#include <QFile>

#include <mutex>

namespace fileops {

namespace {

// Long enough for the look-up's answer to reach the detection, short enough
// that a file changed later is read again.
constexpr int KeptForMs = 30000;

struct TPrimedType {
    QString Path;
    TArchiveType Type = atUnk;
    QDeadlineTimer Until;
};

std::mutex PrimedLock;
std::optional<TPrimedType> Primed;

} // namespace

void PrimeArchiveType(const QString &Path)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    if (!file)
        return;
    const TArchiveType type = DetectArchiveType(*file);
    const std::lock_guard<std::mutex> lock(PrimedLock);
    Primed = TPrimedType{Path, type, QDeadlineTimer(KeptForMs)};
}

std::optional<TArchiveType> TakePrimedArchiveType(const QString &Path)
{
    const std::lock_guard<std::mutex> lock(PrimedLock);
    if (!Primed || Primed->Path != Path)
        return std::nullopt;
    const TPrimedType primed = *std::exchange(Primed, std::nullopt);
    if (primed.Until.hasExpired())
        return std::nullopt;
    return primed.Type;
}

} // namespace fileops
