#include "platform/ModuleLibrary.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

TEST(ModuleLibraryTest, OurLibrariesAreFoundBesideThisOne)
{
    const QString folder = OwnLibraryFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/libqm_platform.so")) << folder.toStdString();
}

// What cannot be had answers no entry and says why, naming the library:
// the user is told this when a viewer mode cannot start.
TEST(ModuleLibraryTest, AMissingLibraryOrEntryIsToldWithTheLibraryAndTheReason)
{
    const struct {
        const char *Library;
        const char *Entry;
        const char *Reason;
    } cases[] = {
        {"libqm_no_such_module.so", "qm_anything", "No such file"},
        {"libqm_platform.so", "qm_no_such_entry", "lacks its entry qm_no_such_entry"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(ModuleEntry(QString::fromLatin1(c.Library), c.Entry, error), nullptr) << c.Library;
        EXPECT_TRUE(error.contains(OwnLibraryFolder() + '/' + c.Library)) << error.toStdString();
        EXPECT_TRUE(error.contains(c.Reason)) << error.toStdString();
    }
}
