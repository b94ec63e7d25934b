// The file named on the command line is kept as an absolute path, naming the same file.
#include "app/AppTestMain.h"

#include "app/StartPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orvelin;

// Checks how AbsoluteStartPath joins a given path to a start folder. The table compares plain
// strings, with separate rows for Windows and for other systems because their separators and roots
// differ. The link test builds real folders instead, since there the result depends on what is on
// disk.
class StartPathTest : public QObject {
    Q_OBJECT
private slots:
    void relativePathsJoinTheStartFolder_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expected");
        // clang-format off
#ifdef _WIN32
        const QString site = QStringLiteral("C:\\srv\\site");
        QTest::newRow("folder part") << "admin\\index.php" << site << "C:/srv/site/admin/index.php";
        QTest::newRow("forward slashes") << "admin/index.php" << "C:/srv/site" << "C:/srv/site/admin/index.php";
        QTest::newRow("bare name") << "index.php" << site << "C:/srv/site/index.php";
        QTest::newRow("dot and doubled separators") << ".\\admin\\.\\\\index.php" << site << "C:/srv/site/admin/index.php";
        QTest::newRow("Thai name") << "\u0E44\u0E1F\u0E25\u0E4C.php" << site << "C:/srv/site/\u0E44\u0E1F\u0E25\u0E4C.php";
        // An absolute path only has its separators turned; the "." inside it stays.
        QTest::newRow("absolute, in Qt's separators") << "D:\\x\\.\\a.php" << site << "D:/x/./a.php";
        // With a root but no drive, only "C:" is taken from the start folder and \srv\site is
        // dropped.
        QTest::newRow("rooted: the start's drive") << "\\x\\a.php" << site << "C:/x/a.php";
        // A drive without a slash after it is relative. "c:" matches the start's "C:" whatever its
        // case, so the rest joins C:/srv/site.
        QTest::newRow("the start's drive alone") << "c:admin\\a.php" << site << "C:/srv/site/admin/a.php";
        // The start folder says nothing about a place on D:, so the name lands at that drive's
        // root.
        QTest::newRow("another drive alone") << "D:a.php" << site << "D:/a.php";
        QTest::newRow("share: relative") << "a.php" << "\\\\host\\share\\site" << "//host/share/site/a.php";
        // The root of a share is //host/share, so only "site" is dropped.
        QTest::newRow("share: rooted") << "\\a.php" << "//host/share/site" << "//host/share/a.php";
        QTest::newRow("share: absolute") << "\\\\host\\share\\a.php" << site << "//host/share/a.php";
        // Windows drops the name before a "..", whatever it is.
        QTest::newRow("climbing out") << "admin\\..\\a.php" << site << "C:/srv/site/a.php";
        // Empty stays empty and does not turn into the start folder.
        QTest::newRow("empty") << "" << site << "";
#else
        const QString site = QStringLiteral("/srv/site");
        QTest::newRow("folder part") << "admin/index.php" << site << "/srv/site/admin/index.php";
        QTest::newRow("bare name") << "index.php" << site << "/srv/site/index.php";
        QTest::newRow("dot and doubled slashes") << ".//admin/./index.php" << site << "/srv/site/admin/index.php";
        QTest::newRow("absolute stays as given") << "/tmp/./x//a.php" << site << "/tmp/./x//a.php";
        // Here a backslash is an ordinary character, so it must not become a separator.
        QTest::newRow("a backslash is part of a name") << "a\\b.php" << site << "/srv/site/a\\b.php";
        QTest::newRow("empty") << "" << site << "";
        // A folder that is not there cannot be asked; the ".." stays for the system to resolve.
        QTest::newRow("climbing out of a missing folder") << "nowhere/../a.php" << site << "/srv/site/nowhere/../a.php";
#endif
        // clang-format on
    }
    void relativePathsJoinTheStartFolder() {
        QFETCH(QString, given);
        QFETCH(QString, start);
        QFETCH(QString, expected);
        QCOMPARE(AbsoluteStartPath(given, start), expected);
    }

    // "link/../a.php" names a.php beside the link's target, not beside the link: dropping
    // "link/.." by hand would open (and later save over) another file.
    void dotDotClimbsOutOfTheLinksTarget() {
#ifdef _WIN32
        QSKIP("Windows drops the name before a \"..\" itself, and QFile::link makes a shortcut "
              "(a file), not a link a path goes through");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The temporary folder may itself be reached through a link; its resolved name is what the
        // results below are compared with.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir(root).mkpath(QStringLiteral("real/inner")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("start")));
        // The first argument is the target, the second the link: start/link leads to real/inner.
        QVERIFY(QFile::link(root + QStringLiteral("/real/inner"),
                            root + QStringLiteral("/start/link")));
        // start/link leads to real/inner and ".." climbs to real, giving real/a.php. The file is
        // never created, so the result cannot depend on its being there.
        const QString path =
            AbsoluteStartPath(QStringLiteral("link/../a.php"), root + QStringLiteral("/start"));
        QCOMPARE(path, root + QStringLiteral("/real/a.php"));
        // Two climbs from real/inner reach the root, and start/b.php is then joined to it.
        QCOMPARE(AbsoluteStartPath(QStringLiteral("./link/../../start/b.php"),
                                   root + QStringLiteral("/start")),
                 root + QStringLiteral("/start/b.php"));
    }
};

ORVELIN_APP_TEST_MAIN(StartPathTest)
#include "StartPathTest.moc"
