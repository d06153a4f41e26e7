/*
 * Turns an export table into report pages. Each column's width is measured from its heading and
 * its shown values, and the widths are then fitted to the page body; neededWidths feeds
 * shareWidths, whose widths and wrap flags place both the header's column heads and the one detail
 * band. A row that needs more than a portrait body turns the paper before the body width is read.
 * The detail band prints once per row under a header that repeats on every page, and a totals band
 * closes the listing when any column is totalled.
 */
#include "output/export_listing.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/export/export_cells.h"
#include "platform/ui/reports/report_engine.h"
#include "platform/ui/reports/report_output.h"
#include "platform/ui/reports/report_preview.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

using rt::exporting::CellType;

constexpr int kGap = 60;  // between columns, thousandths of an inch
// Height of one printed line in the bands, in the same units as kGap.
constexpr int kLine = 170;
constexpr int kSlack = 30;  // beside a column's widest text, so that it never touches the cut
// The least width neededWidths gives any column, however short its heading and values.
constexpr int kNarrowest = 250;

// Newlines and tabs become spaces, so a heading or value stays on one line unless its column
// wraps, and it is measured as it is printed.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// The c-th value of a row formatted by its column's shape; the same text is measured here and
// printed later, so the widths fit what is shown.
std::string shownValue(const std::vector<std::string>& row,
                       const std::vector<rt::exporting::ColumnShape>& shapes, std::size_t c) {
  return oneLine(rt::exporting::cellOf(rt::exporting::valueAt(row, c), shapes[c]).text);
}

// What each column needs to show its heading and its widest value whole, in
// the fonts they are printed in.
std::vector<int> neededWidths(const rt::ExportFileTable& table,
                              const std::vector<rt::exporting::ColumnShape>& shapes,
                              const QFont& plain, const QFont& bold) {
  const QFontMetricsF values(plain);
  const QFontMetricsF headings(bold);
  std::vector<double> widest(table.columns.size(), 0);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    widest[c] =
        headings.horizontalAdvance(rt::toQString(rt::clip(oneLine(table.columns[c].title))));
  }
  for (const std::vector<std::string>& row : table.rows) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const std::string text = shownValue(row, shapes, c);
      widest[c] = std::max(widest[c], values.horizontalAdvance(rt::toQString(rt::clip(text))));
    }
  }
  std::vector<int> needed;
  // A column whose widest text measures 412.3 gets ceil 413 plus 30 = 443; one measuring 100 gets
  // 250, the narrowest.
  for (double w : widest)
    needed.push_back(std::max(kNarrowest, static_cast<int>(std::ceil(w)) + kSlack));
  return needed;
}

// Gives each column what it needs when the row has room (the room left
// shared out in proportion); otherwise texts share what the other columns
// leave, the narrower ones whole first, and the rest wrap. Numbers, dates and
// times are never narrowed while texts can give way.
struct ColumnLayout {
  std::vector<int> widths;
  std::vector<bool> wraps;
};

ColumnLayout shareWidths(const std::vector<int>& needed,
                         const std::vector<rt::exporting::ColumnShape>& shapes, int usable) {
  const std::size_t n = needed.size();
  // Starts from the needed widths with nothing wrapped; the first branch only widens them and the
  // others overwrite them.
  ColumnLayout layout{needed, std::vector<bool>(n, false)};
  const long total = std::accumulate(needed.begin(), needed.end(), 0L);
  if (total <= usable) {
    const long spare = usable - total;
    // Example: needed {1000, 3000} with 6000 usable leaves 2000 spare, giving {1500, 4500}; the
    // integer division can leave a few units unused.
    for (std::size_t c = 0; c < n; ++c)
      layout.widths[c] += static_cast<int>(spare * needed[c] / std::max(total, 1L));
    return layout;
  }
  std::vector<bool> yielding(n, false);
  long fixed = 0;
  for (std::size_t c = 0; c < n; ++c) {
    // Only Text columns give way; numbers, dates and times keep their needed width here and count
    // as fixed.
    yielding[c] = shapes[c].type == CellType::Text;
    if (!yielding[c]) fixed += needed[c];
  }
  if (fixed >= usable || std::none_of(yielding.begin(), yielding.end(), [](bool y) { return y; })) {
    // Even the numbers do not fit: every column in proportion, wrapped.
    for (std::size_t c = 0; c < n; ++c) {
      // Example: needed {1000, 3000} with 3000 usable gives {750, 2250}, and both wrap because
      // each is under its need.
      layout.widths[c] = static_cast<int>(static_cast<long>(usable) * needed[c] / total);
      layout.wraps[c] = layout.widths[c] < needed[c];
    }
    return layout;
  }
  long budget = usable - fixed;
  for (bool settled = false; !settled;) {
    settled = true;
    const long open = std::count(yielding.begin(), yielding.end(), true);
    const long share = budget / std::max(open, 1L);
    for (std::size_t c = 0; c < n; ++c) {
      // Example: a budget of 3000 with texts needing 500, 1200 and 4000. The share is 1000, so 500
      // settles and 2500 is left; the share is then 1250, so 1200 settles and 1300 is left; 4000
      // exceeds 1300, so the loop ends.
      if (yielding[c] && needed[c] <= share) {
        yielding[c] = false;  // whole within its share: the others get what it leaves
        budget -= needed[c];
        settled = false;
      }
    }
  }
  const long open = std::count(yielding.begin(), yielding.end(), true);
  // The texts still open split what is left evenly and wrap; in the example above the 4000 column
  // gets 1300.
  for (std::size_t c = 0; c < n; ++c) {
    if (!yielding[c]) continue;
    layout.widths[c] = static_cast<int>(budget / std::max(open, 1L));
    layout.wraps[c] = true;
  }
  return layout;
}

}  // namespace

