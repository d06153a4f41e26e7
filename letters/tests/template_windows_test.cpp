// The templates' list and form: the preview follows the current row, a
// search finds a word of a template's text, F2 puts a macro's reference over
// the selection, a viewed template saves nothing, and a template whose markup
// passes the limit is refused with the form left open.
#include "letters/template_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>

#include "core/shapes/export_handover.h"
#include "letters/macro_windows.h"
#include "letters/tests/letter_fixture.h"
#include "platform/base/procedures.h"

namespace letters {
namespace {

using catalogs::testing::columnTexts;
using catalogs::testing::selectedText;
using catalogs::testing::selectRow;
using core::testing::Probed;
using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
using testing::cp;
using testing::plainOf;

// Wraps words in a minimal RTF document: an Arial font table, size 20 half-points, then the words
// in code page 1252 with each byte above 127 written as a \'hh escape, e.g. "ó" (0xF3) becomes
// \'f3. Bytes up to 127 go in as they are, so the words must hold no braces or backslashes.
std::string rtf(const char* utf8Words) {
  std::string markup = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  // Iterating as unsigned char keeps bytes above 127 positive where char is signed, so the test
  // below sees them.
  for (unsigned char c : cp(utf8Words)) {
    if (c > 127) {
      // Eight bytes hold the four-character escape and its terminator.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", c);
      markup += hex;
    } else {
      markup += static_cast<char>(c);
    }
  }
  // The closing \par ends the paragraph before the group closes.
  return markup + "\\par}";
}

class TemplateWindows : public testing::LetterWindows {};

TEST_F(TemplateWindows, ThePreviewFollowsTheRowAndASearchFindsAWordOfTheText) {
  onLetterThread([&] {
    addTemplate("Alta", rtf("Se otorga el alta al paciente."));
    addTemplate("Certificado", rtf("Certifico que concurrió a la consulta."));
    addTemplate("Derivación"_cp, rtf("Derivo al paciente a cardiología."));
    // The third argument marks this template so it is left out of the list, which the first probe
    // checks by reading only three names.
    addTemplate("Vieja", rtf("Ya no se usa."), 1);
    WindowScript dialogs;
    // Runs when the search dialog opens. It picks the "Texto" field, posts Accepted so the choice
    // takes effect before the value is typed, then searches.
    dialogs.on("Busqueda...", [](rt::WindowDriver& w) {
      auto* fields = w.control<QComboBox>("?SEARCHFIELDS");
      fields->setCurrentIndex(fields->findText("Texto"));
      w.post(rt::event::Accepted, fields);
      w.control<QLineEdit>("?SEARCHVALUE")->setText(QString::fromUtf8("cardiología"));
      click(w, "?FIND");
    });
    // Probes run in the order given while Run drives the list; each sees the window after the
    // previous probe's events have been handled.
    Probed<TemplateList> list;
    list.probe([&](catalogs::CatalogList& l) {
      EXPECT_EQ(columnTexts(l, 1),
                (std::vector<std::string>{"Alta", "Certificado", cp("Derivación")}));
      // Fails only when the text column is hidden yet still has a width.
      EXPECT_FALSE(l.browser().list()->isColumnHidden(2) && l.browser().list()->columnWidth(2) > 0);
      // On opening, the first row is current and the preview shows its markup as plain words.
      EXPECT_EQ(plainOf(l.control<QTextEdit>("?PREVIEW")), "Se otorga el alta al paciente.");
      selectRow(l, 1);
    });
    list.probe([&](catalogs::CatalogList& l) {
      EXPECT_EQ(plainOf(l.control<QTextEdit>("?PREVIEW")),
                cp("Certifico que concurrió a la consulta."));
      testing::screenShot(l.window(), "template-list");
      selectRow(l, 0);
      // Row 0 is current when Ctrl+B opens the search, so ending on row 2 shows the search moved
      // the selection by a word of the text, not of the name.
      QTest::keyClick(l.browser().list(), Qt::Key_B, Qt::ControlModifier);
    });
    list.probe([&](catalogs::CatalogList& l) {
      EXPECT_EQ(selectedText(l, 1), cp("Derivación"));
      EXPECT_EQ(plainOf(l.control<QTextEdit>("?PREVIEW")), cp("Derivo al paciente a cardiología."));
      click(l, "?CLOSE");
    });
    list.Run();
    // No pending handler means the search dialog did open and ran its script.
    EXPECT_EQ(dialogs.pending(), 0);
  });
}

TEST_F(TemplateWindows, F2PutsTheChosenMacrosReferenceOverTheSelection) {
  onLetterThread([&] {
    // Macros list by description, so "FNombre del Profesional" comes before "Nombre del Paciente"
    // and row 0 is MEDNOMBRE.
    addMacro("PACNOMBRE", "Nombre del Paciente", 1);
    addMacro("MEDNOMBRE", "FNombre del Profesional", 1);
    WindowScript lists;
    lists.on("Examinando el archivo de Macros", [](rt::WindowDriver& w) {
      auto& list = dynamic_cast<catalogs::CatalogList&>(w);
      selectRow(list, 0);  // "FNombre del Profesional" comes first
      // Posting NewSelection lets the list act on the row change before Select is clicked.
      w.post(rt::event::NewSelection, list.browser().list());
      click(w, "?SELECT");
    });
    // The form reads the request when it opens, so setting Insert first makes it an add form
    // titled "Agregando Registro".
    rt::ThreadRequest() = core::request::Insert;
    Probed<TemplateForm> form;
    form.probe([](core::RecordForm& f) {
      EXPECT_EQ(f.window()->windowTitle(), "Agregando Registro");
      f.control<QLineEdit>("?NMA:DESCRIPCION")->setText("Saludo");
      auto* text = f.control<QTextEdit>("?NMA:TEXTO");
      text->setPlainText("Atte. XXX, fin");
      QTextCursor cursor = text->textCursor();
      // Positions 6 to 9 select "XXX" in "Atte. XXX, fin" ("Atte. " is six characters); this is
      // the text the reference replaces.
      cursor.setPosition(6);
      cursor.setPosition(9, QTextCursor::KeepAnchor);
      text->setTextCursor(cursor);
      text->setFocus();
      QTest::keyClick(text, Qt::Key_F2);
    });
    form.probe([](core::RecordForm&) {});  // the paste the lookup posted
    form.probe([](core::RecordForm& f) {
      EXPECT_EQ(plainOf(f.control<QTextEdit>("?NMA:TEXTO")), "Atte. ***MEDNOMBRE***, fin");
      testing::screenShot(f.window(), "template-form");
      // The reference is left on the clipboard, so the insertion passes through it.
      EXPECT_EQ(QApplication::clipboard()->text(), "***MEDNOMBRE***");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    EXPECT_EQ(lists.pending(), 0);
    // Clearing the buffer and setting code 1 fetches the only template by key NMA01. Its text is
    // stored as markup, so the reference is looked for as a substring.
    core::NotasMacros::table().clear();
    core::NMA().Cod_NotaMacro = 1;
    ASSERT_EQ(core::NotasMacros::table().fetch(core::NotasMacros::NMA01), rt::Fetch::Found);
    EXPECT_NE(std::string(core::NMA().Texto.clipped()).find("***MEDNOMBRE***"), std::string::npos);
  });
}

// Enter in a template's text breaks the line within its paragraph, as in
// every rich-text box the window does not exclude.
TEST_F(TemplateWindows, EnterInTheTextBreaksTheLine) {
  onLetterThread([&] {
    // addTemplate returns the record's position; fetching by it loads the record so the Change
    // form edits that one.
    const std::int64_t position = addTemplate("Carta", rtf("Estimado"));
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    rt::ThreadRequest() = core::request::Change;
    Probed<TemplateForm> form;
    form.probe([](core::RecordForm& f) {
      auto* text = f.control<QTextEdit>("?NMA:TEXTO");
      text->moveCursor(QTextCursor::End);
      QTest::keyClicks(text, "primero");
      QTest::keyClick(text, Qt::Key_Return);
      QTest::keyClicks(text, "segundo");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    const std::string stored(core::NMA().Texto.clipped());
    // In RTF \line breaks the line inside a paragraph while \par ends the paragraph. The stored
    // markup must hold the first and not the second after "primero".
    EXPECT_NE(stored.find("primero\\line"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("primero\\par"), std::string::npos) << stored;
  });
}

// The editor's tools say what the template editor's own words are.
TEST_F(TemplateWindows, TheEditorsToolsCarryItsOwnTipsAndStatusTexts) {
  onLetterThread([&] {
    struct Words {
      std::string tip, status;
      // The defaulted comparison lets EXPECT_EQ compare the two vectors member by member.
      bool operator==(const Words&) const = default;
    };
    std::vector<Words> shown;
    rt::ThreadRequest() = core::request::Insert;
    Probed<TemplateForm> form;
    form.probe([&](core::RecordForm& f) {
      QList<QWidget*> tools = {f.control("?RTFINDENTS")};
      // The alignment choices are radio buttons inside one control, collected in child order; the
      // expected list has left, centre, right and justified in that order.
      for (QWidget* choice : f.control("?RTFALIGNMENT")->findChildren<QRadioButton*>())
        tools << choice;
      tools << f.control("?RTFBULLETSTYLE") << f.control("?RTFFONTNAME");
      for (QWidget* tool : tools)
        shown.push_back({tool->toolTip().toStdString(), tool->statusTip().toStdString()});
      // No answer is scripted, since nothing was changed before Cancel.
      click(f, "?CANCEL");
    });
    // The result is not checked; only the collected texts are.
    form.Run();
    const std::vector<Words> expected = {
        {"Sangrías de Párrafo", "Sangrías de Párrafo"},
        {"Izquierda", "Alinea Texto a la Izquierda"},
        {"Centro", "Alinea Texto al Centro"},
        {"Derecha", "Alinea Texto a la Derecha"},
        {"Justificado", "Texto Justificado"},
        {"Texto puro de la nota", "Texto puro de la nota"},
        {"Fuente", "Nombre de Fuente"},
    };
    EXPECT_EQ(shown, expected);
  });
}

TEST_F(TemplateWindows, CtrlHInTheTextPutsBackTheTextSavedLast) {
  onLetterThread([&] {
    rt::ThreadRequest() = core::request::Insert;
    Probed<TemplateForm> first;
    first.probe([](core::RecordForm& f) {
      f.control<QLineEdit>("?NMA:DESCRIPCION")->setText("Primera");
      // Saving this text makes it the last saved one, which the next form's Ctrl+H brings back.
      f.control<QTextEdit>("?NMA:TEXTO")->setPlainText("Texto guardado");
      click(f, "?OK");
    });
    ASSERT_EQ(first.Run(), rt::kCompleted);

    rt::ThreadRequest() = core::request::Insert;
    Probed<TemplateForm> form;
    form.probe([](core::RecordForm& f) {
      auto* text = f.control<QTextEdit>("?NMA:TEXTO");
      // A new add form starts with an empty text, so any text after Ctrl+H came from the earlier
      // save.
      EXPECT_EQ(plainOf(text), "");
      text->setFocus();
      QTest::keyClick(text, Qt::Key_H, Qt::ControlModifier);
    });
    form.probe([](core::RecordForm& f) {
      EXPECT_EQ(plainOf(f.control<QTextEdit>("?NMA:TEXTO")), "Texto guardado");
      // Ctrl+H fills only the text; the description stays empty.
      EXPECT_EQ(f.control<QLineEdit>("?NMA:DESCRIPCION")->text(), "") << "only the text";
      click(f, "?CANCEL");
    });
    // The text changed, so Cancel asks whether to cancel, and the scripted Yes closes the form. It
    // is declared before Run so it is in force while the form runs.
    ScriptedMessages leave({rt::button::Yes});  // whether to cancel the change
    form.Run();
  });
}

TEST_F(TemplateWindows, AViewedTemplateSavesNothingAndAnOversizedOneIsRefused) {
  onLetterThread([&] {
    const std::string stored = rtf("Texto original.");
    // Keeping the markup lets the test compare the stored record byte for byte after each attempt.
    const std::int64_t position = addTemplate("Original", stored);
    // Viewed: the editor may change, nothing is saved, the answer is 2.
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    rt::ThreadRequest() = core::request::View;
    Probed<TemplateForm> viewed;
    viewed.probe([](core::RecordForm& f) {
      EXPECT_EQ(f.window()->windowTitle(), "Ver Registro");
      EXPECT_TRUE(f.control<QLineEdit>("?NMA:DESCRIPCION")->isReadOnly());
      EXPECT_FALSE(f.control("?INSERTARMACRO")->isEnabled());
      EXPECT_FALSE(f.control("?RTFFONTNAME")->isEnabled());
      // In View the text box still takes edits; the test changes it to show that OK does not save
      // them.
      f.control<QTextEdit>("?NMA:TEXTO")->setPlainText("Cambiado");
      click(f, "?OK");
    });
    // View answers kCancelled even after OK, and the stored markup stays as added.
    EXPECT_EQ(viewed.Run(), rt::kCancelled);
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    EXPECT_EQ(core::NMA().Texto.clipped(), stored);

    // Changed past the limit: refused, the form stays open with its text.
    rt::ThreadRequest() = core::request::Change;
    // The answers are used in order: OK for the size limit message, then Yes for the cancel
    // question on the later Cancel.
    ScriptedMessages messages({rt::button::Ok, rt::button::Yes});
    Probed<TemplateForm> changed;
    changed.probe([](core::RecordForm& f) {
      EXPECT_EQ(f.window()->windowTitle(), "Modificando Registro");
      // 12000 characters is above the 10.000 the message names, so OK is refused.
      f.control<QTextEdit>("?NMA:TEXTO")->setPlainText(QString(12000, 'x'));
      click(f, "?OK");
    });
    changed.probe([&](core::RecordForm& f) {
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_NE(messages.asked()[0].text.cp1252().find("10.000"), std::string::npos);
      // After the refusal the form stays open with all 12000 characters, so nothing typed is lost.
      EXPECT_TRUE(f.isOpen());
      EXPECT_EQ(plainOf(f.control<QTextEdit>("?NMA:TEXTO")).size(), 12000u);
      click(f, "?CANCEL");  // "¿Desea Ud.cancelar?" Yes
    });
    EXPECT_EQ(changed.Run(), rt::kCancelled);
    // Two messages in all: the limit message and the cancel question. The record keeps its stored
    // markup.
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.asked()[1].text, "¿Desea Ud.cancelar?"_cp);
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    EXPECT_EQ(core::NMA().Texto.clipped(), stored);
  });
}

// Over the limit, Esc and No to cancelling, then the text undone back to
// the stored one: OK keeps the stored markup whole.
TEST_F(TemplateWindows, ATextUndoneAfterARefusedCloseIsStoredWhole) {
  onLetterThread([&] {
    const std::string stored = rtf("Texto original.");
    const std::int64_t position = addTemplate("Original", stored);
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    rt::ThreadRequest() = core::request::Change;
    ScriptedMessages messages({rt::button::No});
    Probed<TemplateForm> form;
    form.probe([](core::RecordForm& f) {
      auto* text = f.control<QTextEdit>("?NMA:TEXTO");
      // Selecting the whole document and inserting once makes the replacement one undoable edit,
      // which the undo loop later takes back.
      QTextCursor cursor(text->document());
      cursor.select(QTextCursor::Document);
      cursor.insertText(QString(12000, 'x'));
      // Closing the window asks whether to cancel; the scripted No keeps the form open with the
      // oversized text.
      f.post(rt::event::CloseWindow);
    });
    form.probe([&](core::RecordForm& f) {
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].text, "¿Desea Ud.cancelar?"_cp);
      auto* text = f.control<QTextEdit>("?NMA:TEXTO");
      while (text->document()->isUndoAvailable()) text->undo();
      EXPECT_EQ(plainOf(text), "Texto original.");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    // OK saved without the size message, since the text was back under the limit; only the earlier
    // question was asked.
    EXPECT_EQ(messages.asked().size(), 1u);
    ASSERT_EQ(core::NotasMacros::table().fetchPosition(position), rt::Fetch::Found);
    // The stored markup must match the added one exactly, so undoing gave back the original markup
    // whole.
    EXPECT_EQ(core::NMA().Texto.clipped(), stored);
  });
}

}  // namespace
}  // namespace letters

namespace letters {
namespace {

// What the export window's stand-in was handed by a list.
struct Handed {
  // Column titles and widths, in the order the list handed them.
  std::vector<std::string> titles;
  std::vector<int> widths;
  // The first parameter (the field list), the window title, and the procedure of the handover's
  // group.
  std::string fields, title, procedure;
  // Stays -1 until a handover is recorded.
  int mode = -1;
  // The first four cells of each exported row.
  std::vector<std::vector<std::string>> rows;
};

class ListExports : public testing::LetterWindows {
 protected:
  void SetUp() override {
    testing::LetterWindows::SetUp();
    // Registering under the export window's name makes the list's Export call this instead, so the
    // handover is recorded. handed_ is reset first, so a second export replaces the first one's
    // values.
    rt::registerProcedure(core::kExportWindow, [this](const rt::ProcedureArgs&) {
      const core::ExportHandOver* h = core::currentExportHandOver();
      handed_ = {};
      for (const core::ExportColumn& c : h->columns) {
        handed_.titles.push_back(c.name);
        handed_.widths.push_back(c.width);
      }
      handed_.fields = h->parameters.at(0);
      handed_.title = h->title;
      handed_.procedure = h->group->procedure;
      handed_.mode = h->mode;
      // Each row is copied by its first four cells, so every row must have at least four.
      for (const std::vector<std::string>& row : core::allExportRows(*h->rows, 4).rows)
        handed_.rows.push_back({row[0], row[1], row[2], row[3]});
      return 0;
    });
  }
  void TearDown() override {
    // Unregistered before the base TearDown, the reverse of SetUp's order.
    rt::unregisterProcedure(core::kExportWindow);
    testing::LetterWindows::TearDown();
  }
  // Clicks Export in one probe and Close in the next. Run returns once the list closes, with
  // handed_ filled by the registered procedure.
  template <class List>
  void exportFrom() {
    Probed<List> list;
    list.probe([](catalogs::CatalogList& l) { click(l, "?EXPORTAR"); });
    list.probe([](catalogs::CatalogList& l) { click(l, "?CLOSE"); });
    list.Run();
  }
  Handed handed_;
};

TEST_F(ListExports, TheTemplatesAndTheMacrosHandOverTheirColumns) {
  onLetterThread([&] {
    addTemplate("Alta", rtf("Se otorga el alta."));
    addMacro("RECETA", "Receta", 0);
    exportFrom<TemplateList>();
    EXPECT_EQ(handed_.titles,
              (std::vector<std::string>{cp("Cód."), cp("Descripción"), "Texto", "Inactivo"}));
    // The text and inactive columns are handed over with width 0.
    EXPECT_EQ(handed_.widths[2], 0);
    EXPECT_EQ(handed_.widths[3], 0);
    // One number per column, each followed by a comma.
    EXPECT_EQ(handed_.fields, "1,2,3,4,");
    EXPECT_EQ(handed_.title, "Administrator the NotasMacros");
    EXPECT_EQ(handed_.procedure, "ExaminarNotasConMacros9");
    EXPECT_EQ(handed_.mode, 0);
    ASSERT_EQ(handed_.rows.size(), 1u);
    EXPECT_EQ(handed_.rows[0][2], "Se otorga el alta.");  // the words, not the markup
    // The template was added without the inactive mark, so its flag is "0".
    EXPECT_EQ(handed_.rows[0][3], "0");

    // This second export resets handed_, so the checks below see only the macro list's handover.
    exportFrom<MacroListWindow>();
    EXPECT_EQ(handed_.titles,
              (std::vector<std::string>{"Cod.", cp("Descripción"), "Identificador"}));
    EXPECT_EQ(handed_.fields, "1,2,3,");
    EXPECT_EQ(handed_.title, "Administrator the Macros");
    EXPECT_EQ(handed_.procedure, "ExaminarMacros8");
    ASSERT_EQ(handed_.rows.size(), 1u);
    EXPECT_EQ(handed_.rows[0][2], "RECETA");
  });
}

}  // namespace
}  // namespace letters
