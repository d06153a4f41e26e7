/*
 * Checks how RichTextPages lays RTF out in thousandths of an inch and hands it out in page slices.
 * Each test builds the pages from markup and a width, reads totalHeight, then either compares
 * heights or loops nextSliceHeight and drawNext until atEnd. Drawn slices are checked against a
 * white image painted at 100 dpi, where dark pixels show what each slice really drew.
 */
#include "platform/ui/rich_text/rich_text_pages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

namespace rt {
namespace {

// `count` one-line paragraphs of 12 pt Arial.
std::string lines(int count) {
  // \fs24 sets 24 half points, so every line is 12 pt in font 0 of the table.
  std::string markup = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  // Each line ends in \par, so `count` lines give `count` paragraphs of equal height.
  for (int i = 0; i < count; ++i) markup += "L\\'ednea " + std::to_string(i) + "\\par ";
  return markup + "}";
}

// Rows of the image holding anything darker than white.
std::pair<int, int> inkRows(const QImage& image) {
  // Both stay -1 when no pixel is dark, which the callers read as "nothing drawn".
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // A threshold below white counts anti-aliased edges as ink but ignores faint background
      // noise.
      if (qGray(image.pixel(x, y)) < 200) {
        if (first < 0) first = y;
        last = y;
        // One dark pixel is enough to mark the row, so the rest of it is skipped.
        break;
      }
    }
  }
  return {first, last};
}

TEST(RichTextPages, MeasuresInThousandthsOfAnInch) {
  // 6656 thousandths of an inch is wide enough that one short line never wraps.
  const RichTextPages one(lines(1), 6656);
  // A 12 pt line is 1/6 inch of type plus its leading.
  EXPECT_GT(one.totalHeight(), 166);
  // The upper bound keeps the leading modest; twice the type height would suggest two lines.
  EXPECT_LT(one.totalHeight(), 260);
  // The markup is one 'x', 200 spaces, then 199 x's; at half an inch wide the long word must wrap
  // over more lines than at six inches.
  const RichTextPages narrow("{\\rtf1 " + std::string(400, 'x').replace(1, 200, 200, ' ') + "}",
                             500);
  const RichTextPages wide("{\\rtf1 " + std::string(400, 'x').replace(1, 200, 200, ' ') + "}",
                           6000);
  EXPECT_GT(narrow.totalHeight(), wide.totalHeight());
  // An empty kind is a plain left stop; the others are the RTF centre, right and decimal stop
  // kinds. None may push the short line onto a second line.
  for (const char* kind : {"", "\\tqc", "\\tqr", "\\tqdec"}) {
    const RichTextPages tabbed(
        std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24\\tx1440") + kind +
            "\\tx5760 Uno\\tab Dos\\tab 1,5}",
        6656);
    EXPECT_EQ(tabbed.totalHeight(), one.totalHeight()) << "tab stops kept on one line: " << kind;
  }
}

TEST(RichTextPages, CutsPagesOnLineBoundariesAndContinues) {
  RichTextPages pages(lines(40), 6656);
  const double lineHeight = pages.totalHeight() / 40.0;
  QImage image(700, 200, QImage::Format_RGB32);
  int drawn = 0;
  int slices = 0;
  while (!pages.atEnd()) {
    // nextSliceHeight must predict exactly what drawNext then consumes, so it is taken before
    // drawing.
    const int expected = pages.nextSliceHeight(1000);
    image.fill(Qt::white);
    QPainter painter(&image);
    // At 0.1 pixels per unit a 1000-unit slice is 100 pixels, leaving the lower half of the
    // 200-pixel image to catch ink past the slice.
    painter.scale(0.1, 0.1);  // 100 dpi
    const int height = pages.drawNext(painter, QPointF(0, 0), 1000);
    painter.end();
    ASSERT_EQ(height, expected);
    ASSERT_GT(height, 0);
    ASSERT_LE(height, 1000);
    // With the average line height, a slice that ends on a line boundary holds a whole number of
    // lines; 0.05 leaves room for rounding.
    const double linesInSlice = height / lineHeight;
    EXPECT_NEAR(linesInSlice, std::round(linesInSlice), 0.05) << "a line was cut";
    const auto [first, last] = inkRows(image);
    EXPECT_GE(first, 0) << "slice " << slices << " drew nothing";
    // height / 10 converts the slice to pixels; the extra pixel allows for rounding at the edge.
    EXPECT_LE(last, height / 10 + 1) << "ink beyond the slice";
    drawn += height;
    ++slices;
  }
  // Once at the end, no further slice is offered.
  EXPECT_EQ(pages.nextSliceHeight(1000), 0);
  // Each slice may round by about one unit, so the tolerance grows with the slice count.
  EXPECT_NEAR(drawn, pages.totalHeight(), slices);
  // 40 lines of more than 166 units each exceed 6640 units, which needs at least seven slices of
  // at most 1000.
  EXPECT_GE(slices, 7);
}

TEST(RichTextPages, ALineTallerThanThePageStillMovesOn) {
  // \fs144 is 72 pt, about 1000 units, far taller than the 300-unit slices asked for below.
  RichTextPages pages("{\\rtf1\\fs144 Grande}", 6000);
  ASSERT_GT(pages.totalHeight(), 300);
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  int guard = 0;
  // Every call must still make progress; the guard stops the loop after 100 calls if it does not.
  while (!pages.atEnd() && guard++ < 100)
    EXPECT_EQ(pages.drawNext(painter, QPointF(0, 0), 300) > 0, true);
  EXPECT_TRUE(pages.atEnd());
}

TEST(RichTextPages, TextNamingNoFontTakesTheGivenFamily) {
  std::string narrow;
  // 60 copies of "iiii " give 300 narrow characters to wrap at 3000 units.
  for (int i = 0; i < 60; ++i) narrow += "iiii ";
  // The markup has no RTF header, so the family passed here is the only font the text has.
  const RichTextPages mono(narrow, 3000, QFont("Liberation Mono"));
  const RichTextPages sans(narrow, 3000, QFont("Liberation Sans"));
  EXPECT_GT(mono.totalHeight(), sans.totalHeight()) << "wide letters take more lines";
}

TEST(RichTextPages, AnEmptyTextIsOneEmptyLine) {
  // Empty input still lays out one line, so there is something to draw and atEnd starts false.
  const RichTextPages pages("", 6000);
  EXPECT_GT(pages.totalHeight(), 0);
  EXPECT_FALSE(pages.atEnd());
}

}  // namespace
}  // namespace rt
