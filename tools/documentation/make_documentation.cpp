// SPDX-License-Identifier: GPL-3.0-or-later
// Typesets the user documentation: a Markdown text laid out on numbered A4 pages.
//
// usage: make-documentation TEXT.md OUTPUT.pdf

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-documentation TEXT.md OUTPUT.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-documentation: cannot read %s\n", argv[1]);
        return 1;
    }

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Purgewell documentation"));
    writer.setCreator(QStringLiteral("Purgewell"));
    writer.setResolution(144);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(22, 20, 22, 14), QPageLayout::Millimeter));

    QTextDocument document;
    // Fonts are measured at the PDF's resolution, not the screen's.
    document.documentLayout()->setPaintDevice(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(source.readAll()));

    // Headings in the product's blue, with some air above them.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 0) {
            continue;
        }
        QTextCursor cursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setTopMargin(level == 1 ? 0 : 14);
        blockFormat.setBottomMargin(6);
        cursor.setBlockFormat(blockFormat);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat characters;
        characters.setForeground(level == 1 ? QColor(0x12, 0x45, 0x7A) : QColor(0x1F, 0x6F, 0xB8));
        cursor.mergeCharFormat(characters);
    }

    // The pages: the text area above a footer that carries the page number.
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    const qreal footer = writer.resolution() * 0.45;
    const QSizeF body(page.width(), page.height() - footer);
    document.setPageSize(body);
    QAbstractTextDocumentLayout* layout = document.documentLayout();

    // A heading never ends a page: one whose following paragraph starts on the next page goes
    // there too.
    for (QTextBlock block = document.begin(); block.isValid() && block.next().isValid();
         block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.blockNumber() == 0) {
            continue;
        }
        const int headingPage = int(layout->blockBoundingRect(block).top() / body.height());
        const int nextPage = int(layout->blockBoundingRect(block.next()).bottom() / body.height());
        if (nextPage > headingPage) {
            QTextCursor cursor(block);
            QTextBlockFormat format = cursor.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.setBlockFormat(format);
        }
    }

    QPainter painter(&writer);
    // The layout after a change goes on lazily; the whole text must be in place before drawing.
    document.markContentsDirty(0, document.characterCount());
    layout->documentSize();
    const int pages = document.pageCount();
    for (int number = 1; number <= pages; ++number) {
        if (number > 1) {
            writer.newPage();
        }
        painter.save();
        const QRectF area(0, (number - 1) * body.height(), body.width(), body.height());
        painter.setClipRect(QRectF(QPointF(0, 0), body));
        painter.translate(0, -area.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = area;
        layout->draw(&painter, context);
        painter.restore();
        QFont small = font;
        small.setPointSizeF(8.5);
        painter.setFont(small);
        painter.setPen(QColor(0x6B, 0x75, 0x80));
        painter.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignCenter,
                         QStringLiteral("Purgewell documentation \u2014 page %1 of %2")
                             .arg(QString::number(number), QString::number(pages)));
    }
    return painter.end() ? 0 : 1;
}
