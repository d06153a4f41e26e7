// The schedule sheet form: its weekday rows edited in the list, its values
// stored as typed, its refusals, and what a cancel leaves behind.
#include "practice/schedule_sheet_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "core/testing/probed_window.h"
#include "platform/base/cp_literal.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "practice/physician_windows.h"
#include "practice/tests/physician_fixture.h"

namespace practice {
namespace {

using core::testing::Probed;
using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
namespace request = core::request;

// Fixture giving the physician data helpers (addPhysician, addSheet, readSheet, addWeekday, rows,
// onThread) that the tests below use.
class ScheduleSheet : public testing::PhysicianData {};

// The list is offered from Lunes, but numbering starts at Domingo as 1, so Lunes is shown first
// yet numbered 2.
TEST(WeekdayNames, OfferedInOrderAndReadAsTheirNumbers) {
  EXPECT_EQ(weekdayNames(), (std::vector<std::string>{"Lunes", "Martes", "Miércoles"_cp, "Jueves",
                                                      "Viernes", "Sábado"_cp, "Domingo"}));
  // Blank input reads as 0 rather than failing, and trailing spaces are ignored ("Lunes     " is
  // still 2). Matching is case-sensitive, so "lunes" gives no number, just as an unknown name
  // does.
  const std::pair<std::string, std::optional<int>> cases[] = {{"", 0},
                                                              {"Domingo", 1},
                                                              {"Lunes", 2},
                                                              {"Martes", 3},
                                                              {"Miércoles"_cp, 4},
                                                              {"Jueves", 5},
                                                              {"Viernes", 6},
                                                              {"Sábado"_cp, 7},
                                                              {"Lunes     ", 2},
                                                              {"          ", 0},
                                                              {"Feriado", std::nullopt},
                                                              {"lunes", std::nullopt}};
  // The name is streamed into the failure message, so a failing case names itself.
  for (const auto& [name, number] : cases) EXPECT_EQ(weekdayNumber(name), number) << name;
}

using Form = Probed<ScheduleSheetForm>;

// Every helper acts on whatever widget is editing the list's current cell, so it is only
// meaningful while a cell is being edited.
QWidget* editor(ScheduleSheetForm& f) { return f.weekdays()->cellEditor(); }
// Keys go to the cell editor rather than the form, so Tab, Return, Down and Escape are handled as
// the list's cell editing sees them.
void key(ScheduleSheetForm& f, Qt::Key k) { QTest::keyClick(editor(f), k); }
// The day column's editor is a combo box. A name it does not hold makes findText return -1, which
// clears the selection.
void choose(ScheduleSheetForm& f, const std::string& name) {
  auto* combo = qobject_cast<QComboBox*>(editor(f));
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(combo->findText(rt::toQString(name)));
}
// Hour cells use a line edit; setText replaces its content without sending key events.
void type(ScheduleSheetForm& f, const char* text) {
  auto* entry = qobject_cast<QLineEdit*>(editor(f));
  ASSERT_NE(entry, nullptr);
  entry->setText(text);
}

// Traces one row through all five columns, a second row stored with its day alone, editing with
// Down and Escape, and the values stored after OK.
TEST_F(ScheduleSheet, TheWeekdayRowsAreEditedCellByCellInTheList) {
  onThread([&] {
    const int ana = addPhysician("Ana");
    const std::uint32_t sheet = addSheet(ana, rt::makeDate(1, 1, 2024));
    readSheet(sheet);
    // Change mode gives the "Modificando Registro" title checked in the first probe.
    rt::ThreadRequest() = request::Change;
    // Probes are queued here and run in order while Run drives the form at the end.
    Form form;
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(rt::fromQString(f.window()->windowTitle()), "Modificando Registro");
      EXPECT_FALSE(f.control("?EXPORTAR")->isEnabled());  // nothing to export yet
      click(f, "?Insert");
    });
    form.probe([](ScheduleSheetForm& f) {
      // Insert opens the new row's editor on column 1, the day; Tab moves through columns 2 to 5.
      EXPECT_EQ(f.weekdays()->editColumn(), 1);
      EXPECT_EQ(qobject_cast<QComboBox*>(editor(f))->currentIndex(), -1);  // a new row: none
      EXPECT_EQ(qobject_cast<QComboBox*>(editor(f))->count(), 7);
      choose(f, "Miércoles"_cp);
      key(f, Qt::Key_Tab);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(f.weekdays()->editColumn(), 2);
      type(f, "08:00");
      // Return advances like Tab, so the next text, 12:30, lands in column 3.
      key(f, Qt::Key_Return);
    });
    form.probe([](ScheduleSheetForm& f) {
      type(f, "12:30");
      key(f, Qt::Key_Tab);
    });
    // Column 4 is left empty.
    form.probe([](ScheduleSheetForm& f) { key(f, Qt::Key_Tab); });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(f.weekdays()->editColumn(), 5);
      EXPECT_EQ(core::PlanillaHorarios::table().records().number(),
                0);  // stored only after the row
      // Tab past the last column ends the edit and stores the row, which also enables export.
      key(f, Qt::Key_Tab);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_FALSE(f.weekdays()->editing());
      EXPECT_EQ(
          rows(f.weekdays()->list()),
          (std::vector<std::vector<std::string>>{{"Miércoles"_cp, "08:00", "12:30", "", ""}}));
      EXPECT_TRUE(f.control("?EXPORTAR")->isEnabled());
      click(f, "?Insert");
    });
    form.probe([](ScheduleSheetForm& f) {
      choose(f, "Domingo");
      // Five Returns pass through all five columns and store a row holding only its day.
      for (int i = 0; i < 5; ++i) key(f, Qt::Key_Return);
    });
    form.probe([](ScheduleSheetForm& f) {
      const auto shown = rows(f.weekdays()->list());
      ASSERT_EQ(shown.size(), 2u);
      // Domingo, day 1, sorts before Miércoles, day 4.
      EXPECT_EQ(shown[0][0], "Domingo");  // in weekday order
      auto* list = f.weekdays()->list();
      // The first row, Domingo, is selected before Change.
      list->setCurrentIndex(list->model()->index(0, 0));
      click(f, "?Change");
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(qobject_cast<QComboBox*>(editor(f))->currentText(), "Domingo");
      key(f, Qt::Key_Down);  // stored, and on to the same cell of the next row
    });
    form.probe([](ScheduleSheetForm& f) {
      ASSERT_TRUE(f.weekdays()->editing());
      EXPECT_EQ(f.weekdays()->editColumn(), 1);
      // The next row is Miércoles, so Down moved editing there and kept column 1.
      EXPECT_EQ(rt::fromQString(qobject_cast<QComboBox*>(editor(f))->currentText()),
                "Miércoles"_cp);
      key(f, Qt::Key_Escape);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_FALSE(f.weekdays()->editing());
      EXPECT_TRUE(f.isOpen());  // Esc left the cell, not the form
      // A third row is started and then abandoned with Esc.
      click(f, "?Insert");
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(rows(f.weekdays()->list()).size(), 3u);
      key(f, Qt::Key_Escape);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(rows(f.weekdays()->list()).size(), 2u);  // the abandoned row is gone
      click(f, "?OK");
    });
    // OK leaves two rows stored: Miércoles and Domingo.
    EXPECT_EQ(form.Run(), rt::kCompleted);
    EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 2);
    // The key fields, sheet code and day number, are set before fetching by the PLH03 key.
    core::PLH().CodPlanilla = sheet;
    core::PLH().DiaSemanaNro = 4;
    ASSERT_EQ(core::PlanillaHorarios::table().fetch(core::PlanillaHorarios::PLH03),
              rt::Fetch::Found);
    EXPECT_EQ(core::PLH().DiaSemanaDsc, "Miércoles"_cp);
    // 08:00 is stored as 8 * 360000 + 1 and 12:30 as 12 * 360000 + 30 * 6000 + 1; an empty cell
    // stores 0.
    EXPECT_EQ(core::PLH().HrEntrada1, 8 * 360000 + 1);
    EXPECT_EQ(core::PLH().HrSalida1, 12 * 360000 + 30 * 6000 + 1);
    EXPECT_EQ(core::PLH().HrEntrada2, 0);
    core::PLH().DiaSemanaNro = 1;
    ASSERT_EQ(core::PlanillaHorarios::table().fetch(core::PlanillaHorarios::PLH03),
              rt::Fetch::Found);
    EXPECT_EQ(core::PLH().DiaSemanaDsc, "Domingo");
  });
}

