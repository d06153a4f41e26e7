// A list beside another workstation that changes and deletes its records:
// the shown rows are read again when the list is activated and when a form
// it opened closes; an action on a row whose record is gone, or no longer
// in the list's filter, says so and shows the list again; a held one asks.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "catalogs/tests/catalog_fixture.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/windows/window_hooks.h"

namespace catalogs {
namespace {

using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
using testing::columnTexts;
using testing::ProbedList;
using testing::selectedText;
using testing::selectRow;

constexpr int kDescribed = 1;  // the description's column in both lists

// Serves the program's events from inside a window's loop until `done`
// holds (a few seconds at most).
bool serveUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) rt::waitOnTimer(10);
  return done();
}

// Makes the window the active one, as a click on it would.
void activate(QWidget* window) {
  window->activateWindow();
  EXPECT_TRUE(serveUntil([window] { return window->isActiveWindow(); }));
}

class StoredRows : public testing::CatalogWindows {
 protected:
  // Alfa, Beta, Delta and Gama, alone in the table.
  void addFour(const rt::TableDef& def) {
    rt::resetTableStatements();
    rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
    ASSERT_TRUE(other.run("DELETE FROM " + def.storageName)) << other.error();
    for (const char* name : {"Beta", "Alfa", "Delta", "Gama"}) add(def, {{"Descripcion", name}});
  }
};

// Left for another window and turned to again, in a window of its own or
// in the frame (another of the frame's windows, then the list again).
TEST_F(StoredRows, AnActivatedListShowsItsRowsAsStoredInTheirPlace) {
  for (const bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "in the frame" : "a window of its own");
    QMainWindow frame;
    QMdiArea* area = hosted ? rt::testing::hostWindowsIn(frame) : nullptr;
    onThread([&] {
      addFour(core::TiposConsultas::def());
      rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
      QWidget another;
      another.resize(200, 100);
      QMdiSubWindow* beside = nullptr;
      if (area != nullptr) beside = area->addSubWindow(new QWidget);
      ProbedList list(*catalogList("ExaminarTiposConsulta"));
      // Turns to the list's window, or away from it.
      const auto turnTo = [&](CatalogList& l, bool toList) {
        if (area == nullptr) {
          if (!toList) another.show();
          activate(toList ? l.window() : &another);
          return;
        }
        activate(&frame);
        QMdiSubWindow* to =
            toList ? qobject_cast<QMdiSubWindow*>(l.window()->parentWidget()) : beside;
        ASSERT_NE(to, nullptr);
        beside->show();
        area->setActiveSubWindow(to);
        EXPECT_TRUE(serveUntil([&] { return area->activeSubWindow() == to; }));
      };
      list.probe([&](CatalogList& l) {
        selectRow(l, 2);  // Delta
        turnTo(l, true);
        turnTo(l, false);
        // Stored meanwhile at the other desk: scrolling shows nothing new.
        rt::resetTableStatements();
        ASSERT_TRUE(other.change("TipoCons", "Descripcion = 'Berta'", "Descripcion = 'Beta'"))
            << other.error();
        ASSERT_TRUE(other.change("TipoCons", "Descripcion = 'Delta 2'", "Descripcion = 'Delta'"));
        ASSERT_TRUE(other.run("DELETE FROM TipoCons WHERE Descripcion = 'Alfa'"));
        l.browser().NextPage();
        EXPECT_EQ(columnTexts(l, kDescribed),
                  (std::vector<std::string>{"Alfa", "Beta", "Delta", "Gama"}));
        turnTo(l, true);
      });
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(columnTexts(l, kDescribed),
                  (std::vector<std::string>{"Berta", "Delta 2", "Gama"}));
        EXPECT_EQ(selectedText(l, kDescribed), "Delta 2") << "the selected record stays selected";
        click(l, "?CLOSE");
      });
      list.Run();
    });
    if (area != nullptr) rt::setChildHost(0, {});
  }
}

// Modificar on a row another workstation changed shows the record as
// stored; closed without storing or stored, the form leaves its row (and
// the rows around it, one changed while the form was open) as stored.
TEST_F(StoredRows, AClosedFormLeavesItsRowAsStored) {
  for (const char* closing : {"?CANCEL", "?OK"}) {
    SCOPED_TRACE(closing);
    onThread([&] {
      addFour(core::TiposConsultas::def());
      rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
      ScriptedMessages messages({rt::button::Yes});
      WindowScript script;
      script.on(titleOfRequest(core::request::Change), [&](rt::WindowDriver& form) {
        EXPECT_EQ(form.control<QLineEdit>("?TIC:DESCRIPCION")->text(), "Berta");
        rt::resetTableStatements();  // as this thread's waiting for the user would
        ASSERT_TRUE(other.change("TipoCons", "Descripcion = 'Gamma'", "Descripcion = 'Gama'"))
            << other.error();
        click(form, closing);
      });
      ProbedList list(*catalogList("ExaminarTiposConsulta"));
      list.probe([&](CatalogList& l) {
        rt::resetTableStatements();
        ASSERT_TRUE(other.change("TipoCons", "Descripcion = 'Berta'", "Descripcion = 'Beta'"))
            << other.error();
        selectRow(l, 1);  // Beta
        click(l, "?CHANGE");
      });
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(script.pending(), 0);
        EXPECT_EQ(columnTexts(l, kDescribed),
                  (std::vector<std::string>{"Alfa", "Berta", "Delta", "Gamma"}));
        EXPECT_EQ(selectedText(l, kDescribed), "Berta");
        click(l, "?CLOSE");
      });
      list.Run();
      for (const rt::MessageRequest& m : messages.asked()) {
        EXPECT_NE(m.caption, "Registro no encontrado") << m.text.cp1252();
      }
    });
  }
}

