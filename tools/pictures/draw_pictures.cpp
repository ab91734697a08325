// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Purgewell's pictures: the application icon, the word mark and the pictures of the main
// window's buttons and of the warnings. Everything is drawn from shapes, so the pictures can be
// redrawn at any size; they are written at twice the size at which the windows show them.
//
// usage: draw-pictures OUTPUT_FOLDER
//        draw-pictures --icons ICON_THEME_FOLDER
// The second form writes the application icon at the sizes of the desktop's icon theme, as
// ICON_THEME_FOLDER/<size>x<size>/apps/net.purgewell.Purgewell.png.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {
// The product's colours.
const QColor kBlueLight(0x3B, 0x9A, 0xE1);
// kBlue and kBlueDark hold the same values as the heading colours typed directly in
// make_documentation.cpp, and kGrey matches its footer colour, so a change here has to be repeated
// there to keep the two in step.
const QColor kBlue(0x1F, 0x6F, 0xB8);
const QColor kBlueDark(0x12, 0x45, 0x7A);
const QColor kGreen(0x3C, 0xC1, 0x6E);
const QColor kInk(0x1E, 0x2A, 0x38);
const QColor kGrey(0x6B, 0x75, 0x80);

// The image is filled with transparent because a newly constructed QImage holds uninitialised
// pixels; every picture starts from this blank canvas.
QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Every picture calls this before drawing: antialiasing smooths the shapes, and the smooth
// transform matters where AppIcon scales its 256 grid down to 16 pixels.
void Prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// setPixelSize takes an int, so a size such as 58.4 becomes 58. Hinting is turned off so that
// glyph outlines are not snapped to the pixel grid, since the text is turned into paths and may be
// scaled.
QFont BoldFont(qreal pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A text as a path centred on `centre`, so that it is drawn like any other shape.
QPainterPath CentredText(const QString& text, const QFont& font, QPointF centre) {
    // addText puts the baseline at y = 0, so the box sits mostly above it; moving the box's centre
    // onto `centre` centres the glyph's own ink rather than the font's line box. Question relies
    // on this to put "?" in the middle of its disc.
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    return path;
}

// The shield of the application icon, in a square of side `size` starting at `origin`.
QPainterPath Shield(QPointF origin, qreal size) {
    // Every point is a fraction of the square, mirrored about x = 0.5: the top point at 4% of the
    // height, the shoulders at 8% and 92% across at 16% down, and the tip at 96%. Each curve's
    // control points mirror those of the opposite side.
    const qreal l = origin.x(), t = origin.y(), w = size, h = size;
    QPainterPath path;
    path.moveTo(l + w * 0.5, t + h * 0.04);
    path.cubicTo(l + w * 0.66, t + h * 0.13, l + w * 0.80, t + h * 0.16, l + w * 0.92,
                 t + h * 0.16);
    path.cubicTo(l + w * 0.93, t + h * 0.52, l + w * 0.84, t + h * 0.80, l + w * 0.5, t + h * 0.96);
    path.cubicTo(l + w * 0.16, t + h * 0.80, l + w * 0.07, t + h * 0.52, l + w * 0.08,
                 t + h * 0.16);
    path.cubicTo(l + w * 0.20, t + h * 0.16, l + w * 0.34, t + h * 0.13, l + w * 0.5, t + h * 0.04);
    path.closeSubpath();
    return path;
}

// A magnifying glass: lens centred at `centre` with radius `radius`, handle towards bottom right.
void DrawMagnifier(QPainter& painter, QPointF centre, qreal radius, const QColor& rim,
                   const QColor& lensTop, const QColor& lensBottom, const QColor& handle) {
    // The rim is 26% of the radius thick; for radius 50 that gives 13, and a handle 18.85 wide.
    const qreal ring = radius * 0.26;
    // Handle first, so the rim covers its inner end.
    const QPointF direction(0.7071, 0.7071);
    // The direction is the 45-degree unit vector, so the handle points to the bottom right. Its
    // round cap reaches back under the rim. With radius 24 the handle runs from about 25.2 to 51.6
    // from the centre.
    const QPointF handleStart = centre + direction * (radius + ring * 0.2);
    const QPointF handleEnd = centre + direction * (radius * 2.15);
    QPen handlePen(handle, ring * 1.45, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(handlePen);
    painter.drawLine(handleStart, handleEnd);
    // Lens.
    QLinearGradient lens(centre - QPointF(0, radius), centre + QPointF(0, radius));
    lens.setColorAt(0, lensTop);
    lens.setColorAt(1, lensBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lens);
    painter.drawEllipse(centre, radius, radius);
    // Glint.
    painter.setBrush(QColor(255, 255, 255, 110));
    QPainterPath glint;
    glint.addEllipse(centre + QPointF(-radius * 0.35, -radius * 0.38), radius * 0.32,
                     radius * 0.18);
    // Translating to the glint's centre, rotating and translating back turns the ellipse about its
    // own centre by -35 degrees. save/restore keeps the rotation away from the rim drawn next.
    painter.save();
    painter.translate(centre + QPointF(-radius * 0.35, -radius * 0.38));
    painter.rotate(-35);
    painter.translate(-(centre + QPointF(-radius * 0.35, -radius * 0.38)));
    painter.drawPath(glint);
    painter.restore();
    // Rim.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, ring));
    painter.drawEllipse(centre, radius, radius);
}

// The application icon, drawn on a 256 by 256 grid and scaled to `pixels` square.
QImage AppIcon(int pixels = 256) {
    const int size = 256;
    QImage image = Canvas(pixels, pixels);
    QPainter painter(&image);
    Prepare(painter);
    // The shapes below always use the 256 grid; the scale maps it to the output size, for example
    // 0.0625 for 16 pixels or 2 for 512.
    painter.scale(pixels / qreal(size), pixels / qreal(size));

    // An inset of 8 keeps the 3-wide outline and the shadow, moved 4 down, inside the canvas: the
    // tip lies at 238.4, and the shadow's tip at 242.4.
    const QPainterPath shield = Shield(QPointF(8, 8), size - 16);
    // Soft shadow.
    painter.save();
    painter.translate(0, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 45));
    painter.drawPath(shield);
    painter.restore();
    // Body.
    QLinearGradient body(0, 8, 0, size - 8);
    body.setColorAt(0, kBlueLight);
    body.setColorAt(1, kBlueDark);
    painter.setPen(QPen(kBlueDark.darker(125), 3));
    painter.setBrush(body);
    painter.drawPath(shield);
    // Inner edge.
    const QPainterPath inner = Shield(QPointF(24, 26), size - 48);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);

    // The magnifier, white, with a green tick in the lens: a scan that comes out clean.
    DrawMagnifier(painter, QPointF(112, 108), 50, QColor(0xFF, 0xFF, 0xFF),
                  QColor(255, 255, 255, 60), QColor(255, 255, 255, 25), QColor(0xF2, 0xF5, 0xF8));
    // The tick lies inside the lens, which is centred at (112, 108) with radius 50.
    QPainterPath tick;
    tick.moveTo(88, 108);
    tick.lineTo(105, 125);
    tick.lineTo(136, 91);
    painter.setPen(QPen(kGreen, 15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return image;
}

QImage AppName() {
    // Shown in a 420 by 128 area.
    const int width = 840, height = 256;
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    Prepare(painter);

    QFont nameFont = BoldFont(124);
    nameFont.setLetterSpacing(QFont::PercentageSpacing, 98);
    QPainterPath purge, well;
    // The two halves stay separate paths so each gets its own gradient. "well" starts at the
    // advance of "Purge" so they read as one word; the union only gives their joint bounding box.
    purge.addText(0, 0, nameFont, QStringLiteral("Purge"));
    const qreal purgeWidth = QFontMetricsF(nameFont).horizontalAdvance(QStringLiteral("Purge"));
    well.addText(purgeWidth, 0, nameFont, QStringLiteral("well"));
    QPainterPath word = purge.united(well);
    const QRectF box = word.boundingRect();
    // The offset puts the ink's left edge at x = 12 and the baseline, y = 0 in addText, at y =
    // 150.
    const QPointF offset(12 - box.left(), 150 - 0);
    purge.translate(offset);
    well.translate(offset);

    // Both gradients run from the baseline upward by the word's full height; any part below the
    // baseline takes the end colour.
    QLinearGradient dark(0, 150 - box.height(), 0, 150);
    dark.setColorAt(0, kBlue);
    dark.setColorAt(1, kBlueDark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark);
    painter.drawPath(purge);
    QLinearGradient light(0, 150 - box.height(), 0, 150);
    light.setColorAt(0, kGreen.lighter(110));
    light.setColorAt(1, kGreen.darker(125));
    painter.setBrush(light);
    painter.drawPath(well);

    QFont tagFont(QStringLiteral("DejaVu Sans"));
    tagFont.setPixelSize(38);
    tagFont.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath tag;
    // The tagline's baseline is at y = 212, below the word's baseline at 150.
    tag.addText(16, 212, tagFont, QStringLiteral("Adware scanner and remover"));
    painter.setBrush(kGrey);
    painter.drawPath(tag);
    return image;
}

QImage Search(bool enabled) {
    const int size = 96;
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    Prepare(painter);
    // Both states share one geometry and differ only in colours, so swapping them never shifts the
    // picture. The handle ends near x = y = 75, inside the 96 canvas.
    if (enabled) {
        DrawMagnifier(painter, QPointF(39, 39), 24, kBlue, QColor(0xDD, 0xEE, 0xFB),
                      QColor(0xA9, 0xD2, 0xF3), kInk);
    } else {
        DrawMagnifier(painter, QPointF(39, 39), 24, QColor(0xB4, 0xB9, 0xBF),
                      QColor(0xF1, 0xF2, 0xF3), QColor(0xDF, 0xE1, 0xE3), QColor(0xC4, 0xC8, 0xCC));
    }
    return image;
}

QImage List() {
    const int size = 96;
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    Prepare(painter);
    // A sheet with three steps.
    const QRectF sheet(14, 6, 68, 84);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(sheet.translated(0, 2), 8, 8);
    painter.setPen(QPen(QColor(0xA7, 0xB1, 0xBC), 2));
    painter.setBrush(QColor(0xFB, 0xFC, 0xFD));
    painter.drawRoundedRect(sheet, 8, 8);
    // The rows sit at y = 26, 48 and 70. The first dot is green, and the middle bar is shorter (26
    // against 32), so the lines differ.
    for (int row = 0; row < 3; ++row) {
        const qreal y = 26 + row * 22;
        painter.setPen(Qt::NoPen);
        painter.setBrush(row == 0 ? kGreen : kBlue);
        painter.drawEllipse(QPointF(30, y), 6.5, 6.5);
        painter.setBrush(QColor(0x8A, 0x95, 0xA1));
        painter.drawRoundedRect(QRectF(42, y - 3.5, row == 1 ? 26 : 32, 7), 3.5, 3.5);
    }
    // The first step is done.
    QPainterPath tick;
    // These points lie inside the first row's dot, which is centred at (30, 26) with radius 6.5.
    tick.moveTo(26.5, 26);
    tick.lineTo(29.2, 28.8);
    tick.lineTo(33.8, 23.2);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return image;
}

QImage Question() {
    const int size = 96;
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    Prepare(painter);
    const QPointF centre(48, 48);
    // The gradient's centre lies up and to the left of the disc's centre, which gives a highlight
    // there.
    QRadialGradient disc(centre - QPointF(10, 14), 52);
    disc.setColorAt(0, kBlueLight);
    disc.setColorAt(1, kBlueDark);
    painter.setPen(QPen(kBlueDark.darker(120), 2));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The "?" is moved 1 pixel down from the disc's centre.
    painter.drawPath(CentredText(QStringLiteral("?"), BoldFont(58), centre + QPointF(0, 1)));
    return image;
}

QImage Important() {
    const int size = 64;
    QImage image = Canvas(size, size);
    QPainter painter(&image);
    Prepare(painter);
    QPainterPath triangle;
    triangle.moveTo(32, 5);
    triangle.lineTo(60, 56);
    triangle.lineTo(4, 56);
    triangle.closeSubpath();
    QLinearGradient fill(0, 5, 0, 56);
    fill.setColorAt(0, QColor(0xFF, 0xD4, 0x4A));
    fill.setColorAt(1, QColor(0xF5, 0xA6, 0x23));
    painter.setPen(QPen(QColor(0xB9, 0x6F, 0x00), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    // The bar and the dot are both centred on x = 32, the triangle's axis.
    painter.drawRoundedRect(QRectF(28.5, 20, 7, 22), 3.5, 3.5);
    painter.drawEllipse(QPointF(32, 48.5), 4, 4);
    return image;
}
bool Save(const QImage& image, const QString& path) {
    // Written paths go to stdout and failures to stderr, so a caller can collect the files that
    // were produced.
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "draw-pictures: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}

int WriteThemeIcons(const QDir& theme) {
    // Each size is drawn from the shapes, not shrunk from a larger image. The first failure
    // returns 1 and leaves the sizes already written in place.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!theme.mkpath(folder) ||
            !Save(AppIcon(size),
                  theme.filePath(folder + QStringLiteral("/net.purgewell.Purgewell.png")))) {
            return 1;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    // Defaulting to the offscreen platform lets the tool run without a display, while a platform
    // already set is kept. The QGuiApplication must exist before any fonts are used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // The --icons form is checked first, because it takes 3 arguments and would otherwise fail the
    // check for 2.
    if (argc == 3 && QByteArray(argv[1]) == "--icons") {
        return WriteThemeIcons(QDir(QString::fromLocal8Bit(argv[2])));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-pictures OUTPUT_FOLDER\n"
                             "       draw-pictures --icons ICON_THEME_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // Every picture is drawn before any is saved; each name is the file name in the output folder,
    // and saving stops at the first failure.
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"icon256.png", AppIcon()},        {"imgAppName.png", AppName()},
        {"imgSearch.png", Search(true)},   {"imgSearchDisabled.png", Search(false)},
        {"imgList.png", List()},           {"imgQuestion.png", Question()},
        {"imgImportant.png", Important()},
    };
    for (const auto& picture : pictures) {
        if (!Save(picture.image, output.filePath(QString::fromLatin1(picture.name)))) {
            return 1;
        }
    }
    return 0;
}