// An hour its cell cannot read is refused by the column's title and stays in
// the cell for correction; nothing of the row is stored meanwhile.
TEST_F(ScheduleSheet, AnHourTheCellCannotReadIsRefusedAndKept) {
  onThread([&] {
    const int ana = addPhysician("Ana");
    const std::uint32_t sheet = addSheet(ana, rt::makeDate(1, 1, 2024));
    readSheet(sheet);
    // Captures each message box the form shows, so the refusal can be checked.
    ScriptedMessages messages;
    rt::ThreadRequest() = request::Change;
    Form form;
    form.probe([](ScheduleSheetForm& f) { click(f, "?Insert"); });
    form.probe([](ScheduleSheetForm& f) {
      choose(f, "Lunes");
      key(f, Qt::Key_Tab);
    });
    form.probe([](ScheduleSheetForm& f) {
      // 25:70 is not a time the cell can read.
      type(f, "25:70");
      key(f, Qt::Key_Tab);
    });
    form.probe([&](ScheduleSheetForm& f) {
      ASSERT_EQ(messages.asked().size(), 1u);
      // The refusal names the column title "Hr Entrada 1" and quotes the typed text; the
      // comparison is made in cp1252.
      EXPECT_NE(messages.asked()[0].text.cp1252().find("Hr Entrada 1: \"25:70\" no es un valor"),
                std::string::npos)
          << messages.asked()[0].text;
      ASSERT_TRUE(f.weekdays()->editing());
      EXPECT_EQ(f.weekdays()->editColumn(), 2);
      // The refused text is kept in the cell rather than cleared.
      EXPECT_EQ(qobject_cast<QLineEdit*>(editor(f))->text(), "25:70");
      EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 0);
      type(f, "08:00");
      // Four Tabs from column 2 pass columns 3 to 5 and store the row.
      for (int i = 0; i < 4; ++i) key(f, Qt::Key_Tab);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_FALSE(f.weekdays()->editing());
      EXPECT_EQ(rows(f.weekdays()->list()),
                (std::vector<std::vector<std::string>>{{"Lunes", "08:00", "", "", ""}}));
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    // Still one message, so the corrected row raised nothing more.
    EXPECT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 1);
  });
}

