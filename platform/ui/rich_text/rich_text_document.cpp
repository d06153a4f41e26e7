/*
 * Converts between the rt model and a QTextDocument, and passes RTF markup through that model to
 * and from a document. Paragraph styles become block formats, character styles become character
 * formats, and list styles become QTextLists. Lengths are scaled by `unitsPerTwip`, except tab
 * positions, which always use the screen scale, and a list paragraph's first-line indent, which
 * stays in twips in `kHangingIndentProperty`. `fillDocument` builds the blocks from a RichText.
 * `richTextOf` walks blocks and fragments back into paragraphs and runs. The two RTF functions
 * compose these with the reader and writer.
 */
#include "platform/ui/rich_text/rich_text_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <cmath>
#include <optional>

#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/rich_text/rtf_writer.h"

namespace rt {

Qt::Alignment qtAlignment(Alignment alignment) {
  switch (alignment) {
    case Alignment::Centre:
      return Qt::AlignHCenter;
    case Alignment::Right:
      return Qt::AlignRight;
    case Alignment::Justified:
      return Qt::AlignJustify;
    case Alignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

// Centre is tested before Right, and Right also accepts AlignTrailing. Every other horizontal
// flag, AlignLeading included, reads as Left.
Alignment alignmentOf(Qt::Alignment alignment) {
  if (alignment & Qt::AlignHCenter) return Alignment::Centre;
  if (alignment & Qt::AlignJustify) return Alignment::Justified;
  if (alignment & (Qt::AlignRight | Qt::AlignTrailing)) return Alignment::Right;
  return Alignment::Left;
}

// A decimal tab becomes Qt's delimiter tab; `qtTabs` supplies the delimiter character.
QTextOption::TabType qtTabType(TabKind kind) {
  switch (kind) {
    case TabKind::Centre:
      return QTextOption::CenterTab;
    case TabKind::Right:
      return QTextOption::RightTab;
    case TabKind::Decimal:
      return QTextOption::DelimiterTab;
    case TabKind::Left:
      break;
  }
  return QTextOption::LeftTab;
}

// Any tab type not listed, and Left itself, reads back as Left.
TabKind tabKindOf(QTextOption::TabType type) {
  switch (type) {
    case QTextOption::CenterTab:
      return TabKind::Centre;
    case QTextOption::RightTab:
      return TabKind::Right;
    case QTextOption::DelimiterTab:
      return TabKind::Decimal;
    case QTextOption::LeftTab:
      break;
  }
  return TabKind::Left;
}

// Margins are scaled to layout units. A list paragraph's first-line indent goes into the hanging
// property unscaled, and its text indent is left at 0. Example at screen scale: a non-list
// first-line indent of -360 twips becomes a text indent of -24 units. Tab positions are set only
// when there are any, so a paragraph without tabs carries no tab property.
QTextBlockFormat blockFormatOf(const ParagraphStyle& style, double unitsPerTwip) {
  QTextBlockFormat format;
  format.setAlignment(qtAlignment(style.alignment));
  format.setLeftMargin(style.leftIndent * unitsPerTwip);
  format.setRightMargin(style.rightIndent * unitsPerTwip);
  if (style.list == ListStyle::None) {
    format.setTextIndent(style.firstLineIndent * unitsPerTwip);
  } else {
    format.setProperty(kHangingIndentProperty, style.firstLineIndent);
  }
  if (!style.tabs.empty()) format.setTabPositions(qtTabs(style.tabs));
  return format;
}

namespace {

// Rounds to the nearest twip; for example, 24 screen units give 24 / (96/1440) = 360 twips.
int twipsOf(double units, double unitsPerTwip) {
  return static_cast<int>(std::lround(units / unitsPerTwip));
}

// The colour a brush shows on the white page, which the markup keeps without
// any transparency; none for no brush or a clear one. Pasted HTML gives every
// "transparent" background or colour as a clear black brush: kept opaque it
// would be a black bar over the text.
std::optional<Rgb> shownColour(const QBrush& brush) {
  if (brush.style() == Qt::NoBrush) return std::nullopt;
  const QColor colour = brush.color();
  const int alpha = colour.alpha();
  if (alpha == 0) return std::nullopt;
  // Blends each component over white, rounding to nearest. Example: red at alpha 128 gives red
  // (255·128 + 255·127 + 127)/255 = 255 and green (0 + 255·127 + 127)/255 = 127. At alpha 255 each
  // component comes back unchanged.
  const auto over = [alpha](int component) {
    return static_cast<Rgb>((component * alpha + 255 * (255 - alpha) + 127) / 255);
  };
  return over(colour.red()) << 16 | over(colour.green()) << 8 | over(colour.blue());
}

}  // namespace

// Qt scales tab positions by the layout device's resolution itself: they are
// always given at the screen's 96 units per inch.
QList<QTextOption::Tab> qtTabs(const std::vector<TabStop>& tabs) {
  // Positions always use the screen scale, whatever the document's unitsPerTwip; for example, 720
  // twips become 48. Decimal tabs align on a comma.
  QList<QTextOption::Tab> out;
  for (const TabStop& tab : tabs) {
    out.append(QTextOption::Tab(tab.twips * kScreenUnitsPerTwip, qtTabType(tab.kind),
                                tab.kind == TabKind::Decimal ? QChar(u',') : QChar()));
  }
  return out;
}

// Positions are divided by the same screen scale and rounded, so 48 becomes 720 twips again.
std::vector<TabStop> tabStopsOf(const QTextBlockFormat& format) {
  std::vector<TabStop> tabs;
  for (const QTextOption::Tab& tab : format.tabPositions()) {
    tabs.push_back(TabStop{twipsOf(tab.position, kScreenUnitsPerTwip), tabKindOf(tab.type)});
  }
  return tabs;
}

ParagraphStyle paragraphStyleOf(const QTextBlock& block, double unitsPerTwip) {
  const QTextBlockFormat format = block.blockFormat();
  ParagraphStyle style;
  style.alignment = alignmentOf(format.alignment());
  // Indent levels (of pasted text, or of lists made elsewhere) become part of
  // the left indent, where the markup keeps them.
  const double levelWidth = block.document() ? block.document()->indentWidth() : 0;
  // Example: a left margin of 24 units, indent level 1 and an indent width of 40 give 64 units,
  // which is 960 twips at screen scale.
  double left = format.leftMargin() + format.indent() * levelWidth;
  style.rightIndent = twipsOf(format.rightMargin(), unitsPerTwip);
  // A list's own indent levels add to the left indent too. The first-line indent is read unscaled
  // from the hanging property, and reads as 0 when the property is missing.
  if (const QTextList* list = block.textList()) {
    left += list->format().indent() * levelWidth;
    style.list = listStyleOf(list->format());
    style.firstLineIndent = format.intProperty(kHangingIndentProperty);
  } else {
    style.firstLineIndent = twipsOf(format.textIndent(), unitsPerTwip);
  }
  style.leftIndent = twipsOf(left, unitsPerTwip);
  style.tabs = tabStopsOf(format);
  return style;
}

// An empty font name leaves the family unset, so the document default applies. Font size is half
// of the half-points, so 24 becomes 12 pt. Bold is always set, either way. A colour or highlight
// is set only when present, which leaves no brush for "automatic".
QTextCharFormat charFormatOf(const CharStyle& style) {
  QTextCharFormat format;
  if (!style.font.isEmpty()) format.setFontFamilies(QStringList{style.font});
  format.setFontPointSize(style.halfPoints / 2.0);
  format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.italic);
  format.setFontUnderline(style.underline);
  if (style.colour) format.setForeground(QColor(QRgb(*style.colour)));
  if (style.highlight) format.setBackground(QColor(QRgb(*style.highlight)));
  return format;
}

// Properties the format lacks fall back to the default font, so the family is never left empty
// here. A size of 10.5 pt gives 21 half-points, and a size that is not positive falls back to 24.
// Any weight heavier than Medium counts as bold. Underline has no fallback.
CharStyle charStyleOf(const QTextCharFormat& format, const QFont& defaultFont) {
  CharStyle style;
  const QStringList families = format.fontFamilies().toStringList();
  style.font = families.isEmpty() ? defaultFont.family() : families.first();
  const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                       : defaultFont.pointSizeF();
  style.halfPoints = points > 0 ? static_cast<int>(std::lround(points * 2)) : 24;
  style.bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() > QFont::Medium
                                                           : defaultFont.bold();
  style.italic =
      format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaultFont.italic();
  style.underline = format.fontUnderline();
  style.colour = shownColour(format.foreground());
  style.highlight = shownColour(format.background());
  return style;
}

// None and Bullet both fall to the default, a disc.
QTextListFormat::Style listFormatStyle(ListStyle style) {
  switch (style) {
    case ListStyle::Decimal:
      return QTextListFormat::ListDecimal;
    case ListStyle::LowerLetter:
      return QTextListFormat::ListLowerAlpha;
    case ListStyle::UpperLetter:
      return QTextListFormat::ListUpperAlpha;
    case ListStyle::LowerRoman:
      return QTextListFormat::ListLowerRoman;
    case ListStyle::UpperRoman:
      return QTextListFormat::ListUpperRoman;
    default:
      return QTextListFormat::ListDisc;
  }
}

// Every Qt style not listed, such as circle or square, reads as Bullet.
ListStyle listStyleOf(const QTextListFormat& format) {
  switch (format.style()) {
    case QTextListFormat::ListDecimal:
      return ListStyle::Decimal;
    case QTextListFormat::ListLowerAlpha:
      return ListStyle::LowerLetter;
    case QTextListFormat::ListUpperAlpha:
      return ListStyle::UpperLetter;
    case QTextListFormat::ListLowerRoman:
      return ListStyle::LowerRoman;
    case QTextListFormat::ListUpperRoman:
      return ListStyle::UpperRoman;
    default:
      return ListStyle::Bullet;
  }
}

void fillDocument(QTextDocument& document, const RichText& text, double unitsPerTwip) {
  // Filling is not an edit: the user cannot undo the text back to nothing.
  const bool undoable = document.isUndoRedoEnabled();
  // Undo is off while filling, so clearing and inserting leave no undo history; the earlier
  // setting is restored afterwards.
  document.setUndoRedoEnabled(false);
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  ListStyle listStyle = ListStyle::None;
  bool first = true;
  for (const Paragraph& paragraph : text.paragraphs) {
    const QTextBlockFormat blockFormat = blockFormatOf(paragraph.style, unitsPerTwip);
    const QTextCharFormat markFormat = charFormatOf(paragraph.markStyle);
    // A cleared document already holds one block. The first paragraph formats that block instead
    // of inserting another, which would leave an empty paragraph at the top.
    if (first) {
      cursor.setBlockFormat(blockFormat);
      cursor.setBlockCharFormat(markFormat);
      first = false;
    } else {
      cursor.insertBlock(blockFormat, markFormat);
    }
    for (const TextRun& run : paragraph.runs) cursor.insertText(run.text, charFormatOf(run.style));
    // Consecutive paragraphs of the same list style join one QTextList, so their numbering
    // continues. A non-list paragraph or a change of style ends the list, so a later paragraph of
    // that style starts a new list and numbering restarts. `createList` turns the cursor's block
    // into the first item.
    if (paragraph.style.list == ListStyle::None) {
      list = nullptr;
    } else if (list && listStyle == paragraph.style.list) {
      list->add(cursor.block());
    } else {
      QTextListFormat format;
      format.setStyle(listFormatStyle(paragraph.style.list));
      format.setIndent(0);  // the paragraph's own left indent places it
      list = cursor.createList(format);
      listStyle = paragraph.style.list;
    }
  }
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undoable);
  // The filled document counts as unchanged.
  document.setModified(false);
}

RichText richTextOf(const QTextDocument& document, double unitsPerTwip) {
  RichText text;
  const QFont defaultFont = document.defaultFont();
  // Every block gives one paragraph, and a document has at least one block, so the result is never
  // empty.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    Paragraph paragraph;
    paragraph.style = paragraphStyleOf(block, unitsPerTwip);
    paragraph.markStyle = charStyleOf(block.charFormat(), defaultFont);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.length() == 0) continue;
      CharStyle style = charStyleOf(fragment.charFormat(), defaultFont);
      // Adjacent fragments merge when their converted styles are equal. This includes fragments
      // that differ only in Qt properties the model does not keep.
      if (!paragraph.runs.empty() && paragraph.runs.back().style == style) {
        paragraph.runs.back().text += fragment.text();
      } else {
        paragraph.runs.push_back(TextRun{fragment.text(), std::move(style)});
      }
    }
    text.paragraphs.push_back(std::move(paragraph));
  }
  return text;
}

// Replaces the whole content and leaves the document unmodified, as `fillDocument` does.
void setDocumentRtf(QTextDocument& document, std::string_view markup, double unitsPerTwip) {
  fillDocument(document, readRtf(markup), unitsPerTwip);
}

// The document is first read into the model, then written; anything the model does not hold is not
// written.
std::string documentRtf(const QTextDocument& document, double unitsPerTwip) {
  return writeRtf(richTextOf(document, unitsPerTwip));
}

}  // namespace rt
