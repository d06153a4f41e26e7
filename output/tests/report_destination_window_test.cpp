// The report destination window: unseen unless the listing mode is mail;
// in the mail mode it shows the presets and writes the user's choice back.
#include "output/report_destination_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "core/frame/globals.h"
#include "core/shapes/report_destination.h"
#include "output/register_procedures.h"
#include "platform/base/cp_literal.h"
#include "platform/base/procedures.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

// The window scripts match this caption; it is written as a code-page literal, like the program's
// other texts.
const char* kCaption = "Parámetros adicionales para Listado"_cp;

// For each non-mail mode, a handler is registered for the caption but must never run. The mode
// also decides TipoListado: "P" keeps "P", while "A" and "N" both give "N".
TEST(ReportDestinationWindow, OnlyTheMailModeShowsTheWindow) {
  // Registers the procedures so that callProcedure can find the window by its name.
  registerProcedures();
  for (const char* mode : {"A", "N", "P"}) {
    rt::testing::WindowScript script;
    script.on(kCaption, [](rt::WindowDriver&) {});
    // Set before the call, since the procedure decides from it whether to show the window at all.
    GLO::ModoListado = mode;
    // Runs the call on a thread of its own; the assertion fails if that call does not finish.
    ASSERT_TRUE(rt::testing::runOnThread([] {
      core::presetReportGlobals("Listado de Pacientes");
      rt::callProcedure("VentanaParametrosListado");
    }));
    // The one registered handler is still pending, so the window was never shown.
    EXPECT_EQ(script.pending(), 1) << "no window in mode " << mode;
    EXPECT_EQ(GLO::TipoListado, mode[0] == 'P' ? "P" : "N");
  }
}

// In mail mode the handler first checks the presets and then acts as the user would: it types a
// new name and picks index 0 on the destination. The test waits for the group to grey, presses OK,
// and checks what was written back.
TEST(ReportDestinationWindow, MailModeShowsThePresetsAndNormalGreysTheMailGroup) {
  registerProcedures();
  GLO::ModoListado = "M";
  // QPointer turns null if the window deletes the group, so the wait below never reads a dangling
  // widget.
  QPointer<QWidget> group;
  // Set by the handler on the window's thread; read here afterwards to click OK.
  rt::WindowDriver* shown = nullptr;
  rt::testing::WindowScript script;
  script.on(kCaption, [&](rt::WindowDriver& w) {
    shown = &w;
    group = w.control("?DATOSMAIL");
    EXPECT_TRUE(group->isEnabled());
    auto* destination = w.control<QComboBox>("?GLO:TIPOLISTADO");
    EXPECT_EQ(destination->currentText(), "Mail");
    EXPECT_EQ(w.control<QLineEdit>("?GLO:NOMBREPDF")->text(), "Listado de Pacientes");
    EXPECT_EQ(w.control<QLineEdit>("?GLO:ASUNTOLISTADO")->text(), "Listado de Pacientes");
    w.control<QLineEdit>("?GLO:NOMBREPDF")->setText("Otro, nombre");
    destination->setCurrentIndex(0);
    // Posts the Accepted event the window reacts to; the wait below sees that reaction as the mail
    // group greying.
    w.post(rt::event::Accepted, destination);
  });
  bool done = false;
  // Runs the procedure on another thread, so this one stays free to wait and click; done marks the
  // procedure's return.
  rt::start([&] {
    core::presetReportGlobals("Listado de Pacientes");
    rt::callProcedure("VentanaParametrosListado");
    done = true;
  });
  ASSERT_TRUE(rt::testing::waitUntil([&] { return group && !group->isEnabled(); },
                                     "the mail group greyed out"));
  ASSERT_TRUE(rt::testing::click(*shown, "?OKBUTTON"));
  ASSERT_TRUE(rt::testing::waitUntil([&] { return done; }, "the window closed"));
  // Index 0 of the destination gives "N", and the typed name comes back unchanged, comma included.
  EXPECT_EQ(GLO::TipoListado, "N");
  EXPECT_EQ(GLO::NombrePDF, "Otro, nombre");
  EXPECT_EQ(GLO::ModoListado, "M") << "the window never changes the frame's mode";
}

// The window started on a thread of its own in the mail mode, as a report
// calls it; `done` once its call returned.
struct ShownInMailMode {
  // Registers the procedures, sets mail mode, and opens the window on its own thread with a
  // handler that only keeps the driver. Returns whether the window appeared before waitUntil gave
  // up.
  bool open() {
    registerProcedures();
    GLO::ModoListado = "M";
    script.on(kCaption, [this](rt::WindowDriver& w) { shown = &w; });
    rt::start([this] {
      core::presetReportGlobals("Listado de Pacientes");
      rt::callProcedure("VentanaParametrosListado");
      done = true;
    });
    return rt::testing::waitUntil([this] { return shown != nullptr; }, "the window shown");
  }
  rt::testing::WindowScript script;
  rt::WindowDriver* shown = nullptr;
  bool done = false;
};

// A typed name that names folders would write, or delete, a file outside
// the PDF folder: OK refuses it and the window stays until a plain name.
TEST(ReportDestinationWindow, ANameWithFoldersIsRefused) {
  ShownInMailMode window;
  ASSERT_TRUE(window.open());
  rt::WindowDriver* shown = window.shown;
  const bool& done = window.done;
  auto* name = shown->control<QLineEdit>("?GLO:NOMBREPDF");
  // Each of these names has a path separator or is "..". Each is refused with a message that
  // quotes the typed text, the window stays open, and NombrePDF keeps its preset.
  for (const char* typed : {"../../x", "sub/x", "..\\x", ".."}) {
    // Made anew for each name, so that asked() counts only this click's refusal.
    rt::testing::ScriptedMessages messages;
    name->setText(typed);
    ASSERT_TRUE(rt::testing::click(*shown, "?OKBUTTON"));
    ASSERT_TRUE(
        rt::testing::waitUntil([&] { return messages.asked().size() == 1; }, "the refusal"));
    EXPECT_NE(messages.asked()[0].text.cp1252().find(typed), std::string::npos) << typed;
    EXPECT_FALSE(done) << typed;
    EXPECT_EQ(GLO::NombrePDF, "Listado de Pacientes") << typed;
  }
  // A plain name, spaces included, is accepted and written back.
  name->setText("Pacientes de hoy");
  ASSERT_TRUE(rt::testing::click(*shown, "?OKBUTTON"));
  ASSERT_TRUE(rt::testing::waitUntil([&] { return done; }, "the window closed"));
  EXPECT_EQ(GLO::NombrePDF, "Pacientes de hoy");
}

TEST(ReportDestinationWindow, EnterMovesToTheNextEntry) {
  ShownInMailMode window;
  ASSERT_TRUE(window.open());
  rt::WindowDriver* shown = window.shown;
  const bool& done = window.done;
  QWidget* name = shown->control("?GLO:NOMBREPDF");
  // The window is activated first, because setFocus makes a widget QApplication::focusWidget()
  // only inside the active window.
  name->window()->activateWindow();
  name->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(rt::testing::waitUntil([&] { return QApplication::focusWidget() == name; },
                                     "the file name focused"));
  // Sends a press and release of Return to the file name field.
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(rt::testing::waitUntil(
      [&] { return QApplication::focusWidget() == shown->control("?GLO:ASUNTOLISTADO"); },
      "Enter moved on to the subject"));
  ASSERT_TRUE(rt::testing::click(*shown, "?OKBUTTON"));
  ASSERT_TRUE(rt::testing::waitUntil([&] { return done; }, "the window closed"));
}

}  // namespace
}  // namespace output
