/*
 * Prints markup as a stand-alone paged document. It sets 20 mm margins, scales the painter so one
 * unit is a thousandth of an inch, and builds an RichTextPages as wide as the printable area. It
 * then draws one page-high slice per page until the text is exhausted.
 */
#include "platform/ui/rich_text/rich_text_printing.h"

#include <QPainter>

#include "platform/ui/rich_text/rich_text_pages.h"

namespace rt {
namespace {

constexpr double kMarginMillimetres = 20;
constexpr double kThousandthsPerInch = 1000;

}  // namespace

bool drawRichTextPages(QPagedPaintDevice& device, std::string_view markup,
                       const QFont& defaultFont) {
  device.setPageMargins(
      QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
      QPageLayout::Millimeter);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // One painter unit is a thousandth of an inch, as in the page slicer.
  const double perUnitX = device.logicalDpiX() / kThousandthsPerInch;
  const double perUnitY = device.logicalDpiY() / kThousandthsPerInch;
  painter.scale(perUnitX, perUnitY);
  // The device's width and height exclude the margins set above. Dividing by the per-unit scale
  // turns them into thousandths of an inch.
  const int width = static_cast<int>(device.width() / perUnitX);
  const int height = static_cast<int>(device.height() / perUnitY);
  RichTextPages pages(markup, width, defaultFont);
  // The body runs at least once, so empty text still produces one page. A failed newPage stops
  // printing without ending the painter.
  for (bool first = true;; first = false) {
    if (!first && !device.newPage()) return false;
    pages.drawNext(painter, QPointF(0, 0), height);
    if (pages.atEnd()) break;
  }
  return painter.end();
}

}  // namespace rt
