// The five catalogue forms as one table: deletes, inserts and their reserved
// codes, the activity lines, the two close questions, the required
// description, history keys, titles by request, view locks, the date button,
// the colour swatch and the resizable coverage form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <map>
#include <vector>

#include "catalogs/tests/catalog_fixture.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/text_order.h"
#include "platform/data/table.h"
#include "platform/ui/windows/colour_chooser.h"
#include "platform/ui/windows/control_colors.h"

namespace catalogs {
namespace {

using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
using testing::ProbedForm;

// One row per catalogue form, read by every test below. procedure is the name handed to
// runCatalogForm and catalogForm, table yields the form's table definition, logName starts each
// expected activity line, and title is only used when titleByRequest is false. cancelAction is
// compared with core::cancel::AskSave to pick the closing question and its scripted answers.
// historyKey has its modifier bits masked off before it is sent. descriptionRequired selects the
// second OK round in the description test.
struct FormCase {
  const char* procedure;
  const rt::TableDef& (*table)();
  const char* logName;
  const char* title;  // of the window definition
  bool titleByRequest;
  int historyKey;
  int cancelAction;
  const char* description;  // its control
  const char* notes;        // null: none
  bool descriptionRequired;
};

// The order matters: kForms[0] must be the speciality form, as two tests assert, and the expected
// log lines are built by looping over this array in the same order the forms were run.
const FormCase kForms[] = {
    {"FormularioEspecialidades", &core::Especialidades::def, "FORMULARIOESPECIALIDADES",
     "Actualizando un registro de Especialidades Médicas", false, core::kHistoryKey,
     core::cancel::AskSave, "?ESP:DESCRIPCION", "?ESP:NOTAS", true},
    {"FormularioFeriados", &core::Feriados::def, "FORMULARIOFERIADOS",
     "Actualizando un Registro de Feriados", true, core::kHistoryKeyH, core::cancel::AskCancel,
     "?FER:DESCRIPCION", nullptr, false},
    {"FormularioOcupaciones", &core::Ocupaciones::def, "FORMULARIOOCUPACIONES",
     "Actualizando un Registro de Ocupaciones", true, core::kHistoryKeyH, core::cancel::AskCancel,
     "?OCU:DESCRIPCION", "?OCU:NOTAS", false},
    {"FormularioTiposConsulta", &core::TiposConsultas::def, "FORMULARIOTIPOSCONSULTA",
     "Actualizando un Registro de TiposConsultas", true, core::kHistoryKeyH,
     core::cancel::AskCancel, "?TIC:DESCRIPCION", nullptr, false},
    {"FormularioCobertura", &core::Coberturas_Medicas::def, "FORMULARIOCOBERTURA",
     "Actualizando un registro de Coberturas Médicas:", false, core::kHistoryKey,
     core::cancel::AskSave, "?COB:DESCRIPCION", "?COB:NOTAS", true},
};

using testing::cp;

// Gives the title the window script waits for. Forms titled by request get
// titleOfRequest(request); the rest get their fixed title converted from UTF-8 to the program's
// CP1252 by cp, so that accented titles such as the speciality one still match.
std::string titleFor(const FormCase& c, int request) {
  return c.titleByRequest ? titleOfRequest(request) : cp(c.title);
}

// The log name as is, used as the first part of each expected activity line.
std::string upperName(const FormCase& c) { return c.logName; }

class CatalogForms : public testing::CatalogWindows {
 protected:
  // Reads the record of the code into the table's buffer.
  static void read(const FormCase& c, std::int64_t position) {
    // Fetches the record at that position into the table's buffer, which is what the form shows or
    // deletes. An ASSERT failure here only returns from read; the caller goes on.
    ASSERT_EQ(rt::table(c.table()).fetchPosition(position), rt::Fetch::Found);
  }
  // The request is stored in the thread's request byte before the form runs. The answer is the
  // form's result, such as rt::kCompleted or rt::kCancelled.
  static int runForm(const FormCase& c, int request) {
    rt::ThreadRequest() = static_cast<std::uint8_t>(request);
    return runCatalogForm(c.procedure);
  }
  // Reads Descripcion from the buffer and drops trailing spaces. If the text is all spaces,
  // find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is erased, so the
  // answer is "".
  static std::string description(const FormCase& c) {
    const rt::TableDef& def = c.table();
    std::string text(
        rt::fieldText(def.fields[def.fieldIndex("Descripcion")], rt::table(def).record()));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

// A delete request asks for confirmation and opens no window. Each table that refers to the record
// by its code makes the delete fail once. After that, No keeps the record and Yes removes it.
TEST_F(CatalogForms, DeleteShowsNoWindowAndIsRefusedWhileInUse) {
  struct Child {
    const rt::TableDef& (*table)();
    const char* field;
    const char* name;
  };
  // Forms missing from this map, such as the holidays form, have no referring tables and only go
  // through the No and Yes rounds. The coverage form has two children: the Turnos record is
  // checked and removed first, then the Pacientes one.
  const std::map<std::string, std::vector<Child>> children = {
      {"FormularioEspecialidades", {{&core::Medicos::def, "Cod_Especialidad", "Medicos"}}},
      {"FormularioOcupaciones", {{&core::Pacientes::def, "Cod_Ocupacion", "Pacientes"}}},
      {"FormularioTiposConsulta", {{&core::Consultas::def, "Cod_TipoConsulta", "Consultas"}}},
      {"FormularioCobertura",
       {{&core::Turnos::def, "Cod_Cobertura", "Turnos"},
        {&core::Pacientes::def, "Cod_Cobertura", "Pacientes"}}},
  };
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    const auto found = children.find(c.procedure);
    const std::vector<Child> users = found == children.end() ? std::vector<Child>{} : found->second;
    onThread([&] {
      // The new record's code is its first field, read from the buffer after the insert. It is
      // turned into text because add takes every value as a string and parses numbers with atoll.
      const std::int64_t used = add(c.table(), {{"Descripcion", "En uso"}});
      const std::string code =
          std::to_string(rt::fieldNumber(c.table().fields[0], rt::table(c.table()).record()));
      for (const Child& child : users) {
        const std::int64_t position = add(child.table(), {{child.field, code}});
        // Only the confirmation is scripted, with Yes. The integrity error that follows is the
        // second message asked, and it must name the child table.
        ScriptedMessages answers({rt::button::Yes});
        read(c, used);
        EXPECT_EQ(runForm(c, core::request::Delete), rt::kCancelled);
        ASSERT_EQ(answers.asked().size(), 2u);
        EXPECT_EQ(answers.asked()[0].caption, "Confirmar Borrado");
        EXPECT_EQ(answers.asked()[1].caption, "Error de Integridad Referencial (Borrado)");
        EXPECT_NE(answers.asked()[1].text.cp1252().find(child.name), std::string::npos)
            << answers.asked()[1].text;
        // The refusal leaves the parent record in place, so the table still holds exactly one
        // record.
        EXPECT_EQ(rt::table(c.table()).records().number(), 1);
        // The child goes: the next refusal, if any, names the next one.
        ASSERT_EQ(rt::table(child.table()).fetchPosition(position), rt::Fetch::Found);
        ASSERT_EQ(rt::table(child.table()).remove(), 0);
      }
      {
        // No to the confirmation stops the delete before any integrity check, and the form answers
        // cancelled.
        ScriptedMessages declined({rt::button::No});
        read(c, used);
        EXPECT_EQ(runForm(c, core::request::Delete), rt::kCancelled);
        EXPECT_EQ(rt::table(c.table()).records().number(), 1);
      }
      ScriptedMessages answers({rt::button::Yes});
      read(c, used);
      EXPECT_EQ(runForm(c, core::request::Delete), rt::kCompleted);
      EXPECT_EQ(rt::table(c.table()).records().number(), 0);
    });
  }
  // SetUp starts each test on a fresh log, so an empty log shows that none of the deletes opened a
  // window.
  EXPECT_TRUE(logLines().empty());  // no window opened
}

// One stored record takes code 1, so the insert reserves code 2. The reserved record already
// counts while the form is open, and Cancel removes it again, bringing the count back to 1.
TEST_F(CatalogForms, InsertShowsItsReservedCodeAndCancelledRemovesIt) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      add(c.table(), {{"Descripcion", "Primera"}});
      WindowScript script;
      script.on(titleFor(c, core::request::Insert), [&](rt::WindowDriver& w) {
        const std::string code = rt::upper(c.table().fields[0].name);
        // The code control is named "?", the table prefix, ":" and the upper-cased first field
        // name; "ESP" gives a name starting "?ESP:". Depending on the form it is either an entry
        // or a label.
        QWidget* shown = w.control("?" + std::string(c.table().prefix) + ":" + code);
        ASSERT_NE(shown, nullptr);
        const QString text = qobject_cast<QLineEdit*>(shown)
                                 ? qobject_cast<QLineEdit*>(shown)->text()
                                 : qobject_cast<QLabel*>(shown)->text();
        EXPECT_EQ(text.trimmed(), "2");
        EXPECT_EQ(rt::table(c.table()).records().number(), 2);  // reserved
        click(w, "?CANCEL");
      });
      EXPECT_EQ(runForm(c, core::request::Insert), rt::kCancelled);
      // No pending handlers means the window with the expected title really opened and the script
      // ran.
      EXPECT_EQ(script.pending(), 0);
      EXPECT_EQ(rt::table(c.table()).records().number(), 1);
    });
  }
  // Each form writes its entry line and its exit line, and the five forms write them in kForms
  // order into the one log of this test.
  std::vector<std::string> expected;
  for (const FormCase& c : kForms) {
    expected.push_back(upperName(c) + " - Insertar - Cod. 2 - Ingreso");
    expected.push_back(upperName(c) + " - Cancelado - Cod. 2 - Salida");
  }
  EXPECT_EQ(logLines(), expected);
}

