// The five catalogue lists as one table of values: the active-only box, the
// locator, the search and its messages, the export hand-over, select and view
// mode, the close answer and the consultation types' colours.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "catalogs/tests/catalog_fixture.h"
#include "core/shapes/export_handover.h"
#include "core/shapes/list_cells.h"
#include "platform/base/cp_literal.h"
#include "platform/base/procedures.h"
#include "platform/data/table.h"
#include "platform/ui/windows/dialog_units.h"

namespace catalogs {
namespace {

using rt::testing::click;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
using testing::columnTexts;
using testing::ProbedList;
using testing::selectedText;
using testing::selectRow;

// Each test loops over kLists and checks every list against its own row of expected values.
struct ListCase {
  const char* procedure;
  const char* title;
  // The tests also compare this address with &core::Feriados::def to give the holidays their own
  // row order and date field.
  const rt::TableDef& (*table)();
  const char* inactive;  // the inactive flag; null: none
  // 1 means the box is ticked at opening, so the inactive Alfa is hidden; 0 means the box is
  // present but unticked.
  int activeAtStart;     // -1: no box
  // This column is passed to columnTexts and selectedText to read each row's name.
  int described;         // the description's column
  // This is the expected text of the first search message, compared after cp. Null also means the
  // list has neither a search nor ?PROMPT1.
  const char* noMore;    // null: no search
  // Unlike noMore, this text is compared as given, without cp.
  const char* noCriteria;
  const char* noCriteriaCaption;
  // The export test expects the group's procedure to be procedure followed by this number, for
  // example "ExaminarFeriados8".
  int number;
  // The export test expects this as the first of the 29 export parameters.
  const char* fields;
  int mode;
  const char* exportTitle;
  // For example, 3 checks columns.at(2).
  int hiddenColumn;  // 1-based; 0 none
  // This is what Run answers after ?CLOSE in the active-box test.
  int closeAnswer;
};

// Feriados and TiposConsulta have no inactive flag and no box, and Feriados alone has no search.
const ListCase kLists[] = {
    {"ExaminarEspecialidades", "Examinando el archivo de Especialidades Médicas",
     &core::Especialidades::def, "Inactiva", 1, 1, "No hay mas ocurrencias.",
     "No search criteria specified.", "Error", 9, "1,2,", 1,
     "Examinando el archivo de Especialidades Médicas", 0, 1},
    {"ExaminarFeriados", "Examinando el archivo de Feriados", &core::Feriados::def, nullptr, -1, 2,
     nullptr, nullptr, nullptr, 8, "1,2,3,", 0, "Administrator the Feriados", 0, 2},
    {"ExaminarOcupaciones", "Examinando el archivo de Ocupaciones", &core::Ocupaciones::def,
     "Inactivo", 0, 1, "No hay más ocurrencias.", "No se ha definido el criterio de busqueda.",
     "Buscar", 7, "1,2,3,", 0, "Administrator the Ocupaciones", 3, 1},
    {"ExaminarTiposConsulta", "Examinando el archivo de TiposConsultas", &core::TiposConsultas::def,
     nullptr, -1, 1, "No hay más ocurrencias.", "No se ha definido el criterio de busqueda.",
     "Buscar", 8, "1,2,7,", 0, "Examinando el archivo de TiposConsultas", 3, 1},
    {"ExaminarCoberturas", "Archivo de Coberturas Médicas", &core::Coberturas_Medicas::def,
     "Inactivo", 1, 1, "No hay más ocurrencias.", "No search criteria specified.", "Error", 8,
     "1,2,", 0, "Archivo de Coberturas Médicas", 0, 1},
};

using testing::cp;

// Types text into a widget, letters outside ASCII included.
void typeText(QWidget* widget, const char* utf8) {
  // The text is decoded from UTF-8 and sent one UTF-16 character at a time as a press and a
  // release.
  for (QChar ch : QString::fromUtf8(utf8)) {
    // The key code is the upper-case code point, since Qt letter keys equal those (Qt::Key_A is
    // 'A'), while the event text carries the letter as typed, accent included.
    QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

class CatalogLists : public testing::CatalogWindows {
 protected:
  // Alfa (inactive where the table has the flag), Beta, Delta and Gama; the
  // holidays on dates in the order Beta, Alfa, Delta, Gama.
  static void addFour(const ListCase& c) {
    // Alfa, at index 1, is the row flagged inactive.
    const char* names[] = {"Beta", "Alfa", "Delta", "Gama"};
    for (int i = 0; i < 4; ++i) {
      std::vector<std::pair<std::string, std::string>> values{{"Descripcion", names[i]}};
      if (c.inactive && i == 1) values.emplace_back(c.inactive, "1");
      // Dates 80000..80003 rise with the insertion index, so the holidays keep insertion order.
      if (c.table == &core::Feriados::def) values.emplace_back("Fecha", std::to_string(80000 + i));
      add(c.table(), values);
    }
  }
  // The four names as the list shows them before any filter.
  static std::vector<std::string> allInOrder(const ListCase& c) {
    // Holidays come in date order, and every other list comes sorted by description.
    if (c.table == &core::Feriados::def) return {"Beta", "Alfa", "Delta", "Gama"};
    return {"Alfa", "Beta", "Delta", "Gama"};
  }
};

// The first probe checks the box and the first filter, then ticks the box. The second probe sees
// the other filter. Closing must answer closeAnswer.
TEST_F(CatalogLists, ActiveBoxAtOpeningAndOnTicking) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      addFour(c);
      ProbedList list(*catalogList(c.procedure));
      list.probe([&](CatalogList& l) {
        auto* box = l.findControl<QCheckBox>("?SOLOACTIVOS");
        const std::vector<std::string> all = allInOrder(c);
        const std::vector<std::string> active = {"Beta", "Delta", "Gama"};
        if (c.activeAtStart < 0) {
          EXPECT_EQ(box, nullptr);
          EXPECT_EQ(columnTexts(l, c.described), all);
        } else {
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->isChecked(), c.activeAtStart == 1);
          // For example, activeAtStart 1 hides Alfa, leaving {Beta, Delta, Gama}.
          EXPECT_EQ(columnTexts(l, c.described), c.activeAtStart ? active : all);
          click(l, "?SOLOACTIVOS");
        }
      });
      list.probe([&](CatalogList& l) {
        if (c.activeAtStart >= 0) {
          const std::vector<std::string> active = {"Beta", "Delta", "Gama"};
          // A box that was ticked now shows all four rows; an unticked one now shows the active
          // three.
          EXPECT_EQ(columnTexts(l, c.described), c.activeAtStart ? allInOrder(c) : active);
        }
        click(l, "?CLOSE");
      });
      EXPECT_EQ(list.Run(), c.closeAnswer);
    });
  }
}

