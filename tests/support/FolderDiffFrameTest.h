#pragma once

// A comparison frame on two trees "L" and "R" built in a temporary folder,
// with scripted answers to its questions.

#include "foundation/SynTaskDialogVNX.h"
#include "platform/FileNameCodec.h"
#include "support/TempDir.h"
#include "tools/frmDiffDir.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

inline foundation::TTaskDialogAnswer Reply(int answer)
{
    foundation::TTaskDialogAnswer reply;
    reply.Answer = answer;
    return reply;
}

class FolderDiffFrameTest : public TempDirTest {
protected:
    // Writes a file with a fixed time, so the two sides differ only where a
    // test makes them.
    void put(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = writeFile(relative, content);
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, platform::TextToFileName(path).constData(), times, 0);
    }

    void compare()
    {
        frame.resize(1200, 600);
        frame.OpenFolder1(pathOf("L"));
        frame.OpenFolder2(pathOf("R"));
        frame.DoCompare();
    }

    tools::TFolderDiffItem *row(const QString &name) const
    {
        for (tools::TFolderDiffItem *item : frame.Comparison().DiffItems())
            if (item->DisplayName == name)
                return item;
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }

    void select(const QList<tools::TFolderDiffItem *> &rows)
    {
        QItemSelectionModel *selection = frame.LeftTree()->selectionModel();
        selection->clear();
        selection->setCurrentIndex(frame.Model()->IndexOf(rows.first()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (tools::TFolderDiffItem *item : rows)
            selection->select(frame.Model()->IndexOf(item), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    foundation::TScriptedTaskDialogAnswers answers;
    tools::TFrameDiffDir frame;
};