TEST_F(ScheduleSheet, ValuesAreStoredAsTypedAndACalendarClosedWithoutAPickKeepsHasta) {
  onThread([&] {
    const int ana = addPhysician("Ana");
    // With Cod_Medico held at ana when the record is primed, the new sheet belongs to ana, as read
    // back after Run.
    core::PLA().Cod_Medico = static_cast<std::uint16_t>(ana);
    core::access(core::Planilla::def())
        .holdOnPrime(core::Planilla::def().fieldIndex("Cod_Medico"), ana);
    // The calendar window's script closes it at once, so the date button returns without a pick.
    WindowScript calendar;
    // The window title is matched exactly as written, "Bucar Fecha".
    calendar.on("Bucar Fecha", [](rt::WindowDriver& w) { w.post(rt::event::CloseWindow); });
    rt::ThreadRequest() = request::Insert;
    Form form;
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_EQ(rt::fromQString(f.window()->windowTitle()), "Agregando Registro");
      // The dates in either order, a 30-minute consultation.
      f.control<QLineEdit>("?PLA:FECVIGENCIADESDE")->setText("01/06/2024");
      // Hasta falls before Desde, and the form still takes it.
      f.control<QLineEdit>("?PLA:FECVIGENCIAHASTA")->setText("31/12/2023");
      f.control<QLineEdit>("?PLA:DURCONSULTA")->setText("00:30");
      click(f, "?CALENDAR:2");
    });
    form.probe([](ScheduleSheetForm& f) {
      // A calendar closed without a pick leaves the typed Hasta date untouched.
      EXPECT_EQ(f.control<QLineEdit>("?PLA:FECVIGENCIAHASTA")->text().trimmed(), "31/12/2023");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    core::access(core::Planilla::def()).releaseHeld();
    // Zero pending means the calendar window did open and its script ran.
    EXPECT_EQ(calendar.pending(), 0);
    ASSERT_EQ(core::Planilla::table().records().number(), 1);
    readSheet(1);
    EXPECT_EQ(core::PLA().Cod_Medico, ana);
    // makeDate takes month, day, year, so the typed "01/06/2024" was read day first, as 1 June.
    EXPECT_EQ(core::PLA().FecVigenciaDesde, rt::makeDate(6, 1, 2024));
    EXPECT_EQ(core::PLA().FecVigenciaHasta, rt::makeDate(12, 31, 2023));
    // 00:30 is stored as 30 * 6000 + 1, while the untouched DurSobreturno stays 0.
    EXPECT_EQ(core::PLA().DurConsulta, 180001);
    EXPECT_EQ(core::PLA().DurSobreturno, 0);
  });
}

