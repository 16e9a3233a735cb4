/*
 * Exercises the registration slots through which dialogs and folder models are created: a test
 * registers a constructor, calls the matching Create function and looks at what ran. The slots are
 * shared by the whole program, so the fixture empties them after each test. The last test pins the
 * numbers of the archive and FTP kinds.
 */
#include "panels/uFileOpInterfaces.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace panels;

namespace {

class TRecordingFileOp : public TformFileOp {
public:
    TRecordingFileOp(QWidget *AOwner, const QString &aIniFilePath, const QString &aIniSection)
        : TformFileOp(AOwner), IniFilePath(aIniFilePath), IniSection(aIniSection)
    {
    }

    int AddFOToList() override { return 0; }
    void ListFOParams(int, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList, int, bool) override {}
    void Run() override {}

    QString IniFilePath;
    QString IniSection;
};

class FileOpInterfaces : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tests here start by expecting null from the Create functions, and the constructors
        // registered below capture a test's local counters by reference, so none may stay behind.
        RegisterFormFileOpClass(nullptr);
        RegisterNonFSFolderListClass(nullptr);
        RegisterNonFSFTPFolderListClass(nullptr);
    }
};

} // namespace

TEST_F(FileOpInterfaces, DialogComesFromTheRegisteredConstructor)
{
    QWidget owner;
    EXPECT_EQ(CreateFormFileOp(&owner), nullptr) << "nothing registered yet";

    RegisterFormFileOpClass([](QWidget *AOwner, const QString &aIniFilePath, const QString &aIniSection) {
        return new TRecordingFileOp(AOwner, aIniFilePath, aIniSection);
    });
    // The cast gives null for a missing dialog as well as for one of another class, so the
    // assertion covers both before the fields are read.
    auto *dialog = dynamic_cast<TRecordingFileOp *>(CreateFormFileOp(&owner));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), &owner) << "the owner frees it";
    EXPECT_EQ(dialog->IniFilePath, QString());
    EXPECT_EQ(dialog->IniSection, QString());
    EXPECT_EQ(dialog->OperationType, foundation::opNone);
    EXPECT_EQ(dialog->PIDLTarget, nullptr);

    RegisterFormFileOpClass(nullptr);
    EXPECT_EQ(CreateFormFileOp(&owner), nullptr) << "unregistered again";
}

TEST_F(FileOpInterfaces, ModelsComeFromTheirOwnRegisteredConstructor)
{
    EXPECT_EQ(CreateNonFSFolderList(), nullptr);
    EXPECT_EQ(CreateNonFSFTPFolderList(), nullptr);

    int archiveModels = 0;
    int ftpModels = 0;
    // Returns an empty pointer, so the counter, not the result, tells that this constructor ran.
    RegisterNonFSFolderListClass([&archiveModels] {
        ++archiveModels;
        return std::unique_ptr<TNonFSFolderList>();
    });
    CreateNonFSFolderList();
    EXPECT_EQ(archiveModels, 1);
    EXPECT_EQ(CreateNonFSFTPFolderList(), nullptr) << "the archive constructor makes no FTP model";

    RegisterNonFSFTPFolderListClass([&ftpModels] {
        ++ftpModels;
        return std::unique_ptr<TNonFSFTPFolderList>();
    });
    // Two calls raise the count to 2: the constructor runs anew for each, and the archive count
    // stays at 1.
    CreateNonFSFTPFolderList();
    CreateNonFSFTPFolderList();
    EXPECT_EQ(ftpModels, 2);
    EXPECT_EQ(archiveModels, 1);
}

TEST(NonWinFSType, OrdinalsAreTheStoredKinds)
{
    // Inserting or reordering a kind shifts the numbers after it and fails here.
    EXPECT_EQ(int(nwtNone), 0);
    EXPECT_EQ(int(nwtARCWCX), 1);
    EXPECT_EQ(int(nwtARCQMX), 2);
    EXPECT_EQ(int(nwtFTP), 3);
}
