#include "support/FuzzSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

char ProgramName[] = "fuzz";
int ArgumentCount = 1;
char *Arguments[] = {ProgramName, nullptr};
// Never destroyed: at exit Qt's own globals may go first, and an application
// object destroyed after them crashes.
QCoreApplication *TheApplication = nullptr;

void PinLocale()
{
    qputenv("LC_ALL", "en_US.UTF-8");
    std::setlocale(LC_ALL, "en_US.UTF-8");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    PinLocale();
    TheApplication = new QCoreApplication(ArgumentCount, Arguments);
}

void EnsureWidgetApplication()
{
    if (QCoreApplication::instance())
        return;
    PinLocale();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TheApplication = new QApplication(ArgumentCount, Arguments);
}

QByteArray InputBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString PrivateFolder()
{
    // In memory where there is such a folder: the settings writer syncs each
    // file to disk, which on a real disk would make the harness crawl.
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/qm-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/qm-fuzz-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "fuzz: no private folder: %s\n", qUtf8Printable(folder.errorString()));
        std::abort();
    }
    return folder.path();
}

QString WriteInputFile(const QString &Name, const QByteArray &bytes)
{
    const QString path = PrivateFolder() + u'/' + Name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s: %s\n", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        std::abort();
    }
    return path;
}

void Expect(bool Condition, const char *What)
{
    if (Condition)
        return;
    std::fprintf(stderr, "fuzz: broken promise: %s\n", What);
    std::abort();
}

} // namespace fuzz
