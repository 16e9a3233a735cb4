#pragma once

// Including this gives the test program a temporary root of its own
// (TMPDIR), made before anything asks for the private temporary folder and
// removed at the end: tests that compare that folder before and after must
// not see what other test programs running at the same time put there.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

class TOwnTemporaryRoot : public ::testing::Environment {
public:
    TOwnTemporaryRoot()
    {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/qm-tests-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            FRoot = QString::fromLocal8Bit(pattern);
            qputenv("TMPDIR", pattern);
        }
    }
    void TearDown() override
    {
        if (!FRoot.isEmpty())
            QDir(FRoot).removeRecursively();
    }

private:
    QString FRoot;
};

inline const ::testing::Environment *const OwnTemporaryRoot =
    ::testing::AddGlobalTestEnvironment(new TOwnTemporaryRoot);