// A new record whose reserved code another window has given to a record
// cannot be given up: the form stays open, and goes once nothing names it.
TEST_F(CatalogForms, ANewRecordWhoseCodeIsNamedStaysOpenUntilItCanGo) {
  // The speciality form is used because a Medicos record can name a speciality code.
  const FormCase& c = kForms[0];
  ASSERT_STREQ(c.procedure, "FormularioEspecialidades");
  onThread([&] {
    ScriptedMessages answers;
    rt::ThreadRequest() = core::request::Insert;
    // The probes run in turn while Run drives the window. Each one ends by posting an event, which
    // leads to the next probe.
    ProbedForm form(*catalogForm(c.procedure));
    std::int64_t physician = 0;
    form.probe([&](CatalogForm& f) {
      // The speciality table is empty, so the new record reserves code 1. A physician that names
      // speciality 1 therefore points at the reserved record.
      physician = add(core::Medicos::def(), {{"Cod_Especialidad", "1"}});
      // This close tries to give up the reserved record, and the integrity check refuses because
      // the physician names it.
      f.post(rt::event::CloseWindow);
    });
    form.probe([&](CatalogForm& f) {
      EXPECT_TRUE(f.isOpen());
      ASSERT_EQ(answers.asked().size(), 1u);
      EXPECT_EQ(answers.asked()[0].caption, "Error de Integridad Referencial (Borrado)");
      EXPECT_NE(answers.asked()[0].text.cp1252().find("desde la tabla Medicos."),
                std::string::npos);
      // The reserved record is still there while the form stays open.
      EXPECT_EQ(rt::table(c.table()).records().number(), 1);
      ASSERT_EQ(rt::table(core::Medicos::def()).fetchPosition(physician), rt::Fetch::Found);
      ASSERT_EQ(rt::table(core::Medicos::def()).remove(), 0);
      // With the physician gone, the second close removes the reserved record without any
      // question, so the count of messages stays at 1.
      f.post(rt::event::CloseWindow);
    });
    EXPECT_EQ(form.Run(), rt::kCancelled);
    EXPECT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(rt::table(c.table()).records().number(), 0);
  });
}

