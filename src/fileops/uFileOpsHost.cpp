/*
 * Keeps one host pointer for the process, neither owned nor locked.
 */
#include "fileops/uFileOpsHost.h"

namespace fileops {

namespace {

IFileOpsHost *Host = nullptr;

} // namespace

void SetFileOpsHost(IFileOpsHost *AHost)
{
    Host = AHost;
}

IFileOpsHost *FileOpsHost()
{
    return Host;
}

} // namespace fileops
