#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

// Everything under Root by relative path: a file maps to its bytes, a
// folder appears as "name/" and a symbolic link as "name -> target", so two
// trees compare equal only when names, kinds, contents and links all match.
inline QMap<QString, QByteArray> TreeSnapshot(const QString &Root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(Root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(Root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            tree.insert(relative + " -> " + info.symLinkTarget(), {});
        } else if (info.isDir()) {
            tree.insert(relative + u'/', {});
        } else {
            QFile file(info.filePath());
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}