// One ScriptedMessages for all five forms collects every question asked. Esc on an unchanged
// record must close the form without asking and log it as "Indeterminado".
TEST_F(CatalogForms, AnUnchangedChangeClosedByEscAsksNothingAndIsIndeterminate) {
  ScriptedMessages none;
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      // Each form has its own table, so the first record of each one gets code 1, which matches
      // "Cod. 1" in the log lines.
      read(c, add(c.table(), {{"Descripcion", "Primera"}}));
      WindowScript script;
      script.on(titleFor(c, core::request::Change), [&](rt::WindowDriver& w) {
        QTest::keyClick(w.control(c.description), Qt::Key_Escape);
      });
      EXPECT_EQ(runForm(c, core::request::Change), rt::kCancelled);
    });
  }
  EXPECT_TRUE(none.asked().empty());
  std::vector<std::string> expected;
  for (const FormCase& c : kForms) {
    expected.push_back(upperName(c) + " - Modificar - Cod. 1 - Ingreso");
    expected.push_back(upperName(c) + " - Indeterminado - Cod. 1 - Salida");
  }
  EXPECT_EQ(logLines(), expected);
}

// Cancel over a changed description: the save question (Cancel, then Yes
// stores) or the cancel question (No stays, then Yes leaves unstored).
TEST_F(CatalogForms, CancelOverAChangeAsksTheFormsQuestion) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    // Forms that ask to save get Cancel, which keeps the form open, and then Yes, which stores the
    // change. Forms that ask to cancel get No, which keeps it open, and then Yes, which leaves
    // without storing.
    const bool askSave = c.cancelAction == core::cancel::AskSave;
    ScriptedMessages answers(askSave ? std::vector<int>{rt::button::Cancel, rt::button::Yes}
                                     : std::vector<int>{rt::button::No, rt::button::Yes});
    // The log grows across the loop, so the lines written before this form are counted here and
    // erased later.
    const std::size_t linesBefore = logLines().size();
    onThread([&] {
      const std::int64_t position = add(c.table(), {{"Descripcion", "Primera"}});
      read(c, position);
      WindowScript script;
      auto* form = static_cast<rt::WindowDriver*>(nullptr);
      script.on(titleFor(c, core::request::Change), [&](rt::WindowDriver& w) {
        form = &w;
        w.control<QLineEdit>(c.description)->setText("Cambiada");
        click(w, "?CANCEL");  // answered Cancel / No: the form stays
        click(w, "?CANCEL");  // answered Yes
      });
      const int answer = runForm(c, core::request::Change);
      // Yes to the save question stores the change and completes the form. Yes to the cancel
      // question leaves it cancelled.
      EXPECT_EQ(answer, askSave ? rt::kCompleted : rt::kCancelled);
      read(c, position);
      EXPECT_EQ(description(c), askSave ? "Cambiada" : "Primera");
    });
    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(answers.asked()[0].text,
              askSave ? cp("¿ Desea guardar los cambios?") : cp("¿Desea Ud.cancelar?"));
    EXPECT_EQ(answers.asked()[0].caption,
              askSave ? "Guardar Registro" : "Cambios no seran Realizados!");
    std::vector<std::string> lines = logLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(linesBefore));
    // Every Cancel click writes a "Cancelado" line, even when the answer keeps the form open,
    // which gives two of them. The save path then adds an "Aceptado" line when the change is
    // stored.
    std::vector<std::string> expected = {upperName(c) + " - Modificar - Cod. 1 - Ingreso",
                                         upperName(c) + " - Cancelado - Cod. 1 - Salida",
                                         upperName(c) + " - Cancelado - Cod. 1 - Salida"};
    if (askSave) expected.push_back(upperName(c) + " - Aceptado - Cod. 1 - Salida");
    EXPECT_EQ(lines, expected);
  }
}

