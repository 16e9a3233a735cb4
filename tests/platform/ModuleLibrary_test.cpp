#include "platform/ModuleLibrary.h"

#include "support/EventWait.h"

#include <QFileInfo>
#include <QThread>

#include <memory>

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

namespace {

constexpr char TestModule[] = "libqm_test_module.so";

struct TLoadReport {
    bool Called = false;
    QString Error;
    QThread *CalledOn = nullptr;
};

platform::TModuleLoaded RecordInto(TLoadReport &Report)
{
    return [&Report](const QString &Error) {
        Report.Called = true;
        Report.Error = Error;
        Report.CalledOn = QThread::currentThread();
    };
}

} // namespace

// The library is opened and its start-up entry run on a worker; the caller
// hears of it on its own thread, and finds the entries without a wait.
TEST(ModuleLibraryTest, ABackgroundLoadPreparesOnAWorkerAndReportsOnTheOwnersThread)
{
    const QString module = QString::fromLatin1(TestModule);
    ASSERT_FALSE(IsModuleReady(module));
    QObject owner;
    TLoadReport first;
    TLoadReport second;
    LoadModuleInBackground(module, "qm_test_module_prepare", &owner, RecordInto(first));
    LoadModuleInBackground(module, "qm_test_module_prepare", &owner, RecordInto(second));
    EXPECT_FALSE(IsModuleReady(module)) << "not while its load is under way";
    ASSERT_TRUE(WaitUntil([&] { return first.Called; }));
    EXPECT_TRUE(second.Called) << "both callers share the load";
    EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString();
    EXPECT_EQ(first.CalledOn, QThread::currentThread());
    EXPECT_TRUE(IsModuleReady(module));

    QString error;
    const auto preparedOn =
        ModuleEntryAs<QThread *(*)()>(TestModule, "qm_test_module_prepared_on", error);
    ASSERT_NE(preparedOn, nullptr) << error.toStdString();
    EXPECT_NE(preparedOn(), nullptr) << "the start-up entry ran";
    EXPECT_NE(preparedOn(), QThread::currentThread()) << "and not on the caller's thread";
}

TEST(ModuleLibraryTest, ABackgroundLoadThatFailsSaysWhyNamingTheLibrary)
{
    QObject owner;
    TLoadReport report;
    LoadModuleInBackground(QStringLiteral("libqm_no_such_module.so"), nullptr, &owner, RecordInto(report));
    ASSERT_TRUE(WaitUntil([&] { return report.Called; }));
    EXPECT_TRUE(report.Error.contains(OwnLibraryFolder() + "/libqm_no_such_module.so")) << report.Error.toStdString();
    EXPECT_TRUE(report.Error.contains("No such file")) << report.Error.toStdString();
}

// A window closed before the library is there: the call is dropped, and
// nothing touches what is gone.
TEST(ModuleLibraryTest, ABackgroundLoadWhoseOwnerIsGoneIsDropped)
{
    TLoadReport report;
    auto owner = std::make_unique<QObject>();
    LoadModuleInBackground(QString::fromLatin1(TestModule), nullptr, owner.get(), RecordInto(report));
    owner.reset();
    QObject keeper;
    TLoadReport keptReport;
    LoadModuleInBackground(QString::fromLatin1(TestModule), nullptr, &keeper, RecordInto(keptReport));
    ASSERT_TRUE(WaitUntil([&] { return keptReport.Called; }));
    // Callers hear in the order they asked: the dropped one first.
    EXPECT_FALSE(report.Called);
}
