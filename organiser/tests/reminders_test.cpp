// The reminders: the alarm walk raised by the frame's timer, the alarm form,
// the postponement on both forms, the removal of completed reminders under
// the busy count, and the reminders list and form.
#include "organiser/reminders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/frame/session_rights.h"
#include "core/shapes/export_handover.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "core/testing/probed_window.h"
#include "organiser/register_procedures.h"
#include "organiser/testing/ticking_frame.h"
#include "organiser/tests/organiser_test_kit.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/debug_sink.h"
#include "platform/base/outside_actions.h"
#include "platform/base/procedures.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace organiser {
namespace {

using core::AgendaRecordatoria;
using core::AGG;
using core::testing::Probed;
using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;
using rt::testing::waitUntil;

using testing::kTen;
using testing::kToday;
// The caption the window script waits for in the removal test: the form the list opens on Insert
// carries it and is cancelled at once.
constexpr char kAlarmTitle[] = "Actualizando un registro de Agenda";

// One row for add to store; a case giving only subject, date and time gets the defaults below,
// that is user 0, alarm on, not complete, priority 3, numbered by the table.
struct Reminder {
  const char* subject;
  rt::Date date;
  rt::Time time;
  int user = 0;
  int alarm = 1;
  int complete = 0;
  int priority = 3;
  int code = 0;  // numbered after the highest when 0
};

// Helpers over the shared AGG record buffer, which every read and store goes through, so each call
// leaves its row in AGG for the caller.
class Reminders : public testing::OrganiserTables {
 protected:
  // Clears the buffer first so no field from an earlier read leaks into the new row, then fills
  // every column from r and stores it. The code read back afterwards is the one stored, so callers
  // learn the number addNumbered chose when r.code is 0.
  static int add(const Reminder& r) {
    AgendaRecordatoria::table().clear();
    AGG().Asunto = r.subject;
    AGG().Fecha = r.date;
    AGG().Hora = r.time;
    AGG().Cod_Usuario = static_cast<std::uint16_t>(r.user);
    AGG().Alarma = static_cast<std::uint8_t>(r.alarm);
    AGG().Completa = static_cast<std::uint8_t>(r.complete);
    AGG().Prioridad = static_cast<std::uint8_t>(r.priority);
    AGG().CodigoInterno = static_cast<std::uint16_t>(r.code);
    rt::Table& t = AgendaRecordatoria::table();
    // Both store calls return 0 on success; a failure is reported, but the code in the buffer is
    // still returned.
    EXPECT_EQ(r.code != 0 ? t.add() : t.addNumbered(), 0);
    return AGG().CodigoInterno;
  }
  // Looks the row up through the AGG00 key on CodigoInterno; on success the row is left in AGG for
  // the caller's checks, and false means no row has that code.
  static bool read(int code) {
    AGG().CodigoInterno = static_cast<std::uint16_t>(code);
    return AgendaRecordatoria::table().fetch(AgendaRecordatoria::AGG00) == rt::Fetch::Found;
  }
  // Walks the AGG00 key from its start and removes each row the walk lands on, emptying the table
  // between cases.
  static void removeAll() {
    rt::Table& t = AgendaRecordatoria::table();
    t.setToStart(AgendaRecordatoria::AGG00);
    while (t.next() == rt::Step::Record) t.remove();
  }
};

// What each alarm form showed when it opened, and the beeps heard by then.
struct Rung {
  std::string subject;
  // The frame's beep count at the moment this form opened, so the test can tell whether a form's
  // beeps came before it or only after an earlier form closed.
  int beepsBefore;
};

// The frame running on a thread of its own, its timer posted by the test.
class FrameAlarms : public Reminders {
 protected:
  // The frame is built only once the tables exist. Its callback runs for each alarm form it opens:
  // it records the subject shown and the beeps so far, then hands the form to answer_, which a
  // test may swap between ticks.
  void SetUp() override {
    Reminders::SetUp();
    frame_.emplace([this](rt::WindowDriver& w) {
      rung_.push_back({rt::fromQString(w.control<QLineEdit>("?AGG:ASUNTO")->text()), beeps_});
      answer_(w);
    });
  }
  void TearDown() override {
    // The frame is destroyed before the tables it reads are torn down.
    frame_.reset();
    Reminders::TearDown();
  }

  // One timer tick of the frame; the subjects rung, in order.
  std::vector<std::string> tick() {
    // Only the forms of this tick are reported.
    rung_.clear();
    // The tick must be taken; rung_ is read right after it returns, so the forms it opened have
    // already been answered by then.
    EXPECT_TRUE(frame_->tick());
    std::vector<std::string> subjects;
    for (const Rung& r : rung_) subjects.push_back(r.subject);
    return subjects;
  }

