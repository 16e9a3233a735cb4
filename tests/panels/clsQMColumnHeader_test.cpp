/*
 * Exercises the column header of a list form in its two states: eight built-in columns, and the
 * columns a shell folder declares. Each test gets a new host form, drives the column object and
 * compares the result with what the Qt header view reports. Built-in columns take their visibility
 * from global settings and an online-storage flag. Folder columns are first read into column items
 * by GetColumnsTitles, then put into the view by ApplyColumnTitles, and GetColumnDetails collects
 * an item's texts for them. Visibility is checked by column number, so a hidden column still keeps
 * its place.
 */
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVItemModel.h"

#include <QHeaderView>

#include <gtest/gtest.h>

using namespace panels;

namespace {

// A folder that declares five columns: 0 to 3 on by default, 3 hidden, 4
// only on demand.
class TColumnsFolder : public platform::IShellFolder, public IShellFolder2 {
public:
    platform::HRESULT GetDetailsOf(PCItemIDList pidl, quint32 iColumn, SHELLDETAILS &psd) override
    {
        // Failing from index 5 on is how the folder ends its column list, since it offers no call
        // that returns a count.
        if (iColumn >= 5)
            return platform::E_FAIL;
        psd.fmt = iColumn == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        psd.cxChar = 10;
        // A null item asks for the column title, any other item for its value: column 2 gives
        // "Title 2" or "value 2".
        psd.str = pidl ? QStringLiteral("value %1").arg(iColumn) : QStringLiteral("Title %1").arg(iColumn);
        return platform::S_OK;
    }
    platform::HRESULT GetDefaultColumnState(quint32 iColumn, quint32 &pcsFlags) override
    {
        // Column 4 gets no flag and so is left out of the count of 4 expected below. Column 3 gets
        // both flags: it is counted, yet starts hidden.
        pcsFlags = iColumn < 4 ? SHCOLSTATE_ONBYDEFAULT : 0;
        if (iColumn == 3)
            pcsFlags |= SHCOLSTATE_HIDDEN;
        return platform::S_OK;
    }

    platform::HRESULT ParseDisplayName(const QString &, PItemIDList &) override { return platform::E_NOTIMPL; }
    platform::HRESULT EnumObjects(quint32, QSharedPointer<platform::IEnumIDList> &) override
    {
        return platform::E_NOTIMPL;
    }
    platform::HRESULT BindToObject(PCItemIDList, platform::PShellFolder &) override { return platform::E_NOTIMPL; }
    int CompareIDs(PCItemIDList, PCItemIDList) override { return 0; }
    platform::HRESULT GetAttributesOf(PCItemIDList, quint32 &) override { return platform::E_NOTIMPL; }
    platform::HRESULT GetDisplayNameOf(PCItemIDList, quint32, QString &) override { return platform::E_NOTIMPL; }
    QByteArray GetPathOf(PCItemIDList) override { return {}; }
    QString GetInfoTip(PCItemIDList) override { return {}; }
    QString GetTypeName(PCItemIDList) override { return {}; }
    QStringList GetIconNames(PCItemIDList) override { return {}; }
    QString GetOverlayIconName(PCItemIDList) override { return {}; }
    quint32 GetDropEffect(PCItemIDList, Qt::KeyboardModifiers, const QByteArray &) override { return 0; }
};

class ColumnHeaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
    void SetUp() override
    {
        // The scale table and these settings are globals, so they are set before the form is
        // built; otherwise a test would start with what the previous one left.
        foundation::ScaledPixelTable.Fill(96);
        foundation::ShowColumnLastAccDate = false;
        foundation::ShowColumnCreationDate = false;
        foundation::ShowColumnAttributes = false;
        host = std::make_unique<TfrmLVSyncsManager>();
        columns = host->QMColumnHeaders();
        header = host->VirtualTree->header();
    }
    // One test raises the scale to 192 dpi, so the shared table goes back to 96 for whatever runs
    // next.
    void TearDown() override { foundation::ScaledPixelTable.Fill(96); }