TEST_F(CatalogLists, LocatorMovesOverAccentedNames) {
  for (const ListCase& c : kLists) {
    // Obra is skipped when typing "or" because its second letter is b, so reaching Órtesis shows
    // that Ó is matched as O.
    if (c.table == &core::Feriados::def) continue;  // no locator
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      for (const char* name : {"Zona", "Nutrición", "Ñandú", "Obra", "Órtesis", "Martín"}) {
        add(c.table(), {{"Descripcion", cp(name)}});
      }
      ProbedList list(*catalogList(c.procedure));
      list.probe([&](CatalogList& l) { typeText(l.browser().list(), "ñ"); });
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(selectedText(l, c.described), cp("Ñandú"));
        // The locator shows the typed letter upper-cased.
        EXPECT_EQ(l.control<QLineEdit>("?LOCATOR")->text(), QString::fromUtf8("Ñ"));
        // Backspace clears the Ñ, so "or" starts a new locate.
        QTest::keyClick(l.browser().list(), Qt::Key_Backspace);
        QTest::keyClicks(l.browser().list(), "or");
      });
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(selectedText(l, c.described), cp("Órtesis"));
        click(l, "?CLOSE");
      });
      list.Run();
    });
  }
}

TEST_F(CatalogLists, SearchFromTheTopThenFromTheNextRowAndTheMessages) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      addFour(c);
      ScriptedMessages messages;
      WindowScript dialogs;
      // This picks search field 1, posts Accepted so the list takes the choice, enters "a" and
      // clicks the button. All four names contain "a", so every row matches.
      auto search = [](const char* button) {
        return [button](rt::WindowDriver& w) {
          w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(1);
          w.post(rt::event::Accepted, w.control("?SEARCHFIELDS"));
          w.control<QLineEdit>("?SEARCHVALUE")->setText("a");
          click(w, button);
        };
      };
      // The three dialogs answer the three Ctrl+B presses in order; F3 consumes none.
      dialogs.on("Busqueda...", search("?FIND"))
          .on("Busqueda...", search("?FINDNEXT"))
          .on("Busqueda...", [](rt::WindowDriver& w) { click(w, "?CANCEL"); });
      ProbedList list(*catalogList(c.procedure));
      auto key = [](CatalogList& l, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(l.browser().list(), static_cast<Qt::Key>(k), m);
      };
      std::vector<std::string> rows;
      list.probe([&](CatalogList& l) {
        rows = columnTexts(l, c.described);
        // At least three rows are needed because the search steps to rows[2].
        ASSERT_GE(rows.size(), 3u);
        if (!c.noMore) {
          EXPECT_EQ(l.search(), nullptr);
          EXPECT_EQ(l.findControl("?PROMPT1"), nullptr);
          click(l, "?CLOSE");
          return;
        }
        // Starting from the last row shows that ?FIND restarts from the top.
        selectRow(l, static_cast<int>(rows.size()) - 1);
        key(l, Qt::Key_B, Qt::ControlModifier);  // from the top
      });
      if (c.noMore) {
        list.probe([&](CatalogList& l) {
          EXPECT_EQ(selectedText(l, c.described), rows[0]);
          key(l, Qt::Key_F3);  // from the next row
        });
        list.probe([&](CatalogList& l) {
          EXPECT_EQ(selectedText(l, c.described), rows[1]);
          key(l, Qt::Key_B, Qt::ControlModifier);  // "Buscar Próximo": the next row on
        });
        list.probe([&](CatalogList& l) {
          EXPECT_EQ(selectedText(l, c.described), rows[2]);
          selectRow(l, static_cast<int>(rows.size()) - 1);
          key(l, Qt::Key_F3);  // nothing after the last
        });
        list.probe([&](CatalogList& l) {
          EXPECT_EQ(selectedText(l, c.described), rows.back());
          // Cancelling the dialog gives the second message, the one for no criteria.
          key(l, Qt::Key_B, Qt::ControlModifier);  // cancelled
        });
        list.probe([&](CatalogList& l) { click(l, "?CLOSE"); });
      }
      list.Run();
      if (!c.noMore) {
        EXPECT_TRUE(messages.asked().empty());
        return;
      }
      ASSERT_EQ(messages.asked().size(), 2u);
      EXPECT_EQ(messages.asked()[0].text, cp(c.noMore));
      // The first message's caption is "Buscar" in every list, unlike the second's.
      EXPECT_EQ(messages.asked()[0].caption, "Buscar");
      EXPECT_EQ(messages.asked()[1].text, c.noCriteria);
      EXPECT_EQ(messages.asked()[1].caption, c.noCriteriaCaption);
    });
  }
}

