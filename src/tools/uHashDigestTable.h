#pragma once

#include <QList>
#include <QString>

#include <memory>

// The hash tool's 29 digests: display names, settings keys and defaults,
// check-box captions and groups, and the engines that compute them. The
// table is in result order (alphabetical by display name), the order every
// file's values and every output use.
namespace tools {

// One running digest of the tool: fed block by block, then asked for its
// value as upper-case hexadecimal.
class THashEngine {
public:
    virtual ~THashEngine() = default;
    virtual void Calc(const char *Data, int Size) = 0;
    virtual QString Value() = 0;
};

struct THashDigestInfo {
    const char *DisplayName; // "SHA-2 (256)"
    const char *Key;         // HashTool key: "SHA256"
    bool Default;            // on in fresh settings
    const char *Group;       // Settings tab group box
    const char *Caption;     // check-box caption within its group
    int Cost;                // rough relative time per byte, to share the work among threads
};

constexpr int HashDigestCount = 29;

// The table in result order.
const QList<THashDigestInfo> &HashDigestTable();
// Index of the digest with this display name, or -1.
int HashDigestIndex(const QString &DisplayName);
// A fresh engine for the digest at Index of the table.
std::unique_ptr<THashEngine> CreateHashEngine(int Index);
// Extension of the check file of a digest: "sfv" for CRC (32), "md5",
// "sha" for SHA-1, "sha256" and "sha3-256" for SHA-2 and SHA-3 (the names
// checksum programs use), otherwise the name without brackets and blanks,
// lower case ("Ripe MD (160)" gives "ripemd160").
QString CheckFileExtension(const QString &DisplayName);

} // namespace tools
