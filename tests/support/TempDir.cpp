#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TempDirTest::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString file = pathOf(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write fixture " << file.toStdString();
    return file;
}

QString TempDirTest::makeDir(const QString &relative) const
{
    const QString dir = pathOf(relative);
    if (!QDir().mkpath(dir))
        ADD_FAILURE() << "cannot create fixture folder " << dir.toStdString();
    return dir;
}

QString QuillenmarkExecutable()
{
    return qEnvironmentVariable("QM_EXECUTABLE");
}

QString TestDataDir()
{
    return qEnvironmentVariable("QM_TEST_DATA");
}
