/*
 * Checks the item model behind the list controls, first alone over a fake list model and then in a
 * panel showing a real folder. The model holds counts and columns, while the content of a cell is
 * fetched from the list model when a role is asked for. The first fixture lets Qt's model tester
 * follow each change and fails on collected warnings; the second finds cells by item name and
 * column tag. Colour and font settings are global, so the tests set them before reading roles.
 */
#include "FakeListModel.h"
#include "FrameFixture.h"
#include "support/EventWait.h"

#include "foundation/uColors.h"
#include "foundation/uFileTimeTexts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uLVItemModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

using namespace panels;

namespace {

// Googletest takes ownership of the environment, and it must be registered before the tests start,
// which a static initialiser ensures. The pointer itself is not used.
[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// Global because a Qt message handler is a plain function and cannot carry the fixture. SetUp
// empties it, so each test answers for its own messages.
QStringList Complaints;

void RecordComplaint(QtMsgType Type, const QMessageLogContext &, const QString &Message)
{
    // Warnings from any Qt code fail the test, not only those of the model checker. Nothing is
    // passed on to the previous handler, so the texts appear only in the failure message.
    if (Type != QtDebugMsg && Type != QtInfoMsg)
        Complaints << Message;
}

// Qt's own model checker watches every change; what it finds wrong it
// reports as warnings, collected here.
class LazyItemModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler has to be in place before the tester is made, because the tester already
        // checks the model in its constructor.
        Complaints.clear();
        previousHandler = qInstallMessageHandler(RecordComplaint);
        list.Text = [](int Row, int Column) { return QStringLiteral("%1:%2").arg(Row).arg(Column); };
        model.SetListModel(&list);
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    void TearDown() override
    {
        // The tester goes while its messages are still collected, and the old handler is back
        // before the result is judged.
        tester.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join(u'\n').toStdString();
    }

    // Members are destroyed in reverse order, so the tester goes before the model it watches, and
    // the model before the list it points to.
    TRowsListModel list;
    TLVItemModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(LazyItemModelTest, CountsAndColumnsChangeInEveryDirection)
{
    // The third value is the tag, which differs from the position: Size stands in column 1 with
    // tag 2, so row 4 must read "4:2", not "4:1".
    const QList<TLVColumn> three{{QStringLiteral("Name")}, {QStringLiteral("Size"), Qt::AlignRight, 2},
                                 {QStringLiteral("Type"), Qt::AlignLeft, 3}};
    model.SetCount(10);
    model.SetColumns(three);
    // A cell is asked by the tag of its column.
    EXPECT_EQ(model.data(model.index(4, 1), Qt::DisplayRole).toString(), QStringLiteral("4:2"));
    model.SetCount(4);
    model.SetColumns(three.mid(0, 2));
    // Setting the same columns again has to pass the tester as well.
    model.SetColumns(three.mid(0, 2));
    model.SetSortIcon(1, QIcon());
    model.SetCount(0);
    // An empty column list still leaves one column, asked with tag 0, which is why row 2 reads
    // "2:0" below.
    model.SetColumns({});
    model.SetCount(3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("2:0"));
}

// Without a list model every cell is empty and nothing is selected.
TEST_F(LazyItemModelTest, WithoutAListCellsAreEmpty)
{
    model.SetCount(5);
    model.SetListModel(nullptr);
    // Forgets what was asked while the list was attached; after this, any entry would mean the
    // model still reaches the old list.
    list.Asked.clear();
    for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
        EXPECT_TRUE(model.index(3, 0).data(role).toString().isEmpty()) << role;
    EXPECT_FALSE(model.index(3, 0).data(SelectedRole).toBool());
    EXPECT_TRUE(list.Asked.isEmpty());
}

// The panel over a real folder: every cell comes from the list model in use
// as a role of the one item model the list controls share.
class ItemRolesTest : public frametest::FrameFixture {
protected:
    static constexpr int NameColumn = 0;
    static constexpr int SizeColumn = 2;
    static constexpr int TypeColumn = 3;
    static constexpr int ModifiedColumn = 4;

    void SetUp() override
    {
        FrameFixture::SetUp();
        // The folder is filled while events run, so the rows exist only after this wait. If it
        // fails, googletest skips the test body, and the null model is never used.
        ASSERT_TRUE(WaitUntil([this] { return !Frame->ListFilling() && IndexOf(QStringLiteral("two.txt")) >= 0; }));
        model = Frame->frmLVSyncsManager1->ItemModel();
    }

    void TearDown() override
    {
        // The colour rules are global and would otherwise colour the items of later tests.
        foundation::CustomizeColors = false;
        foundation::FileColors.clear();
        FrameFixture::TearDown();
    }

    // Looks the column up by its tag, since positions may differ from tags. An unknown tag gives
    // an invalid index, whose data is an invalid QVariant. The row is searched anew on every call,
    // so it follows the current order.
    QModelIndex cell(const QString &Name, int Tag) const
    {
        const QList<TLVColumn> &columns = model->Columns();
        for (int column = 0; column < columns.size(); ++column)
            if (columns[column].Tag == Tag)
                return model->index(IndexOf(Name), column);
        return {};
    }

    QVariant role(const QString &Name, int Role, int Tag = NameColumn) const { return cell(Name, Tag).data(Role); }

    TLVItemModel *model = nullptr;
};

TEST_F(ItemRolesTest, TextsOfTheColumnsComeFromTheListModel)
{
    const QString size1000 = foundation::FormatFileSize(model->FormatSizeSetting(), 1000);
    struct Case {
        QString Name;
        int Tag;
        QString Text;
    };
    const Case cases[] = {
        {QStringLiteral("one.txt"), NameColumn, QStringLiteral("one.txt")},
        {QStringLiteral("alpha"), NameColumn, QStringLiteral("alpha")},
        {QStringLiteral("one.txt"), SizeColumn, size1000},
        {QStringLiteral("two.txt"), SizeColumn, foundation::FormatFileSize(model->FormatSizeSetting(), 2000)},
        {QStringLiteral("alpha"), SizeColumn, QMListDirType},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 column %2").arg(c.Name).arg(c.Tag).toStdString());
        EXPECT_EQ(role(c.Name, Qt::DisplayRole, c.Tag).toString(), c.Text);
    }
    EXPECT_FALSE(role(QStringLiteral("one.txt"), Qt::DisplayRole, TypeColumn).toString().isEmpty());
    const PFSItem one = Frame->Controler()->GetItemFSItem(IndexOf(QStringLiteral("one.txt")));
    ASSERT_NE(one, nullptr);
    const QString modified = foundation::FindDataWriteTimeText(one->FileData);
    // Without this check, two empty texts would pass as equal.
    EXPECT_FALSE(modified.isEmpty());
    EXPECT_EQ(role(QStringLiteral("one.txt"), Qt::DisplayRole, ModifiedColumn).toString(), modified);

    // The size unit is the model's own setting.
    model->SetFormatSizeSetting(quint8(model->FormatSizeSetting() == 0 ? 1 : 0));
    // The switch turns 0 into 1 and anything else into 0, so the unit changes whatever it was
    // before. The cell must follow it at once.
    EXPECT_EQ(role(QStringLiteral("one.txt"), Qt::DisplayRole, SizeColumn).toString(),
              foundation::FormatFileSize(model->FormatSizeSetting(), 1000));
}

// The name column carries the item's icon, painted from the shared image
// list; the other columns none.
TEST_F(ItemRolesTest, TheNameColumnHasTheItemsIcon)
{
    for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("alpha")}) {
        SCOPED_TRACE(name.toStdString());
        const QVariant decoration = role(name, Qt::DecorationRole);
        ASSERT_TRUE(decoration.canConvert<QIcon>());
        QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        decoration.value<QIcon>().paint(&painter, picture.rect());
        // The painter has to let go of the picture before its pixels are compared.
        painter.end();
        // An icon can exist and still draw nothing, so the proof is a picture that differs from an
        // untouched transparent one.
        EXPECT_NE(picture, [] {
            QImage empty(16, 16, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }());
        EXPECT_FALSE(role(name, Qt::DecorationRole, SizeColumn).isValid());
    }
}

// Selection, bold and colours follow the item's state and the colour rules;
// the focus is the view's and is not in the roles.
TEST_F(ItemRolesTest, SelectionBoldAndColoursFollowTheItem)
{
    // SelectedBold is off, so the selected item stays plain, and bold can come only from the
    // Bolded flag set on beta.
    foundation::UserColor = true;
    foundation::ImmersiveSkin = false;
    foundation::SelectedBold = false;
    foundation::OddLine = true;
    foundation::UnderlineFolders = false;
    TLVColors colors;
    // Colours are stored with red in the lowest byte: the rule value 0x000000FF is expected as
    // QColor(255, 0, 0), and BackgrSelection 0x00FF0000 is blue.
    colors.WindowBackground = 0x00FFFFFF;
    colors.Odd = 0x00EEEEEE;
    colors.Texte = 0x00111111;
    colors.Selection = 0x00222222;
    colors.BackgrSelection = 0x00FF0000;
    Frame->frmLVSyncsManager1->SetColors(colors);
    foundation::CustomizeColors = true;
    foundation::FileColors = {{QStringLiteral("two.*"), 0x000000FF}};

    const QStringList names{QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("alpha"),
                            QStringLiteral("beta")};
    // Asked once, every item has its details, which would clear a bold
    // state set before.
    for (const QString &name : names)
        role(name, SelectedRole);
    TFrmLVControler *controler = Frame->Controler();
    controler->SetItemSelected(IndexOf(QStringLiteral("one.txt")), true);
    controler->GetItemFSItem(IndexOf(QStringLiteral("beta")))->Bolded = true;

    const QColor selectedText = foundation::ColorToQColor(colors.Selection);
    const QColor selectedGround = foundation::ColorToQColor(colors.BackgrSelection);
    const QColor text = foundation::ColorToQColor(colors.Texte);
    // Rows count from 0, so row 1, the second line, takes the odd colour. The row is looked up
    // because the sort order is not assumed.
    const auto ground = [&](const QString &Name) {
        return foundation::ColorToQColor(IndexOf(Name) % 2 == 1 ? colors.Odd : colors.WindowBackground);
    };
    struct Case {
        QString Name;
        bool Selected;
        bool Bold;
        QColor Text;
        QColor Ground;
    };
    // Selection replaces both text and ground colour. The "two.*" rule changes only the text and
    // leaves the striped ground, and bold leaves both colours alone.
    const Case cases[] = {
        {QStringLiteral("one.txt"), true, false, selectedText, selectedGround},
        {QStringLiteral("two.txt"), false, false, QColor(255, 0, 0), ground(QStringLiteral("two.txt"))},
        {QStringLiteral("beta"), false, true, text, ground(QStringLiteral("beta"))},
        {QStringLiteral("alpha"), false, false, text, ground(QStringLiteral("alpha"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(role(c.Name, SelectedRole).toBool(), c.Selected);
        EXPECT_EQ(role(c.Name, Qt::FontRole).value<QFont>().bold(), c.Bold);
        EXPECT_EQ(role(c.Name, Qt::ForegroundRole).value<QColor>(), c.Text);
        EXPECT_EQ(role(c.Name, Qt::BackgroundRole).value<QColor>(), c.Ground);
    }
}

} // namespace