// The speciality form asks to save when it is closed with a change. No closes it cancelled and
// does not store the change.
TEST_F(CatalogForms, NoToTheSaveQuestionLeavesTheRecordAsItWas) {
  const FormCase& c = kForms[0];
  ScriptedMessages answers({rt::button::No});
  onThread([&] {
    const std::int64_t position = add(c.table(), {{"Descripcion", "Primera"}});
    read(c, position);
    WindowScript script;
    script.on(titleFor(c, core::request::Change), [&](rt::WindowDriver& w) {
      w.control<QLineEdit>(c.description)->setText("Cambiada");
      w.post(rt::event::CloseWindow);  // the close box
    });
    EXPECT_EQ(runForm(c, core::request::Change), rt::kCancelled);
    read(c, position);
    EXPECT_EQ(description(c), "Primera");
  });
  EXPECT_EQ(answers.asked().size(), 1u);
}

// The speciality's description is required; the coverage plans' list
// shows them by a description it cannot show empty, so OK says that one is
// missing. The others take a record without one.
TEST_F(CatalogForms, ADescriptionIsNeededWhereRequiredOrWhereTheListNeedsIt) {
  // Forms that require a description keep the form open on the first OK, with the focus on the
  // description and only the reserved record stored. The other forms store a record with no
  // description.
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    ScriptedMessages messages;
    onThread([&] {
      ProbedForm form(*catalogForm(c.procedure));
      rt::ThreadRequest() = core::request::Insert;
      form.probe([&](CatalogForm& f) {
        f.control(c.description)->setFocus();
        click(f, "?OK");
      });
      // Only the forms marked as requiring a description need this second round, with a text
      // filled in.
      if (c.descriptionRequired) {
        form.probe([&](CatalogForm& f) {
          EXPECT_TRUE(f.isOpen());
          EXPECT_EQ(f.window()->focusWidget(), f.control(c.description));
          EXPECT_EQ(rt::table(c.table()).records().number(), 1);  // only the reserved one
          f.control<QLineEdit>(c.description)->setText("Cardiología");
          click(f, "?OK");
        });
      }
      EXPECT_EQ(form.Run(), rt::kCompleted);
      // In both paths the reserved record is the one that ends up stored, so the count is 1.
      EXPECT_EQ(rt::table(c.table()).records().number(), 1);
    });
    // The required entry takes the focus without a word; the list's need is
    // said, naming the field.
    if (c.table == &core::Coberturas_Medicas::def) {
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].text.cp1252(),
                cp("Descripción: falta el dato.|La lista de coberturas médicas las muestra por "
                   "descripción: una cobertura grabada sin descripción no figuraría en ella, de "
                   "donde se la elige para un paciente o un turno, y nadie podría abrirla ni "
                   "borrarla."));
    } else {
      // The speciality form moves the focus without saying anything, and the forms that don't
      // require a description ask nothing.
      EXPECT_TRUE(messages.asked().empty());
    }
  }
}