    // Reads the sections by logical index, so the flags stay in column order even when columns
    // have been moved on screen.
    QList<bool> hidden() const
    {
        QList<bool> flags;
        for (int i = 0; i < header->count(); ++i)
            flags.append(header->isSectionHidden(i));
        return flags;
    }

    // Owns the form. The two plain pointers below are taken from it in SetUp and must not be used
    // after it is gone.
    std::unique_ptr<TfrmLVSyncsManager> host;
    TQMColumnHeader *columns;
    QHeaderView *header;
};

TEST_F(ColumnHeaderTest, DefaultColumnsShowWhatTheSettingsAsk)
{
    struct Case {
        bool LastAccess, Creation, Attributes, Cloud;
        QList<bool> Hidden;
    };
    // The last list is indexed by column. Cloud shows column 1, LastAccess column 5, Creation and
    // Attributes columns 6 and 7; with all four off, 1, 5, 6 and 7 are hidden.
    const Case cases[] = {
        {false, false, false, false, {false, true, false, false, false, true, true, true}},
        {true, false, false, false, {false, true, false, false, false, false, true, true}},
        {false, true, true, false, {false, true, false, false, false, true, false, false}},
        {false, false, false, true, {false, false, false, false, false, true, true, true}},
    };
    // The cases run on one header, so each must also undo the one before: column 5, shown by the
    // second case, has to be hidden again by the third.
    for (const Case &c : cases) {
        foundation::ShowColumnLastAccDate = c.LastAccess;
        foundation::ShowColumnCreationDate = c.Creation;
        foundation::ShowColumnAttributes = c.Attributes;
        columns->SetIsOnlineStorageFolder(c.Cloud);
        columns->SetDefaultColumnsTitles();
        columns->InsertDefaultColumnHeaders();
        EXPECT_TRUE(columns->IsDefaultColumns);
        EXPECT_EQ(hidden(), c.Hidden);
    }
    // Four insertions still leave eight columns: they replace each other, and hiding a column does
    // not remove it.
    EXPECT_EQ(columns->Count(), 8);
    EXPECT_EQ(columns->ColumnItem(2)->Flag, ColumnKindNumeric);
    EXPECT_EQ(columns->ColumnItem(4)->Flag, ColumnKindDate);
    EXPECT_EQ(header->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QMListColSize);
    EXPECT_TRUE(header->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
}

TEST_F(ColumnHeaderTest, CloudColumnIsFixedAndScaled)
{
    for (int dpi : {96, 192}) {
        foundation::ScaledPixelTable.Fill(dpi);
        columns->SetIsOnlineStorageFolder(true);
        columns->SetDefaultColumnsTitles();
        columns->InsertDefaultColumnHeaders();
        // The base width is 26 pixels at 96 dpi, so 192 dpi gives 26 * 192 / 96 = 52.
        EXPECT_EQ(header->sectionSize(1), 26 * dpi / 96);
        EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Fixed);
        EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Interactive);
        // Clearing the flag hides the column at once, without inserting the headers again.
        columns->SetIsOnlineStorageFolder(false);
        EXPECT_TRUE(header->isSectionHidden(1));
    }
}

TEST_F(ColumnHeaderTest, HiddenColumnKeepsItsWidth)
{
    foundation::ShowColumnCreationDate = true;
    columns->InsertDefaultColumnHeaders();
    // Entering the report view applies the settings again, which is why each change of the global
    // below is followed by this call.
    host->SetViewMode(vmReport);
    header->resizeSection(6, 211);
    // Resizing the section in the view must write the width back to the stored sizes.
    EXPECT_EQ(columns->ColDefaultTitleSizes[6], 211);
    foundation::ShowColumnCreationDate = false;
    host->SetViewMode(vmReport);
    EXPECT_TRUE(header->isSectionHidden(6));
    foundation::ShowColumnCreationDate = true;
    host->SetViewMode(vmReport);
    EXPECT_FALSE(header->isSectionHidden(6));
    // Checked only once the column is shown, because Qt reports size 0 for a hidden section.
    EXPECT_EQ(header->sectionSize(6), 211);
}