  rt::testing::Watchdog watchdog_;
  // Optional so SetUp can build the frame after the base fixture and TearDown can destroy it
  // first.
  std::optional<testing::TickingFrame> frame_;
  std::vector<Rung> rung_;
  // By default each alarm form is cancelled: nothing is stored, so a due reminder rings again at
  // the next tick.
  std::function<void(rt::WindowDriver&)> answer_ = [](rt::WindowDriver& w) { click(w, "?CANCEL"); };
};

using Subjects = std::vector<std::string>;

TEST_F(FrameAlarms, TheWalkRingsDueRemindersOfTheUserInKeyOrderTwoBeepsEach) {
  // One minute past kTen: a reminder of kToday at this time is not yet due and stays silent.
  const rt::Time minuteLater = rt::makeTime(10, 1);
  const rt::Time eight = rt::makeTime(8, 0);
  // Reminders of nobody in particular, of user 3 and of user 5, due or not.
  const std::vector<Reminder> kOwners = {
      {"de 3, ayer", kToday - 1, kTen, 3},
      {"de 5, anteayer", kToday - 2, kTen, 5},
      {"de 3, a las 8", kToday, eight, 3},
      {"de todos, a las 8", kToday, eight, 0},
      {"de todos, hoy", kToday, kTen, 0},
      {"de todos, antes", kToday - 3, kTen, 0},
      {"de 5, ayer", kToday - 1, minuteLater, 5},
      {"de 3, hoy", kToday, kTen, 3},
      {"de 3, luego", kToday, minuteLater, 3},
      {"de todos, mañana"_cp, kToday + 1, eight, 0},
      {"de 3, sin alarma", kToday - 1, kTen, 3, 0},
      {"de todos, completa", kToday - 1, kTen, 0, 1, 1},
      {"de 3, completa sin alarma", kToday - 1, kTen, 3, 0, 1},
  };
  const struct Case {
    const char* what;
    int loggedIn;
    std::vector<Reminder> reminders;
    Subjects rung;
  } cases[] = {
      {"due this second", 0, {{"ahora", kToday, kTen}}, {"ahora"}},
      {"a minute later", 0, {{"luego", kToday, minuteLater}}, {}},
      {"yesterday, late", 0, {{"ayer", kToday - 1, rt::makeTime(23, 59)}}, {"ayer"}},
      {"as user 3",
       3,
       {{"de 3", kToday, kTen, 3}, {"de todos", kToday, kTen, 0}, {"de 5", kToday, kTen, 5}},
       {"de 3", "de todos"}},
      {"nobody logged in",
       0,
       {{"de 3", kToday, kTen, 3}, {"de 5", kToday, kTen, 5}},
       {"de 3", "de 5"}},
      {"alarm off, complete, tomorrow",
       0,
       {{"sin alarma", kToday, kTen, 0, 0},
        {"completa", kToday, kTen, 0, 1, 1},
        {"mañana", kToday + 1, kTen}},
       {}},
      {"oldest first, whatever the order they were added in",
       0,
       {{"hoy", kToday, kTen},
        {"mañana", kToday + 1, rt::makeTime(8, 0)},
        {"anteayer", kToday - 2, rt::makeTime(18, 0)},
        {"temprano", kToday, rt::makeTime(7, 30)}},
       {"anteayer", "temprano", "hoy"}},
      {"no date nor time: before today",
       0,
       {{"sin fecha", 0, 0}, {"completa sin fecha", 0, 0, 0, 1, 1}},
       {"sin fecha"}},
      {"as user 3, his and everybody's in one date order, equal moments as added",
       3,
       kOwners,
       {"de todos, antes", "de 3, ayer", "de 3, a las 8", "de todos, a las 8", "de todos, hoy",
        "de 3, hoy"}},
      {"nobody logged in, every owner's in one date order",
       0,
       kOwners,
       {"de todos, antes", "de 5, anteayer", "de 3, ayer", "de 5, ayer", "de 3, a las 8",
        "de todos, a las 8", "de todos, hoy", "de 3, hoy"}},
  };
  // The cases share one fixture, so each case first empties the table and then adds its own rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this step, the reminders of earlier cases, which were only cancelled, would ring
    // again here.
    removeAll();
    for (const Reminder& r : c.reminders) add(r);
    // The walk reads this global during the tick, so it is set before tick is called.
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(c.loggedIn);
    const int before = beeps_;
    EXPECT_EQ(tick(), c.rung);
    // Two beeps for each rung form: three subjects rung mean six beeps.
    EXPECT_EQ(beeps_ - before, 2 * static_cast<int>(c.rung.size()));
    for (std::size_t i = 0; i < rung_.size(); ++i) {
      // Two beeps before each form; the next ones only after it closed.
      EXPECT_EQ(rung_[i].beepsBefore - before, 2 * static_cast<int>(i + 1));
    }
  }
  // Reset so later tests start with nobody logged in.
  GLO::Cod_Usuario_Logueado = 0;
}

