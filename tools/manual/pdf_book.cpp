/*
 * Lays a Markdown text out on A4 pages and paints them into a PDF. writePdfBook() fills one source
 * document, sizes its pictures and styles it, but paints only from laid-out copies.
 * breakOneCutAtAPageFoot() reads positions from such a copy and puts one page break into the
 * source, after which a new copy is made, until nothing is left to move. drawPages() then paints
 * the last copy, and the finished file gets its final name once the writer has closed it.
 */
#include "pdf_book.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zentavo::manual {

namespace {

constexpr qreal kMarginMillimetres = 20;
constexpr qreal kBodyPointSize = 10;
constexpr int kResolution = 600;
// Pictures take at most this share of the text's width, and are drawn no
// larger than on a screen of the usual density.
constexpr qreal kPictureShare = 0.9;
constexpr qreal kScreenDpi = 96;

struct PicturePlace {
    int position;
    QTextImageFormat format;
};

// Sizes every picture of the text from its image (in screen points, which
// the layout scales to the page) and centres it on its line.
bool placePictures(QTextDocument& document, const std::map<QString, QImage>& pictures, qreal widest,
                   std::string& error) {
    // Collected first and changed afterwards, because setting formats while walking the fragments
    // would alter the very structure being walked.
    std::vector<PicturePlace> places;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto piece = block.begin(); !piece.atEnd(); ++piece)
            if (piece.fragment().charFormat().isImageFormat())
                places.push_back(
                    {piece.fragment().position(), piece.fragment().charFormat().toImageFormat()});
    for (PicturePlace& place : places) {
        const auto found = pictures.find(place.format.name());
        if (found == pictures.end()) {
            error = "the text names the picture " + place.format.name().toStdString() +
                    ", which was not made";
            return false;
        }
        const QImage& image = found->second;
        // Pixels divided by the image's device pixel ratio: a screenshot 1600 pixels wide taken at
        // ratio 2 counts as 800 points.
        const QSizeF points = image.deviceIndependentSize();
        // Only ever shrinks. The text is 170 mm or about 642 points wide, of which 0.9 is 578, so
        // a picture of 800 points is scaled by 0.72 and one of 400 keeps its size.
        const qreal scale = std::min(1.0, widest / points.width());
        place.format.setWidth(points.width() * scale);
        place.format.setHeight(points.height() * scale);
        QTextCursor cursor(&document);
        // A picture takes up a single character in the document, so selecting that one character
        // changes its format and leaves the text around it alone.
        cursor.setPosition(place.position);
        cursor.setPosition(place.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(place.format);
        // Starts from the block's own format so that only the alignment changes; text sharing the
        // block with the picture is centred too.
        QTextBlockFormat centred = cursor.blockFormat();
        centred.setAlignment(Qt::AlignHCenter);
        cursor.setBlockFormat(centred);
    }
    return true;
}

// Headings stand apart from the text before them; tables get thin ruled cells.
void styleDocument(QTextDocument& document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 0)
            continue;
        // A first-level heading gets margins of 0 above and 10 below, a second-level one 18 and 4,
        // deeper ones 10 and 4.
        QTextBlockFormat spaced = block.blockFormat();
        spaced.setTopMargin(level == 1 ? 0 : level == 2 ? 18 : 10);
        spaced.setBottomMargin(level == 1 ? 10 : 4);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(spaced);
    }
    // Only tables directly in the text are reached, not those nested in another frame. Child
    // frames that are no tables fail the cast and are passed over.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat ruled = table->format();
        ruled.setBorder(1);
        ruled.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        ruled.setBorderBrush(QColor(0x80, 0x80, 0x80));
        ruled.setBorderCollapse(true);
        ruled.setCellPadding(4);
        ruled.setCellSpacing(0);
        ruled.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // The layout repeats the header row at the top of the next page when a table runs on.
        ruled.setHeaderRowCount(1);
        ruled.setTopMargin(6);
        ruled.setBottomMargin(6);
        table->setFormat(ruled);
    }
}

// Positions count from the top of the whole document, not of a page: with pages 1000 high, 2500
// lies on page 2, counted from 0.
int pageOf(qreal y, qreal pageHeight) {
    return int(y / pageHeight);
}