TEST_F(ScheduleSheet, LettersStepThroughTheWeekdaysAndARowWithoutOneIsNeverStored) {
  // Declared outside onThread so its record of asked messages can be checked after the thread
  // work.
  ScriptedMessages messages;
  onThread([&] {
    const int ana = addPhysician("Ana");
    const std::uint32_t sheet = addSheet(ana, rt::makeDate(1, 1, 2024));
    readSheet(sheet);
    rt::ThreadRequest() = request::Change;
    std::vector<std::string> picked;
    Form form;
    form.probe([](ScheduleSheetForm& f) { click(f, "?Insert"); });
    form.probe([&](ScheduleSheetForm& f) {
      // Each M moves to the next weekday starting with M, wrapping from Miércoles back to Martes.
      for (int i = 0; i < 3; ++i) {  // m, m, m: Martes, Miércoles, Martes again
        key(f, Qt::Key_M);
        picked.push_back(rt::fromQString(qobject_cast<QComboBox*>(editor(f))->currentText()));
      }
      qobject_cast<QComboBox*>(editor(f))->setCurrentIndex(-1);  // no weekday after all
      // Down would store the row and move on, but a row without a day is refused.
      key(f, Qt::Key_Down);
    });
    form.probe([](ScheduleSheetForm& f) {
      EXPECT_TRUE(f.weekdays()->editing()) << "the row waits for its weekday";
      EXPECT_EQ(f.weekdays()->editColumn(), 1);
      EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 0);
      // Esc abandons the row, so nothing is stored.
      key(f, Qt::Key_Escape);
    });
    form.probe([](ScheduleSheetForm& f) { click(f, "?OK"); });
    form.Run();
    EXPECT_EQ(picked, (std::vector<std::string>{"Martes", "Miércoles"_cp, "Martes"}));
    EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 0);
  });
  ASSERT_EQ(messages.asked().size(), 1u);
  // The refusal names the column "Día".
  EXPECT_EQ(messages.asked()[0].text, "Día: es un dato requerido para guardar la fila."_cp);
}