// SQLITE_TRACE_STMT callback: the third argument is the prepared statement, and its SQL text goes
// into the set, so a statement run many times is counted once.
int collectStatement(unsigned, void* seen, void* statement, void*) {
  static_cast<std::set<std::string>*>(seen)->insert(
      sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  return 0;
}

// A minute's check reads the reminders that ring, not those of other users
// nor those done, without an alarm or still to come: each of its walks seeks
// in an index, the owner in it when a user is logged in, and sorts nothing.
TEST_F(FrameAlarms, TheWalkSeeksTheRemindersThatRingThroughAKey) {
  // Twenty reminders of each kind that must not ring for user 3: past ones of user 5, complete
  // ones of user 3, and ones of user 3 still to come. With nobody logged in, only the twenty of
  // user 5 ring.
  for (int i = 0; i < 20; ++i) {
    add({"de 5", kToday - 1 - i, kTen, 5});
    add({"completa", kToday - 1 - i, kTen, 3, 1, 1});
    add({"luego", kToday + 1 + i, kTen, 3});
  }
  // The same connection the tables use, so the trace sees the walk's statements.
  sqlite3* db = rt::sql::Connection::get().db();
  // The table's storage name, used below to tell the reminders' statements from the others.
  const std::string& table = AgendaRecordatoria::def().storage().storageName;
  // Once with user 3 logged in, so the owner must appear in the seek, and once with nobody.
  for (const int loggedIn : {3, 0}) {
    SCOPED_TRACE(loggedIn);
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(loggedIn);
    std::set<std::string> seen;
    // Tracing is on only around the tick, so only the statements of the minute's check are
    // collected.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectStatement, &seen);
    const Subjects rung = tick();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    // With user 3 logged in nothing rings: the only due reminders with the alarm on belong to user
    // 5.
    EXPECT_EQ(rung.size(), loggedIn == 0 ? 20u : 0u);
    int walks = 0;
    for (const std::string& query : seen) {
      // The walks: read in date order.
      const std::size_t order = query.find("ORDER BY");
      // Only statements on the reminders table that order by a column named Fecha after ORDER BY
      // count as walks; everything else is skipped.
      if (query.find(table) == std::string::npos || order == std::string::npos ||
          query.find("Fecha", order) == std::string::npos)
        continue;
      ++walks;
      // EXPLAIN QUERY PLAN gives one row for each step of the plan; column 3 holds the step's
      // text, which is joined here with "; ".
      rt::sql::Statement plan(db, "EXPLAIN QUERY PLAN " + query);
      std::string steps;
      while (plan.valid() && plan.step() == SQLITE_ROW) {
        steps += reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
        steps += "; ";
      }
      // SEARCH means the rows are reached by seeking in an index, not by scanning the table.
      EXPECT_NE(steps.find("SEARCH"), std::string::npos) << query << "\n" << steps;
      // A TEMP B-TREE step would mean the rows are sorted after they are read, which the walk must
      // not need.
      EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << query << "\n" << steps;
      if (loggedIn != 0) {
        // With a user logged in, the owner must be part of the index seek, not a filter applied
        // later.
        EXPECT_NE(steps.find("Cod_Usuario=?"), std::string::npos) << query << "\n" << steps;
      }
    }
    // At least one walk matched, so the plan checks above did run.
    EXPECT_GE(walks, 1);
  }
  GLO::Cod_Usuario_Logueado = 0;
}

TEST_F(FrameAlarms, CancelRingsAgainNextTickAndASavedChangeStopsIt) {
  const int code = add({"llamar", kToday, kTen});
  // The first two ticks each ring, because Cancel stores nothing.
  EXPECT_EQ(tick(), Subjects{"llamar"});
  EXPECT_EQ(tick(), Subjects{"llamar"}) << "cancelled: nothing saved";

  // This answer unticks the alarm and presses OK, so the change is stored.
  answer_ = [](rt::WindowDriver& w) {
    w.control<QCheckBox>("?AGG:ALARMA")->setChecked(false);
    click(w, "?OK");
  };
  // It still rings this time, because the stored alarm was on when the tick began.
  EXPECT_EQ(tick(), Subjects{"llamar"});
  ASSERT_TRUE(read(code));
  EXPECT_EQ(AGG().Alarma, 0) << "OK stores the change";
  EXPECT_EQ(tick(), Subjects{});

  // Postponed and stored: silent until ten minutes later.
  AGG().Alarma = 1;
  // Stores the row read above with its alarm switched back on, so the postponement is tried on a
  // ringing reminder.
  ASSERT_EQ(AgendaRecordatoria::table().put(), 0);
  // Demorar moves the reminder ten minutes ahead; the OK posted after it stores the new moment.
  answer_ = [](rt::WindowDriver& w) {
    click(w, "?DEMORAR");
    w.post(rt::event::Accepted, w.control("?OK"));
  };
  EXPECT_EQ(tick(), Subjects{"llamar"});
  answer_ = [](rt::WindowDriver& w) { click(w, "?CANCEL"); };
  // Same clock as before: the postponed reminder is no longer due, so the Cancel answer is never
  // used.
  EXPECT_EQ(tick(), Subjects{});
  // The postponed moment itself, so the reminder is due again and rings.
  rt::setFixedClock(kToday, rt::makeTime(10, 10));
  EXPECT_EQ(tick(), Subjects{"llamar"});
}

TEST_F(FrameAlarms, OkOverAChangeMadeElsewhereIsRefusedAndReported) {
  const int code = add({"llamar", kToday, kTen});
  // The refusal, then No to saving on Cancel: the form shows the other's
  // reminder, which differs from the one it opened with.
  ScriptedMessages messages({rt::button::Ok, rt::button::No});
  answer_ = [code](rt::WindowDriver& w) {
    w.control<QLineEdit>("?AGG:ASUNTO")->setText("mio");
    // Another workstation stores the reminder meanwhile, then the user
    // presses OK and, after the refusal, Cancel.
    rt::start([&w, code] {
      core::TableAccess& a = core::access(AgendaRecordatoria::def());
      a.open();
      AGG().CodigoInterno = static_cast<std::uint16_t>(code);
      static_cast<void>(AgendaRecordatoria::table().fetch(AgendaRecordatoria::AGG00));
      AGG().Asunto = "otro";
      AgendaRecordatoria::table().put();
      a.close();
      w.post(rt::event::Accepted, w.control("?OK"));
      w.post(rt::event::Accepted, w.control("?CANCEL"));
    });
  };
  EXPECT_EQ(tick(), Subjects{"llamar"});
  // Exactly the refusal and then the save question on Cancel.
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[1].caption, "Guardar Registro");
  ASSERT_TRUE(read(code));
  // The other workstation's subject survives; "mio" is never stored.
  EXPECT_EQ(AGG().Asunto.clipped(), "otro");
}

