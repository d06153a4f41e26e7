/*
 * Parses RTF markup byte by byte into paragraphs of styled runs, or reads one paragraph per line
 * when the text does not start like RTF. The Reader keeps a stack of group states, and each
 * opening brace pushes a copy of the top one, so formatting and destination revert when the group
 * closes. The font, colour and list tables fill maps that later resolve the style of each run.
 * Text gathers in a pending run under the character state it began with. A change of that state
 * flushes the run into the current paragraph, merging it with the previous run when the resolved
 * styles match, and \par-like words push the paragraph.
 */
#include "platform/ui/rich_text/rtf_reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

// Bounds that keep hostile markup from costing memory or producing absurd layouts.
constexpr int kMaxDepth = 512;
// addTab stores at most this many stops: a new position beyond it is dropped, while a position
// already present still has its kind replaced.
constexpr std::size_t kMaxTabs = 32;
// Colour-table entries past this count are not stored, so indexes beyond it resolve to no colour.
constexpr std::size_t kMaxColours = 65536;
constexpr int kMaxTwips = 31680;  // 22 inches
// \fs values are clamped to 2..3276 half-points, that is 1 to 1638 points; a bare \fs gives 24,
// which is 12 points.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
constexpr int kDefaultHalfPoints = 24;

// Says which part of the markup the current group feeds. Nested groups inherit it, so Skip
// discards every word and byte until the group that set it closes.
enum class Destination {
  Text,
  FontTable,
  ColourTable,
  ListTable,
  ListOverrides,
  Numbering,  // {\*\pn ...}: the old-style numbering of the paragraph
  Skip
};

// Character formatting as the markup states it: indexes into the tables.
struct CharState {
  int font = -1;  // -1: the default font
  int halfPoints = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  // Index 0 and indexes outside the table resolve to no colour in colourAt, so the text keeps the
  // default colour.
  int colour = 0;
  int highlight = 0;
  bool operator==(const CharState&) const = default;
};

struct GroupState {
  Destination destination = Destination::Text;
  CharState chars;
  ParagraphStyle paragraph;
  TabKind nextTabKind = TabKind::Left;
  int unicodeSkip = 1;  // \ucN: bytes that stand in for each \uN
};

// For example, \li-40000 becomes -31680.
int clampTwips(int value) { return std::clamp(value, -kMaxTwips, kMaxTwips); }

// Maps a \levelnfc number to a list style. Any number not listed here, 0 included, becomes
// decimal.
ListStyle listStyleOfLevelFormat(int nfc) {
  switch (nfc) {
    case 1:
      return ListStyle::UpperRoman;
    case 2:
      return ListStyle::LowerRoman;
    case 3:
      return ListStyle::UpperLetter;
    case 4:
      return ListStyle::LowerLetter;
    case 23:
      return ListStyle::Bullet;
    case 255:
      return ListStyle::None;
    default:
      return ListStyle::Decimal;
  }
}