// The first insert stores a description and, where the form has one, notes. In a second insert,
// the history key typed in a field brings back that field's last stored value.
TEST_F(CatalogForms, HistoryKeyBringsBackTheLastStoredValues) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      WindowScript store;
      store.on(titleFor(c, core::request::Insert), [&](rt::WindowDriver& w) {
        w.control<QLineEdit>(c.description)->setText("Guardada");
        if (c.notes) w.control<QPlainTextEdit>(c.notes)->setPlainText("Notas guardadas");
        click(w, "?OK");
      });
      ASSERT_EQ(runForm(c, core::request::Insert), rt::kCompleted);

      rt::ThreadRequest() = core::request::Insert;
      ProbedForm form(*catalogForm(c.procedure));
      // The modifier bits are masked off to leave the key code, and the key is sent with
      // ControlModifier.
      const auto key = static_cast<Qt::Key>(c.historyKey & ~Qt::KeyboardModifierMask);
      form.probe([&](CatalogForm& f) {
        f.control(c.description)->setFocus();
        QTest::keyClick(f.control(c.description), key, Qt::ControlModifier);
      });
      form.probe([&](CatalogForm& f) {
        EXPECT_EQ(f.control<QLineEdit>(c.description)->text(), "Guardada");
        if (c.notes) {
          // The history key typed in the description must not fill the notes; the notes only come
          // back when the key is typed in the notes field itself.
          EXPECT_EQ(f.control<QPlainTextEdit>(c.notes)->toPlainText(), "");
          f.control(c.notes)->setFocus();
          QTest::keyClick(f.control(c.notes), key, Qt::ControlModifier);
        }
      });
      form.probe([&](CatalogForm& f) {
        if (c.notes) {
          EXPECT_EQ(f.control<QPlainTextEdit>(c.notes)->toPlainText(), "Notas guardadas");
        }
        click(f, "?OK");
      });
      form.Run();
    });
  }
}

// Each form is run with Change and then View. In View, the controls listed for a form are locked.
// A form with no entry in this map keeps its description editable even when viewing.
TEST_F(CatalogForms, TitlesByRequestAndWhatViewingLocks) {
  const std::map<std::string, std::vector<std::string>> locks = {
      {"FormularioFeriados", {"?FER:FECHA", "?FER:DESCRIPCION", "?CALENDARIO"}},
      {"FormularioOcupaciones", {"?OCU:DESCRIPCION"}},
      {"FormularioTiposConsulta", {"?TIC:DESCRIPCION", "?TIC:COLOR", "?BUTTON:COLORDIALOG"}},
  };
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      const std::int64_t position = add(c.table(), {{"Descripcion", "Primera"}});
      // The record is read again before each request so that each form starts from the stored
      // record.
      for (int request : {core::request::Change, core::request::View}) {
        read(c, position);
        WindowScript script;
        script.on(titleFor(c, request), [&](rt::WindowDriver& w) {
          const auto found = locks.find(c.procedure);
          const std::vector<std::string> locked =
              found == locks.end() ? std::vector<std::string>{} : found->second;
          EXPECT_EQ(w.control<QLineEdit>(c.description)->isReadOnly(),
                    request == core::request::View && !locked.empty());
          for (const std::string& name : locked) {
            QWidget* control = w.control(name);
            ASSERT_NE(control, nullptr) << name;
            // An entry counts as locked when it is read-only; any other control counts as locked
            // when it is disabled.
            const bool locked = qobject_cast<QLineEdit*>(control)
                                    ? qobject_cast<QLineEdit*>(control)->isReadOnly()
                                    : !control->isEnabled();
            EXPECT_EQ(locked, request == core::request::View) << name;
          }
          w.control<QLineEdit>(c.description)->setText("Otra");
          click(w, "?OK");
        });
        runForm(c, request);
        EXPECT_EQ(script.pending(), 0);
      }
      read(c, position);
      EXPECT_EQ(description(c), "Otra");  // stored by the change, not by the view
    });
  }
}