TEST_F(FrameAlarms, AReminderDeletedWhileAnEarlierFormIsOpenIsPassedOver) {
  add({"primero", kToday, kTen});
  const int second = add({"segundo", kToday, kTen});
  answer_ = [second](rt::WindowDriver& w) {
    // While the form for "primero" is open, another thread removes "segundo" and then cancels the
    // open form.
    rt::start([&w, second] {
      core::TableAccess& a = core::access(AgendaRecordatoria::def());
      a.open();
      AGG().CodigoInterno = static_cast<std::uint16_t>(second);
      if (AgendaRecordatoria::table().fetch(AgendaRecordatoria::AGG00) == rt::Fetch::Found) {
        AgendaRecordatoria::table().remove();
      }
      a.close();
      w.post(rt::event::Accepted, w.control("?CANCEL"));
    });
  };
  // The walk passes over the removed row instead of opening a form for it.
  EXPECT_EQ(tick(), Subjects{"primero"});
}

// ------------------------------------------------------------ postponement

TEST(ReminderRules, PostponementTakesTenMinutesFromNowAndNeverGoesBack) {
  const struct {
    rt::Date reminder;
    rt::Time now;
    rt::Date date;
    rt::Time time;
  } cases[] = {
      {kToday, kTen, kToday, rt::makeTime(10, 10)},
      {kToday, rt::makeTime(23, 55), kToday + 1, rt::makeTime(0, 5)},
      {kToday - 1, kTen, kToday, rt::makeTime(10, 10)},
      {kToday + 1, kTen, kToday + 1, rt::makeTime(10, 10)},
  };
  for (const auto& c : cases) {
    // The time is now plus ten minutes. The date is the reminder's, raised to today when it is
    // earlier, and a day is added when the time crosses midnight. So 23:55 gives 00:05 on the next
    // day, a reminder of yesterday at 10:00 gives today at 10:10, and one of tomorrow stays
    // tomorrow at 10:10.
    const Moment m = postponed(c.reminder, kToday, c.now);
    EXPECT_EQ(m.date, c.date) << c.reminder << " " << c.now;
    EXPECT_EQ(m.time, c.time) << c.reminder << " " << c.now;
  }
}

// Steps written for both forms, for one of them.
template <class Form>
std::vector<std::function<void(Form&)>> as(
    const std::vector<std::function<void(ReminderFormBase&)>>& steps) {
  std::vector<std::function<void(Form&)>> typed;
  // Each typed step keeps a copy of the untyped step and calls it on the Form, so Form must
  // convert to ReminderFormBase&.
  for (const auto& step : steps) typed.push_back([step](Form& f) { step(f); });
  return typed;
}

// A reminders table a newer version of the program wrote: the minute's check
// names it once, with what to do, not again at every tick.
TEST_F(Reminders, ANewerRemindersTableIsNamedOnceNotAtEveryTick) {
  const rt::TableDef& def = AgendaRecordatoria::def();
  rt::sql::Connection& c = rt::sql::Connection::get();
  // Raises by one the stored version of this table in the meta table, so the table looks written
  // by a newer program.
  ASSERT_EQ(
      c.exec("UPDATE " + c.schemaOf(*def.file) +
             "._varneta_meta SET version = version + 1 WHERE tbl = '" + def.storageName + "'"),
      SQLITE_OK);
  // Everything is closed and the database reopened, so the raised version is read afresh.
  core::closeAllTables();
  rt::closeDatabase();
  ASSERT_EQ(core::openPracticeDatabase(folder_), 0);
  std::vector<rt::MessageRequest> asked;
  {
    testing::TickingFrame frame([](rt::WindowDriver& w) { click(w, "?CANCEL"); });
    // The frame shows its own messages: the script takes them from here on.
    ScriptedMessages messages;
    // Three ticks, yet a single message is expected below.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame.tick());
    asked = messages.asked();
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Datos de una versión más nueva del programa"_cp);
}

TEST_F(Reminders, DemorarOnBothFormsMovesTheTimeAndTheDateForward) {
  const struct {
    rt::Date reminder;
    rt::Time now;
    const char* date;
    const char* time;
  } cases[] = {
      {kToday, kTen, "10/12/2026", "10:10"},
      {kToday, rt::makeTime(23, 55), "11/12/2026", "00:05"},
      {kToday - 1, kTen, "10/12/2026", "10:10"},
      {kToday + 1, kTen, "11/12/2026", "10:10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    removeAll();
    const int code = add({"x", c.reminder, kTen});
    // The same steps run on the alarm form (which = 0) and then on the reminder form (which = 1).
    for (int which = 0; which < 2; ++which) {
      // The clock is set again for each form; the cases differ only in the time of now.
      rt::setFixedClock(kToday, c.now);
      ScriptedMessages dontSave({rt::button::No});  // the reminder form asks on Cancel
      const std::vector<std::function<void(ReminderFormBase&)>> steps{
          [](ReminderFormBase& f) { click(f, "?DEMORAR"); },
          [&](ReminderFormBase& f) {
            EXPECT_EQ(f.control<QLineEdit>("?AGG:FECHA")->text(), c.date);
            EXPECT_EQ(f.control<QLineEdit>("?AGG:HORA")->text(), c.time);
            // After Demorar the focus rests on OK.
            EXPECT_EQ(f.window()->focusWidget(), f.control("?OK"));
            click(f, "?CANCEL");
          }};
      // Reads the reminder by its code, so the Change form has that row in the record buffer.
      auto readIt = [code] { EXPECT_TRUE(read(code)); };
      if (which == 0) {
        // The alarm form is built with the reminder's code; the reminder form is built without
        // one.
        runProbed<AlarmForm>(
            core::request::Change, AgendaRecordatoria::def(), as<AlarmForm>(steps),
            [code] { return new Probed<AlarmForm>(static_cast<std::uint16_t>(code)); }, readIt);
      } else {
        runProbed<ReminderForm>(
            core::request::Change, AgendaRecordatoria::def(), as<ReminderForm>(steps),
            [] { return new Probed<ReminderForm>; }, readIt);
      }
    }
  }
}

// ------------------------------------------------------------------ removal

TEST_F(Reminders, LimpiarAgendaRemovesEveryCompletedReminderButNotWhileTheListIsOpen) {
  // Three complete reminders, of different users, with and without alarm, one of them nine days
  // old, and one pending reminder that must stay.
  add({"hecha de 0", kToday, kTen, 0, 1, 1});
  add({"hecha de 3", kToday, kTen, 3, 0, 1});
  add({"hecha de 5", kToday - 9, kTen, 5, 1, 1});
  const int open = add({"pendiente", kToday, kTen});
  // Each cleaning runs on a thread of its own and must end.
  auto clean = [] { ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); })); };

  // The list open, then also after one of its forms has closed.
  core::testing::Probed<ReminderList>* list = nullptr;
  bool closed = false;
  // The list runs on a thread of its own. The test reaches the list through the pointer, and
  // closed turns true once Run returns.
  rt::start([&] {
    core::testing::Probed<ReminderList> l;
    list = &l;
    rt::ThreadRequest() = 0;
    l.Run();
    closed = true;
  });
  ASSERT_TRUE(waitUntil([&] { return list && list->isOpen(); }, "the list"));
  clean();
  // Nothing is removed while the list is open.
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 4);
  {
    // Cancels the form the list opens for the Insert posted just below.
    rt::testing::WindowScript form;
    form.on(kAlarmTitle, [](rt::WindowDriver& w) { click(w, "?CANCEL"); });
    list->post(rt::event::Accepted, list->control("?INSERT"));
    // The form is done once its script has run and the list is the top window of its thread again.
    ASSERT_TRUE(waitUntil(
        [&] { return form.pending() == 0 && rt::WindowDriver::topWindow(list->thread()) == list; },
        "the form to close"));
  }
  clean();
  // Still four: the list stays open after its form has closed.
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 4);
  list->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return closed; }, "the list to close"));

  clean();
  // Only the pending reminder is left.
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 1);
  EXPECT_TRUE(read(open));
  clean();  // none left to remove: silent
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 1);
}