TEST_F(ScheduleSheet, ASecondSheetOnTheSameDayAndASecondRowOfAWeekdayAreRefused) {
  // The two refusals, then No to saving the typed sheet on Cancel.
  ScriptedMessages messages({rt::button::Ok, rt::button::Ok, rt::button::No});
  onThread([&] {
    const int ana = addPhysician("Ana");
    const std::uint32_t sheet = addSheet(ana, rt::makeDate(1, 1, 2024));
    // The sheet already holds a Lunes row with day number 2.
    addWeekday(sheet, 2, "Lunes");
    readSheet(sheet);
    rt::ThreadRequest() = request::Change;
    Form rowsForm;
    rowsForm.probe([](ScheduleSheetForm& f) { click(f, "?Insert"); });
    rowsForm.probe([](ScheduleSheetForm& f) {
      choose(f, "Lunes");
      // Five Tabs try to store a second Lunes row; its duplicate key refusal is the first message.
      for (int i = 0; i < 5; ++i) key(f, Qt::Key_Tab);
    });
    rowsForm.probe([](ScheduleSheetForm& f) {
      EXPECT_TRUE(f.weekdays()->editing());  // the row stays open to be mended
      key(f, Qt::Key_Escape);
    });
    rowsForm.probe([](ScheduleSheetForm& f) { click(f, "?OK"); });
    rowsForm.Run();
    // Only the original Lunes row remains.
    EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 1);

    // A second sheet for ana with the first sheet's Desde date, 01/01/2024, collides on the
    // CodPersona - Vigencia key.
    core::PLA().Cod_Medico = static_cast<std::uint16_t>(ana);
    core::access(core::Planilla::def())
        .holdOnPrime(core::Planilla::def().fieldIndex("Cod_Medico"), ana);
    rt::ThreadRequest() = request::Insert;
    Form second;
    second.probe([](ScheduleSheetForm& f) {
      f.control<QLineEdit>("?PLA:FECVIGENCIADESDE")->setText("01/01/2024");
      click(f, "?OK");
    });
    second.probe([](ScheduleSheetForm& f) {
      // After the refusal the form stays open.
      EXPECT_TRUE(f.isOpen());
      // Cancel asks whether to save the typed sheet, and the scripted No discards it.
      click(f, "?CANCEL");
    });
    EXPECT_EQ(second.Run(), rt::kCancelled);
    core::access(core::Planilla::def()).releaseHeld();
    EXPECT_EQ(core::Planilla::table().records().number(), 1);
  });
  ASSERT_EQ(messages.asked().size(), 3u);
  EXPECT_EQ(messages.asked()[2].caption, "Guardar Registro");
  // Each of the first two messages is a duplicate key error naming its own key.
  for (const auto& [asked, key] :
       {std::pair{0, "CodPlanilla - Nrodia"}, std::pair{1, "CodPersona - Vigencia"}}) {
    EXPECT_EQ(messages.asked()[asked].caption, "Error Clave Duplicada");
    EXPECT_EQ(messages.asked()[asked].text,
              std::string("Agregar este registro crea una clave duplicada para la clave: ") + key);
  }
}

// A new sheet cancelled after rows were stored leaves neither: a sheet
// without dates would block the physician's next new sheet.
TEST_F(ScheduleSheet, ACancelledNewSheetTakesItsRowsWithIt) {
  ScriptedMessages messages;
  onThread([&] {
    const int ana = addPhysician("Ana");
    core::access(core::Planilla::def())
        .holdOnPrime(core::Planilla::def().fieldIndex("Cod_Medico"), ana);
    // Both passes run the same steps and differ only in the closing button. The OK pass starts
    // from empty tables because the Cancel pass leaves nothing behind.
    for (const char* button : {"?CANCEL", "?OK"}) {
      rt::ThreadRequest() = request::Insert;
      Form form;
      form.probe([](ScheduleSheetForm& f) { click(f, "?Insert"); });
      form.probe([](ScheduleSheetForm& f) {
        choose(f, "Lunes");
        for (int i = 0; i < 5; ++i) key(f, Qt::Key_Tab);
      });
      form.probe([](ScheduleSheetForm& f) {
        // The first row is stored as soon as it is finished, before the sheet itself is confirmed.
        EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 1);
        click(f, "?Insert");
      });
      form.probe([button](ScheduleSheetForm& f) {
        choose(f, "Martes");
        click(f, button);  // the open row goes with the cancel, or is stored with OK
      });
      const bool cancelled = std::string(button) == "?CANCEL";
      EXPECT_EQ(form.Run(), cancelled ? rt::kCancelled : rt::kCompleted);
      // Cancel removes the sheet and its stored row and drops the open Martes row; OK also stores
      // the open row, making two rows.
      EXPECT_EQ(core::Planilla::table().records().number(), cancelled ? 0 : 1) << button;
      EXPECT_EQ(core::PlanillaHorarios::table().records().number(), cancelled ? 0 : 2) << button;
    }
    core::access(core::Planilla::def()).releaseHeld();
  });
  // Neither the cancel nor the OK showed a message.
  EXPECT_TRUE(messages.asked().empty());
}

