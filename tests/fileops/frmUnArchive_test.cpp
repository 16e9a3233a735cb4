#include "fileops/frmUnArchive.h"

#include "foundation/uIniFiles.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fileops;

// The dialog offers and keeps the 20 most recent destinations of the
// section it shares with dialogs that keep more.
TEST_F(TempDirTest, TheExtractDialogKeepsTwentyRecentDestinations)
{
    QByteArray ini("[RecentDest]\n");
    for (int i = 1; i <= 30; ++i)
        ini += "Rec" + QByteArray::number(i) + "=" + pathOf(QStringLiteral("dest%1").arg(i)).toUtf8() + "\n";
    const QString iniPath = writeFile(QStringLiteral("Quillenmark.ini"), ini);

    TformExtractArchive dialog(nullptr, iniPath);
    EXPECT_EQ(dialog.History().size(), MaxExtractHistory);
    EXPECT_EQ(dialog.History().first(), pathOf("dest1"));
    EXPECT_EQ(dialog.cboPathAndHist->count(), MaxExtractHistory);

    dialog.SetDstPath(pathOf("new"));
    QTimer::singleShot(0, &dialog, [&] { dialog.btnOK->click(); });
    dialog.exec();
    const foundation::TMemIniFile saved(iniPath);
    EXPECT_EQ(saved.ReadString("RecentDest", "Rec1", ""), pathOf("new"));
    EXPECT_EQ(saved.ReadString("RecentDest", "Rec20", ""), pathOf("dest19"));
    EXPECT_EQ(saved.ReadString("RecentDest", "Rec21", ""), "");
}