// While a relogin is under way nobody is logged in: nothing is removed, and
// nothing is asked; once somebody is, the removal goes on as before.
TEST_F(Reminders, LimpiarAgendaRemovesNothingWhileNobodyIsLoggedIn) {
  add({"hecha", kToday, kTen, 0, 1, 1});
  ScriptedMessages messages;
  // A relogin under way means nobody is logged in.
  core::markReloginUnderWay(true);
  ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); }));
  core::markReloginUnderWay(false);
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 1);
  EXPECT_TRUE(messages.asked().empty());
  ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); }));
  // With the relogin over, the same cleaning removes the completed reminder.
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 0);
}

TEST_F(Reminders, AFailedRemovalSaysWhyTracesTheStatementAndKeepsTheTable) {
  add({"hecha", kToday, kTen, 0, 1, 1});
  add({"hecha también", kToday, kTen, 0, 1, 1});
  // Another workstation's file refuses the removal.
  auto other = std::make_unique<rt::testing::OtherWorkstation>(folder_ / "VarnetaA.dat");
  ASSERT_TRUE(other->refuse("DELETE", "AGENDARE")) << other->error();
  ScriptedMessages messages;
  // Collects the debug lines, so the failed statement can be looked for.
  rt::DebugCapture trace;
  ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); }));
  // Deletes are allowed again before the other workstation is dropped.
  ASSERT_TRUE(other->allow("DELETE")) << other->error();
  other.reset();

  ASSERT_EQ(messages.asked().size(), 1u);
  // The text starts with this prefix; rfind from position 0 returns 0 only for a match at the
  // start.
  EXPECT_EQ(messages.asked()[0].text.cp1252().rfind(
                "AgendaRecordatoria - Error al Correr el Query = ", 0),
            0u)
      << messages.asked()[0].text;
  // More than the 48 characters of the prefix, so some reason follows it.
  EXPECT_GT(messages.asked()[0].text.cp1252().size(), 48u) << "the reason follows";
  const auto lines = trace.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Delete AgendaRecordatoria Where Completa = 1"),
            lines.end());
  // Both rows are kept: the failed removal removed neither of them.
  EXPECT_EQ(AgendaRecordatoria::table().records().number(), 2);
}

