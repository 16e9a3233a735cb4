#include "app/MainRoleFixture.h"
#include "foundation/uSettingsSecrets.h"
#include "support/WaveFixtures.h"

#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

// Which shared libraries each role of the real program maps, from the
// dynamic loader's own account (LD_DEBUG): a role loads the viewer, and the
// viewer a mode's libraries, only when it shows them.
namespace {

// The players' library and the media libraries it pulls in.
const QStringList MediaLibraries = {"libqm_viewer_media.so", "libQt6Multimedia", "libgstreamer-1.0.so",
                                    "libprojectM"};
// The viewer's libraries and the large ones of its modes.
const QStringList ViewerLibraries = QStringList{"libqm_viewer.so", "libqm_viewer_web.so", "libqm_viewer_docs.so",
                                                "libqm_viewer_code.so", "libQt6WebEngineCore.so", "libpoppler",
                                                "libdjvulibre", "libmupdf", "libqscintilla2"}
                                    + MediaLibraries;
const QStringList CodeViewLibraries = {"libqm_viewer_code.so", "libqscintilla2"};
// The keychain, loaded when a secret is first read or written, and the TLS
// back-ends, loaded when a secure connection is first configured.
const QStringList KeyringLibraries = {"libqm_foundation_keyring.so", "libqt6keychain"};
const QStringList TlsLibraries = {"libqopensslbackend", "libqcertonlybackend", "libssl.so", "libcrypto.so"};
const QStringList ImageFormatPlugins = {"libqsvg.so", "libqgif.so", "libqjpeg.so", "libqico.so"};

class LoadedLibrariesTest : public MainRoleTest {
protected:
    // The file names of the libraries the program maps in the role, until
    // its window shows (a comparison: has compared) and it closes it.
    QSet<QString> LibrariesOf(const QStringList &Arguments, const QString &Executable = QuillenmarkExecutable())
    {
        QProcessEnvironment env = childEnvironment();
        env.insert("QM_QUIT_WHEN_SHOWN", "1");
        // The comparison window closes once it has compared and painted.
        env.insert("QM_QUIT_WHEN_COMPARED", "1");
        env.insert("QM_UNATTENDED", "1");
        env.insert("LD_DEBUG", "files");
        env.insert("LD_DEBUG_OUTPUT", pathOf("loader"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(Executable, Arguments);
        if (!program.waitForStarted(10000)) {
            ADD_FAILURE() << "the program does not start";
            return {};
        }
        const qint64 pid = program.processId();
        expectNormalEnd(program);
        FStandardError = program.readAllStandardError();
        QFile account(pathOf("loader." + QString::number(pid)));
        if (!account.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no account of the loader";
            return {};
        }
        static const QRegularExpression loaded(QStringLiteral("file=(\\S+) \\[0\\];"));
        QSet<QString> libraries;
        for (const QRegularExpressionMatch &match : loaded.globalMatch(QString::fromLocal8Bit(account.readAll())))
            libraries << QFileInfo(match.captured(1)).fileName();
        return libraries;
    }

    // A copy of the program whose library folder lacks Missing: the
    // executable beside a folder of links to the build's libraries.
    QString CopyWithout(const QString &Missing)
    {
        makeDir("copy/bin");
        makeDir("copy/lib");
        const QString executable = pathOf("copy/bin/quillenmark");
        if (!QFile::copy(QuillenmarkExecutable(), executable))
            ADD_FAILURE() << "cannot copy the executable";
        const QDir libraries(QFileInfo(QuillenmarkExecutable()).absolutePath() + "/../lib");
        for (const QFileInfo &library : libraries.entryInfoList(QDir::Files))
            if (library.fileName() != Missing)
                QFile::link(library.absoluteFilePath(), pathOf("copy/lib/" + library.fileName()));
        return executable;
    }

    // The file names of the libraries this process maps.
    static QSet<QString> MappedLibraries()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read the process's maps";
            return {};
        }
        QSet<QString> libraries;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int path = line.indexOf('/');
            if (path >= 0)
                libraries << QFileInfo(QString::fromLocal8Bit(line.mid(path))).fileName();
        }
        return libraries;
    }

    // What the last program wrote on its standard error.
    QByteArray FStandardError;

    static QStringList Among(const QSet<QString> &Libraries, const QStringList &Prefixes)
    {
        QStringList found;
        for (const QString &library : Libraries)
            for (const QString &prefix : Prefixes)
                if (library.startsWith(prefix))
                    found << library;
        return found;
    }
};

} // namespace

TEST_F(LoadedLibrariesTest, TheMainWindowAndTheHashToolLoadNoViewerLibrary)
{
    const QString file = writeFile("a.txt", "hashed\n");
    for (const QStringList &arguments : {QStringList{"-New", path()}, QStringList{"-QMHash", file}}) {
        const QSet<QString> libraries = LibrariesOf(arguments);
        EXPECT_TRUE(libraries.contains("libqm_shell.so")) << arguments.join(' ').toStdString();
        EXPECT_EQ(Among(libraries, ViewerLibraries), QStringList()) << arguments.join(' ').toStdString();
    }
}

// The hash tool and the comparison bring their library, with the viewer
// engine and print support it needs; the main window starts without them.
TEST_F(LoadedLibrariesTest, OnlyTheToolRolesLoadTheToolsLibrary)
{
    const QStringList toolLibraries = {"libqm_tools.so", "libqm_viewer_engine.so", "libQt6PrintSupport.so"};
    EXPECT_EQ(Among(LibrariesOf({"-New", path()}), toolLibraries), QStringList());
    const QString a = writeFile("a.txt", "one\ntwo\n");
    const QString b = writeFile("b.txt", "one\nthree\n");
    for (const QStringList &arguments : {QStringList{"-QMHash", a}, QStringList{"-QMDiff", a, b}})
        EXPECT_TRUE(LibrariesOf(arguments).contains("libqm_tools.so")) << arguments.join(' ').toStdString();
}

