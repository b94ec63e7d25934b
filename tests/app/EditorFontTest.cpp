// The editor's faces keep one cell per character, Thai included, and are the same families on
// Linux and on Windows (where they are shipped); the windows platform is given the font engine
// that places Thai marks on their base.
#include "app/AppTestMain.h"

#include "app/FontEngine.h"
#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

using namespace orvelin;

class EditorFontTest : public QObject {
    Q_OBJECT
private slots:
    void windowsPlatformGetsFreeType_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("expected");
        // clang-format off
        QTest::newRow("none: the default") << QByteArray() << QByteArray("windows:fontengine=freetype");
        QTest::newRow("windows") << QByteArray("windows") << QByteArray("windows:fontengine=freetype");
        QTest::newRow("with options") << QByteArray("Windows:darkmode=1") << QByteArray("Windows:darkmode=1:fontengine=freetype");
        QTest::newRow("an engine chosen") << QByteArray("windows:fontengine=directwrite") << QByteArray("windows:fontengine=directwrite");
        QTest::newRow("another platform") << QByteArray("offscreen:configfile=s.json") << QByteArray("offscreen:configfile=s.json");
        QTest::newRow("platforms in turn") << QByteArray("windows;offscreen") << QByteArray("windows:fontengine=freetype;offscreen");
        // clang-format on
    }
    void windowsPlatformGetsFreeType() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, expected);
        QCOMPARE(WithFreeTypeFontEngine(platform), expected);
    }

    // The face the control draws its text in: Latin from Nimbus Mono PS, Thai from Tlwg Typo,
    // every base one cell wide and every mark none.
    void facesKeepTheCellGrid() {
        TSynEdit edit;
        const TScintilla sci(edit);
        QByteArray face(sci.CallInto(TSci::SCI_STYLEGETFONT, TSci::STYLE_DEFAULT, nullptr) + 1,
                        '\0');
        sci.CallInto(TSci::SCI_STYLEGETFONT, TSci::STYLE_DEFAULT, face.data());
        QFont font(QString::fromUtf8(face.constData()));
        font.setPointSizeF(
            static_cast<double>(sci.Call(TSci::SCI_STYLEGETSIZEFRACTIONAL, TSci::STYLE_DEFAULT)) /
            100.0);
        QVERIFY2(QFontInfo(font).fixedPitch(), face.constData());

        const QString latin = QStringLiteral("$a = 1;");
        const QString thai = QStringLiteral("ที่สุด กิ้ง ฎีฏ"); // 9 cells, spaces included
        const QFontMetricsF metrics(font);
        const qreal cell = metrics.horizontalAdvance(QLatin1Char('x'));
        QVERIFY(cell > 0);
        QCOMPARE(metrics.horizontalAdvance(latin), cell * static_cast<double>(latin.size()));
        QCOMPARE(metrics.horizontalAdvance(thai), cell * 9);

        QTextLayout layout(latin + thai, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
        QCOMPARE(families.size(), 2);
        families.sort();
        QVERIFY2(families[0].startsWith(QLatin1String("Nimbus Mono PS")), qPrintable(families[0]));
        QCOMPARE(families[1], QStringLiteral("Tlwg Typo"));
    }
};

ORVELIN_APP_TEST_MAIN(EditorFontTest)
#include "EditorFontTest.moc"
