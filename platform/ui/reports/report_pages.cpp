/*
 * Chooses an installed face and a size for a report font, and draws a page's display list with a
 * painter. The faces are matched by the lowercased prefix of the name given, and sizes are set in
 * pixels of a thousandth of an inch so that drawPage's scaling also scales the text.
 */
#include "platform/ui/reports/report_pages.h"

#include <QFontDatabase>
#include <QPainter>

#include "platform/ui/rich_text/rich_text_pages.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {

QString reportFontFamily(std::string_view name) {
  const QString family = toQString(name).trimmed();
  const QString lower = family.toLower();
  // Faces drawn to the metrics of the Windows ones the layouts were drawn
  // with, so a text takes the room its box was made for.
  struct StandIn {
    const char* prefix;
    const char* face;
  };
  // Order matters: the first prefix whose face is installed wins.
  static constexpr StandIn kStandIns[] = {
      {"courier", "Liberation Mono"},
      {"lettrgoth", "Liberation Mono"},  // Letter Gothic 12 pitch: 0.6 em, as Courier
      {"letter gothic", "Liberation Mono"},
      {"times", "Liberation Serif"},
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"calibri", "Carlito"},
      {"cambria", "Caladea"},
  };
  for (const StandIn& s : kStandIns) {
    if (lower.startsWith(QLatin1String(s.prefix)) &&
        QFontDatabase::hasFamily(QLatin1String(s.face))) {
      return QLatin1String(s.face);
    }
  }
  // An unmatched or uninstalled name ends up as Liberation Sans, and so does an empty one.
  if (!family.isEmpty() && QFontDatabase::hasFamily(family)) return family;
  return QStringLiteral("Liberation Sans");
}

QFont reportFont(std::string_view name, double points, bool bold, bool italic) {
  QFont font(reportFontFamily(name));
  // Sizes in the page's own unit, so that a scaled painter scales the text too.
  font.setPixelSize(qRound((points > 0 ? points : 10) * 1000.0 / 72.0));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setBold(bold);
  font.setItalic(italic);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

void drawPage(QPainter& painter, const ReportPage& page, double scale) {
  painter.save();
  // Every item is in thousandths; the save and restore keep this scale from leaking to the
  // caller's painter.
  painter.scale(scale, scale);
  for (const PageItem& item : page.items) {
    switch (item.kind) {
      case PageItem::Kind::Text:
        painter.setFont(item.font);
        painter.setPen(Qt::black);
        painter.drawText(item.rect, item.flags, item.text);
        break;
      case PageItem::Kind::Line:
        painter.setPen(QPen(Qt::black, item.penWidth));
        // A line runs corner to corner of its rectangle, so its slant comes from the rectangle's
        // width and height.
        painter.drawLine(QLineF(item.rect.topLeft(), item.rect.bottomRight()));
        break;
      case PageItem::Kind::Box:
        painter.setPen(QPen(Qt::black, item.penWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(item.rect);
        break;
      case PageItem::Kind::RichSlice:
        if (item.rich) {
          // Draws the rich text from sliceTop down by the item's height, so consecutive slices on
          // pages continue one another; an item without text draws nothing.
          item.rich->drawSlice(painter, item.rect.topLeft(), item.sliceTop,
                               item.sliceTop + item.rect.height());
        }
        break;
    }
  }
  painter.restore();
}

}  // namespace rt
