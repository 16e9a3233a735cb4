#pragma once

#include "platform/FileNameCodec.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <set>

// What the system's own 7z tool says about an archive: `7z l -slt` parsed
// into the archive's properties and one property map per item, and the
// verdict of `7z t`.
namespace fixtures {

struct TSevenZipListing {
    bool Ok = false;
    std::map<QString, QString> Archive;
    std::map<QString, std::map<QString, QString>> Items;

    std::set<QString> Paths() const
    {
        std::set<QString> paths;
        for (const auto &item : Items)
            paths.insert(item.first);
        return paths;
    }
    // Zip and tar say "Folder = +", 7z only "Attributes = D...".
    bool IsFolder(const QString &Path) const
    {
        const auto item = Items.find(Path);
        if (item == Items.end())
            return false;
        const auto folder = item->second.find(QStringLiteral("Folder"));
        const auto attributes = item->second.find(QStringLiteral("Attributes"));
        return (folder != item->second.end() && folder->second == u"+") ||
               (attributes != item->second.end() && attributes->second.startsWith(u'D'));
    }
};

inline QString RunSevenZip(const QStringList &Arguments, bool *Ok)
{
    QProcess tool;
    tool.start(QStringLiteral("7z"), Arguments);
    tool.closeWriteChannel();
    const bool ended = tool.waitForStarted() && tool.waitForFinished(120000);
    *Ok = ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    // Names that are not UTF-8 come as their bytes: text that names them.
    return platform::FileNameToText(tool.readAllStandardOutput());
}

inline TSevenZipListing ListWithSevenZip(const QString &Archive, const QString &Password = QStringLiteral("-"))
{
    TSevenZipListing listing;
    const QString text = RunSevenZip(
        {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + Password, Archive}, &listing.Ok);
    // Archive properties come after "--", items after "----------", each
    // item starting with its Path line.
    bool inItems = false;
    bool inArchive = false;
    std::map<QString, QString> *current = nullptr;
    for (const QString &line : text.split(u'\n')) {
        if (line == u"--") {
            inArchive = true;
            continue;
        }
        if (line.startsWith(QStringLiteral("----------"))) {
            inItems = true;
            continue;
        }
        const qsizetype equals = line.indexOf(QStringLiteral(" = "));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 3);
        if (inItems && key == u"Path")
            current = &listing.Items[value];
        else if (inItems && current)
            (*current)[key] = value;
        else if (inArchive)
            listing.Archive[key] = value;
    }
    return listing;
}

inline bool TestWithSevenZip(const QString &Archive, const QString &Password = QStringLiteral("-"))
{
    bool ok = false;
    RunSevenZip({QStringLiteral("t"), QStringLiteral("-p") + Password, Archive}, &ok);
    return ok;
}

} // namespace fixtures