// Change, delete and a double click on a row whose record another
// workstation deleted, or took out of the list's filter, or holds, or
// that cannot be read (its table renamed away meanwhile).
TEST_F(StoredRows, AnActionOnARowNoLongerStoredSaysWhyAndShowsTheListAgain) {
  enum class Action { Change, Delete, DoubleClick };
  enum class Elsewhere { Deleted, Filtered, Held, Unreadable };
  struct Case {
    Action action;
    Elsewhere elsewhere;
    const char* list;
    const char* caption;  // of the message; none for a hold, which asks
    std::vector<std::string> after;
  } cases[] = {
      {Action::Change,
       Elsewhere::Deleted,
       "ExaminarTiposConsulta",
       "Registro no encontrado",
       {"Alfa", "Delta", "Gama"}},
      {Action::Delete,
       Elsewhere::Deleted,
       "ExaminarTiposConsulta",
       "Registro no encontrado",
       {"Alfa", "Delta", "Gama"}},
      {Action::DoubleClick,
       Elsewhere::Deleted,
       "ExaminarTiposConsulta",
       "Registro no encontrado",
       {"Alfa", "Delta", "Gama"}},
      {Action::Change,
       Elsewhere::Filtered,
       "ExaminarEspecialidades",
       "Registro no encontrado",
       {"Alfa", "Delta", "Gama"}},
      {Action::Change,
       Elsewhere::Held,
       "ExaminarTiposConsulta",
       "Archivos de datos bloqueados",
       {"Alfa", "Beta", "Delta", "Gama"}},
      {Action::Delete,
       Elsewhere::Unreadable,
       "ExaminarTiposConsulta",
       "Registro NO leido",
       {"Alfa", "Beta", "Delta", "Gama"}},
  };
  const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(static_cast<int>(c.action)) + "/" +
                 std::to_string(static_cast<int>(c.elsewhere)));
    onThread([&] {
      const rt::TableDef& def = catalogList(c.list)->table();
      addFour(def);
      rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
      // A message window takes the activation from the list and gives it
      // back when it closes: that turning back reads (and asks) nothing again.
      std::vector<rt::MessageRequest> asked;
      QPointer<QWidget> listWindow;
      const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& r) {
        asked.push_back(r);
        if (listWindow && asked.size() < 5) {
          QEvent left(QEvent::WindowDeactivate), back(QEvent::WindowActivate);
          QApplication::sendEvent(listWindow, &left);
          QApplication::sendEvent(listWindow, &back);
        }
        return rt::button::Cancel;
      });
      int opened = 0;  // the list's window and any form
      const rt::OpenObserver observer =
          rt::setOpenObserver([&opened](rt::WindowDriver&) { ++opened; });
      const std::string stored = def.storageName;
      ProbedList list(*catalogList(c.list));
      list.probe([&](CatalogList& l) {
        listWindow = l.window();
        selectRow(l, 1);  // Beta
        rt::resetTableStatements();
        switch (c.elsewhere) {
          case Elsewhere::Deleted:
            ASSERT_TRUE(other.run("DELETE FROM " + stored + " WHERE Descripcion = 'Beta'"));
            break;
          case Elsewhere::Filtered:
            ASSERT_TRUE(other.change(stored, "Inactiva = 1", "Descripcion = 'Beta'"));
            break;
          case Elsewhere::Held:
            ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
            break;
          case Elsewhere::Unreadable:
            ASSERT_TRUE(other.run("ALTER TABLE " + stored + " RENAME TO Aparte")) << other.error();
            break;
        }
        QTableView* view = l.browser().list();
        switch (c.action) {
          case Action::Change:
            click(l, "?CHANGE");
            break;
          case Action::Delete:
            click(l, "?DELETE");
            break;
          case Action::DoubleClick:
            emit view->activated(view->currentIndex());  // what a double click (or Enter) sends
            break;
        }
      });
      // What the action posted (a turning back to the list) is taken first.
      list.probe([](CatalogList&) {});
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(asked.size(), 1u);
        if (c.elsewhere == Elsewhere::Held) {
          EXPECT_TRUE(other.run("ROLLBACK")) << other.error();
        }
        if (c.elsewhere == Elsewhere::Unreadable) {
          rt::resetTableStatements();
          EXPECT_TRUE(other.run("ALTER TABLE Aparte RENAME TO " + stored)) << other.error();
        }
        if (!asked.empty()) {
          EXPECT_EQ(asked[0].caption, c.caption);
          if (c.elsewhere == Elsewhere::Unreadable) {
            EXPECT_EQ(
                asked[0].text.cp1252().rfind("No se pudo leer la tabla Tipos de Consultas: ", 0),
                0u)
                << asked[0].text.cp1252();
          }
        }
        EXPECT_EQ(opened, 1) << "no form opened";
        EXPECT_EQ(columnTexts(l, kDescribed), c.after);
        const bool stays = c.elsewhere == Elsewhere::Held || c.elsewhere == Elsewhere::Unreadable;
        EXPECT_EQ(selectedText(l, kDescribed), stays ? "Beta" : "Delta");
        click(l, "?CLOSE");
      });
      list.Run();
      rt::setOpenObserver(observer);
      rt::setMessageHandler(previous);
    });
  }
  rt::setTimerHook(timers);
}

}  // namespace
}  // namespace catalogs
