/*
 * Drives RtfControl, which ties a QTextEdit to numbered tool widgets and to window and file
 * services, as a user would. The fixture builds labels, buttons, radio buttons, check boxes and
 * combo boxes, registers each by tool number with setOption, then attaches the editor and loads a
 * sample note. Tests move the cursor and call takeEvent so the tools refresh, or click a widget
 * and call takeToolAccepted so the control applies it. FakeWindows records each request and keeps
 * its callback, so a test can answer as the user. Results are checked in the editor's formats and
 * by reading back control.markup().
 */
#include "platform/ui/rich_text/rtf_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/base/message_hook.h"
#include "platform/base/testing/power_cut_files.h"
#include "platform/ui/rich_text/rich_text_document.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "rich_text_describe.h"

namespace rt {
namespace {

// Records what the control asked of its windows; the test confirms them.
class FakeWindows : public RtfToolWindows, public RtfFileServices {
 public:
  // Records the text the find window would start with.
  void openFind(RtfControl&, const QString& initial) override { findOpened = initial; }
  void openReplace(RtfControl&, const QString& initial) override { replaceOpened = initial; }
  // The callback is kept so a test can later call it with the stops the user picked.
  void openTabStops(const std::vector<TabStop>& current, TabStopsChosen chosen) override {
    tabsShown = current;
    tabsChosen = std::move(chosen);
  }
  void openIndents(const Indents& current, IndentsChosen chosen) override {
    indentsShown = current;
    indentsChosen = std::move(chosen);
  }
  // Keeping the callback lets a test open any path, including one that does not exist.
  void chooseFileToOpen(FileChosen chosen) override { openChosen = std::move(chosen); }
  void chooseFileToSave(const std::string&, FileChosen chosen) override {
    saveChosen = std::move(chosen);
  }
  // Only the markup is recorded; printing is judged by receiving the same markup the control
  // holds.
  void print(const std::string& markup, const std::string&) override { printed = markup; }

  // Optional, so a request with empty text can be told apart from no request at all.
  std::optional<QString> findOpened, replaceOpened;
  std::vector<TabStop> tabsShown;
  TabStopsChosen tabsChosen;
  Indents indentsShown;
  IndentsChosen indentsChosen;
  FileChosen openChosen, saveChosen;
  std::string printed;
};

// Widgets are kept in maps keyed by tool number so press and choose can look a tool up by number.
class RtfControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(600, 400);
    editor = new QTextEdit(&window);
    editor->resize(500, 300);
    // Tools 1 to 4 are labels the control writes into; 5 to 17 are command buttons.
    for (int tool = 1; tool <= 4; ++tool) display[tool] = new QLabel(&window);
    for (int tool = 5; tool <= 17; ++tool) command[tool] = new QPushButton(&window);
    alignment = new QWidget(&window);
    // The four radio buttons share one parent, which is registered as tool 18.
    for (int i = 0; i < 4; ++i) choice[i] = new QRadioButton(alignment);
    for (int tool : {20, 25, 26, 27}) toggle[tool] = new QCheckBox(&window);
    // Tools 21 to 24, 28 and 29 are combo boxes; the control fills their entries.
    for (int tool : {21, 22, 23, 24, 28, 29}) list[tool] = new QComboBox(&window);
    // The font name and size boxes take typed entries as well as listed ones.
    list[22]->setEditable(true);
    list[23]->setEditable(true);

    for (int tool = 1; tool <= 4; ++tool) control.setOption(tool, display[tool]);
    for (int tool = 5; tool <= 17; ++tool) control.setOption(tool, command[tool]);
    control.setOption(18, alignment);
    control.setOption(19, choice[3]);
    for (auto& [tool, box] : toggle) control.setOption(tool, box);
    for (auto& [tool, box] : list) control.setOption(tool, box);
    // The file name given here is what tool 1 shows and what saving writes to.
    control.attachControl(editor, 0, "nota.rtf");
    control.setMarkup(testing::readTestData("wordpad_note.rtf"));
  }