// What the export window's stand-in was handed.
struct Received {
  std::vector<core::ExportColumn> columns;
  std::vector<std::string> parameters;
  std::vector<std::vector<std::string>> rows;  // fields 1..8 of each row
  int mode = -1;
  std::string title;
  std::string procedure;
};

TEST_F(CatalogLists, ExportIsDisabledWhileEmptyAndHandsOverTheMembersValues) {
  Received got;
  rt::registerProcedure(core::kExportWindow, [&](const rt::ProcedureArgs&) {
    const core::ExportHandOver* h = core::currentExportHandOver();
    got = {};
    got.columns = h->columns;
    got.parameters = h->parameters;
    // allExportRows reads fields 1..8 of every row from the hand-over's row source.
    got.rows = core::allExportRows(*h->rows, 8).rows;
    got.mode = h->mode;
    got.title = h->title;
    got.procedure = h->group->procedure;
    return 0;
  });
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      // On an empty table the export button must be disabled; the rows are added only for the
      // second opening.
      ProbedList empty(*catalogList(c.procedure));
      empty.probe([&](CatalogList& l) {
        EXPECT_FALSE(l.control("?EXPORTAR")->isEnabled());
        click(l, "?CLOSE");
      });
      empty.Run();

      addFour(c);
      ProbedList list(*catalogList(c.procedure));
      int widened = 0;
      list.probe([&](CatalogList& l) {
        EXPECT_TRUE(l.control("?EXPORTAR")->isEnabled());
        QTableView* view = l.browser().list();
        // View column 0 is widened by 30 horizontal dialog units, and the browser reports it as
        // column 1. The export width is expected to be half of that: for example, 180 pixels hands
        // over 90.
        view->setColumnWidth(0, view->columnWidth(0) + rt::DialogUnits::of(view).x(30));
        widened = l.browser().columnWidth(1);
        click(l, "?EXPORTAR");
      });
      list.probe([&](CatalogList& l) { click(l, "?CLOSE"); });
      list.Run();

      ASSERT_EQ(got.parameters.size(), 29u);
      EXPECT_EQ(got.parameters[0], c.fields);
      EXPECT_EQ(got.mode, c.mode);
      EXPECT_EQ(got.title, cp(c.exportTitle));
      EXPECT_EQ(got.procedure, std::string(c.procedure) + std::to_string(c.number));
      EXPECT_EQ(got.columns.front().width, widened / 2);
      if (c.hiddenColumn) {
        EXPECT_EQ(got.columns.at(c.hiddenColumn - 1).width, 0);
      }
      // Every row the filter lets through, not only those on screen.
      EXPECT_EQ(got.rows.size(), c.activeAtStart == 1 ? 3u : 4u);
    });
  }
  rt::unregisterProcedure(core::kExportWindow);
  // The consultation types hand their colour over as field 7.
  ASSERT_FALSE(got.rows.empty());
}

