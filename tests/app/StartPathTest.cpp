// The file named on the command line is kept as an absolute path, naming the same file.
#include "app/AppTestMain.h"

#include "app/StartPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orvelin;

class StartPathTest : public QObject {
    Q_OBJECT
private slots:
    void relativePathsJoinTheStartFolder_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder part") << "admin/index.php"
                                     << "/srv/site/admin/index.php";
        QTest::newRow("bare name") << "index.php"
                                   << "/srv/site/index.php";
        QTest::newRow("dot and doubled slashes") << ".//admin/./index.php"
                                                 << "/srv/site/admin/index.php";
        QTest::newRow("absolute stays as given") << "/tmp/./x//a.php"
                                                 << "/tmp/./x//a.php";
        QTest::newRow("empty") << ""
                               << "";
        // A folder that is not there cannot be asked; the ".." stays for the system to resolve.
        QTest::newRow("climbing out of a missing folder") << "nowhere/../a.php"
                                                          << "/srv/site/nowhere/../a.php";
    }
    void relativePathsJoinTheStartFolder() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(AbsoluteStartPath(given, QStringLiteral("/srv/site")), expected);
    }

    // "link/../a.php" names a.php beside the link's target, not beside the link: dropping
    // "link/.." by hand would open (and later save over) another file.
    void dotDotClimbsOutOfTheLinksTarget() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir(root).mkpath(QStringLiteral("real/inner")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("start")));
        QVERIFY(QFile::link(root + QStringLiteral("/real/inner"),
                            root + QStringLiteral("/start/link")));
        const QString path =
            AbsoluteStartPath(QStringLiteral("link/../a.php"), root + QStringLiteral("/start"));
        QCOMPARE(path, root + QStringLiteral("/real/a.php"));
        QCOMPARE(AbsoluteStartPath(QStringLiteral("./link/../../start/b.php"),
                                   root + QStringLiteral("/start")),
                 root + QStringLiteral("/start/b.php"));
    }
};

ORVELIN_APP_TEST_MAIN(StartPathTest)
#include "StartPathTest.moc"