  // Puts the cursor on (or selects) the first occurrence of `text`.
  void select(const QString& text, bool whole = true) {
    QTextCursor found = editor->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    // With `whole` false the cursor lands one character into the match with no selection, so tools
    // show that character's format.
    if (!whole) found.setPosition(found.selectionStart() + 1);
    editor->setTextCursor(found);
    // Moving the cursor alone does not update the tools; takeEvent makes the control refresh them.
    control.takeEvent();
  }

  void choose(int tool, const QString& entry) {
    QComboBox* box = list[tool];
    const int index = box->findText(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    // Only the combo box changes here; the control acts on it when takeToolAccepted follows.
    box->setCurrentIndex(index);
    control.takeToolAccepted(tool);
  }

  // What the window does when the user clicks a tool's button: the click, then
  // the accepted event, which reaches the control.
  void press(int tool) {
    // Combo boxes and radio buttons have no click here; for them only the accepted event reaches
    // the control.
    if (command.count(tool)) command[tool]->click();
    if (toggle.count(tool)) toggle[tool]->click();
    control.takeToolAccepted(tool);
  }

  void pressChoice(int index) {
    choice[index]->click();
    control.takeToolAccepted(18);
  }

  QTextCharFormat formatAt(const QString& text) {
    QTextCursor at = editor->document()->find(text);
    // A cursor's char format is that of the character before it, so start + 1 gives the match's
    // first character.
    at.setPosition(at.selectionStart() + 1);
    return at.charFormat();
  }

  FakeWindows windows;
  // Declared after windows so the fakes exist when the control is built; window comes later, so it
  // and its widgets are destroyed before the control.
  RtfControl control{&windows, &windows};
  QWidget window;
  QTextEdit* editor;
  std::map<int, QLabel*> display;
  std::map<int, QPushButton*> command;
  QWidget* alignment;
  QRadioButton* choice[4];
  std::map<int, QCheckBox*> toggle;
  std::map<int, QComboBox*> list;
};

TEST_F(RtfControlTest, ToolStatesFollowTheTextAtTheCursor) {
  // Six list styles are offered; the colour box holds 17 entries ending in Automatic, each with an
  // icon.
  EXPECT_EQ(list[21]->count(), 6);
  EXPECT_EQ(list[23]->itemText(0), "8");
  ASSERT_EQ(list[28]->count(), 17);
  EXPECT_EQ(list[28]->itemText(16), "Automatic");
  EXPECT_FALSE(list[28]->itemIcon(0).isNull());
  EXPECT_EQ(display[1]->text(), "nota.rtf");

  select("Informe", false);
  // The title is bold, centred and 14 pt, and the second radio button is the centre choice.
  EXPECT_TRUE(toggle[25]->isChecked());
  EXPECT_TRUE(choice[1]->isChecked());
  EXPECT_EQ(list[23]->currentText(), "14");
  EXPECT_EQ(list[22]->currentText(), "Arial");
  EXPECT_EQ(display[2]->text(), "1");
  EXPECT_EQ(display[3]->text(), "2");

  select(QString::fromUtf8("diagnóstico"), false);
  EXPECT_FALSE(toggle[25]->isChecked());
  EXPECT_TRUE(choice[0]->isChecked());
  // The red word shows Red for colour and Automatic for background, since it has none.
  EXPECT_EQ(list[28]->currentText(), "Red");
  EXPECT_EQ(list[29]->currentText(), "Automatic");
  EXPECT_EQ(list[23]->currentText(), "11");
  EXPECT_FALSE(toggle[20]->isChecked());

  select("cursiva", false);
  EXPECT_TRUE(toggle[26]->isChecked());
  select("Reposo", false);
  // A bullet item turns the bullet toggle on and names its style in box 21.
  EXPECT_TRUE(toggle[20]->isChecked());
  EXPECT_EQ(list[21]->currentText(), "Bullets");
  select("Control", false);
  EXPECT_EQ(list[21]->currentText(), "Arabic numbers");
  select(QString::fromUtf8("Núñez"), false);
  EXPECT_EQ(list[29]->currentText(), "Yellow");
  EXPECT_EQ(list[22]->currentText(), "Times New Roman");
}

TEST_F(RtfControlTest, CharacterToolsApplyToTheSelectionOnly) {
  select("Paciente");
  // Each tool acts only on the selected word; the next word keeps its format.
  press(25);  // bold on
  choose(23, "20");
  choose(28, "Blue");
  choose(29, "Lime");
  press(27);
  list[22]->setEditText("Courier New");
  // A typed font name takes effect only when the box's tool is accepted.
  control.takeToolAccepted(22);

  const QTextCharFormat changed = formatAt("Paciente");
  EXPECT_EQ(changed.fontWeight(), QFont::Bold);
  EXPECT_EQ(changed.fontPointSize(), 20);
  EXPECT_EQ(changed.foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(changed.background().color(), QColor(0, 255, 0));
  EXPECT_TRUE(changed.fontUnderline());
  EXPECT_EQ(changed.fontFamilies().toStringList(), QStringList{"Courier New"});
  const QTextCharFormat untouched = formatAt("pendiente");
  EXPECT_NE(untouched.fontWeight(), QFont::Bold);
  EXPECT_EQ(untouched.fontPointSize(), 11);

  // Automatic removes the colour and highlight instead of storing black or white.
  choose(28, "Automatic");
  choose(29, "Automatic");
  EXPECT_EQ(formatAt("Paciente").foreground().style(), Qt::NoBrush);
  EXPECT_EQ(formatAt("Paciente").background().style(), Qt::NoBrush);
  // The red word outside the selection keeps its colour.
  EXPECT_EQ(formatAt(QString::fromUtf8("diagnóstico")).foreground().color(), QColor(255, 0, 0));

  const RichText text = readRtf(control.markup());
  EXPECT_EQ(text.paragraphs[1].runs[0].style.font, "Courier New");
  // 40 half points is the 20 pt chosen above.
  EXPECT_EQ(text.paragraphs[1].runs[0].style.halfPoints, 40);
  EXPECT_FALSE(text.paragraphs[1].runs[0].style.colour.has_value());
}

TEST_F(RtfControlTest, ParagraphToolsApplyToEveryParagraphTouched) {
  // The selection runs from the title into the body, so both paragraphs are touched.
  QTextCursor both = editor->document()->find("Informe");
  QTextCursor end = editor->document()->find("Paciente");
  both.setPosition(end.selectionEnd(), QTextCursor::KeepAnchor);
  editor->setTextCursor(both);

  pressChoice(2);
  EXPECT_EQ(editor->document()->begin().blockFormat().alignment(), Qt::AlignRight);
  EXPECT_EQ(editor->document()->begin().next().blockFormat().alignment(), Qt::AlignRight);
  pressChoice(3);
  EXPECT_EQ(alignmentAt(editor->textCursor()), Alignment::Justified);

  // Choosing a style both sets it and numbers every touched paragraph in one list.
  choose(21, "Upper Roman numbers");  // a style numbers the paragraphs
  const QTextBlock first = editor->document()->begin();
  ASSERT_NE(first.textList(), nullptr);
  EXPECT_EQ(first.textList(), first.next().textList());
  EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListUpperRoman);
  EXPECT_TRUE(toggle[20]->isChecked());
  press(20);  // bullets off
  EXPECT_EQ(editor->document()->begin().textList(), nullptr);
  // Turning bullets off also clears the list's left margin.
  EXPECT_EQ(editor->document()->begin().blockFormat().leftMargin(), 0);
  press(20);  // bullets on, in the chosen style
  // Turning them on again uses the last chosen style, not the default bullets.
  EXPECT_EQ(listStyleAt(editor->textCursor()), ListStyle::UpperRoman);

  press(16);
  ASSERT_TRUE(windows.tabsChosen);
  // Stops are given out of order; the stored paragraphs list them sorted by position.
  windows.tabsChosen({{2880, TabKind::Right}, {720, TabKind::Left}});
  press(17);
  ASSERT_TRUE(windows.indentsChosen);
  // Shown in the order left, right, first line: the numbered paragraphs' 360 left and -360 hanging
  // indent.
  EXPECT_EQ(windows.indentsShown, (Indents{360, 0, -360}));
  windows.indentsChosen(Indents{1440, 720, -360});

  const RichText text = readRtf(control.markup());
  for (int p : {0, 1}) {
    const ParagraphStyle& style = text.paragraphs[static_cast<std::size_t>(p)].style;
    EXPECT_EQ(style.tabs, (std::vector<TabStop>{{720, TabKind::Left}, {2880, TabKind::Right}}));
    EXPECT_EQ(style.leftIndent, 1440);
    EXPECT_EQ(style.rightIndent, 720);
    EXPECT_EQ(style.firstLineIndent, -360);
    EXPECT_EQ(style.alignment, Alignment::Justified);
  }
  // The third paragraph was not selected, so it gets no tab stops.
  EXPECT_TRUE(text.paragraphs[2].style.tabs.empty());
}

TEST_F(RtfControlTest, EditingToolsPasteUndoAndRedo) {
  // With the undo history empty, undo (14) and tool 11 both start disabled.
  editor->document()->clearUndoRedoStacks();
  control.takeEvent();
  EXPECT_FALSE(command[14]->isEnabled());
  EXPECT_FALSE(command[11]->isEnabled());

  QGuiApplication::clipboard()->setText("***PACNOMBRE***");
  select("pendiente");
  // A selection and text on the clipboard enable tools 11 and 13.
  EXPECT_TRUE(command[11]->isEnabled());
  EXPECT_TRUE(command[13]->isEnabled());
  press(13);
  EXPECT_FALSE(editor->toPlainText().contains("pendiente"));
  // The paste keeps the default colour; the two spaces are \cf0's delimiter then the text's own
  // space.
  EXPECT_NE(control.markup().find("\\cf0  ***PACNOMBRE***."), std::string::npos)
      << control.markup();

  EXPECT_TRUE(command[14]->isEnabled());
  press(14);
  EXPECT_TRUE(editor->toPlainText().contains("pendiente"));
  EXPECT_TRUE(command[15]->isEnabled());
  press(15);
  EXPECT_FALSE(editor->toPlainText().contains("pendiente"));

  // A read-only editor disables paste and undo even though undo history exists.
  editor->setReadOnly(true);
  control.takeEvent();
  EXPECT_FALSE(command[13]->isEnabled());
  EXPECT_FALSE(command[14]->isEnabled());
}

// HTML pasted from an office program gives "transparent" backgrounds and
// colours as clear brushes: stored, they are no highlight and no colour of
// their own, and a partly clear one is the colour it shows on the page.
TEST_F(RtfControlTest, PastedHtmlKeepsTheColoursItShows) {
  struct Case {
    const char* html;
    std::optional<Rgb> colour;
    std::optional<Rgb> highlight;
  };
  // Each case is HTML an office program might put on the clipboard, with the colour and highlight
  // expected once stored.
  const Case cases[] = {
      {"<p style=\"background: transparent\">Pegado</p>", {}, {}},
      {"<p>Pegado</p>", {}, {}},
      {"<span style=\"background-color: transparent; color: transparent\">Pegado</span>", {}, {}},
      {"<table><tr><td style=\"background: transparent\">Pegado</td></tr></table>", {}, {}},
      {"<span style=\"background-color: rgba(255, 0, 0, 0.5); color: #000080\">Pegado</span>",
       0x000080, 0xFF8080},
      {"<span style=\"background-color: yellow\">Pegado</span>", {}, 0xFFFF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    control.setMarkup("");
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* offered = new QMimeData;
    offered->setText("Pegado");
    offered->setHtml(QString::fromUtf8(c.html));
    QGuiApplication::clipboard()->setMimeData(offered);
    press(13);
    const RichText stored = readRtf(control.markup());
    std::optional<CharStyle> pasted;
    for (const Paragraph& paragraph : stored.paragraphs) {
      for (const TextRun& run : paragraph.runs) {
        // The last run containing the pasted word is the one checked.
        if (run.text.contains("Pegado")) pasted = run.style;
      }
    }
    ASSERT_TRUE(pasted) << control.markup();
    EXPECT_EQ(pasted->colour, c.colour) << control.markup();
    EXPECT_EQ(pasted->highlight, c.highlight) << control.markup();
  }
}

// Text pasted from an office program that gives it no size is stored at the
// size typed text has in the box, not at the box's screen font (8 points
// here); a size the source gives stays.
TEST_F(RtfControlTest, PastedTextWithoutASizeTakesTheSizeTypedTextHas) {
  QFont small = editor->font();
  small.setPointSize(8);
  editor->setFont(small);
  // The editor's screen font is now 8 pt, the size pasted text must not take.
  ASSERT_EQ(editor->document()->defaultFont().pointSize(), 8);
  struct Case {
    const char* html;
    int halfPoints;  // 0: the size typed text has
  };
  const Case cases[] = {
      {"<p>Pegado</p>", 0},
      {"<p><span style=\"font-family: Arial; font-weight: 700\">Pegado</span></p>", 0},
      {"<p>Uno</p><p>Pegado</p>", 0},
      {"<p><span style=\"font-size: 14pt\">Pegado</span></p>", 28},
  };
  // What a run holding `text` is stored at.
  auto storedSize = [&](const QString& text) {
    for (const Paragraph& paragraph : readRtf(control.markup()).paragraphs) {
      for (const TextRun& run : paragraph.runs) {
        if (run.text.contains(text)) return run.style.halfPoints;
      }
    }
    // -1 marks a word not found, which fails every comparison below.
    return -1;
  };
  // Each case runs on an empty note and on one whose text is already 10 pt.
  for (const char* markup : {"", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Antes\\par}"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(markup) + " " + c.html);
      control.setMarkup(markup);
      editor->moveCursor(QTextCursor::End);
      // Typed text shows the size a paste without its own size should take.
      QTest::keyClicks(editor, "Escrito ");
      const int typed = storedSize("Escrito");
      ASSERT_GT(typed, 0) << control.markup();
      // 16 half points is the 8 pt screen font, so the typed size must differ for the test to tell
      // the two apart.
      ASSERT_NE(typed, 16);
      auto* offered = new QMimeData;
      offered->setText("Pegado");
      offered->setHtml(QString::fromUtf8(c.html));
      QGuiApplication::clipboard()->setMimeData(offered);
      press(13);
      EXPECT_EQ(storedSize("Pegado"), c.halfPoints == 0 ? typed : c.halfPoints) << control.markup();
      // One undo must remove the whole paste, not only part of it.
      press(14);  // Undo takes the paste back whole
      EXPECT_FALSE(editor->toPlainText().contains("Pegado"));
    }
  }
}

TEST_F(RtfControlTest, FindAndReplaceThroughTheirWindows) {
  select("consulta");
  press(9);
  EXPECT_EQ(windows.findOpened, "consulta");
  press(10);
  EXPECT_EQ(windows.replaceOpened, "consulta");

  editor->moveCursor(QTextCursor::Start);
  // Default options ignore case, so the first match may be upper case inside the macro.
  EXPECT_TRUE(control.findNext("RE", {}));
  EXPECT_EQ(editor->textCursor().selectedText(), "RE");  // in ***PACNOMBRE***
  // With case matched, no lower-case "re" follows the cursor.
  EXPECT_FALSE(control.findNext("RE", {.matchCase = true, .wholeWord = false, .backwards = false}));
  editor->moveCursor(QTextCursor::Start);
  // The first call only selects the match; the second replaces it and returns false when no
  // further match exists.
  EXPECT_TRUE(control.replaceNext("reposo", "Descanso", {}));   // selects the first
  EXPECT_FALSE(control.replaceNext("reposo", "Descanso", {}));  // replaces it, none further
  EXPECT_TRUE(editor->toPlainText().contains("Descanso relativo"));
  const auto lowerAs = editor->toPlainText().count(u'a');
  // replaceAll returns how many it replaced, which must equal the lower-case count.
  EXPECT_EQ(control.replaceAll("a", "A", {.matchCase = true}), lowerAs);
  EXPECT_EQ(editor->toPlainText().count(u'a'), 0);
  // One undo restores every replacement, so replaceAll is a single undo step.
  editor->undo();
  EXPECT_TRUE(editor->toPlainText().contains("Descanso relativo"));
}

TEST_F(RtfControlTest, FileToolsReadWriteAndReportFailures) {
  {
    // Synced before it takes its name: a power cut never leaves it empty.
    rt::testing::PowerCutFiles cuts;
    // PowerCutFiles watches file writes; one lasting file and no problems mean the save survives a
    // power cut.
    press(7);  // save to the attached file name
    EXPECT_EQ(cuts.problems(), std::vector<std::string>{});
    EXPECT_EQ(cuts.lasting(), 1);
  }
  const std::string saved = [] {
    std::ifstream in("nota.rtf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(saved, control.markup());
  // Tool 4 shows the modified marker, empty after a good save.
  EXPECT_EQ(display[4]->text(), "");

  press(5);  // new
  EXPECT_TRUE(editor->document()->isEmpty());
  EXPECT_EQ(display[1]->text(), "");

  press(6);
  ASSERT_TRUE(windows.openChosen);
  windows.openChosen("nota.rtf");
  EXPECT_TRUE(editor->toPlainText().startsWith("Informe de consulta"));
  EXPECT_EQ(display[1]->text(), "nota.rtf");

  std::vector<std::string> messages;
  // The handler records each message instead of showing it and answers Ok.
  const MessageHandler previous = setMessageHandler([&](const MessageRequest& request) {
    messages.push_back(request.text.cp1252());
    return button::Ok;
  });
  // A failed open must leave the current text in place.
  windows.openChosen("no-existe.rtf");
  EXPECT_TRUE(editor->toPlainText().startsWith("Informe de consulta")) << "nothing lost";
  // A path inside a missing folder makes the next save fail.
  control.attachControl(editor, 0, "carpeta-inexistente/nota.rtf");
  editor->insertPlainText("x");
  press(7);
  EXPECT_EQ(display[4]->text(), "*") << "still modified after a failed save";
  setMessageHandler(previous);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "No se pudo abrir el archivo no-existe.rtf.");
  EXPECT_EQ(messages[1], "No se pudo guardar el archivo carpeta-inexistente/nota.rtf.");

  // Printing hands over the same markup the control holds.
  press(8);
  EXPECT_EQ(windows.printed, control.markup());
}

using testing::describe;

// Typed key by key into the text; "\n" is the Enter key.
void typeKeys(QTextEdit* editor, const QString& keys) {
  // Splitting on '\n' gives one piece more than there are Enters, and empty pieces for consecutive
  // Enters.
  const QStringList lines = keys.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, lines[i]);
  }
}