// Another workstation holds the lock: the cleaning waits it out, then asks
// once; Reintentar (the lock gone meanwhile) removes the completed
// reminders, Cancelar leaves the table as it was and says nothing more.
TEST_F(Reminders, ACleaningBesideAHoldWaitsThenAsksOnceAndRetriesWhole) {
  // The answer given to the lock message, and the number of rows left afterwards.
  struct Case {
    int answer;
    std::int64_t left;
  } cases[] = {{rt::button::Cancel, 2}, {rt::button::Retry, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    add({"hecha", kToday, kTen, 0, 1, 1});
    add({"hecha también", kToday, kTen, 0, 1, 1});
    // Holds the write lock on the shared file until released.
    auto other = std::make_unique<rt::testing::OtherWorkstation>(folder_ / "Varneta.dat");
    ASSERT_TRUE(other->holdWriteLock()) << other->error();
    // Every timer fires at once, so waiting the lock out takes no real time.
    auto previous = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
    std::vector<std::string> asked;
    std::string text;
    // Records each caption and the last text. On Retry the lock is released before the answer
    // returns, so the retry finds the file free.
    const rt::MessageHandler previousMessages =
        rt::setMessageHandler([&](const rt::MessageRequest& m) {
          asked.push_back(m.caption.cp1252());
          text = m.text.cp1252();
          if (c.answer == rt::button::Retry) other->release();
          return c.answer;
        });
    ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); }));
    // The message handler and the timer hook are restored before the other workstation is dropped.
    rt::setMessageHandler(previousMessages);
    rt::setTimerHook(std::move(previous));
    other.reset();
    EXPECT_EQ(asked, std::vector<std::string>{"Archivos de datos bloqueados"});
    // A removal is named as one, never as a save.
    EXPECT_NE(text.find("No se pudo eliminar de la tabla"_cp), std::string::npos) << text;
    // Cancel leaves the two rows, Retry removes both.
    EXPECT_EQ(AgendaRecordatoria::table().records().number(), c.left);
    // With the lock gone this cleaning removes what Cancel left, so the next case starts again
    // from its own two rows.
    ASSERT_TRUE(runOnThread([] { LimpiarAgenda(); }));
  }
}

// ------------------------------------------------------- list and form

class ReminderWindows : public Reminders {
 protected:
  // Opens a probed reminder form with the request and steps given; afterwards, reads the reminder
  // by code unless code is 0, and returns the form's answer, for example rt::kCompleted after OK.
  int runForm(int request, const std::vector<std::function<void(ReminderForm&)>>& steps,
              int code = 0) {
    return runProbed<ReminderForm>(
        request, AgendaRecordatoria::def(), steps, [] { return new Probed<ReminderForm>; },
        [code] {
          if (code != 0) {
            EXPECT_TRUE(read(code));
          }
        });
  }
  // The list runs with request 0.
  void runList(const std::vector<std::function<void(ReminderList&)>>& steps) {
    runProbed<ReminderList>(0, AgendaRecordatoria::def(), steps);
  }
};

bool ticked(rt::WindowDriver& w, const char* name) {
  return w.control<QCheckBox>(name)->isChecked();
}
QString text(rt::WindowDriver& w, const char* name) { return w.control<QLineEdit>(name)->text(); }

TEST_F(ReminderWindows, ANewReminderStartsNowForTheLoggedInUserWithPriorityThree) {
  // User 4, Ana, is stored so the form can show the name beside the code.
  core::USU().Cod_Usuario = 4;
  core::USU().Nombre_Usuario = "Ana";
  ASSERT_EQ(core::Usuarios::table().add(), 0);
  GLO::Cod_Usuario_Logueado = 4;
  // The form takes its date and time from this fixed clock: kToday and 15:55.
  rt::setFixedClock(kToday, rt::makeTime(15, 55));
  const int answer = runForm(core::request::Insert,
                             {[](ReminderForm& f) {
                                EXPECT_EQ(text(f, "?AGG:FECHA"), "10/12/2026");
                                EXPECT_EQ(text(f, "?AGG:HORA"), "15:55");
                                EXPECT_EQ(f.control<QSpinBox>("?AGG:PRIORIDAD")->value(), 3);
                                EXPECT_EQ(text(f, "?AGG:COD_USUARIO").trimmed(), "4");
                                EXPECT_EQ(text(f, "?USU:NOMBRE_USUARIO"), "Ana");
                                EXPECT_FALSE(ticked(f, "?AGG:ALARMA"));
                                EXPECT_FALSE(ticked(f, "?AGG:COMPLETA"));
                                // The busy count is 1 while the form is open.
                                EXPECT_EQ(GLO::AgendaOcupada, 1);
                                click(f, "?OK");  // the subject is required
                              },
                              [](ReminderForm& f) {
                                // OK with an empty subject kept the form open, with the focus on
                                // the subject.
                                EXPECT_TRUE(f.isOpen());
                                EXPECT_EQ(f.window()->focusWidget(), f.control("?AGG:ASUNTO"));
                                f.control<QLineEdit>("?AGG:ASUNTO")->setText("Pagar luz");
                                click(f, "?OK");
                              }});
  GLO::Cod_Usuario_Logueado = 0;
  EXPECT_EQ(answer, rt::kCompleted);
  // Code 1 is the first number handed out on the empty table.
  ASSERT_TRUE(read(1));
  EXPECT_EQ(AGG().Asunto.clipped(), "Pagar luz");
  EXPECT_EQ(AGG().Prioridad, 3);
  EXPECT_EQ(AGG().Hora, rt::makeTime(15, 55));
  EXPECT_EQ(AGG().Cod_Usuario, 4);
  // The activity lines quote the reminder's own code, not its date.
  std::ifstream in(rt::resolvePath(GLO::ArchivoLog));
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The log must name the reminder's code on both entry and exit.
  EXPECT_NE(log.find("FORMULARIOAGENDA - Insertar - Cod. 1 - Ingreso"), std::string::npos) << log;
  EXPECT_NE(log.find("FORMULARIOAGENDA - Aceptado - Cod. 1 - Salida"), std::string::npos) << log;
}