TEST_F(LoadedLibrariesTest, NoRoleLoadsTheKeychainOrATlsBackEndToShowItsWindow)
{
    const QString a = writeFile("a.txt", "one\ntwo\n");
    const QString b = writeFile("b.txt", "one\nthree\n");
    for (const QStringList &arguments : {QStringList{"-New", path()}, QStringList{"-QMHash", a},
                                         QStringList{"-QMDiff", a, b}, QStringList{"-QMViewer", a}}) {
        const QSet<QString> libraries = LibrariesOf(arguments);
        EXPECT_TRUE(libraries.contains("libqm_foundation.so")) << arguments.join(' ').toStdString();
        EXPECT_EQ(Among(libraries, KeyringLibraries + TlsLibraries), QStringList()) << arguments.join(' ').toStdString();
    }
    // The hash tool draws no picture from a file: reading one would bring
    // every image-format plug-in.
    EXPECT_EQ(Among(LibrariesOf({"-QMHash", a}), ImageFormatPlugins), QStringList());
}

// A secret asked for brings the keychain's libraries into the process.
TEST_F(LoadedLibrariesTest, ASecretAskedForLoadsTheKeychain)
{
    EXPECT_EQ(Among(MappedLibraries(), KeyringLibraries), QStringList());
    foundation::ReadSettingsSecret(QStringLiteral("LoadedLibrariesTest/absent"));
    EXPECT_EQ(Among(MappedLibraries(), KeyringLibraries).size(), KeyringLibraries.size())
        << Among(MappedLibraries(), KeyringLibraries).join(' ').toStdString();
}

TEST_F(LoadedLibrariesTest, TheViewerLoadsTheLibrariesOfTheModeItShowsOnly)
{
    const QString text = writeFile("a.txt", "some text\n");
    QSet<QString> libraries = LibrariesOf({"-QMViewer", text});
    EXPECT_TRUE(libraries.contains("libqm_viewer.so"));
    EXPECT_EQ(Among(libraries, QStringList{"libqm_viewer_web.so", "libqm_viewer_docs.so", "libQt6WebEngineCore.so",
                                           "libpoppler"} + CodeViewLibraries + MediaLibraries),
              QStringList());

    // Source code shows in the code view, on QScintilla.
    const QString code = writeFile("a.cpp", "int main() { return 0; }\n");
    libraries = LibrariesOf({"-QMViewer", code});
    EXPECT_EQ(Among(libraries, CodeViewLibraries).size(), CodeViewLibraries.size())
        << Among(libraries, CodeViewLibraries).join(' ').toStdString();
    EXPECT_EQ(Among(libraries, {"libqm_viewer_web.so", "libqm_viewer_docs.so", "libpoppler"}), QStringList());

    const QString pdf = pathOf("d.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
    }
    libraries = LibrariesOf({"-QMViewer", pdf});
    EXPECT_TRUE(libraries.contains("libqm_viewer_docs.so"));
    EXPECT_FALSE(Among(libraries, {"libpoppler"}).isEmpty());
    EXPECT_EQ(Among(libraries, QStringList{"libqm_viewer_web.so", "libQt6WebEngineCore.so"} + CodeViewLibraries
                                   + MediaLibraries),
              QStringList());

    // A sound brings the players' library and the media libraries, and no
    // other mode's.
    qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    libraries = LibrariesOf({"-QMViewer", writeFile("s.wav", fixtures::SilentWav(1000))});
    for (const QString &media : MediaLibraries)
        EXPECT_FALSE(Among(libraries, {media}).isEmpty()) << media.toStdString();
    EXPECT_EQ(Among(libraries, QStringList{"libqm_viewer_web.so", "libqm_viewer_docs.so", "libpoppler"}
                                   + CodeViewLibraries),
              QStringList());
}

// Without the code view's library, a viewer on source code still runs and
// tells which library is missing and why.
TEST_F(LoadedLibrariesTest, AMissingCodeViewLibraryIsToldWithTheLoadersReason)
{
    const QString executable = CopyWithout("libqm_viewer_code.so");
    const QString code = writeFile("a.cpp", "int main() { return 0; }\n");
    const QSet<QString> libraries = LibrariesOf({"-QMViewer", code}, executable);
    EXPECT_TRUE(libraries.contains("libqm_viewer.so"));
    // The loader names the library it tried as well: QScintilla tells.
    EXPECT_EQ(Among(libraries, {"libqscintilla2"}), QStringList());
    EXPECT_TRUE(FStandardError.contains("libqm_viewer_code.so could not be loaded")) << FStandardError.toStdString();
}

// Without the tools' library, the hash tool and the comparison tell which
// library is missing and why, before their error box shows.
TEST_F(LoadedLibrariesTest, AMissingToolsLibraryIsToldByTheToolRoles)
{
    const QString executable = CopyWithout("libqm_tools.so");
    const QString a = writeFile("a.txt", "one\ntwo\n");
    const QString b = writeFile("b.txt", "one\nthree\n");
    for (const QStringList &arguments : {QStringList{"-QMHash", a}, QStringList{"-QMDiff", a, b}}) {
        QProcess program;
        program.setProcessEnvironment(childEnvironment());
        program.setReadChannel(QProcess::StandardError);
        program.start(executable, arguments);
        QByteArray told;
        while (!told.contains("libqm_tools.so could not be loaded") && program.waitForReadyRead(30000))
            told += program.readAllStandardError();
        EXPECT_TRUE(told.contains("libqm_tools.so could not be loaded")) << told.toStdString();
        program.kill();
        program.waitForFinished(10000);
    }
}
