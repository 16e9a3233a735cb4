#pragma once

// Including this gives the test program a trash of its own: the user's data
// folder points into a temporary folder for the whole run.

#include <QFile>
#include <QTemporaryDir>

inline QTemporaryDir &TestDataHome()
{
    static QTemporaryDir home;
    return home;
}

inline const bool PrivateTrashSetUp = [] {
    qputenv("XDG_DATA_HOME", QFile::encodeName(TestDataHome().path()));
    return true;
}();
