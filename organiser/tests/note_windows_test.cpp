// The notes list and form: the text box stores what is typed into the note
// it shows, only when changed, never over another workstation's change; the
// clipboard; duplicate descriptions; the codes the table gives new notes.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "core/shapes/list_thumb.h"
#include "organiser/tests/topic_test_kit.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/windows/qt_text.h"

namespace organiser {
namespace {

using rt::testing::click;
using rt::testing::ScriptedMessages;
using testing::columnTexts;
using testing::ProbedNoteForm;
using testing::ProbedNotes;
using testing::selectRow;

// Fixture for the notes list and form; each test opens its windows on the organiser's thread.
class Notes : public testing::TopicWindows {
 protected:
  void SetUp() override {
    testing::TopicWindows::SetUp();
    GLO::ModoListado.assign(1, 'P');  // listings written as PDF files, no preview
  }
};

// The list's text box, which shows the selected note's text.
QPlainTextEdit* box(NoteList& l) { return l.control<QPlainTextEdit>("?TEX:NOTA"); }

// Types into the box as a user does: the box has the focus meanwhile.
void typeInto(NoteList& l, const char* text) {
  // The focus comes first so that a later move of the focus away from the box, to the list or
  // another row, is where the change is taken.
  box(l)->setFocus();
  box(l)->setPlainText(text);
}

// Button 7 stores the box's text in the shown note and copies it to the clipboard; the other note
// keeps its text.
TEST_F(Notes, TextTypedInTheBoxIsStoredOnLeavingAndCopiedToTheClipboard) {
  onThread([&] {
    addNote("Banco", "cuenta 1");
    addNote("Compras", "pan");
    ProbedNotes list;
    list.probe([&](NoteList& l) {
      EXPECT_EQ(columnTexts(l, 0), (std::vector<std::string>{"Banco", "Compras"}));
      EXPECT_EQ(box(l)->toPlainText(), "cuenta 1");
      typeInto(l, "cuenta 2\ncon dos renglones");
      click(l, "?BUTTON7");
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(storedNote("Banco").first, "cuenta 2\ncon dos renglones");
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "cuenta 2\ncon dos renglones");
      click(l, "?CLOSE");
    });
    EXPECT_EQ(list.Run(), rt::kCompleted);
    EXPECT_EQ(storedNote("Compras").first, "pan");
  });
}

// The change is stored in Banco, the note it was typed over, even though Dentista is selected
// next.
TEST_F(Notes, AChangeThenAClickOnAnotherRowLandsInTheFirstNote) {
  onThread([&] {
    addNote("Banco", "cuenta");
    addNote("Compras", "pan");
    addNote("Dentista", "martes");
    ProbedNotes list;
    list.probe([&](NoteList& l) {
      typeInto(l, "cuenta cambiada");
      // The focus leaves the box before the row changes.
      l.browser().list()->setFocus();
      selectRow(l, 2);
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(box(l)->toPlainText(), "martes");
      // The last note shown: its change is stored when the window closes.
      typeInto(l, "miércoles");
      l.post(rt::event::CloseWindow);
    });
    list.Run();
    EXPECT_EQ(storedNote("Banco").first, "cuenta cambiada");
    EXPECT_EQ(storedNote("Compras").first, "pan");
    EXPECT_EQ(storedNote("Dentista").first, testing::cp("miércoles"));
  });
}

// A query that leaves no note in the list leaves none in the box: it is
// empty and read-only, so nothing typed there lands in the note shown before.
TEST_F(Notes, AQueryThatLeavesNoNoteEmptiesTheBoxAndMakesItReadOnly) {
  onThread([&] {
    addNote("Banco", "cuenta");
    addNote("Compras", "pan");
    ProbedNotes list;
    rt::testing::WindowScript query;
    query.on("Consulta", [](rt::WindowDriver& w) {
      // A value no note matches, as the empty list checked below shows.
      w.control<QLineEdit>("?QUERYVALUE1")->setText(">M");
      click(w, "?OK");
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(box(l)->toPlainText(), "cuenta");
      click(l, "?QUERY:2");
    });
    list.probe([](NoteList&) {});  // the selection the query posted is taken
    list.probe([&](NoteList& l) {
      EXPECT_EQ(columnTexts(l, 0), std::vector<std::string>{});
      EXPECT_EQ(box(l)->toPlainText(), "");
      EXPECT_TRUE(box(l)->isReadOnly());
      click(l, "?CLOSE");
    });
    list.Run();
    // The query window was met and answered.
    EXPECT_EQ(query.pending(), 0);
    EXPECT_EQ(storedNote("Banco").first, "cuenta");
  });
}

// A notes table a newer version of the program wrote is refused alone, with
// one message naming it and its file: this workstation must be updated.
TEST_F(Notes, ANewerNotesTableIsRefusedNamingItAndItsFile) {
  onThread([] {});  // the table stored, as a first open leaves it
  const rt::TableDef& notes = core::Notas::def();
  rt::sql::Connection& c = rt::sql::Connection::get();
  // Raises the notes table's stored version by one, so the table reads as written by a newer
  // program.
  ASSERT_EQ(
      c.exec("UPDATE " + c.schemaOf(*notes.file) +
             "._varneta_meta SET version = version + 1 WHERE tbl = '" + notes.storageName + "'"),
      SQLITE_OK);
  // Closed and reopened so the raised version is read when the table opens again.
  rt::closeDatabase();
  ASSERT_EQ(core::openPracticeDatabase(folder_), 0);
  ScriptedMessages messages;
  bool opened = false;
  // A fresh thread with its own table managers; the list must refuse to open, so the probe never
  // runs.
  ASSERT_TRUE(rt::testing::runOnThread([&] {
    core::TableManagersInit();
    ProbedNotes list;
    list.probe([&](NoteList&) { opened = true; });
    list.Run();
    core::TableManagersKill();
  }));
  EXPECT_FALSE(opened);
  ASSERT_EQ(messages.asked().size(), 1u);
  const std::string text = messages.asked()[0].text.cp1252();
  EXPECT_EQ(messages.asked()[0].caption, "Datos de una versión más nueva del programa"_cp);
  EXPECT_NE(text.find("la tabla " + notes.label + " del archivo " + notes.file->fileName),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("(47)"), std::string::npos) << text;
}

TEST_F(Notes, AfterAListingAClickIntoTheBoxChangesNothing) {
  onThread([&] {
    addNote("Banco", "cuenta");
    addNote("Compras", "pan");
    addNote("Dentista", "martes");
    // Whole stored pairs are captured so any change to the untouched notes shows.
    const auto before =
        std::vector{storedNote("Banco"), storedNote("Compras"), storedNote("Dentista")};
    ProbedNotes list;
    list.probe([&](NoteList& l) {
      selectRow(l, 0);
      click(l, "?BUTTONIMPTODAS");
    });
    list.probe([&](NoteList& l) {
      // The listing read every note through this thread's buffer.
      EXPECT_EQ(box(l)->toPlainText(), "cuenta");
      // Focus in and out of the box without typing.
      box(l)->setFocus();
      l.browser().list()->setFocus();
    });
    list.probe([&](NoteList& l) {
      typeInto(l, "cuenta nueva");
      l.browser().list()->setFocus();
    });
    list.probe([&](NoteList& l) { click(l, "?CLOSE"); });
    list.Run();
    // Only the note actually typed over changes.
    EXPECT_EQ(storedNote("Banco").first, "cuenta nueva");
    EXPECT_EQ(storedNote("Compras"), before[1]);
    EXPECT_EQ(storedNote("Dentista"), before[2]);
  });
  // The listing was written.
  EXPECT_TRUE(std::filesystem::exists(pdfOf("Listado de Notas")));
}

// A store over a note that another thread changed after it was shown is refused; the box then
// shows the other text, and the history key brings back what was typed.
TEST_F(Notes, ANoteChangedElsewhereIsNotOverwrittenAndTheRefusalShown) {
  onThread([&] {
    addNote("Banco", "cuenta");
    ScriptedMessages messages;
    bool elsewhere = false;
    ProbedNotes list;
    list.probe([&](NoteList&) {
      // Another workstation stores the note meanwhile (its own buffers).
      rt::start([&elsewhere] {
        // The other thread opens the notes table for itself, so its store goes through its own
        // buffers.
        core::relate(core::Notas::def()).open();
        rt::Table& t = core::Notas::table();
        core::TEX().Descripcion = "Banco";
        EXPECT_EQ(t.fetch(core::Notas::TEX02), rt::Fetch::Found);
        core::TEX().Nota = "cuenta de la otra terminal";
        EXPECT_EQ(t.put(), 0);
        core::relate(core::Notas::def()).close();
        elsewhere = true;
      });
    });
    list.probe([&](NoteList& l) {
      // The other thread runs while this one waits.
      for (int i = 0; i < 500 && !elsewhere; ++i) rt::waitOnTimer(10);
      ASSERT_TRUE(elsewhere);
      typeInto(l, "cuenta de esta terminal");
      // Moving the focus away from the box tries the store that is refused.
      l.browser().list()->setFocus();
    });
    list.probe([&](NoteList& l) {
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].caption, "Registro no Actualizado");
      EXPECT_EQ(box(l)->toPlainText(), "cuenta de la otra terminal");
      EXPECT_EQ(storedNote("Banco").first, "cuenta de la otra terminal");
      // As the message says, the history key gives the typing back.
      box(l)->setFocus();
      // Control plus apostrophe is the history key.
      QTest::keyClick(box(l), Qt::Key_Apostrophe, Qt::ControlModifier);
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(box(l)->toPlainText(), "cuenta de esta terminal");
      click(l, "?CLOSE");
    });
    list.Run();
    // Stored on close, because the box's note now matches the stored one.
    EXPECT_EQ(storedNote("Banco").first, "cuenta de esta terminal");
  });
}