// The expected text is day 15 of the current month. Month 3, for example, gives "15/03/" followed
// by the year padded to four digits.
TEST_F(CatalogForms, DateButtonStartsOnThisMonthAndNoPickKeepsTheDate) {
  const rt::Date today = rt::today();
  const rt::YearMonthDay now = rt::splitDate(today);
  char picked[16];
  std::snprintf(picked, sizeof picked, "15/%02d/%04d", now.month, now.year);
  onThread([&] {
    rt::ThreadRequest() = core::request::Insert;
    ProbedForm form(*catalogForm("FormularioFeriados"));
    // The only scripted answer, Yes, goes to the cancel question asked by the last probe.
    ScriptedMessages cancelled({rt::button::Yes});
    WindowScript calendars;
    // The two handlers share one title and are used in order: the first opening picks day 15, and
    // the second closes the calendar without a pick.
    calendars
        .on("Fecha del Feriado",
            [&](rt::WindowDriver& w) {
              // The month combo counts from 0 while months count from 1, so the current month's
              // index is month - 1.
              EXPECT_EQ(w.control<QComboBox>("?LOC:MESMONTH")->currentIndex(), now.month - 1);
              EXPECT_EQ(w.control<QSpinBox>("?LOC:YEAR")->value(), now.year);
              for (QPushButton* b : w.window()->findChildren<QPushButton*>()) {
                if (b->text() == "15") {
                  // Posting Accepted on the day button picks that day and closes the calendar.
                  w.post(rt::event::Accepted, b);
                  return;
                }
              }
              ADD_FAILURE() << "no day 15";
            })
        .on("Fecha del Feriado", [](rt::WindowDriver& w) { w.post(rt::event::CloseWindow); });
    form.probe([](CatalogForm& f) { click(f, "?CALENDARIO"); });
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(f.control<QLineEdit>("?FER:FECHA")->text(), picked);
      // After a pick, the focus goes back to the date entry.
      EXPECT_EQ(f.window()->focusWidget(), f.control("?FER:FECHA"));
      click(f, "?CALENDARIO");
    });
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(f.control<QLineEdit>("?FER:FECHA")->text(), picked) << "closed without a pick";
      click(f, "?CANCEL");  // the record holds a date: "cancelar?", Yes
    });
    form.Run();
    EXPECT_EQ(calendars.pending(), 0);
  });
}

// The colour chooser is replaced by one that records each request and answers from picks in order:
// green first, then nothing, which acts as a cancelled dialog. The previous chooser is restored at
// the end.
TEST_F(CatalogForms, ColourEntryAndDialogPaintTheSwatch) {
  std::vector<std::optional<long>> picks = {0x00FF00, std::nullopt};
  std::vector<rt::ColourRequest> asked;
  const rt::ColourChooser previous = rt::setColourChooser([&](const rt::ColourRequest& r) {
    asked.push_back(r);
    const std::optional<long> pick = picks.front();
    picks.erase(picks.begin());
    return pick;
  });
  onThread([&] {
    rt::ThreadRequest() = core::request::Insert;
    ProbedForm form(*catalogForm("FormularioTiposConsulta"));
    // The swatch is the colour control's background, and it is compared through fromBgr. Typing
    // 255 therefore shows red, and 0x00FF00 shows green.
    auto swatch = [](CatalogForm& f) { return rt::backgroundColor(f.control("?TIC:COLOR")); };
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(swatch(f), 0);  // a new type starts black
      f.control<QLineEdit>("?TIC:COLOR")->setText("255");
      // Posting Accepted on the colour entry is what makes the form take the typed value and
      // repaint the swatch.
      f.post(rt::event::Accepted, f.control("?TIC:COLOR"));
    });
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(rt::fromBgr(swatch(f)), QColor(Qt::red));
      click(f, "?BUTTON:COLORDIALOG");
    });
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(rt::fromBgr(swatch(f)), QColor(Qt::green));
      // 0x00FF00 is 65280 in decimal. The entry may show group separators, so commas are removed
      // before comparing.
      EXPECT_EQ(f.control<QLineEdit>("?TIC:COLOR")->text().remove(',').trimmed(), "65280");
      click(f, "?BUTTON:COLORDIALOG");  // cancelled
    });
    form.probe([&](CatalogForm& f) {
      EXPECT_EQ(rt::fromBgr(swatch(f)), QColor(Qt::green));
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    // The stored colour is the green from the dialog. Neither the red typed earlier nor the
    // cancelled second dialog changed it.
    EXPECT_EQ(core::TIC().Color, 0x00FF00u);
  });
  rt::setColourChooser(previous);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Seleccione Color");
  // The first dialog opens on the value typed in the entry, 255.
  EXPECT_EQ(asked[0].start, 255);
}