TEST_F(ReminderWindows, CompletaSwitchesTheAlarmOffAndCancelThenAsksToSave) {
  // Stored complete, with the alarm still on.
  const int done = add({"hecha", kToday, kTen, 0, 1, 1});
  // Stored complete with the alarm on: shown off, so Cancel asks.
  ScriptedMessages messages({rt::button::No});
  // The form shows the alarm off, which differs from the stored row, so Cancel asks whether to
  // save.
  runForm(core::request::Change, {[](ReminderForm& f) {
            EXPECT_FALSE(ticked(f, "?AGG:ALARMA"));
            click(f, "?CANCEL");
          }},
          done);
  EXPECT_EQ(messages.asked().size(), 1u) << "the save question";

  const int open = add({"abierta", kToday, kTen, 0, 1, 0});
  ScriptedMessages none;
  runForm(core::request::Change,
          {[](ReminderForm& f) {
             EXPECT_TRUE(ticked(f, "?AGG:ALARMA"));
             // Ticking Completa switches the alarm off.
             click(f, "?AGG:COMPLETA");
           },
           [](ReminderForm& f) {
             EXPECT_FALSE(ticked(f, "?AGG:ALARMA"));
             click(f, "?AGG:COMPLETA");  // unticked again: the alarm stays off
           },
           [](ReminderForm& f) {
             EXPECT_FALSE(ticked(f, "?AGG:ALARMA"));
             click(f, "?AGG:COMPLETA");
             f.post(rt::event::Accepted, f.control("?OK"));
           }},
          open);
  // Any message at all during this run is a failure.
  for (const auto& m : none.asked()) ADD_FAILURE() << m.text;
  ASSERT_TRUE(read(open));
  EXPECT_EQ(AGG().Completa, 1);
  EXPECT_EQ(AGG().Alarma, 0);
}

TEST_F(ReminderWindows, AnUnknownUserOpensTheUsersListAndACancelKeepsTheCode) {
  core::USU().Cod_Usuario = 2;
  core::USU().Nombre_Usuario = "Beto";
  ASSERT_EQ(core::Usuarios::table().add(), 0);
  const int code = add({"x", kToday, kTen});
  int calls = 0;
  int answer = rt::kCancelled;
  // Registers the ExaminarUsuarios procedure the form calls for an unknown user. It counts the
  // calls, checks that it runs as a Select with the typed code 7 in USU, puts user 2, Beto, in
  // USU, and returns answer, which is Cancel on the first call.
  rt::registerProcedure("ExaminarUsuarios", [&](const rt::ProcedureArgs&) {
    ++calls;
    EXPECT_EQ(rt::ThreadRequest(), core::request::Select);
    EXPECT_EQ(core::USU().Cod_Usuario, 7);
    core::USU().Cod_Usuario = 2;
    core::USU().Nombre_Usuario = "Beto";
    return answer;
  });
  // Types the value into the user code and posts Accepted, as if Enter had been pressed there.
  auto enter = [](ReminderForm& f, const char* value) {
    auto* e = f.control<QLineEdit>("?AGG:COD_USUARIO");
    e->setText(value);
    f.post(rt::event::Accepted, e);
  };
  runForm(core::request::Change,
          {[&](ReminderForm& f) { enter(f, "7"); },
           [&](ReminderForm& f) {
             // The first lookup was cancelled: the typed 7 stays and the focus remains on the
             // code.
             EXPECT_EQ(calls, 1);
             EXPECT_EQ(text(f, "?AGG:COD_USUARIO").trimmed(), "7");
             EXPECT_EQ(f.window()->focusWidget(), f.control("?AGG:COD_USUARIO"));
             // The next lookup completes, so the form takes the user it returns.
             answer = rt::kCompleted;
             enter(f, "7");
           },
           [&](ReminderForm& f) {
             EXPECT_EQ(calls, 2);
             // The form now holds user 2 with the name Beto.
             EXPECT_EQ(text(f, "?AGG:COD_USUARIO").trimmed(), "2");
             EXPECT_EQ(text(f, "?USU:NOMBRE_USUARIO"), "Beto");
             EXPECT_EQ(text(f, "?AGG:ASUNTO"), "x") << "the form's record is kept";
             enter(f, "0");  // nobody in particular: no lookup
           },
           [&](ReminderForm& f) {
             EXPECT_EQ(calls, 2);
             EXPECT_EQ(text(f, "?USU:NOMBRE_USUARIO"), "") << "no name beside user 0";
             click(f, "?CANCEL");
           }},
          code);
}