// One case is over the 10000-character limit by one, the other has a character the note cannot
// store. Each time, closing is refused and the text stays in the box; then exactly 10000
// characters are stored on close.
TEST_F(Notes, ATextTheNoteCannotHoldAsTypedStaysInTheBoxUnstored) {
  const struct {
    QString typed;
    const char* said;
  } cases[] = {
      {QString(10001, 'x'),
       "Nota: el texto tiene 10.001 caracteres y se pueden guardar hasta 10.000."},
      {QString::fromUtf8("Łukasz"), "Nota: el carácter U+0141 (posición 1) no se puede guardar"},
  };
  for (const auto& c : cases) {
    onThread([&] {
      addNote("Banco", "cuenta");
      ScriptedMessages messages;
      ProbedNotes list;
      list.probe([&](NoteList& l) {
        box(l)->setFocus();
        box(l)->setPlainText(c.typed);
        l.post(rt::event::CloseWindow);
      });
      list.probe([&](NoteList& l) {
        EXPECT_TRUE(l.isOpen()) << "closing would lose the text";
        EXPECT_EQ(box(l)->toPlainText(), c.typed);
        box(l)->setPlainText(QString(10000, 'y'));
        click(l, "?CLOSE");
      });
      list.Run();
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_NE(rt::toQString(messages.asked()[0].text.cp1252()).indexOf(QString::fromUtf8(c.said)),
                -1)
          << messages.asked()[0].text;
      EXPECT_EQ(storedNote("Banco").first, std::string(10000, 'y'));
      EXPECT_EQ(core::Notas::table().remove(), 0);  // the next case starts alike
    });
  }
}

