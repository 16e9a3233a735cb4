#pragma once

#include "support/EventWait.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// A script in place of a program a test starts: it writes its working
// folder to Record + ".pwd" and the arguments it was given, each ended by a
// NUL byte, to Record, moved into place only once complete. Answers the
// script's path.
inline QString WriteArgumentRecorder(const QString &Script, const QString &Record)
{
    const QByteArray record = Record.toUtf8();
    QFile file(Script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "pwd > \"" + record + ".pwd\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record + ".part\"\n"
               "mv \"" + record + ".part\" \"" + record + "\"\n");
    file.close();
    QFile::setPermissions(Script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return Script;
}

// The arguments of the recorder's one run, once it ran; the record goes, so
// that the next run can be waited for.
inline QStringList RecordedArguments(const QString &Record)
{
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(Record); }));
    QFile file(Record);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList arguments;
    for (const QByteArray &argument : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(argument));
    arguments.removeLast();
    file.close();
    QFile::remove(Record);
    return arguments;
}
