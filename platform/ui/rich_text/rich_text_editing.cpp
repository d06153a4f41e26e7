/*
 * Carries out the rich-text tools on a QTextDocument through cursors. Queries read the format of
 * the cursor's own block. Changes go through `changeBlocks` or `changeCharacters`: each walks
 * every block the selection touches and wraps its changes in one edit block, so they undo as one
 * step. Lengths in twips are converted at screen scale. List paragraphs keep their first-line
 * indent in `kHangingIndentProperty`, as the document conversions expect. Find and replace wrap
 * `QTextDocument::find`.
 */
#include "platform/ui/rich_text/rich_text_editing.h"

#include <QTextBlock>
#include <QTextList>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/rich_text/rich_text_document.h"

namespace rt {
namespace {

double units(int twips) { return twips * kScreenUnitsPerTwip; }

// Goes from the block holding the selection start through the block holding its end, inclusive. A
// selection that ends at the start of a block includes that block, and a cursor with no selection
// gives just its own block.
std::vector<QTextBlock> selectedBlocks(const QTextCursor& cursor) {
  const QTextDocument* document = cursor.document();
  QTextBlock block = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  std::vector<QTextBlock> blocks;
  for (; block.isValid(); block = block.next()) {
    blocks.push_back(block);
    if (block == last) break;
  }
  return blocks;
}

// Runs `change` on each selected paragraph's format, in one undo step.
void changeBlocks(const QTextCursor& cursor,
                  const std::function<void(QTextBlock, QTextBlockFormat&)>& change) {
  // The separate cursor's edit block groups the per-block `setBlockFormat` calls into one undo
  // step.
  QTextCursor edit(cursor.document());
  edit.beginEditBlock();
  for (const QTextBlock& block : selectedBlocks(cursor)) {
    QTextBlockFormat format = block.blockFormat();
    change(block, format);
    QTextCursor at(block);
    at.setBlockFormat(format);
  }
  edit.endEditBlock();
}

// Applies `change` to the character format of every fragment in the selection.
void changeCharacters(const QTextCursor& cursor,
                      const std::function<void(QTextCharFormat&)>& change) {
  // With no selection, no characters change.
  if (!cursor.hasSelection()) return;
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  QTextCursor edit(cursor.document());
  edit.beginEditBlock();
  for (const QTextBlock& block : selectedBlocks(cursor)) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Clips the fragment to the selection. Example: for a selection from 5 to 12 and a fragment
      // at 10 of length 6, only 10 to 12 is reformatted.
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to) continue;
      // Each piece starts from its own format and `change` alters only what it sets, so mixed
      // fonts in the selection survive.
      QTextCharFormat format = fragment.charFormat();
      change(format);
      QTextCursor part(cursor.document());
      part.setPosition(from);
      part.setPosition(to, QTextCursor::KeepAnchor);
      part.setCharFormat(format);
    }
  }
  edit.endEditBlock();
}

QTextDocument::FindFlags findFlags(FindOptions options) {
  QTextDocument::FindFlags flags;
  if (options.matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (options.wholeWord) flags |= QTextDocument::FindWholeWords;
  if (options.backwards) flags |= QTextDocument::FindBackward;
  return flags;
}

}  // namespace

// Only the paragraph at the cursor's position is read, not the whole selection.
Alignment alignmentAt(const QTextCursor& cursor) {
  return alignmentOf(cursor.blockFormat().alignment());
}

void setAlignment(const QTextCursor& cursor, Alignment alignment) {
  const Qt::Alignment qt = qtAlignment(alignment);
  changeBlocks(cursor, [qt](QTextBlock, QTextBlockFormat& format) { format.setAlignment(qt); });
}

// Goes through `paragraphStyleOf`, so indent levels and list indents fold into the left indent.
Indents indentsAt(const QTextCursor& cursor) {
  const ParagraphStyle style = paragraphStyleOf(cursor.block(), kScreenUnitsPerTwip);
  return Indents{style.leftIndent, style.rightIndent, style.firstLineIndent};
}

// For example, a left indent of 720 twips is written as a 48-unit margin. A list paragraph keeps
// its first-line indent unscaled in the hanging property; any other paragraph gets it as a scaled
// text indent.
void setIndents(const QTextCursor& cursor, const Indents& indents) {
  changeBlocks(cursor, [&indents](QTextBlock block, QTextBlockFormat& format) {
    format.setLeftMargin(units(indents.left));
    format.setRightMargin(units(indents.right));
    if (block.textList()) {
      format.setProperty(kHangingIndentProperty, indents.firstLine);
    } else {
      format.setTextIndent(units(indents.firstLine));
    }
  });
}

std::vector<TabStop> tabStopsAt(const QTextCursor& cursor) {
  return tabStopsOf(cursor.blockFormat());
}

// Stops are sorted by position, and the same list replaces the tabs of every selected paragraph;
// an empty list removes them all.
void setTabStops(const QTextCursor& cursor, const std::vector<TabStop>& tabs) {
  std::vector<TabStop> sorted = tabs;
  std::sort(sorted.begin(), sorted.end(),
            [](const TabStop& a, const TabStop& b) { return a.twips < b.twips; });
  const QList<QTextOption::Tab> qt = qtTabs(sorted);
  changeBlocks(cursor, [&qt](QTextBlock, QTextBlockFormat& format) { format.setTabPositions(qt); });
}