TEST_F(ReminderWindows, TheListColoursByPriorityShowsIconsAndFiltersWithTheBoxAndF4) {
  // Priorities 1, 5 and 6 among the incomplete reminders, plus one complete reminder from
  // yesterday with priority 2.
  add({"urgente", kToday, kTen, 0, 1, 0, 1});
  add({"tarde", kToday, rt::makeTime(11, 0), 0, 0, 0, 5});
  add({"sin color", kToday, rt::makeTime(12, 0), 0, 1, 0, 6});
  add({"hecha", kToday - 1, kTen, 0, 0, 1, 2});
  rt::testing::WindowScript search;
  search.on("Busqueda...", [](rt::WindowDriver& w) {
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(2);  // Asunto
    w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("tar");
    w.post(rt::event::Accepted, w.control("?FINDNEXT"));
  });
  search.on("Busqueda...", [](rt::WindowDriver& w) { click(w, "?FIND"); });
  runList(
      {[](ReminderList& l) {
         ASSERT_EQ(l.browser().RecordsInView(), 3) << "only the incomplete ones";
         QAbstractItemModel* m = l.browser().list()->model();
         EXPECT_EQ(m->data(m->index(0, 2)).toString(), "urgente");
         EXPECT_EQ(m->headerData(7, Qt::Horizontal).toString(), "Cod");
         EXPECT_EQ(
             m->data(m->index(0, 7), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
         // Priority 1 shows red, priority 5 dark red, priority 6 no colour.
         EXPECT_EQ(m->data(m->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
         EXPECT_EQ(m->data(m->index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0, 0));
         EXPECT_FALSE(m->data(m->index(2, 2), Qt::ForegroundRole).isValid());
         // Column 10 holds the icon of the completion box, column 12 the alarm's: 1 and 3 here,
         // and 0 for no alarm.
         EXPECT_EQ(l.browser().field(0, 10), "1") << "the empty box";
         EXPECT_EQ(l.browser().field(0, 12), "3") << "the alarm";
         EXPECT_EQ(l.browser().field(1, 12), "0");
         // Unticking the box also shows the completed reminders.
         click(l, "?LOC:SOLOINCOMPLETOS");
       },
       [](ReminderList& l) {
         // The completed reminder comes first, since its date is a day earlier.
         ASSERT_EQ(l.browser().RecordsInView(), 4);
         EXPECT_EQ(l.browser().field(0, 3), "hecha");
         EXPECT_EQ(l.browser().field(0, 10), "2") << "the tick";
         click(l, "?LOC:SOLOINCOMPLETOS");
       },
       [](ReminderList& l) { l.search()->TakeKey(Qt::Key_F4); },
       [](ReminderList& l) {
         // Only "tarde" matches with the box on.
         EXPECT_EQ(l.browser().RecordsInView(), 1) << "F4 and the box together";
         l.search()->TakeKey(Qt::Key_F4);
       },
       [](ReminderList& l) {
         // The second search window is answered with ?FIND, after which the three incomplete
         // reminders show again.
         EXPECT_EQ(l.browser().RecordsInView(), 3);
         click(l, "?CLOSE");
       }});
  // Both search windows came and were answered.
  EXPECT_EQ(search.pending(), 0);
}

TEST_F(ReminderWindows, EqualDatesAndTimesRunByPriorityThenCode) {
  const rt::Time nine = rt::makeTime(9, 0);
  // The codes are given so that the ties below are settled by code.
  add({"cinco", kToday, kTen, 0, 1, 0, 5, 1});
  add({"uno tarde", kToday, kTen, 0, 1, 0, 1, 7});
  add({"uno", kToday, kTen, 0, 1, 0, 1, 4});
  add({"antes", kToday, nine, 0, 1, 0, 9, 2});
  runList({[](ReminderList& l) {
    std::vector<std::string> subjects;
    for (std::size_t row = 0; row < l.browser().rowCount(); ++row) {
      subjects.push_back(l.browser().field(row, 3));
    }
    // "antes" leads by its time; at 10:00 priority 1 comes before priority 5, and code 4 before
    // code 7.
    EXPECT_EQ(subjects, (std::vector<std::string>{"antes", "uno", "uno tarde", "cinco"}));
    EXPECT_EQ(l.browser().orderText(), "+AGG:Fecha,+AGG:Hora,+AGG:Prioridad,+AGG:CodigoInterno");
    click(l, "?CLOSE");
  }});
}

TEST_F(ReminderWindows, TheExportHandsOverTheNumberedFieldsOfEveryRow) {
  core::USU().Cod_Usuario = 4;
  core::USU().Nombre_Usuario = "Ana";
  ASSERT_EQ(core::Usuarios::table().add(), 0);
  // User 9 has no user row, so the name field of that reminder is exported empty.
  add({"urgente", kToday, kTen, 4, 1, 0, 1});
  add({"sin usuario", kToday, rt::makeTime(11, 0), 9, 0, 0, 2});
  std::string procedure, fields;
  std::vector<std::vector<std::string>> rows;
  // Catches the export window's hand-over and keeps the procedure name, the field list and the
  // chosen fields of every row.
  rt::registerProcedure(core::kExportWindow, [&](const rt::ProcedureArgs&) {
    const core::ExportHandOver* h = core::currentExportHandOver();
    procedure = h->group->procedure;
    fields = h->parameters.at(0);
    // The rows are read as 15 columns; the numbers of the exported fields count from 1, hence f -
    // 1.
    for (const std::vector<std::string>& all : core::allExportRows(*h->rows, 15).rows) {
      std::vector<std::string> row;
      for (int f : {1, 2, 3, 8, 9, 11, 13, 15}) row.push_back(all[f - 1]);
      rows.push_back(row);
    }
    return 0;
  });
  runList(
      {[](ReminderList& l) { click(l, "?EXPORT"); }, [](ReminderList& l) { click(l, "?CLOSE"); }});
  rt::unregisterProcedure(core::kExportWindow);
  // The list hands over its export under this procedure name, with the field numbers ending in a
  // comma.
  EXPECT_EQ(procedure, "ExaminarAgenda7");
  EXPECT_EQ(fields, "1,2,3,8,9,11,13,15,");
  const std::vector<std::vector<std::string>> expected{
      {std::to_string(kToday), std::to_string(kTen), "urgente", "1", "0", "1", "Ana", "1"},
      {std::to_string(kToday), std::to_string(rt::makeTime(11, 0)), "sin usuario", "2", "0", "0",
       "", "2"}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace organiser