// A new sheet cancelled while another workstation holds the lock: the
// removal of its rows and itself waits the hold out, asks once, and on
// Reintentar (the lock gone meanwhile) runs whole again: nothing is left.
TEST_F(ScheduleSheet, ACancelledNewSheetBesideAHoldWaitsAsksOnceAndGoesWhole) {
  // A second connection to the same data, whose write lock blocks this one.
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  // Each timer fires at once, so waiting out the lock takes no real time.
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  std::vector<std::string> asked;
  // Every message records its caption, releases the other lock and answers Retry, so the retry
  // finds the files free.
  const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& m) {
    asked.push_back(m.caption.cp1252());
    other.release();
    return rt::button::Retry;
  });
  onThread([&] {
    const int ana = addPhysician("Ana");
    core::access(core::Planilla::def())
        .holdOnPrime(core::Planilla::def().fieldIndex("Cod_Medico"), ana);
    rt::ThreadRequest() = request::Insert;
    Form form;
    form.probe([](ScheduleSheetForm& f) { click(f, "?Insert"); });
    form.probe([](ScheduleSheetForm& f) {
      choose(f, "Lunes");
      for (int i = 0; i < 5; ++i) key(f, Qt::Key_Tab);
    });
    form.probe([&](ScheduleSheetForm& f) {
      EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 1);
      rt::resetTableStatements();
      // From here on, the cancel's removal meets the held write lock.
      ASSERT_TRUE(other.holdWriteLock()) << other.error();
      click(f, "?CANCEL");
    });
    EXPECT_EQ(form.Run(), rt::kCancelled);
    // Both tables are empty after the retry, so the removal ran whole.
    EXPECT_EQ(core::Planilla::table().records().number(), 0);
    EXPECT_EQ(core::PlanillaHorarios::table().records().number(), 0);
    core::access(core::Planilla::def()).releaseHeld();
  });
  // The previous handler and timer hook are put back outside onThread, after all thread work.
  rt::setMessageHandler(previous);
  rt::setTimerHook(timers);
  // Exactly one message was shown: the locked-files caption.
  EXPECT_EQ(asked, std::vector<std::string>{"Archivos de datos bloqueados"});
}

// Before its first sheet a new physician is written; cancelled then, he
// stays, since his sheet keeps him.
TEST_F(ScheduleSheet, ANewPhysicianWithASheetCancelledStaysAsWritten) {
  ScriptedMessages messages({rt::button::No});  // not saving the typed name on Cancel
  onThread([&] {
    // The script fills in the sheet form that Insert opens from the physician's sheets list,
    // giving a Desde date and confirming.
    WindowScript sheetForm;
    sheetForm.on("Agregando Registro", [](rt::WindowDriver& w) {
      w.control<QLineEdit>("?PLA:FECVIGENCIADESDE")->setText("01/03/2024");
      click(w, "?OK");
    });
    rt::ThreadRequest() = request::Insert;
    Probed<PhysicianForm> form;
    form.probe([](PhysicianForm& f) {
      f.control<QLineEdit>("?MDC:NOMBRE")->setText("Nuevo");
      // Tab 1 holds the sheets list.
      f.control<QTabWidget>("?CurrentTab")->setCurrentIndex(1);
      click(f, "?Insert");
    });
    form.probe([](PhysicianForm& f) {
      // The sheet was stored, so the list shows one row.
      EXPECT_EQ(rows(f.sheets()->list()).size(), 1u);
      // Cancel first asks about saving the typed name, answered No; the delete of the physician is
      // then refused because his sheet refers to him.
      click(f, "?CANCEL");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);  // he stays: the caller shows him
    EXPECT_EQ(sheetForm.pending(), 0);
    ASSERT_EQ(core::Medicos::table().records().number(), 1);
    readPhysician(1);
    EXPECT_EQ(core::MDC().Nombre, "Nuevo");
    EXPECT_EQ(core::Planilla::table().records().number(), 1);
  });
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "Guardar Registro");
  // The refused delete names the Planilla table as the one that still refers to him.
  EXPECT_EQ(messages.asked()[1].caption, "Error de Integridad Referencial (Borrado)");
  EXPECT_NE(messages.asked()[1].text.cp1252().find("tabla Planilla."), std::string::npos);
}

}  // namespace
}  // namespace practice