std::vector<rt::ReportPage> exportListingPages(const rt::ExportFileTable& table) {
  const std::vector<rt::exporting::ColumnShape> shapes = rt::exporting::shapesOf(table);
  rt::HeldRows held(table.rows);
  const std::vector<rt::exporting::Total> totals = rt::exporting::totalsOf(table, held, shapes);
  const std::size_t columns = table.columns.size();
  const QFont titleFont = rt::reportFont("Arial", 12, true);
  const QFont plain = rt::reportFont("Arial", 8);
  const QFont bold = rt::reportFont("Arial", 8, true);
  const std::vector<int> needed = neededWidths(table, shapes, plain, bold);
  // Gaps lie only between columns: 4 columns make 3 gaps of 60, that is 180.
  const int gaps = kGap * static_cast<int>(columns > 0 ? columns - 1 : 0);

  rt::ReportEngine engine;
  // A row wider than a portrait page turns it.
  if (std::accumulate(needed.begin(), needed.end(), 0) + gaps > engine.bodyWidth()) {
    std::swap(engine.paperWidth, engine.paperHeight);
  }
  engine.title = table.title;
  // Read after the possible swap, so the header, the lines and the shared widths use the turned
  // page's body.
  const int body = engine.bodyWidth();
  const ColumnLayout layout = shareWidths(needed, shapes, body - gaps);
  const std::vector<int>& widths = layout.widths;
  std::vector<int> xs;
  int x = 0;
  // Each column's left edge: widths {1500, 4500} give edges {0, 1560}.
  for (int width : widths) {
    xs.push_back(x);
    x += width + kGap;
  }

  engine.header.height = 620;
  engine.header.label(0, 0, body - 1500, 260, std::string(rt::clip(table.title)), titleFont);
  // The lambda is asked for its text on each page, so every page shows its own number.
  engine.header.text(
      body - 1400, 40, 1400, 200,
      [&engine] { return "Página "_cp + std::to_string(engine.pageNumber()); }, plain, {},
      Qt::AlignRight);
  for (std::size_t c = 0; c < columns; ++c) {
    engine.header.label(xs[c], 380, widths[c], kLine, oneLine(table.columns[c].title), bold,
                        shapes[c].type == CellType::Number ? Qt::AlignRight : 0);
  }
  engine.header.line(0, 590, body, 0);

  // The band's value lambdas read `current` by reference, so the one band shows each row once
  // `current` is refilled before its print.
  std::vector<std::string> current(columns);
  rt::ReportBand detail;
  detail.height = kLine + 20;
  for (std::size_t c = 0; c < columns; ++c) {
    auto value = [&current, c] { return current[c]; };
    if (layout.wraps[c]) {
      detail.wrapped(xs[c], 10, widths[c], value, plain, kLine);
    } else {
      detail.text(xs[c], 10, widths[c], kLine, value, plain, {},
                  shapes[c].type == CellType::Number ? Qt::AlignRight : 0);
    }
  }
  for (const std::vector<std::string>& row : table.rows) {
    for (std::size_t c = 0; c < columns; ++c) current[c] = shownValue(row, shapes, c);
    engine.print(detail);
  }
  // A table with no rows still prints one empty detail line, so a page with the title and column
  // heads comes out.
  if (table.rows.empty()) engine.print(detail);  // the heads on a page of their own
  // The totals band prints only when at least one column has a total; columns without one get
  // their text left-aligned.
  if (rt::exporting::anyTotal(totals)) {
    rt::ReportBand footing;
    footing.height = kLine + 80;
    footing.line(0, 20, body, 0);
    for (std::size_t c = 0; c < columns; ++c) {
      footing.label(xs[c], 60, widths[c], kLine,
                    std::string(rt::exporting::totalsRowText(totals, c)), bold,
                    totals[c].present ? Qt::AlignRight : 0);
    }
    engine.print(footing);
  }
  engine.finishPage();
  return engine.takePages();
}

void printExportListing(const rt::ExportFileTable& table) {
  const std::vector<rt::ReportPage> pages = exportListingPages(table);
  rt::ReportPreview preview(pages, rt::toQString(rt::clip(table.title)), 1);
  preview.preview();  // "Imprimir" in the preview prints
}

}  // namespace output
