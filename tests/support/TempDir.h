#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh folder per test, removed afterwards, with helpers to lay out
// small fixtures in it.
class TempDirTest : public ::testing::Test {
protected:
    // Removes the folder by the raw bytes of its names, which QTemporaryDir
    // cannot do for names that are not UTF-8.
    ~TempDirTest() override;
    QString path() const { return FDir.path(); }
    QString pathOf(const QString &relative) const { return FDir.filePath(relative); }
    // Creates the file (and its parent folders) with the given content.
    QString writeFile(const QString &relative, const QByteArray &content = {}) const;
    QString makeDir(const QString &relative) const;

private:
    QTemporaryDir FDir;
};

// The built executable, for tests that start real child processes.
QString QuillenmarkExecutable();
// Folder of small checked-in fixtures.
QString TestDataDir();