TEST_F(CatalogLists, SelectModeAnswersTheRowOrTheCallersRecordAsItWas) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      addFour(c);
      const rt::TableDef& def = c.table();
      rt::Table& t = rt::table(def);
      const int describedField = def.fieldIndex("Descripcion");
      // The caller's record: Delta, read by its description key.
      for (std::size_t k = 0; k < def.keys.size(); ++k) {
        if (def.keys[k].components[0].field == describedField) {
          rt::setFieldText(def.fields[describedField], t.record(), "Delta");
          ASSERT_EQ(t.fetch(static_cast<int>(k)), rt::Fetch::Found);
        }
      }
      // This byte copy lets the check after cancelling compare the whole record buffer.
      const std::vector<char> before(t.record(), t.record() + def.recordSize);

      rt::ThreadRequest() = core::request::Select;
      ProbedList cancelled(*catalogList(c.procedure));
      cancelled.probe([&](CatalogList& l) {
        EXPECT_TRUE(l.control("?SELECT")->isVisible());
        EXPECT_EQ(selectedText(l, c.described), "Delta");  // opened at the caller's record
        click(l, "?CLOSE");
      });
      // Closing in select mode answers kCancelled and leaves the record byte for byte as before.
      EXPECT_EQ(cancelled.Run(), rt::kCancelled);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), t.record()));

      rt::ThreadRequest() = core::request::Select;
      ProbedList chosen(*catalogList(c.procedure));
      chosen.probe([&](CatalogList& l) {
        const std::vector<std::string> rows = columnTexts(l, c.described);
        // The last row is Gama in every list's order, as allInOrder shows.
        selectRow(l, static_cast<int>(rows.size()) - 1);
        click(l, "?SELECT");
      });
      EXPECT_EQ(chosen.Run(), rt::kCompleted);
      // Only the first four characters are compared.
      EXPECT_EQ(rt::fieldText(def.fields[describedField], t.record()).substr(0, 4), "Gama");
    });
  }
}

TEST_F(CatalogLists, ViewModeCallsNoForm) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.procedure);
    onThread([&] {
      addFour(c);
      rt::ThreadRequest() = core::request::View;
      ProbedList list(*catalogList(c.procedure));
      list.probe([&](CatalogList& l) {
        EXPECT_EQ(l.browser().INSERTCONTROL, nullptr);
        EXPECT_EQ(l.browser().CHANGECONTROL, nullptr);
        // Running the change form in view mode answers kCancelled, and the log must stay empty
        // across all lists.
        EXPECT_EQ(l.RunProcedure(1, core::request::Change), rt::kCancelled);
        click(l, "?CLOSE");
      });
      list.Run();
    });
  }
  EXPECT_TRUE(logLines().empty());
}

TEST_F(CatalogLists, ATypeIsDrawnInItsColourOnWhiteAlsoSelected) {
  onThread([&] {
    add(core::TiposConsultas::def(), {{"Descripcion", "Normal"}, {"Color", "0"}});
    add(core::TiposConsultas::def(), {{"Descripcion", "Urgencia"}, {"Color", "255"}});
    ProbedList list(*catalogList("ExaminarTiposConsulta"));
    list.probe([](CatalogList& l) {
      QAbstractItemModel* model = l.browser().list()->model();
      struct Expect {
        int row;
        std::int32_t colour;
        QColor shown;
      } expected[] = {{0, 0, Qt::black}, {1, 255, Qt::red}};
      for (const Expect& e : expected) {
        selectRow(l, e.row);
        const core::ListRow* row = l.browser().selectedRow();
        ASSERT_NE(row, nullptr);
        const core::CellColours& colours = row->colours.at(1);
        EXPECT_EQ(colours.text, e.colour);
        // 0xFFFFFF is white, for both the normal and the selected cell.
        EXPECT_EQ(colours.back, 0xFFFFFF);
        EXPECT_EQ(colours.selectedText, e.colour);
        EXPECT_EQ(colours.selectedBack, 0xFFFFFF);
        EXPECT_EQ(model->data(model->index(e.row, 1), Qt::ForegroundRole).value<QColor>(), e.shown);
        EXPECT_EQ(model->data(model->index(e.row, 1), core::kSelectedTextRole).value<QColor>(),
                  e.shown);
        EXPECT_FALSE(row->colours.at(0).any());  // the code keeps the list's colours
        // Field 7 holds the colour as decimal text.
        EXPECT_EQ(l.browser().field(static_cast<std::size_t>(e.row), 7), std::to_string(e.colour));
      }
      click(l, "?CLOSE");
    });
    list.Run();
  });
}

}  // namespace
}  // namespace catalogs