// The tool bar's size and bold, then "Uno.", Enter, Enter, "Dos.": the empty
// paragraph and what follows it keep the format, as a word processor does,
// and so does the markup: read back, the empty paragraph types in it too.
TEST_F(RtfControlTest, EnterKeepsTheFormatThroughAnEmptyParagraphAndTheMarkup) {
  for (const char* size : {"12", "20"}) {
    SCOPED_TRACE(size);
    control.setMarkup("");
    editor->setFocus();
    choose(23, size);
    press(25);
    // Two Enters leave an empty paragraph between "Uno." and what follows.
    typeKeys(editor, "Uno.\n\n");
    EXPECT_EQ(list[23]->currentText(), size) << "the tool bar after Enter, Enter";
    EXPECT_TRUE(toggle[25]->isChecked());
    typeKeys(editor, "Dos.");
    const double points = QString(size).toDouble();
    // Three blocks: "Uno.", the empty one and "Dos.".
    ASSERT_EQ(editor->document()->blockCount(), 3) << describe(*editor->document());
    EXPECT_EQ(formatAt("Dos.").fontPointSize(), points);
    EXPECT_EQ(formatAt("Dos.").fontWeight(), QFont::Bold);
    const QTextBlock empty = editor->document()->begin().next();
    EXPECT_EQ(empty.charFormat().fontPointSize(), points) << "the empty paragraph's mark";
    EXPECT_EQ(empty.charFormat().fontWeight(), QFont::Bold);

    const std::string typed = describe(*editor->document());
    // Loading the control's own markup must give back the same document.
    control.setMarkup(control.markup());
    EXPECT_EQ(describe(*editor->document()), typed) << control.markup();
    QTextCursor inEmpty(editor->document()->begin().next());
    editor->setTextCursor(inEmpty);
    typeKeys(editor, "Tres");
    EXPECT_EQ(formatAt("Tres").fontPointSize(), points) << "typed into the empty one read back";
    EXPECT_EQ(formatAt("Tres").fontWeight(), QFont::Bold);
    // The fixture carries across iterations, so bold is switched off before the next size.
    press(25);  // bold off again for the next case
  }
}

