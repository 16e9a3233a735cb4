#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

} // namespace fixtures