// Each window is grown by 200 by 150. Only the coverage form must take the new size and widen its
// description entry; the others must keep both.
TEST_F(CatalogForms, TheCoverageFormFollowsItsResizingAndTheOthersKeepTheirSize) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      rt::ThreadRequest() = core::request::Insert;
      ProbedForm form(*catalogForm(c.procedure));
      QSize before;
      int entryBefore = 0;
      form.probe([&](CatalogForm& f) {
        before = f.window()->size();
        entryBefore = f.control(c.description)->width();
        f.window()->resize(before + QSize(200, 150));
      });
      form.probe([&](CatalogForm& f) {
        const bool resizable = c.table == &core::Coberturas_Medicas::def;
        EXPECT_EQ(f.window()->size() != before, resizable);
        EXPECT_EQ(f.control(c.description)->width() > entryBefore, resizable);
        click(f, "?CANCEL");
      });
      form.Run();
    });
  }
}

}  // namespace
}  // namespace catalogs

namespace catalogs {
namespace {

// A form opens on its first entry, never on a check box named before it
// (the speciality form's "Inactiva?"), and the answer of its closing
// question that keeps it open (Cancel, or No to "cancel?") comes back to it.
TEST_F(CatalogForms, AFormOpensOnItsFirstEntryAndComesBackToItWhenItStaysOpen) {
  // The first entry that has the focus on opening. On the speciality form it is the description,
  // not a check box named earlier in the form.
  const std::map<std::string, std::string> firstEntry = {
      {"FormularioEspecialidades", "?ESP:DESCRIPCION"},
      {"FormularioFeriados", "?FER:FECHA"},
      {"FormularioOcupaciones", "?OCU:DESCRIPCION"},
      {"FormularioTiposConsulta", "?TIC:DESCRIPCION"},
      {"FormularioCobertura", "?COB:DESCRIPCION"}};
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.procedure);
    const std::string expected = firstEntry.at(c.procedure);
    const bool asksToSave = c.cancelAction == core::cancel::AskSave;
    // Forms that ask to save get Cancel first, which keeps the form open, and then No, which
    // closes it unsaved. The others get No to "cancel?", which keeps it open, and then Yes.
    ScriptedMessages answers(asksToSave ? std::vector<int>{rt::button::Cancel, rt::button::No}
                                        : std::vector<int>{rt::button::No, rt::button::Yes});
    onThread([&] {
      ProbedForm form(*catalogForm(c.procedure));
      rt::ThreadRequest() = core::request::Insert;
      form.probe([&](CatalogForm& f) {
        EXPECT_EQ(f.window()->focusWidget(), f.control(expected));
        f.control<QLineEdit>(c.description)->setText("Cambiada");
        // The focus is moved to OK before the close so that a return to the first entry can be
        // seen.
        f.control("?OK")->setFocus();
        f.post(rt::event::CloseWindow);
      });
      form.probe([&](CatalogForm& f) {
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.window()->focusWidget(), f.control(expected)) << "back to the first entry";
        f.post(rt::event::CloseWindow);
      });
      form.Run();
    });
    // Each form is asked exactly twice: once by the close that it survives and once by the close
    // that ends it.
    EXPECT_EQ(answers.asked().size(), 2u);
  }
}

}  // namespace
}  // namespace catalogs
