#include "panels/uLVItemModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

using namespace panels;

namespace {

QStringList Complaints;

void RecordComplaint(QtMsgType Type, const QMessageLogContext &, const QString &Message)
{
    if (Type != QtDebugMsg && Type != QtInfoMsg)
        Complaints << Message;
}

// Qt's own model checker watches every change; what it finds wrong it
// reports as warnings, collected here.
class LazyItemModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Complaints.clear();
        previousHandler = qInstallMessageHandler(RecordComplaint);
        model.OnQueryText = [](int Row, int Column) { return QStringLiteral("%1:%2").arg(Row).arg(Column); };
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    void TearDown() override
    {
        tester.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join(u'\n').toStdString();
    }

    TLVItemModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(LazyItemModelTest, CountsAndColumnsChangeInEveryDirection)
{
    const QList<TLVColumn> three{{QStringLiteral("Name")}, {QStringLiteral("Size"), Qt::AlignRight, 2},
                                 {QStringLiteral("Type"), Qt::AlignLeft, 3}};
    model.SetCount(10);
    model.SetColumns(three);
    model.SetCount(4);
    model.SetColumns(three.mid(0, 2));
    model.SetColumns(three.mid(0, 2));
    model.SetSortIcon(1, QIcon());
    model.SetCount(0);
    model.SetColumns({});
    model.SetCount(3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("2:0"));
}

} // namespace