// A refused text keeps the selection on its note and the message is shown once; after the text is
// corrected, choosing the row stores it and moves on.
TEST_F(Notes, ARefusedTextKeepsItsNoteWhenAnotherRowIsChosen) {
  onThread([&] {
    addNote("Banco", "cuenta");
    addNote("Compras", "pan");
    ScriptedMessages messages;
    ProbedNotes list;
    list.probe([&](NoteList& l) {
      typeInto(l, "Łukasz");
      l.browser().list()->setFocus();
      selectRow(l, 1);
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(messages.asked().size(), 1u) << "said once";
      EXPECT_EQ(box(l)->toPlainText(), QString::fromUtf8("Łukasz"));
      ASSERT_NE(l.browser().selectedRow(), nullptr);
      EXPECT_EQ(l.browser().selectedRow()->values.at(0), "Banco");
      typeInto(l, "Lukasz");
      l.browser().list()->setFocus();
      selectRow(l, 1);
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(box(l)->toPlainText(), "pan");
      click(l, "?CLOSE");
    });
    list.Run();
    EXPECT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(storedNote("Banco").first, "Lukasz");
    EXPECT_EQ(storedNote("Compras").first, "pan");
  });
}

// Drags the list's thumb to a step and lets it go, as a user does.
void dropThumb(NoteList& l, char letter) {
  // The list's scroll bar; the step is the letter's index in the alphabetic steps.
  QScrollBar* thumb = l.browser().thumb();
  ASSERT_NE(thumb, nullptr);
  const std::size_t step = core::alphabeticSteps().find(letter);
  ASSERT_NE(step, std::string::npos);
  // The position is set between press and release, as it is while dragging.
  thumb->setSliderDown(true);
  thumb->setSliderPosition(static_cast<int>(step));
  thumb->setSliderDown(false);
}