// A table or a heading that `laidOut` shows cut off at the foot of a page
// starts the next page in `source` (of which `laidOut` is a copy). Returns
// whether a page break was added.
bool breakOneCutAtAPageFoot(QTextDocument& laidOut, QTextDocument& source) {
    // Stops at the first break it adds, since that moves everything after it and makes the other
    // measured positions stale. Frames are paired by index, which works because the copy has the
    // same structure as the source.
    const qreal page = laidOut.pageSize().height();
    QAbstractTextDocumentLayout* layout = laidOut.documentLayout();
    const QList<QTextFrame*> frames = laidOut.rootFrame()->childFrames();
    const QList<QTextFrame*> sourceFrames = source.rootFrame()->childFrames();
    for (qsizetype i = 0; i < frames.size() && i < sourceFrames.size(); ++i) {
        const QRectF box = layout->frameBoundingRect(frames[i]);
        QTextFrameFormat format = sourceFrames[i]->frameFormat();
        // With pages 1000 high, a table from 900 to 1100 touches pages 0 and 1 and is moved. One
        // as tall as a page or taller would be cut wherever it started, so it stays. Skipping what
        // already has a break is what makes the caller's loop end.
        if (box.height() < page && pageOf(box.top(), page) != pageOf(box.bottom(), page) &&
            format.pageBreakPolicy() != QTextFormat::PageBreak_AlwaysBefore) {
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            sourceFrames[i]->setFrameFormat(format);
            return true;
        }
    }
    for (QTextBlock block = laidOut.begin(); block.isValid(); block = block.next()) {
        // The last block has nothing after it to be parted from.
        if (block.blockFormat().headingLevel() == 0 || !block.next().isValid())
            continue;
        const QRectF heading = layout->blockBoundingRect(block);
        const QRectF next = layout->blockBoundingRect(block.next());
        // A heading must share its page with the start of the next block, up to twice the
        // heading's height. With pages 1000 high, a heading at 940 that is 30 high and a long
        // paragraph at 975 reach 1035, so the heading moves; a paragraph only 20 high ends at 995
        // and both stay.
        const qreal followingLines = std::min(next.height(), heading.height() * 2);
        QTextBlockFormat format = block.blockFormat();
        if (pageOf(heading.top(), page) != pageOf(next.top() + followingLines, page) &&
            format.pageBreakPolicy() != QTextFormat::PageBreak_AlwaysBefore) {
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor cursor(&source);
            // The copy's position is valid in the source because breaks are set as formats and add
            // no characters.
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
            return true;
        }
    }
    return false;
}

// A copy of the finished text laid out on the pages; a document is never
// changed once laid out, so that no part of it is left to lay out later.
std::unique_ptr<QTextDocument> laidOutCopy(const QTextDocument& source, QPdfWriter& writer,
                                           const QSizeF& page) {
    std::unique_ptr<QTextDocument> copy(source.clone());
    // The layout has to measure fonts for the writer, as the page size that follows is in the
    // writer's dots, not in screen points.
    copy->documentLayout()->setPaintDevice(&writer);
    copy->setPageSize(page);
    return copy;
}

void drawPages(QTextDocument& document, QPdfWriter& writer, qreal footer) {
    QPainter painter(&writer);
    const QSizeF page = document.pageSize();
    QFont numberFont = document.defaultFont();
    numberFont.setPointSizeF(kBodyPointSize * 0.9);
    for (int index = 0; index < document.pageCount(); ++index) {
        // The writer starts out on its first page; a call before index 0 would leave a blank sheet
        // in front.
        if (index > 0)
            writer.newPage();
        painter.save();
        // Shifts the long document up so that the wanted strip lands on the page: for index 2 and
        // a height of 1000, the part from 2000 to 3000 is drawn at 0 to 1000. The shift is undone
        // before the number is drawn, which is placed from the top of the page.
        painter.translate(0, -index * page.height());
        document.drawContents(&painter, QRectF(QPointF(0, index * page.height()), page));
        painter.restore();
        painter.setFont(numberFont);
        painter.drawText(QRectF(0, page.height(), page.width(), footer), Qt::AlignCenter,
                         QString::number(index + 1));
    }
}

} // namespace

bool writePdfBook(const QString& markdown, const std::map<QString, QImage>& pictures,
                  const QString& title, const fs::path& path, std::string& error) {
    const fs::path partial = path.string() + ".partial";
    {
        // Lives in its own block so that the file is finished and closed before the rename.
        // Declared ahead of the documents, it also outlives the copies whose layout uses it as
        // paint device.
        QPdfWriter writer(QString::fromStdString(partial.string()));
        writer.setResolution(kResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Zentavo"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMillimetres, kMarginMillimetres,
                                                   kMarginMillimetres, kMarginMillimetres),
                                         QPageLayout::Millimeter));

        QTextDocument document;
        QFont body(QStringLiteral("DejaVu Sans"), kBodyPointSize);
        // Any letter spacing at all turns ligatures off, so that the text
        // taken from the PDF reads as written and a search for "file" finds it.
        body.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
        document.setDefaultFont(body);
        document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
        // After the text: setting it clears the document's resources.
        for (const auto& [name, image] : pictures)
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        const QRectF paintable = writer.pageLayout().paintRectPixels(kResolution);
        // Dots at 600 per inch turned into screen points at 96 per inch, the unit in which picture
        // sizes are set.
        const qreal textWidthInPoints = paintable.width() * kScreenDpi / kResolution;
        if (!placePictures(document, pictures, textWidthInPoints * kPictureShare, error))
            return false;
        styleDocument(document);
        // Two text lines, measured in the writer's dots, are taken off the page height, so the
        // text never reaches the band where drawPages() puts the number.
        const qreal footer = QFontMetricsF(document.defaultFont(), &writer).height() * 2;
        const QSizeF page(paintable.width(), paintable.height() - footer);
        std::unique_ptr<QTextDocument> pages = laidOutCopy(document, writer, page);
        // Each round adds one break to an element that had none, so the rounds are limited by the
        // number of frames and headings.
        while (breakOneCutAtAPageFoot(*pages, document))
            pages = laidOutCopy(document, writer, page);
        drawPages(*pages, writer, footer);
    }
    std::error_code failure;
    fs::rename(partial, path, failure);
    if (failure) {
        // The message is put together before the clean-up, which reuses the same error variable
        // and would overwrite the reason.
        error = "cannot put " + path.string() + " in place: " + failure.message();
        fs::remove(partial, failure);
        return false;
    }
    return true;
}

} // namespace zentavo::manual
