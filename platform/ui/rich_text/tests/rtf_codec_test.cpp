/*
 * Tests the RTF reader, the writer and plain-text extraction against Qt documents, the RichText
 * model and stored sample files. Readers are checked by walking the QTextDocument's blocks and
 * fragments, or the RichText paragraphs and runs, for each format they should carry. Writer tests
 * check the exact markup: escaping, control-word delimiters, list tables and line layout.
 * Round-trip tests write, read and write again, and compare describe() output so a failure shows
 * the differing features.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <regex>

#include "platform/base/cp_literal.h"
#include "platform/ui/rich_text/rich_text_document.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/rich_text/rtf_writer.h"
#include "rich_text_describe.h"

namespace rt {
namespace {

using testing::describe;
using testing::readTestData;

// Holds a fragment's text and format by value so a test can keep it after the block iterator moves
// on.
struct Fragment {
  QString text;
  QTextCharFormat format;
};

// Qt splits a block into fragments wherever the character format changes, so each entry is one
// uniformly formatted stretch.
std::vector<Fragment> fragmentsOf(const QTextBlock& block) {
  std::vector<Fragment> out;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    out.push_back({it.fragment().text(), it.fragment().charFormat()});
  }
  return out;
}

// Returns the first fragment whose text contains `text`, a substring rather than an exact match.
const Fragment& fragmentWith(const std::vector<Fragment>& fragments, const QString& text) {
  for (const Fragment& f : fragments) {
    if (f.text.contains(text)) return f;
  }
  // A miss is recorded as a test failure rather than aborting, so the remaining checks still run.
  ADD_FAILURE() << "no fragment holds " << text.toStdString();
  // A static empty fragment gives callers a reference that outlives the call; its default format
  // fails any later format check.
  static const Fragment none;
  return none;
}

std::vector<QTextBlock> blocksOf(const QTextDocument& document) {
  std::vector<QTextBlock> blocks;
  // Blocks are collected in document order, so indexes match paragraph order in the markup.
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks.push_back(b);
  return blocks;
}

TEST(RtfReader, ReadsAWordPadNoteWithEveryFormat) {
  QTextDocument document;
  setDocumentRtf(document, readTestData("wordpad_note.rtf"));
  const auto blocks = blocksOf(document);
  // Six blocks: the title, the body with a line break, three list items and the signature line.
  ASSERT_EQ(blocks.size(), 6u) << describe(document);

  EXPECT_EQ(blocks[0].text(), "Informe de consulta");
  EXPECT_EQ(blocks[0].blockFormat().alignment(), Qt::AlignHCenter);
  const auto title = fragmentsOf(blocks[0]);
  EXPECT_EQ(title[0].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(title[0].format.fontPointSize(), 14);
  EXPECT_EQ(title[0].format.fontFamilies().toStringList(), QStringList{"Arial"});

  // The line break inside the paragraph reads as QChar::LineSeparator, which keeps both lines in
  // one block.
  EXPECT_EQ(blocks[1].text(),
            QString::fromUtf8("Paciente: ***PACNOMBRE***, diagnóstico pendiente.") +
                QChar::LineSeparator + QString::fromUtf8("Segunda línea con cursiva y subrayado."));
  const auto body = fragmentsOf(blocks[1]);
  EXPECT_EQ(fragmentWith(body, QString::fromUtf8("diagnóstico")).format.foreground().color(),
            QColor(255, 0, 0));
  // NoBrush means the text after the red word has no colour of its own and falls back to the
  // default.
  EXPECT_EQ(fragmentWith(body, "pendiente").format.foreground().style(), Qt::NoBrush);
  EXPECT_TRUE(fragmentWith(body, "cursiva").format.fontItalic());
  EXPECT_TRUE(fragmentWith(body, "subrayado").format.fontUnderline());
  EXPECT_FALSE(fragmentWith(body, "Paciente").format.fontUnderline());
  EXPECT_EQ(fragmentWith(body, "Paciente").format.fontPointSize(), 11);

  ASSERT_NE(blocks[2].textList(), nullptr);
  EXPECT_EQ(blocks[2].textList(), blocks[3].textList());
  EXPECT_EQ(blocks[2].textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(blocks[2].text(), "Ibuprofeno 400 mg");
  // Margins are stored in screen units; 720 twips is half an inch before conversion.
  EXPECT_DOUBLE_EQ(blocks[2].blockFormat().leftMargin(), 720 * kScreenUnitsPerTwip);
  // The hanging indent is kept raw in twips in a custom property, not as a Qt text indent.
  EXPECT_EQ(blocks[2].blockFormat().intProperty(kHangingIndentProperty), -360);
  ASSERT_NE(blocks[4].textList(), nullptr);
  // A list of another style straight after the bullets must be a separate QTextList, or it would
  // share numbering.
  EXPECT_NE(blocks[4].textList(), blocks[3].textList());
  EXPECT_EQ(blocks[4].textList()->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(blocks[4].text(), QString::fromUtf8("Control en 7 días"));

  EXPECT_EQ(blocks[5].textList(), nullptr);
  EXPECT_EQ(blocks[5].text(), QString::fromUtf8("Señor Núñez\tFirma"));
  // 567 twips is the right margin written in the sample.
  EXPECT_DOUBLE_EQ(blocks[5].blockFormat().rightMargin(), 567 * kScreenUnitsPerTwip);
  const auto tabs = blocks[5].blockFormat().tabPositions();
  ASSERT_EQ(tabs.size(), 2);
  // Tab positions are converted from twips like margins; the second stop's kind must come through
  // as a right tab.
  EXPECT_DOUBLE_EQ(tabs[0].position, 1440 * kScreenUnitsPerTwip);
  EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
  EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
  const auto signature = fragmentsOf(blocks[5]);
  const Fragment& name = fragmentWith(signature, QString::fromUtf8("Núñez"));
  EXPECT_EQ(name.format.background().color(), QColor(255, 255, 0));
  EXPECT_EQ(name.format.fontFamilies().toStringList(), QStringList{"Times New Roman"});
  EXPECT_EQ(name.format.fontPointSize(), 12);
  EXPECT_EQ(fragmentWith(signature, "Firma").format.background().style(), Qt::NoBrush);
}

TEST(RtfReader, ReadsAWordLetterSkippingWhatIsNotText) {
  // This sample is read into the RichText model rather than a QTextDocument, so fields are checked
  // in twips and half points.
  const RichText text = readRtf(readTestData("word_letter.rtf"));
  ASSERT_EQ(text.paragraphs.size(), 4u) << describe(text);
  // plainTextOf joins paragraphs with CRLF, so four paragraphs give three CRLFs.
  EXPECT_EQ(plainTextOf(text),
            QString::fromUtf8("Estimado colega: ¿Cómo está?\r\nPrimer punto\r\nApartado verde\r\n"
                              "enlace. Euro € y €fin."));

  const Paragraph& greeting = text.paragraphs[0];
  EXPECT_EQ(greeting.style.alignment, Alignment::Justified);
  ASSERT_EQ(greeting.runs.size(), 2u);
  EXPECT_EQ(greeting.runs[0].style.font, "Calibri");
  // Size is kept in half points, so 22 is an 11 pt run.
  EXPECT_EQ(greeting.runs[0].style.halfPoints, 22);
  EXPECT_FALSE(greeting.runs[0].style.bold);
  EXPECT_TRUE(greeting.runs[1].style.bold);

  EXPECT_EQ(text.paragraphs[1].style.list, ListStyle::Bullet);
  EXPECT_EQ(text.paragraphs[1].style.leftIndent, 720);
  // A first-line indent of -360 against a 720 left indent leaves the bullet hanging half of the
  // indent to the left.
  EXPECT_EQ(text.paragraphs[1].style.firstLineIndent, -360);
  EXPECT_EQ(text.paragraphs[2].style.list, ListStyle::LowerLetter);
  EXPECT_EQ(text.paragraphs[2].runs[0].style.colour, Rgb{0x008000});
  EXPECT_EQ(text.paragraphs[3].style.list, ListStyle::None);
  EXPECT_TRUE(text.paragraphs[3].runs[0].style.underline);
  EXPECT_EQ(text.paragraphs[3].runs[0].style.colour, Rgb{0x0000FF});
}

TEST(RtfReader, ReadsTheSixNumberingStyles) {
  // Each case is an old-style \pn paragraph numbering group: a bullet level or a body level with
  // one numbering kind.
  const std::pair<const char*, ListStyle> cases[] = {
      {"\\pnlvlblt", ListStyle::Bullet},
      {"\\pnlvlbody\\pndec", ListStyle::Decimal},
      {"\\pnlvlbody\\pnlcltr", ListStyle::LowerLetter},
      {"\\pnlvlbody\\pnucltr", ListStyle::UpperLetter},
      {"\\pnlvlbody\\pnlcrm", ListStyle::LowerRoman},
      {"\\pnlvlbody\\pnucrm", ListStyle::UpperRoman}};
  for (const auto& [words, style] : cases) {
    // \li360 and the \pn group apply to "uno" and carry over to "dos" until \pard resets the
    // paragraph for "tres".
    const std::string markup = std::string("{\\rtf1{\\*\\pn") + words +
                               "{\\pntxta.}}\\li360 uno\\par dos\\par\\pard tres}";
    const RichText text = readRtf(markup);
    ASSERT_EQ(text.paragraphs.size(), 3u) << markup;
    EXPECT_EQ(text.paragraphs[0].style.list, style) << markup;
    EXPECT_EQ(text.paragraphs[1].style.list, style) << markup;
    EXPECT_EQ(text.paragraphs[2].style.list, ListStyle::None) << markup;
  }
}

TEST(RtfReader, SkipsUnknownDestinationsAndToleratesBrokenBraces) {
  // Each pair is malformed or unusual markup and the text it must yield.
  const std::pair<const char*, const char*> cases[] = {
      {"{\\rtf1 a{\\*\\secreto oculto {anidado}}b{\\pict 0102ff}c\\desconocido  d}", "abc d"},
      {"{\\rtf1 uno}}}} dos", "uno"},
      {"{\\rtf1 uno\\par}                    ", "uno"},
      {"{\\rtf1 a{\\*}b\\b c{\\* }d\\i e}", "abc de"},
      {"{\\rtf1 uno {{{\\b dos", "uno dos"},
      {"{\\rtf1 \\u241?\\uc2\\u209??x\\uc0\\u8364 y}", "\xC3\xB1\xC3\x91x\xE2\x82\xACy"},
      {"{\\rtf1 a\\'e1\\'E9\\'zz b\\~c\\{\\}\\\\}",
       "a\xC3\xA1\xC3\xA9zz b\xC2\xA0"
       "c{}\\"},
      {"{\\rtf1 x\\bin3 {}\\y}", "xy"},
  };
  for (const auto& [markup, expected] : cases) {
    EXPECT_EQ(plainTextOf(readRtf(markup)), QString::fromUtf8(expected)) << markup;
  }
}

TEST(RtfReader, ReadsTextThatIsNotRtfAsPlainParagraphs) {
  // Input without an RTF header is plain text: CRLF and a bare LF both split paragraphs, and
  // trailing spaces are dropped.
  const RichText text = readRtf("línea uno\r\nlínea dos\nfin   "_cp);
  ASSERT_EQ(text.paragraphs.size(), 3u);
  EXPECT_EQ(plainTextOf(text), QString::fromUtf8("línea uno\r\nlínea dos\r\nfin"));
}

// Every prefix of a markup opens, and shows no text the whole markup lacks.
TEST(RtfReader, ReadsAMarkupCutAnywhere) {
  // Each prefix, from empty to the whole file, must read without failing.
  for (const std::string& markup :
       {readTestData("wordpad_note.rtf"), readTestData("word_letter.rtf")}) {
    const QString whole = plainTextOf(readRtf(markup));
    QTextDocument document;
    for (std::size_t cut = 0; cut <= markup.size(); ++cut) {
      const std::string_view prefix(markup.data(), cut);
      // The cut may fall inside a control word, an escape or a group; the reader must return at
      // least one paragraph for every cut.
      const RichText text = readRtf(prefix);
      ASSERT_FALSE(text.paragraphs.empty());
      const QString part = plainTextOf(text);
      // A prefix may show less text than the whole, but never different text.
      ASSERT_TRUE(whole.startsWith(part)) << "cut at " << cut << ": " << part.toStdString();
      // One document is refilled on every pass, so filling must also cope with whatever the last
      // cut left.
      fillDocument(document, text);
    }
  }
}

TEST(RtfPlainText, JoinsParagraphsAndLinesWithCrLfInCp1252) {
  // \line and \par both become CRLF and \tab a tab character; the result is code-page bytes,
  // compared with a _cp literal.
  EXPECT_EQ(rtfPlainText("{\\rtf1 Se\\'f1or\\line N\\'fa\\'f1ez\\tab x\\par\\b segundo\\par}"),
            "Señor\r\nNúñez\tx\r\nsegundo"_cp);
  EXPECT_EQ(rtfPlainText(""), "");
}

// A document built through Qt's own cursor with every feature the editors offer.
void buildFullDocument(QTextDocument& document) {
  // The default font is set so characters without a family of their own still name one when
  // written.
  document.setDefaultFont(QFont("Arial", 10));
  QTextCursor cursor(&document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(centred);
  QTextCharFormat title;
  title.setFontFamilies(QStringList{"Times New Roman"});
  title.setFontPointSize(18);
  title.setFontWeight(QFont::Bold);
  cursor.insertText(QString::fromUtf8("Señor Núñez: año ¿acción? ¡Sí!"), title);

  QTextBlockFormat indented;
  indented.setAlignment(Qt::AlignJustify);
  indented.setLeftMargin(1440 * kScreenUnitsPerTwip);
  indented.setRightMargin(720 * kScreenUnitsPerTwip);
  // A negative text indent makes the first line hang left of the margin.
  indented.setTextIndent(-360 * kScreenUnitsPerTwip);
  indented.setTabPositions({QTextOption::Tab(2880 * kScreenUnitsPerTwip, QTextOption::LeftTab),
                            QTextOption::Tab(5760 * kScreenUnitsPerTwip, QTextOption::RightTab),
                            QTextOption::Tab(6480 * kScreenUnitsPerTwip, QTextOption::CenterTab)});
  QTextCharFormat plain;
  plain.setFontFamilies(QStringList{"Arial"});
  plain.setFontPointSize(10);
  // insertBlock takes a char format as well, which becomes the new paragraph's mark format.
  cursor.insertBlock(indented, plain);
  cursor.insertText("Normal ", plain);
  QTextCharFormat marked = plain;
  marked.setFontItalic(true);
  marked.setFontUnderline(true);
  marked.setForeground(QColor(0x80, 0, 0));
  marked.setBackground(QColor(0xFF, 0xFF, 0));
  cursor.insertText("marcado\tcon", marked);
  // A line separator, braces, a backslash and characters that need escaping, all in one paragraph,
  // test the writer's escaping.
  cursor.insertText(QString(QChar::LineSeparator) +
                        "{llaves} y \\barra ***PACNOMBRE*** \xE2\x82\xAC "
                        "\xCE\xA9 fin",
                    plain);

  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  // The paragraph stays empty; only its mark carries the 24 pt size set below.
  cursor.insertBlock(right, plain);  // an empty paragraph in its own size
  QTextCharFormat big = plain;
  big.setFontPointSize(24);
  // setBlockCharFormat changes the mark of the empty block, which is all that gives it a size.
  cursor.setBlockCharFormat(big);

  // One two-item list per numbering style, so every style the writer supports is written.
  for (ListStyle style : {ListStyle::Bullet, ListStyle::Decimal, ListStyle::LowerLetter,
                          ListStyle::UpperLetter, ListStyle::LowerRoman, ListStyle::UpperRoman}) {
    QTextBlockFormat item;
    item.setLeftMargin(720 * kScreenUnitsPerTwip);
    // The property holds twips, matching what the reader stores on list items.
    item.setProperty(kHangingIndentProperty, -360);
    cursor.insertBlock(item, plain);
    // The item text carries the enum's integer, so items of different lists differ.
    cursor.insertText(QString("item %1").arg(static_cast<int>(style)), plain);
    QTextListFormat listFormat;
    listFormat.setStyle(listFormatStyle(style));
    // Indent 0 keeps the list level from adding indentation on top of the 720-twip margin.
    listFormat.setIndent(0);
    QTextList* list = cursor.createList(listFormat);
    cursor.insertBlock(item, plain);
    cursor.insertText("otro", plain);
    // The second block is added to the list explicitly so both items share one list.
    list->add(cursor.block());
  }
}

TEST(RtfCodec, RoundTripKeepsEveryFeature) {
  QTextDocument built;
  buildFullDocument(built);
  for (const std::string& markup :
       {documentRtf(built), readTestData("wordpad_note.rtf"), readTestData("word_letter.rtf")}) {
    QTextDocument first;
    setDocumentRtf(first, markup);
    const std::string written = documentRtf(first);
    QTextDocument second;
    setDocumentRtf(second, written);
    // Reading what was written must give the same features as the first read.
    EXPECT_EQ(describe(first), describe(second)) << written;
    // Writing the reread document must give identical bytes, so the markup reaches a fixed point.
    EXPECT_EQ(documentRtf(second), written);
  }
  QTextDocument reread;
  setDocumentRtf(reread, documentRtf(built));
  // The original Qt-built document, not just a reread one, must survive one pass through the
  // markup.
  EXPECT_EQ(describe(built), describe(reread));
}

// Text pasted into an editor may be indented by levels rather than margins.
TEST(RtfWriter, KeepsIndentLevelsAsLeftIndents) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextBlockFormat levelled;
  // Indent level 2 comes on top of the 720-twip margin, so both must add up in the written left
  // indent.
  levelled.setIndent(2);
  levelled.setLeftMargin(720 * kScreenUnitsPerTwip);
  cursor.setBlockFormat(levelled);
  cursor.insertText("citado");
  cursor.insertBlock(QTextBlockFormat());
  cursor.insertText("punto");
  // The list adds one indent level and no margin, so its item's left indent is exactly one level.
  cursor.createList(QTextListFormat::ListDisc);  // one level by default
  // The document's indent width per level is converted back to twips, the unit readRtf reports.
  const double levelTwips = document.indentWidth() / kScreenUnitsPerTwip;
  const RichText text = readRtf(documentRtf(document));
  ASSERT_EQ(text.paragraphs.size(), 2u);
  EXPECT_EQ(text.paragraphs[0].style.leftIndent, 720 + 2 * levelTwips);
  EXPECT_EQ(text.paragraphs[1].style.leftIndent, levelTwips);
  EXPECT_EQ(text.paragraphs[1].style.list, ListStyle::Bullet);
}

TEST(RtfWriter, WritesSpanishTextAsCp1252Escapes) {
  QTextDocument document;
  QTextCursor(&document).insertText(QString::fromUtf8("Señor Núñez, año ¿qué? ü €"));
  const std::string markup = documentRtf(document);
  // Each Spanish letter must be written as a \' hex escape in code page 1252.
  EXPECT_NE(markup.find("Se\\'f1or N\\'fa\\'f1"
                        "ez, a\\'f1o \\'bfqu\\'e9? \\'fc \\'80"),
            std::string::npos)
      << markup;
  // Every byte of the markup is below 0x80, so the file is pure ASCII.
  for (const char c : markup) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << markup;
  // rtfPlainText returns code-page bytes, so the expected string holds the single bytes of those
  // letters.
  EXPECT_EQ(rtfPlainText(markup),
            "Se\xF1or N\xFA\xF1"
            "ez, a\xF1o \xBFqu\xE9? \xFC \x80");
}

TEST(RtfWriter, KeepsMacroReferencesWholeAndRunsOnOneLine) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat plain;
  plain.setFontPointSize(10);
  QTextCharFormat bold = plain;
  bold.setFontWeight(QFont::Bold);
  bold.setFontFamilies(QStringList{"Courier New"});
  QTextCharFormat red = plain;
  red.setForeground(QColor(255, 0, 0));
  // The macro reference ***PACNOMBRE*** is split over three fragments with different formats.
  cursor.insertText("Paciente ***PAC", plain);
  cursor.insertText("NOM", bold);
  cursor.insertText("BRE*** y ***", plain);
  cursor.insertText("FECHA***, ** suelto *** ", red);
  cursor.insertText("largo texto de una sola linea que no se corta nunca", plain);
  const std::string markup = documentRtf(document);
  // The reference must be written unbroken, taking the style of its first fragment.
  EXPECT_NE(markup.find("Paciente ***PACNOMBRE*** y "), std::string::npos) << markup;
  EXPECT_NE(markup.find("***FECHA***"), std::string::npos) << markup;
  EXPECT_NE(markup.find("largo texto de una sola linea que no se corta nunca"), std::string::npos);
  // No bold control word may appear anywhere, since the only bold text sits inside a macro.
  for (const char* bold : {"\\b ", "\\b\\", "\\b*"}) {
    EXPECT_EQ(markup.find(bold), std::string::npos) << "bold inside a macro takes its first style";
  }
  // The bold run's font goes with the bold, so the font table must not list it.
  EXPECT_EQ(markup.find("Courier"), std::string::npos) << "no font listed that no run uses";
  // The first line is the header with the font table; the checks start after it.
  const std::size_t body = markup.find('\n') + 1;  // after the header line
  for (std::size_t at = markup.find('\n', body); at != std::string::npos;
       at = markup.find('\n', at + 1)) {
    // at - 5 to at - 2 must read "\\par" and at - 1 is the '\r' before the newline, so lines break
    // only after paragraph marks.
    EXPECT_EQ(markup.substr(at - 5, 4), "\\par") << "a line ends only after a paragraph mark";
  }
}

// Rich text is kept as markup: a character the code page lacks is written
// as a Unicode escape and reads back as typed, so rich text needs no refusal.
TEST(RtfWriter, KeepsCharactersOutsideTheCodePageAsTyped) {
  // The string mixes characters inside and outside code page 1252, including one outside the basic
  // plane.
  const QString typed = QString::fromUtf8("Łukasz, Ğ, ß, € y 😀");
  QTextDocument document;
  document.setPlainText(typed);
  const std::string markup = documentRtf(document);
  // trimmed drops the trailing paragraph break, so only the characters are compared.
  EXPECT_EQ(plainTextOf(readRtf(markup)).trimmed(), typed) << markup;
}

TEST(RtfWriter, WritesUniformTextAsOneCompactRun) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat format;
  format.setFontFamilies(QStringList{"Arial"});
  format.setFontPointSize(10);
  cursor.insertText("uno ", format);
  // Two fragments with equal formats must be merged into a single run.
  cursor.insertText("dos", format);  // a second fragment in an equal format
  // Font 0 is the default through \deff0, so the body writes only the size: \fs20 is 20 half
  // points, 10 pt.
  EXPECT_EQ(documentRtf(document),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\uc1\r\n"
            "\\fs20 uno dos\\par\r\n}");
}

TEST(RtfWriter, EndsEveryControlWordBeforeText) {
  // Text of every kind right after a change of formatting, a paragraph's
  // alignment and a list's numbering.
  CharStyle bold;
  bold.bold = true;
  CharStyle big;
  big.halfPoints = 28;
  CharStyle red;
  red.colour = 0xC00000;
  CharStyle italic;
  italic.italic = true;
  CharStyle underline;
  underline.underline = true;
  Paragraph centred;
  centred.style.alignment = Alignment::Centre;
  centred.runs = {{"***MEDNOMBRE***", {}}, {"*", bold},       {"20123456", big}, {".", red},
                  {"(", italic},           {"-x", underline}, {":", {}}};
  Paragraph listed;
  listed.style.list = ListStyle::LowerLetter;
  listed.runs = {{"***FECHA***", red}};
  const std::string markup = writeRtf(RichText{{centred, listed}});
  // Matches a backslash, lower-case letters and an optional signed number, the shape of an RTF
  // control word.
  static const std::regex controlWord(R"(\\[a-z]+-?[0-9]*)");
  for (auto it = std::sregex_iterator(markup.begin(), markup.end(), controlWord);
       it != std::sregex_iterator(); ++it) {
    // The character after each match must delimit the word; "\\fs2820123456" without a space would
    // read as a different size.
    const char next = markup[static_cast<std::size_t>(it->position() + it->length())];
    EXPECT_TRUE(next == ' ' || next == '\\' || next == '{' || next == '}' || next == '\r' ||
                next == ';')
        << it->str() << " runs into '" << next << "' in " << markup;
  }
  // Read back, no delimiting space leaks into the text and the two paragraphs are joined by CRLF.
  EXPECT_EQ(rtfPlainText(markup), "***MEDNOMBRE****20123456.(-x:\r\n***FECHA***");
}

TEST(RtfWriter, WritesEachListInTheListTableSoItReadsBackWithoutTheOldNumbering) {
  auto item = [](ListStyle list, const char* words) {
    Paragraph p;
    p.style.list = list;
    p.runs.push_back({words, {}});
    return p;
  };
  const RichText text{
      {item(ListStyle::LowerLetter, "a uno"), item(ListStyle::LowerLetter, "a dos"),
       item(ListStyle::None, "entre listas"), item(ListStyle::UpperRoman, "romano"),
       item(ListStyle::Decimal, "numero"), item(ListStyle::Bullet, "punto"),
       item(ListStyle::LowerRoman, "romano chico"), item(ListStyle::None, "otra vez"),
       item(ListStyle::LowerLetter, "letra a de nuevo"), item(ListStyle::UpperLetter, "letra A")}};
  const std::string markup = writeRtf(text);
  // One list for each stretch of paragraphs, so a list after another counts anew.
  EXPECT_NE(markup.find("{\\*\\listtable{\\list\\listtemplateid1"), std::string::npos) << markup;
  // The seventh stretch gets the seventh override, the last one written.
  EXPECT_NE(markup.find("{\\listoverride\\listid7\\listoverridecount0\\ls7}}"), std::string::npos)
      << markup;
  // With seven lists there must be no eighth override.
  EXPECT_EQ(markup.find("\\ls8"), std::string::npos) << markup;
  // Readers that know only the list table see every style.
  const std::string tableOnly =
      std::regex_replace(markup, std::regex(R"(\{\\\*\\pn[^{}]*(\{[^{}]*\})?\})"), "");
  ASSERT_EQ(tableOnly.find("\\pn"), std::string::npos) << tableOnly;
  // Reading markup with only the list table must still give each paragraph its style.
  const RichText back = readRtf(tableOnly);
  ASSERT_EQ(back.paragraphs.size(), text.paragraphs.size());
  for (std::size_t i = 0; i < text.paragraphs.size(); ++i) {
    EXPECT_EQ(back.paragraphs[i].style.list, text.paragraphs[i].style.list) << i;
  }
  // Writing what was read back reproduces the markup byte for byte.
  EXPECT_EQ(writeRtf(back), markup);
}

TEST(RtfReader, ReadsATableRowWithATabBetweenCellsOnly) {
  // A row as LibreOffice writes it (every cell then the row ended, a third
  // cell empty), and one as Word writes it (the row's end in a group of its own).
  const std::string markup =
      "{\\rtf1\\ansi\\trowd\\cellx541\\cellx1337\\cellx2000\\pard\\plain \\intbl{\\loch\nUno}\\cell"
      "\\pard\\plain \\intbl{\\loch\nDos}\\cell\\pard\\plain \\intbl\\cell\\row\\pard"
      "\\trowd\\cellx541\\pard\\plain \\intbl{Tres\\cell }{\\trowd\\cellx541\\row }"
      "\\pard\\plain Fin\\par}";
  // Cells are joined by tabs with none after the last, so the empty third cell leaves a trailing
  // tab; each row ends in CRLF.
  EXPECT_EQ(rtfPlainText(markup), "Uno\tDos\t\r\nTres\r\nFin");
}

}  // namespace
}  // namespace rt