ListStyle listStyleAt(const QTextCursor& cursor) {
  const QTextList* list = cursor.block().textList();
  return list ? listStyleOf(list->format()) : ListStyle::None;
}

void setListStyle(const QTextCursor& cursor, ListStyle style) {
  QTextCursor edit(cursor.document());
  edit.beginEditBlock();
  QTextList* created = nullptr;
  for (const QTextBlock& block : selectedBlocks(cursor)) {
    QTextList* list = block.textList();
    QTextBlockFormat format = block.blockFormat();
    QTextCursor at(block);
    // The format is read again after `remove`, because the copy taken above predates the removal.
    // The margin gives back `kListIndent` (24 units), floored at 0, so a margin of 60 becomes 36
    // and one of 10 becomes 0.
    if (style == ListStyle::None) {
      if (!list) continue;
      list->remove(block);
      format = block.blockFormat();
      format.setLeftMargin(std::max(0.0, format.leftMargin() - units(kListIndent)));
      format.clearProperty(kHangingIndentProperty);
      format.setTextIndent(0);
      at.setBlockFormat(format);
    } else if (list) {
      QTextListFormat listFormat = list->format();
      listFormat.setStyle(listFormatStyle(style));
      list->setFormat(listFormat);
    } else {
      // The margin becomes at least 24 units, and the marker hangs 360 twips into it. Every
      // selected paragraph not already in a list joins the one list created at the first of them;
      // paragraphs already in lists stay in theirs.
      format.setLeftMargin(std::max(format.leftMargin(), units(kListIndent)));
      format.setProperty(kHangingIndentProperty, -kListIndent);
      format.setTextIndent(0);
      at.setBlockFormat(format);
      if (created) {
        created->add(block);
      } else {
        QTextListFormat listFormat;
        listFormat.setStyle(listFormatStyle(style));
        listFormat.setIndent(0);
        created = at.createList(listFormat);
      }
    }
  }
  edit.endEditBlock();
}

QTextCursor insertParagraph(QTextCursor cursor, const QTextCharFormat& typing) {
  QTextCharFormat format = typing;
  format.clearProperty(QTextFormat::ObjectType);  // an embedded object's format is not text's
  cursor.beginEditBlock();
  // Enter with no selection in an empty numbered paragraph ends the numbering instead of adding a
  // paragraph.
  if (!cursor.hasSelection() && cursor.currentList() && cursor.block().text().isEmpty()) {
    setListStyle(cursor, ListStyle::None);
  } else {
    cursor.insertBlock(cursor.blockFormat(), format);
  }
  // With no selection, this sets the format the returned cursor gives to text inserted next.
  cursor.setCharFormat(format);
  cursor.endEditBlock();
  return cursor;
}

namespace {

// A colour is set as an opaque brush. No colour clears the property, so it reads back as having no
// brush, which is automatic.
void setColourProperty(const QTextCursor& cursor, int property, std::optional<Rgb> colour) {
  changeCharacters(cursor, [property, colour](QTextCharFormat& format) {
    if (colour) {
      format.setProperty(property, QBrush(QColor(QRgb(*colour))));
    } else {
      format.clearProperty(property);
    }
  });
}

}  // namespace

void setTextColour(const QTextCursor& cursor, std::optional<Rgb> colour) {
  setColourProperty(cursor, QTextFormat::ForegroundBrush, colour);
}

void setHighlight(const QTextCursor& cursor, std::optional<Rgb> colour) {
  setColourProperty(cursor, QTextFormat::BackgroundBrush, colour);
}

QTextCursor findText(const QTextDocument& document, const QTextCursor& from, const QString& text,
                     FindOptions options) {
  // Empty search text answers a null cursor without searching.
  if (text.isEmpty()) return QTextCursor();
  return document.find(text, from, findFlags(options));
}

bool selectionMatches(const QTextCursor& cursor, const QString& text, FindOptions options) {
  if (!cursor.hasSelection() || text.isEmpty()) return false;
  // Searches forward from the selection start with an unselected cursor, and the match must span
  // exactly the selection. Searching backwards from there would find only earlier occurrences.
  QTextCursor before(cursor.document());
  before.setPosition(cursor.selectionStart());
  FindOptions forward = options;
  forward.backwards = false;
  const QTextCursor found = findText(*cursor.document(), before, text, forward);
  return !found.isNull() && found.selectionStart() == cursor.selectionStart() &&
         found.selectionEnd() == cursor.selectionEnd();
}

int replaceAll(QTextDocument& document, const QString& text, const QString& replacement,
               FindOptions options) {
  // Searching is forced forward. Each search resumes from the cursor left at the end of the last
  // replacement, so replaced text is never searched again. Example: replacing "a" with "aa" in "a"
  // counts 1. Empty search text counts 0.
  options.backwards = false;
  QTextCursor edit(&document);
  edit.beginEditBlock();
  int count = 0;
  QTextCursor at(&document);
  while (true) {
    QTextCursor found = findText(document, at, text, options);
    if (found.isNull()) break;
    found.insertText(replacement);
    at = found;
    ++count;
  }
  edit.endEditBlock();
  return count;
}

}  // namespace rt