// Enter first in an empty note: the blank line is there, stored and read back.
TEST_F(RtfControlTest, AnEmptyFirstParagraphIsKept) {
  control.setMarkup("");
  editor->setFocus();
  // Enter first gives an empty paragraph before "Dos.".
  typeKeys(editor, "\nDos.");
  ASSERT_EQ(editor->document()->blockCount(), 2);
  EXPECT_EQ(editor->document()->begin().text(), "");
  const RichText stored = readRtf(control.markup());
  ASSERT_EQ(stored.paragraphs.size(), 2u) << control.markup();
  // The empty paragraph is stored with no runs but still counts as a paragraph.
  EXPECT_TRUE(stored.paragraphs[0].runs.empty());
  ASSERT_EQ(stored.paragraphs[1].runs.size(), 1u);
  EXPECT_EQ(stored.paragraphs[1].runs[0].text, "Dos.");
  control.setMarkup(control.markup());
  EXPECT_EQ(editor->toPlainText(), "\nDos.");
}

// Enter in an empty numbered paragraph ends the list; the format stays.
TEST_F(RtfControlTest, EnterInAnEmptyNumberedParagraphEndsTheList) {
  control.setMarkup("");
  editor->setFocus();
  choose(23, "20");
  press(20);
  // The second Enter lands in an empty numbered item, which ends the list instead of adding a new
  // item, so only two blocks remain.
  typeKeys(editor, "Uno.\n\nDos.");
  ASSERT_EQ(editor->document()->blockCount(), 2) << describe(*editor->document());
  EXPECT_NE(editor->document()->begin().textList(), nullptr);
  EXPECT_EQ(editor->document()->lastBlock().textList(), nullptr);
  // The paragraph after the list keeps the chosen size.
  EXPECT_EQ(formatAt("Dos.").fontPointSize(), 20);
}

TEST_F(RtfControlTest, ReleaseLetsGoOfTheControls) {
  control.release();
  select("Paciente");
  press(25);
  EXPECT_NE(formatAt("Paciente").fontWeight(), QFont::Bold) << "the released tool does nothing";
  // After release the control holds no markup.
  EXPECT_EQ(control.markup(), "");
  // The editor is deleted before the control; takeEvent must not touch it.
  delete editor;  // the window may go first
  control.takeEvent();
}

}  // namespace
}  // namespace rt
