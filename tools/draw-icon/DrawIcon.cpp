// Draws the program's icon at every size it ships in and writes one PNG per size:
//   orvelin-draw-icon OUTPUT_DIR
// A page of coloured code lines on a teal tile, with a gold badge of two opposed arrows for the
// conversion between the two encodings.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage Draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0); // everything below is on a 256 x 256 grid

    // Tile.
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(22, 128, 140));
    tile.setColorAt(1, QColor(16, 72, 94));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // Page with a folded corner.
    QPainterPath page;
    page.moveTo(52, 30);
    page.lineTo(166, 30);
    page.lineTo(204, 68);
    page.lineTo(204, 226);
    page.lineTo(52, 226);
    page.closeSubpath();
    p.setBrush(QColor(250, 250, 246));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(166, 30);
    fold.lineTo(166, 68);
    fold.lineTo(204, 68);
    fold.closeSubpath();
    p.setBrush(QColor(196, 210, 214));
    p.drawPath(fold);

    // Code lines: indentation and colours of a small PHP block. Small sizes get fewer, thicker
    // lines so that they stay readable.
    struct TBar {
        int indent, length;
        QColor colour;
    };
    const QColor navy(0, 0, 128), maroon(128, 0, 0), green(0, 128, 0), grey(128, 128, 128);
    const TBar bars[] = {{0, 60, navy},  {16, 80, green},  {16, 104, maroon},
                         {32, 72, grey}, {16, 90, maroon}, {0, 40, navy}};
    const bool small = size <= 32;
    const int count = small ? 3 : 6;
    const double thickness = small ? 18 : 11;
    const double step = small ? 40 : 24;
    for (int i = 0; i < count; ++i) {
        const TBar& bar = bars[small ? i * 2 : i];
        p.setBrush(bar.colour);
        p.drawRoundedRect(QRectF(70 + bar.indent, 84 + i * step, bar.length, thickness),
                          thickness / 2, thickness / 2);
    }

    // Badge: two opposed arrows.
    p.setBrush(QColor(246, 190, 40));
    p.setPen(QPen(QColor(255, 255, 255), 8));
    p.drawEllipse(QPointF(190, 190), 50, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 50, 0));
    QPainterPath arrows;
    arrows.addRect(158, 170, 48, 12); // upper shaft, pointing right
    arrows.moveTo(204, 158);
    arrows.lineTo(226, 176);
    arrows.lineTo(204, 194);
    arrows.closeSubpath();
    arrows.addRect(174, 198, 48, 12); // lower shaft, pointing left
    arrows.moveTo(176, 186);
    arrows.lineTo(154, 204);
    arrows.lineTo(176, 222);
    arrows.closeSubpath();
    arrows.setFillRule(Qt::WindingFill);
    p.drawPath(arrows);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvelin-draw-icon OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : {256, 128, 64, 48, 32, 16}) {
        const QString path = out.filePath(QStringLiteral("orvelin-%1.png").arg(size));
        if (!Draw(size).save(path, "PNG")) {
            std::fprintf(stderr, "orvelin-draw-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