// Destinations whose content is not document text.
bool isSkippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {
      "stylesheet", "info",      "pict",         "object",
      "header",     "headerl",   "headerr",      "headerf",
      "footer",     "footerl",   "footerr",      "footerf",
      "footnote",   "fldinst",   "pntext",       "listtext",
      "shp",        "shppict",   "nonshppict",   "revtbl",
      "rsidtbl",    "filetbl",   "pgdsctbl",     "xmlnstbl",
      "themedata",  "datastore", "latentstyles", "colorschememapping",
      "annotation", "atnid",     "atnauthor",    "private",
      "txe",        "bkmkstart", "bkmkend"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// run moves the result out, so each Reader yields one document.
class Reader {
 public:
  explicit Reader(std::string_view markup) : in_(markup) {}

  RichText run() {
    // The outermost state sits below the document's first brace. closeGroup never pops it, so
    // top() always has a group.
    stack_.push_back(GroupState{});
    while (pos_ < in_.size() && !ended_) step();
    finishDocument();
    return std::move(result_);
  }

 private:
  GroupState& top() { return stack_.back(); }

  // Plain bytes are taken in bulk only in the text destination with no pending fallback skip.
  // Otherwise they go one at a time, so that fallback bytes can be dropped singly and table bytes
  // reach textByte.
  void step() {
    const char c = in_[pos_];
    if (c == '{') {
      ++pos_;
      openGroup();
    } else if (c == '}') {
      ++pos_;
      closeGroup();
    } else if (c == '\\') {
      ++pos_;
      controlSequence();
    } else if (top().destination == Destination::Text && pendingSkip_ == 0 &&
               static_cast<unsigned char>(c) >= 0x20) {
      plainText();
    } else {
      ++pos_;
      // Raw line breaks only lay out the markup; a paragraph ends only at \par and its like.
      if (c == '\r' || c == '\n') return;
      if (c == '\t') {
        if (!consumeSkip()) textChar(u'\t');
        return;
      }
      // Other control bytes are ignored and use up no fallback byte.
      if (static_cast<unsigned char>(c) < 0x20) return;
      if (consumeSkip()) return;
      textByte(static_cast<unsigned char>(c));
    }
  }

  // "\*" marks only the control word right after it.
  void openGroup() {
    pendingSkip_ = 0;
    ignorableNext_ = false;
    // Past 512 levels, groups are only counted, not pushed. Their contents use the deepest state,
    // and the matching closing braces just decrement the count, so the stack stays balanced.
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      ++excessDepth_;
      return;
    }
    stack_.push_back(stack_.back());
  }

  void closeGroup() {
    pendingSkip_ = 0;
    ignorableNext_ = false;
    if (excessDepth_ > 0) {
      --excessDepth_;
      return;
    }
    if (stack_.size() <= 1) return;  // a stray closing brace
    const Destination closing = top().destination;
    // Stores a font whose name had no closing ';' when its group closes, as in "{\f1 Arial}".
    if (closing == Destination::FontTable) storeFontName();
    stack_.pop_back();
    // The document ends with its outermost group: what follows (the blanks
    // that pad a fixed-width field, say) is not text.
    if (stack_.size() == 1) ended_ = true;
    // Once a {\*\pn} group closes, the style it settled on becomes the enclosing paragraph's list
    // style. Nested \pn groups leave this to the outermost one.
    if (closing == Destination::Numbering && top().destination != Destination::Numbering) {
      top().paragraph.list = numbering_;
    }
  }

  // Fallback bytes that follow \uN are dropped, one per character or control.
  bool consumeSkip() {
    if (pendingSkip_ <= 0) return false;
    --pendingSkip_;
    return true;
  }

  // A word's name is capped at 32 letters. Its digits are all consumed, but only the first 10
  // count, and the value is clamped to the int range: \fs99999999999 reads 9999999999, is clamped
  // to 2147483647, and characterWord then cuts that to 3276.
  void controlSequence() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!isAsciiLetter(c)) {
      ++pos_;
      controlSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < in_.size() && isAsciiLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    std::optional<int> parameter;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    long long value = 0;
    std::size_t digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      if (digits < 10) value = value * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    if (digits > 0) {
      value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
      parameter = static_cast<int>(value);
    }
    // A word that runs into the end of a cut markup may have lost part of its
    // name or number: acting on it could invent text or formatting.
    if (pos_ >= in_.size()) return;
    // One space after a word delimits it and is not text.
    if (in_[pos_] == ' ') ++pos_;
    if (word == "bin") {  // raw bytes follow: never text, never markup
      // \bin skips its parameter's count of bytes, clamped to what remains; a negative or missing
      // count skips none.
      pos_ += std::min<std::size_t>(std::max(0, parameter.value_or(0)), in_.size() - pos_);
      return;
    }
    if (consumeSkip()) return;
    controlWord(word, parameter);
  }

  static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  void controlSymbol(char c) {
    switch (c) {
      case '\'': {
        // \'hh is one CP1252 byte in two hex digits of either case, so \'e9 gives U+00E9.
        const int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
        const int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
        if (hi < 0 || lo < 0) {  // a cut or malformed escape: drop what there is of it
          if (hi >= 0) ++pos_;
          return;
        }
        pos_ += 2;
        if (consumeSkip()) return;
        textByte(static_cast<unsigned char>(hi * 16 + lo));
        return;
      }
      case '*':
        ignorableNext_ = true;
        return;
      case '\r':
      case '\n':
        // A backslash before a line break acts as \par.
        if (!consumeSkip()) controlWord("par", std::nullopt);
        return;
      default:
        break;
    }
    // Every other control symbol also uses up one fallback byte.
    if (consumeSkip()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        textByte(static_cast<unsigned char>(c));  // literal in a font name as in the text
        break;
      case '~':
        textChar(u'\u00A0');
        break;
      case '_':
        textChar(u'-');
        break;
      case '\t':
        textChar(u'\t');
        break;
      default:  // \- (optional hyphen), \: and the like add nothing
        break;
    }
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void controlWord(std::string_view word, std::optional<int> parameter) {
    // The \* mark is cleared before anything else, so it applies only to this word and never to
    // the one after.
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    GroupState& g = top();
    const int n = parameter.value_or(1);

    // Inside a skipped destination nothing changes state, not even destination words; the group's
    // end restores the state.
    if (g.destination == Destination::Skip) return;
    if (destinationWord(word, ignorable)) return;

    switch (g.destination) {
      case Destination::FontTable:
        fontTableWord(word, parameter);
        return;
      case Destination::ColourTable:
        colourTableWord(word, n);
        return;
      case Destination::ListTable:
      case Destination::ListOverrides:
        listTableWord(word, n);
        return;
      case Destination::Numbering:
        numberingWord(word);
        return;
      default:
        break;
    }

    if (characterWord(word, parameter)) return;
    if (paragraphWord(word, n)) return;
    if (word == "row") {
      // A tab parts a row's cells; none follows its last one.
      if (cellTabEnds_) runText_.chop(1);
      finishParagraph();
    } else if (word == "par" || word == "sect" || word == "page") {
      finishParagraph();
    } else if (word == "line") {
      textChar(QChar::LineSeparator);
    } else if (word == "tab") {
      textChar(u'\t');
    } else if (word == "cell") {
      textChar(u'\t');
      cellTabEnds_ = runText_.endsWith(u'\t');
    } else if (word == "u" && parameter) {
      int code = *parameter;
      if (code < 0) code += 65536;
      // A code of 0 adds nothing, yet the fallback bytes are still skipped below.
      if (code > 0 && code <= 0xFFFF) textChar(static_cast<char16_t>(code));
      pendingSkip_ = g.unicodeSkip;
    } else if (word == "uc") {
      // The fallback length is clamped to 0..8 and is kept per group, so it reverts when the group
      // closes.
      g.unicodeSkip = std::clamp(parameter.value_or(1), 0, 8);
    } else if (word == "deff") {
      defaultFont_ = parameter.value_or(0);
    } else if (word == "emdash") {
      textChar(u'\u2014');
    } else if (word == "endash") {
      textChar(u'\u2013');
    } else if (word == "lquote") {
      textChar(u'\u2018');
    } else if (word == "rquote") {
      textChar(u'\u2019');
    } else if (word == "ldblquote") {
      textChar(u'\u201C');
    } else if (word == "rdblquote") {
      textChar(u'\u201D');
    } else if (word == "bullet") {
      textChar(u'\u2022');
    }
  }

  // Handles the words that open a destination; true when `word` was one.
  bool destinationWord(std::string_view word, bool ignorable) {
    GroupState& g = top();
    if (word == "fonttbl") {
      g.destination = Destination::FontTable;
      fontNumber_ = -1;
      fontName_.clear();
    } else if (word == "colortbl") {
      g.destination = Destination::ColourTable;
      colourComponents_ = std::nullopt;
    } else if (word == "listtable") {
      g.destination = Destination::ListTable;
    } else if (word == "listoverridetable") {
      g.destination = Destination::ListOverrides;
    } else if (word == "pn") {
      g.destination = Destination::Numbering;
      numbering_ = ListStyle::Decimal;
    } else if (isSkippedDestination(word) || (ignorable && word != "fldrslt")) {
      g.destination = Destination::Skip;
    } else {
      return false;
    }
    return true;
  }

  void fontTableWord(std::string_view word, std::optional<int> parameter) {
    if (word == "f" && parameter) {
      // Each \f starts a new font entry, so the previous entry's name is stored first.
      storeFontName();
      fontNumber_ = *parameter;
    }
  }

  void storeFontName() {
    const QString name = fontName_.trimmed();
    // The first definition of a font number wins. An empty name, or text before any \f, is
    // dropped.
    if (fontNumber_ >= 0 && !name.isEmpty() && !fonts_.contains(fontNumber_)) {
      fonts_[fontNumber_] = name;
    }
    fontName_.clear();
  }

  void colourTableWord(std::string_view word, int n) {
    // Components are clamped to 0..255 and packed as 0xRRGGBB, so \red255\green128\blue0 gives
    // 0xFF8000. An entry with no components stays empty.
    const Rgb component = static_cast<Rgb>(std::clamp(n, 0, 255));
    Rgb rgb = colourComponents_.value_or(0);
    if (word == "red") {
      rgb = (rgb & 0x00FFFF) | (component << 16);
    } else if (word == "green") {
      rgb = (rgb & 0xFF00FF) | (component << 8);
    } else if (word == "blue") {
      rgb = (rgb & 0xFFFF00) | component;
    } else {
      return;
    }
    colourComponents_ = rgb;
  }

  void listTableWord(std::string_view word, int n) {
    if (top().destination == Destination::ListTable) {
      // In the list table only the first \listlevel's \levelnfc counts. \listid then records it
      // for that list, so a list whose first level has \levelnfc23 maps to 23.
      if (word == "list") {
        listLevels_ = 0;
        listFirstFormat_ = 0;
      } else if (word == "listlevel") {
        ++listLevels_;
      } else if ((word == "levelnfc" || word == "levelnfcn") && listLevels_ == 1) {
        listFirstFormat_ = n;
      } else if (word == "listid") {
        listFormats_[n] = listFirstFormat_;
      }
      return;
    }
    // In the override table, \listid names a list and \ls maps its number to that list's
    // first-level style. Unknown list ids read as format 0, which is decimal.
    if (word == "listid") {
      overrideListId_ = n;
    } else if (word == "ls") {
      const auto found = listFormats_.find(overrideListId_);
      listStyles_[n] = listStyleOfLevelFormat(found == listFormats_.end() ? 0 : found->second);
    }
  }

  void numberingWord(std::string_view word) {
    // \pnlvlblt and \pnlvlcont settle the style, and later number formats in the same group cannot
    // change it.
    if (word == "pnlvlblt") {
      numbering_ = ListStyle::Bullet;
    } else if (word == "pnlvlcont") {
      numbering_ = ListStyle::None;
    } else if (numbering_ != ListStyle::Bullet && numbering_ != ListStyle::None) {
      if (word == "pndec") numbering_ = ListStyle::Decimal;
      if (word == "pnlcltr") numbering_ = ListStyle::LowerLetter;
      if (word == "pnucltr") numbering_ = ListStyle::UpperLetter;
      if (word == "pnlcrm") numbering_ = ListStyle::LowerRoman;
      if (word == "pnucrm") numbering_ = ListStyle::UpperRoman;
    }
  }

  static bool isUnderlineOn(std::string_view word) {
    static constexpr std::string_view kKinds[] = {
        "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
        "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
        "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};
    return std::find(std::begin(kKinds), std::end(kKinds), word) != std::end(kKinds);
  }

  bool characterWord(std::string_view word, std::optional<int> parameter) {
    CharState& ch = top().chars;
    // \b and \b1 turn bold on, and \b0 turns it off. A bare \f or \cf reads 0, which is font 0 or
    // the default colour.
    const bool on = parameter.value_or(1) != 0;
    const int n = parameter.value_or(0);
    if (word == "plain") {
      // \plain resets to the defaults, including the font, which goes back to -1 and so to \deff.
      ch = CharState{};
    } else if (word == "b") {
      ch.bold = on;
    } else if (word == "i") {
      ch.italic = on;
    } else if (isUnderlineOn(word)) {
      ch.underline = on;
    } else if (word == "ulnone") {
      ch.underline = false;
    } else if (word == "f") {
      ch.font = n;
    } else if (word == "fs") {
      ch.halfPoints =
          parameter ? std::clamp(n, kMinHalfPoints, kMaxHalfPoints) : kDefaultHalfPoints;
    } else if (word == "cf") {
      ch.colour = n;
    } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
      ch.highlight = n;
    } else {
      return false;
    }
    return true;
  }

  bool paragraphWord(std::string_view word, int n) {
    GroupState& g = top();
    ParagraphStyle& p = g.paragraph;
    if (word == "pard") {
      // \pard clears tabs, indents, alignment and list, and it also resets the pending tab kind.
      p = ParagraphStyle{};
      g.nextTabKind = TabKind::Left;
    } else if (word == "ql") {
      p.alignment = Alignment::Left;
    } else if (word == "qc") {
      p.alignment = Alignment::Centre;
    } else if (word == "qr") {
      p.alignment = Alignment::Right;
    } else if (word == "qj") {
      p.alignment = Alignment::Justified;
    } else if (word == "li") {
      p.leftIndent = clampTwips(n);
    } else if (word == "ri") {
      p.rightIndent = clampTwips(n);
    } else if (word == "fi") {
      p.firstLineIndent = clampTwips(n);
    } else if (word == "tqr") {
      g.nextTabKind = TabKind::Right;
    } else if (word == "tqc") {
      g.nextTabKind = TabKind::Centre;
    } else if (word == "tqdec") {
      g.nextTabKind = TabKind::Decimal;
    } else if (word == "tx") {
      // A kind word applies only to the next \tx. Positions are clamped to 0..31680.
      addTab(p, TabStop{std::clamp(n, 0, kMaxTwips), g.nextTabKind});
      g.nextTabKind = TabKind::Left;
    } else if (word == "ls") {
      const auto found = listStyles_.find(n);
      // An \ls number that no override defined shows as a bullet.
      p.list = found == listStyles_.end() ? ListStyle::Bullet : found->second;
    } else {
      return false;
    }
    return true;
  }

  // Tabs stay sorted by position. A stop at a position already present replaces that stop's kind.
  static void addTab(ParagraphStyle& p, TabStop tab) {
    auto at = std::lower_bound(p.tabs.begin(), p.tabs.end(), tab.twips,
                               [](const TabStop& t, int twips) { return t.twips < twips; });
    if (at != p.tabs.end() && at->twips == tab.twips) {
      *at = tab;
    } else if (p.tabs.size() < kMaxTabs) {
      p.tabs.insert(at, tab);
    }
  }

  void textByte(unsigned char byte) {
    switch (top().destination) {
      case Destination::Text:
        textChar(static_cast<char16_t>(cp1252ToCodePoint(byte)));
        return;
      case Destination::FontTable:
        // A ';' ends a font name. Names are capped at 64 characters, and control bytes are
        // dropped.
        if (byte == ';') {
          storeFontName();
        } else if (byte >= 0x20 && fontName_.size() < 64) {
          fontName_ += QChar(static_cast<char16_t>(cp1252ToCodePoint(byte)));
        }
        return;
      case Destination::ColourTable:
        // Each ';' appends the components gathered since the previous one. So "\colortbl;" makes
        // an empty entry 0.
        if (byte == ';' && colours_.size() < kMaxColours) {
          colours_.push_back(colourComponents_);
          colourComponents_ = std::nullopt;
        }
        return;
      default:
        return;
    }
  }

  // A stretch of ordinary bytes of the document's text, taken at once.
  void plainText() {
    ignorableNext_ = false;
    cellTabEnds_ = false;
    // The stretch stops at braces, backslashes and control bytes, which step handles one by one.
    std::size_t end = pos_;
    while (end < in_.size()) {
      const auto byte = static_cast<unsigned char>(in_[end]);
      if (byte == '\\' || byte == '{' || byte == '}' || byte < 0x20) break;
      ++end;
    }
    const CharState& ch = top().chars;
    if (!runText_.isEmpty() && !(ch == runChars_)) flushRun();
    if (runText_.isEmpty()) runChars_ = ch;
    // Bytes are converted through CP1252 in chunks of 256, so the run grows by a few appends
    // rather than one per character.
    char16_t chunk[256];
    while (pos_ < end) {
      std::size_t n = 0;
      for (; n < std::size(chunk) && pos_ < end; ++n, ++pos_) {
        chunk[n] = static_cast<char16_t>(cp1252ToCodePoint(static_cast<unsigned char>(in_[pos_])));
      }
      runText_.append(QStringView(chunk, static_cast<qsizetype>(n)));
    }
  }

  void textChar(QChar c) {
    if (top().destination != Destination::Text) return;
    cellTabEnds_ = false;
    if (c.unicode() < 0x20 && c != u'\t') return;  // \u1 and the like: not text
    const CharState& ch = top().chars;
    if (!runText_.isEmpty() && !(ch == runChars_)) flushRun();
    if (runText_.isEmpty()) runChars_ = ch;
    runText_ += c;
  }

  CharStyle resolve(const CharState& ch) const {
    CharStyle style;
    // An unknown font number falls back to the \deff font. If that is unknown too, the style keeps
    // CharStyle's default font.
    auto font = fonts_.find(ch.font >= 0 ? ch.font : defaultFont_);
    if (font == fonts_.end()) font = fonts_.find(defaultFont_);
    if (font != fonts_.end()) style.font = font->second;
    style.halfPoints = ch.halfPoints;
    style.bold = ch.bold;
    style.italic = ch.italic;
    style.underline = ch.underline;
    style.colour = colourAt(ch.colour);
    style.highlight = colourAt(ch.highlight);
    return style;
  }

  std::optional<Rgb> colourAt(int index) const {
    if (index <= 0 || index >= static_cast<int>(colours_.size())) return std::nullopt;
    return colours_[static_cast<std::size_t>(index)];
  }

  void flushRun() {
    if (runText_.isEmpty()) return;
    CharStyle style = resolve(runChars_);
    auto& runs = paragraph_.runs;
    // Adjacent runs merge when their resolved styles are equal, for instance two font numbers that
    // name the same font.
    if (!runs.empty() && runs.back().style == style) {
      runs.back().text += runText_;
    } else {
      runs.push_back(TextRun{runText_, std::move(style)});
    }
    runText_.clear();
  }

  void finishParagraph() {
    cellTabEnds_ = false;
    flushRun();
    paragraph_.style = top().paragraph;
    // The paragraph mark takes the character format in force where the paragraph ends.
    paragraph_.markStyle = resolve(top().chars);
    result_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
  }

  // The markup's last \par ends the last paragraph; text after it (or no \par
  // at all) makes one more.
  void finishDocument() {
    flushRun();
    // "{\rtf1 a\par}" gives one paragraph, "{\rtf1 a\par b}" gives two, and "{\rtf1}" gives one
    // empty paragraph.
    if (!paragraph_.runs.empty() || result_.paragraphs.empty()) finishParagraph();
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  int excessDepth_ = 0;
  int pendingSkip_ = 0;
  bool ignorableNext_ = false;
  bool ended_ = false;

  std::map<int, QString> fonts_;
  int defaultFont_ = 0;
  int fontNumber_ = -1;
  QString fontName_;
  std::vector<std::optional<Rgb>> colours_;
  std::optional<Rgb> colourComponents_;

  std::map<int, int> listFormats_;       // \listid -> format of its first level
  std::map<int, ListStyle> listStyles_;  // \ls -> style
  int listLevels_ = 0;
  int listFirstFormat_ = 0;
  int overrideListId_ = 0;
  ListStyle numbering_ = ListStyle::None;

  QString runText_;
  bool cellTabEnds_ = false;  // the run's last character is the tab of a \cell
  CharState runChars_;
  Paragraph paragraph_;
  RichText result_;
};

bool looksLikeRtf(std::string_view markup) {
  // Leading blanks and line breaks are ignored. Markup with nothing else reads as plain text.
  const auto start = markup.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  // A markup cut right after its opening brace is still rich text, not a note
  // whose text is "{".
  const std::string_view rest = markup.substr(start);
  // Any "{\" start counts as RTF, not only "{\rtf".
  return rest.substr(0, 2) == "{\\" || rest == "{";
}

RichText readPlainText(std::string_view text) {
  RichText result;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    // With no further newline, the rest of the text is the last line.
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // A CR LF ending loses its CR. An empty line gives a paragraph without runs, so a trailing
    // newline makes a final empty paragraph.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Paragraph paragraph;
    if (!line.empty()) paragraph.runs.push_back(TextRun{toQString(line), CharStyle{}});
    result.paragraphs.push_back(std::move(paragraph));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace

RichText readRtf(std::string_view markup) {
  if (!looksLikeRtf(markup)) return readPlainText(clip(markup));
  return Reader(markup).run();
}

QString plainTextOf(const RichText& text) {
  QString out;
  bool first = true;
  for (const Paragraph& paragraph : text.paragraphs) {
    // Paragraphs are joined by CR LF, with none after the last one.
    if (!first) out += QStringLiteral("\r\n");
    first = false;
    for (const TextRun& run : paragraph.runs) out += run.text;
  }
  // Line breaks from \line also become CR LF.
  out.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return out;
}

std::string rtfPlainText(std::string_view markup) {
  return fromQString(plainTextOf(readRtf(markup)));
}

}  // namespace rt
