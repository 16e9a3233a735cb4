#pragma once

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>

// Archives made at test time by the system's own archive tools.
namespace fixtures {

// Runs Program in Folder; stdout goes to StdoutFile when given, stdin comes
// from StdinBytes. Fails the test when the tool does not end with 0.
inline bool RunTool(const QString &Folder, const QString &Program, const QStringList &Arguments,
                    const QString &StdoutFile = {}, const QByteArray &StdinBytes = {})
{
    QProcess tool;
    tool.setWorkingDirectory(Folder);
    if (!StdoutFile.isEmpty())
        tool.setStandardOutputFile(StdoutFile);
    tool.start(Program, Arguments);
    if (!tool.waitForStarted()) {
        ADD_FAILURE() << Program.toStdString() << " does not start (install it through scripts/setup)";
        return false;
    }
    tool.write(StdinBytes);
    tool.closeWriteChannel();
    tool.waitForFinished(120000);
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << " " << Arguments.join(u' ').toStdString()
                      << " failed: " << tool.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Bytes that compress poorly, so archives of them span several volumes.
inline QByteArray NoisyBytes(int Size, quint32 Seed)
{
    QByteArray bytes(Size, '\0');
    for (char &byte : bytes) {
        Seed = Seed * 1664525u + 1013904223u;
        byte = char(Seed >> 24);
    }
    return bytes;
}

// The system's 7z with arguments whose paths need not be UTF-8: they reach
// it as the very bytes the text names (QProcess would encode them into
// other names), handed over by xargs.
inline bool RunSevenZipOnRawPaths(const QStringList &Arguments)
{
    QByteArray arguments;
    for (const QString &argument : Arguments)
        arguments += platform::TextToFileName(argument) + '\0';
    return RunTool(QStringLiteral("/"), QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("7z")}, {},
                   arguments);
}

// Everything below Folder by the raw bytes of its relative paths, folders
// ending in "/", files with their content.
inline std::map<QByteArray, QByteArray> RawTreeOf(const QString &Folder)
{
    std::map<QByteArray, QByteArray> tree;
    const qsizetype root = platform::TextToFileName(Folder).size() + 1;
    for (const QString &folder : platform::FoldersBelow(Folder))
        tree[platform::TextToFileName(folder).mid(root) + '/'];
    for (const QString &file : platform::FilesBelow(Folder, true, true)) {
        const std::unique_ptr<QFile> content = platform::OpenFileForReading(file);
        tree[platform::TextToFileName(file).mid(root)] = content ? content->readAll() : QByteArray("<unreadable>");
    }
    return tree;
}

} // namespace fixtures