std::string selectedDescription(NoteList& l) {
  const core::ListRow* row = l.browser().selectedRow();
  return row != nullptr ? row->values.at(0) : "<none>";
}

// The first byte of the code-page Ñ, used as the thumb letter.
const char kEnye = "Ñ"_cp[0];

int stepOf(char letter) { return static_cast<int>(core::alphabeticSteps().find(letter)); }

// Six groups of eight notes. K has none, so dropping there selects L-1. Ñ selects ñ-1, and one
// arrow step up moves a single row to N-8. Z selects the last note, ñ-8. A selects 1-1 at step 0,
// and a page step moves past row 1.
TEST_F(Notes, TheThumbStandsAtTheSelectedLetterAndMovesTheListByLetters) {
  onThread([&] {
    // More notes than the list shows; no K; lower-case ñ sorts as Ñ, after N.
    for (const char* first : {"1", "A", "b", "L", "N", "ñ"_cp}) {
      for (int n = 1; n <= 8; ++n) {
        const std::string description = std::string(first) + "-" + std::to_string(n);
        addNote(description, "texto de " + description);
      }
    }
    ProbedNotes list;
    list.probe([&](NoteList& l) {
      QScrollBar* thumb = l.browser().thumb();
      ASSERT_NE(thumb, nullptr);
      EXPECT_TRUE(thumb->isVisible()) << "over the list's scroll bar";
      // The thumb covers its parent's whole area.
      EXPECT_EQ(thumb->geometry(), thumb->parentWidget()->rect());
      // One slider value per step, from 0 to one less than the number of steps.
      EXPECT_EQ(thumb->maximum(), static_cast<int>(core::alphabeticSteps().size()) - 1);
      EXPECT_EQ(thumb->value(), 0);
      dropThumb(l, 'K');
    });
    // The box follows the new selection once its event has come.
    const auto selectionLands = [](NoteList&) {};
    list.probe(selectionLands);
    list.probe([&](NoteList& l) {
      EXPECT_EQ(selectedDescription(l), "L-1") << "no K: the first from K on";
      EXPECT_EQ(box(l)->toPlainText(), "texto de L-1");
      EXPECT_EQ(l.browser().thumb()->value(), stepOf('L'));
      dropThumb(l, kEnye);
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(selectedDescription(l), "ñ-1"_cp);
      EXPECT_EQ(l.browser().thumb()->value(), stepOf(kEnye));
      l.browser().thumb()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    });
    list.probe(selectionLands);
    list.probe([&](NoteList& l) {
      EXPECT_EQ(selectedDescription(l), "N-8") << "an arrow moves one row";
      EXPECT_EQ(box(l)->toPlainText(), "texto de N-8");
      EXPECT_EQ(l.browser().thumb()->value(), stepOf('N'));
      dropThumb(l, 'Z');
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(selectedDescription(l), "ñ-8"_cp) << "nothing from Z on: the last";
      EXPECT_EQ(l.browser().thumb()->value(), stepOf(kEnye));
      dropThumb(l, 'A');
    });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(selectedDescription(l), "1-1") << "the first step holds what comes before A";
      EXPECT_EQ(l.browser().thumb()->value(), 0);
      l.browser().thumb()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    list.probe([&](NoteList& l) {
      const QModelIndex current = l.browser().list()->currentIndex();
      EXPECT_GT(current.row(), 1) << "a page area moves a page";
      EXPECT_EQ(l.browser().thumb()->value(), core::alphabeticStep(selectedDescription(l)));
      click(l, "?CLOSE");
    });
    EXPECT_EQ(list.Run(), rt::kCompleted);
  });
}