TEST_F(ColumnHeaderTest, ColumnOrderTextIsReadBackWhole)
{
    columns->InsertDefaultColumnHeaders();
    struct Case {
        const char *Stored;
        const char *Expected;
    };
    // Each digit names a column, in display order. Characters that name no column and repeated
    // digits are skipped, then missing columns follow in ascending order: "9x3" leaves 3, and
    // adding 0, 1, 2, 4, 5, 6, 7 gives "30124567". An empty text gives the plain order, not the
    // order of the previous case.
    const Case cases[] = {
        {"0123456", "01234567"}, {"30", "30124567"},         {"9x3", "30124567"},
        {"", "01234567"},        {"77777777", "70123456"}, {"76543210", "76543210"},
    };
    for (const Case &c : cases) {
        columns->SetColumnsArrayFromString(QString::fromLatin1(c.Stored));
        EXPECT_EQ(columns->GetColumnsArrayAsString(), QString::fromLatin1(c.Expected)) << c.Stored;
        // Position 0 of the view must hold the first column of the text, which shows that the
        // sections really moved.
        EXPECT_EQ(header->logicalIndex(0), QChar::fromLatin1(c.Expected[0]).digitValue());
    }
}

TEST_F(ColumnHeaderTest, FolderColumnsOnByDefaultAreShown)
{
    // Distinct widths reveal which slot a folder column uses: column 2 must get 103, whatever
    // width the folder itself suggests.
    columns->ColDefaultTitleSizes = {101, 102, 103, 104, 105, 106, 107, 108};
    const auto folder = QSharedPointer<TColumnsFolder>::create();
    ASSERT_EQ(columns->GetColumnsTitles(folder, nullptr), 4);
    EXPECT_EQ(columns->ColumnItem(0)->Name, QStringLiteral("Title 0"));
    EXPECT_EQ(columns->ColumnItem(1)->Alignment, Qt::AlignRight);
    EXPECT_EQ(columns->ColumnItem(2)->Width, 103);
    EXPECT_EQ(columns->ColumnItem(3)->Index, 3);

    // The column items are complete before this call; it carries them to the view, which then has
    // 4 sections instead of the default 8.
    columns->ApplyColumnTitles(true);
    EXPECT_FALSE(columns->IsDefaultColumns);
    EXPECT_EQ(header->count(), 4);
    EXPECT_EQ(hidden(), (QList<bool>{false, false, false, true}));
    EXPECT_EQ(header->sectionSize(1), 102);

    TFSItem item;
    // The folder only tests the item for null, so any real list will do here. The hidden column 3
    // gets its text too, which keeps text positions equal to column numbers.
    EXPECT_EQ(columns->GetColumnDetails(folder, foundation::DrivesPIDL, foundation::DrivesPIDL, &item), 0);
    EXPECT_EQ(item.Texts().VirtColDetails, (QStringList{"value 0", "value 1", "value 2", "value 3"}));

    // Leaving the report view and returning must neither bring back the built-in columns nor
    // reveal column 3.
    host->SetViewMode(vmReportLarge);
    host->SetViewMode(vmReport);
    EXPECT_EQ(hidden(), (QList<bool>{false, false, false, true}));
}

TEST_F(ColumnHeaderTest, FolderWithoutColumnsFallsBackToTheDefaults)
{
    // -1 says that the folder supplies no columns; the test then inserts the defaults itself.
    EXPECT_EQ(columns->GetColumnsTitles(foundation::DesktopFolder, foundation::DesktopPIDL), -1);
    TFSItem item;
    EXPECT_EQ(columns->GetColumnDetails(foundation::DesktopFolder, nullptr, nullptr, &item), -1);
    columns->InsertDefaultColumnHeaders();
    EXPECT_EQ(header->count(), 8);
    EXPECT_TRUE(columns->IsDefaultColumns);
}

} // namespace
