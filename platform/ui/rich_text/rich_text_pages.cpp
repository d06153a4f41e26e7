/*
 * Lays a rich text out once on a 1000 dpi device and hands it out in slices that end on line
 * boundaries. layOut fills the document and records the bottom of each laid-out line, sorted,
 * ending no lower than the document's full height. sliceBottom picks the lowest boundary that fits
 * below top_ plus the available height, or cuts there when none does. takeNext and drawNext move
 * top_ past that slice, and drawSlice paints the span between two offsets under a clip.
 * nextSliceHeight only peeks, so a caller can measure a slice before drawing it.
 */
#include "platform/ui/rich_text/rich_text_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/rich_text/rich_text_document.h"
#include "platform/ui/rich_text/rtf_reader.h"

namespace rt {
namespace {

// 39370 dots per metre is 1000 dots per inch (1000 / 0.0254), so one unit on metrics_ is a
// thousandth of an inch.
constexpr int kDotsPerMeterAt1000Dpi = 39370;

}  // namespace

RichTextPages::RichTextPages(std::string_view markup, int width, const QFont& defaultFont)
    : RichTextPages(readRtf(markup), width, defaultFont) {}

RichTextPages::RichTextPages(const RichText& text, int width, const QFont& defaultFont)
    : metrics_(1, 1, QImage::Format_RGB32), width_(std::max(width, 1)) {
  metrics_.setDotsPerMeterX(kDotsPerMeterAt1000Dpi);
  metrics_.setDotsPerMeterY(kDotsPerMeterAt1000Dpi);
  layOut(text, defaultFont);
}

void RichTextPages::layOut(const RichText& text, const QFont& defaultFont) {
  document_.documentLayout()->setPaintDevice(&metrics_);
  document_.setDefaultFont(defaultFont);
  fillDocument(document_, text, kThousandthsPerTwip);
  // With no margin, the first line starts at offset 0 and the text fills exactly width_.
  document_.setDocumentMargin(0);
  document_.setTextWidth(width_);
  QAbstractTextDocumentLayout* layout = document_.documentLayout();
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    const double blockTop = layout->blockBoundingRect(block).top();
    const QTextLayout* lines = block.layout();
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      lineBottoms_.push_back(blockTop + line.y() + line.height());
    }
  }
  std::sort(lineBottoms_.begin(), lineBottoms_.end());
  const double total = document_.size().height();
  // A last boundary at the full height lets slicing reach space the document keeps below its last
  // line, such as paragraph spacing.
  if (lineBottoms_.empty() || lineBottoms_.back() < total) lineBottoms_.push_back(total);
}

double RichTextPages::sliceBottom(int available) const {
  if (atEnd() || available <= 0) return top_;
  const double limit = top_ + available;
  // Example: bottoms {120, 240, 360}, top_ 0, available 300. upper_bound lands on 360, its
  // predecessor 240 lies above top_, so the slice ends at 240. With available 100 the predecessor
  // test fails and the slice is cut at min(100, 360) = 100.
  auto after = std::upper_bound(lineBottoms_.begin(), lineBottoms_.end(), limit + 1e-6);
  if (after != lineBottoms_.begin() && *std::prev(after) > top_ + 1e-6) return *std::prev(after);
  return std::min(limit, lineBottoms_.back());
}

int RichTextPages::nextSliceHeight(int available) const {
  // The 1e-6 keeps a bottom a hair above a whole number, such as 240.0000001, from rounding the
  // height up to 241.
  return static_cast<int>(std::ceil(sliceBottom(available) - top_ - 1e-6));
}

int RichTextPages::drawNext(QPainter& painter, QPointF at, int available) {
  int height = 0;
  const double top = takeNext(available, &height);
  if (height > 0) drawSlice(painter, at, top, top_);
  return height;
}

double RichTextPages::takeNext(int available, int* height) {
  const double top = top_;
  *height = nextSliceHeight(available);
  if (*height > 0) top_ = sliceBottom(available);
  return top;
}

void RichTextPages::drawSlice(QPainter& painter, QPointF at, double top, double bottom) const {
  // Only the lines inside the slice are drawn: a line that merely touches its
  // edge, or that the slice's rounded height reaches into, belongs to the
  // neighbouring slice. Drawn here too it would be clipped out of sight but
  // stay in a PDF's text, found twice by a search or a copy.
  const auto end = std::upper_bound(lineBottoms_.begin(), lineBottoms_.end(), bottom + 1e-6);
  // The bottom is pulled up to the last whole line inside the slice, so a line the caller's
  // rounded height only reaches into is not drawn here.
  if (end != lineBottoms_.begin() && *std::prev(end) > top + 1e-6) bottom = *std::prev(end);
  constexpr double kEdge = 0.25;
  const QRectF slice(0, top + kEdge, width_, std::max(bottom - top - 2 * kEdge, 0.0));
  painter.save();
  painter.translate(at.x(), at.y() - top);
  painter.setClipRect(slice, Qt::IntersectClip);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = slice;
  context.palette.setColor(QPalette::Text, Qt::black);
  document_.documentLayout()->draw(&painter, context);
  painter.restore();
}

bool RichTextPages::atEnd() const { return top_ >= lineBottoms_.back() - 1e-6; }

int RichTextPages::totalHeight() const {
  return static_cast<int>(std::ceil(lineBottoms_.back() - 1e-6));
}

}  // namespace rt