// With no rows, dropping the thumb changes nothing, and the change button stays disabled.
TEST_F(Notes, TheThumbOfAnEmptyListMovesNothing) {
  onThread([&] {
    ProbedNotes list;
    list.probe([&](NoteList& l) { dropThumb(l, 'M'); });
    list.probe([&](NoteList& l) {
      EXPECT_EQ(l.browser().RecordsInView(), 0);
      EXPECT_EQ(l.browser().thumb()->value(), 0);
      EXPECT_FALSE(l.control("?CHANGE:6")->isEnabled());
      click(l, "?CLOSE");
    });
    EXPECT_EQ(list.Run(), rt::kCompleted);
  });
}

// Sets the thread's request before the form is built, then runs it with one probe step and returns
// what Run returns.
int runNoteForm(int request, const std::function<void(NoteForm&)>& step) {
  rt::ThreadRequest() = static_cast<std::uint8_t>(request);
  ProbedNoteForm form;
  form.probe(step);
  return form.Run();
}

// Compras and Banco get codes 1 and 2 in insert order. COMPRAS is refused as a duplicate of
// Compras, and cancelling then asks to save, answered No. The notes are read in description order,
// so Banco comes before Compras.
TEST_F(Notes, DescriptionsDifferingOnlyInCaseAreRefusedAndNewNotesAreNumbered) {
  onThread([&] {
    // The refusal, then the save question over the changed note: No.
    ScriptedMessages messages({rt::button::Ok, rt::button::No});
    for (const char* description : {"Compras", "Banco"}) {
      EXPECT_EQ(runNoteForm(core::request::Insert,
                            [&](NoteForm& f) {
                              f.control<QLineEdit>("?TEX:DESCRIPCION")->setText(description);
                              f.control<QPlainTextEdit>("?TEX:NOTA")->setPlainText("texto");
                              click(f, "?OK");
                            }),
                rt::kCompleted);
    }
    rt::ThreadRequest() = core::request::Insert;
    ProbedNoteForm form;
    form.probe([](NoteForm& f) {
      f.control<QLineEdit>("?TEX:DESCRIPCION")->setText("COMPRAS");
      click(f, "?OK");
    });
    form.probe([](NoteForm& f) {
      EXPECT_TRUE(f.isOpen()) << "the form stays open";
      // Posts Accepted on the Cancel control, as its click does.
      f.post(rt::event::Accepted, f.control("?CANCEL"));
    });
    EXPECT_EQ(form.Run(), rt::kCancelled);
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.asked()[1].caption, "Guardar Registro");
    std::vector<std::pair<std::string, int>> stored;
    rt::Table& t = core::Notas::table();
    // Walks the description key from the start.
    for (t.setToStart(core::Notas::TEX02); t.next() == rt::Step::Record;) {
      stored.emplace_back(std::string(rt::clip(core::TEX().Descripcion.view())),
                          core::TEX().CodigoInterno);
    }
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, int>>{{"Banco", 2}, {"Compras", 1}}));
  });
  // The first two log lines are the first insert's entry and exit, with code 1.
  const std::vector<std::string> lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "FORMULARIONOTAS - Insertar - Cod. 1 - Ingreso");
  EXPECT_EQ(lines[1], "FORMULARIONOTAS - Aceptado - Cod. 1 - Salida");
}

}  // namespace
}  // namespace organiser
