// A question holds its list and its form whatever the frame is asked while
// it waits: the toolbar's "Pacientes" (and the menu's) pressed again while
// the patient list waits on its question, the toolbar's navigation, a click
// into the list the frame shows, another list opened and the held one turned
// to again. None of them reaches the held list or its form; each turns the
// user to the question, over its form. Run offscreen, and by the X-server
// step under a window manager and without one (scripts/x-tests.sh).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/running_frame.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::waitIdle;
using rt::testing::waitUntil;
using testing::RunningFrame;

using Buttons = rt::testing::ButtonsWindow;

// A list the frame starts by name, whose "?Borrar" opens a delete form
// over it; the form's "?OK" asks whether to delete, and closes on Sí.
struct ListWithDeleteForm {
  ListWithDeleteForm() : list("Pacientes", {"?Borrar", "?Cerrar"}, Qt::Window) {
    list.pressed = [this](const std::string& name) {
      if (name == "?Cerrar") {
        list.post(rt::event::CloseWindow);
        return;
      }
      Buttons deleting("Borrando un Paciente", {"?OK"}, Qt::Dialog);
      deleting.pressed = [this, &deleting](const std::string&) {
        answer = rt::showMessage({"¿Está seguro de borrar el Paciente?"_cp,
                                  "Borrar",
                                  rt::MessageIcon::Question,
                                  rt::button::Yes | rt::button::No,
                                  {},
                                  rt::button::No});
        if (answer == rt::button::Yes) deleting.post(rt::event::CloseWindow);
      };
      form = &deleting;
      deleting.Run();
      form = nullptr;
    };
  }
  rt::WindowDriver* question() const {
    rt::WindowDriver* top = rt::WindowDriver::topWindow(list.thread());
    return top != nullptr && top != form && top != &list ? top : nullptr;
  }
  QMdiSubWindow* holder() const {
    return qobject_cast<QMdiSubWindow*>(list.window()->parentWidget());
  }

  Buttons list;
  Buttons* form = nullptr;
  int answer = 0;
};

class FrameQuestionHold : public RunningFrame {
 protected:
  void SetUp() override {
    standIn("ExaminarPacientes", [this] {
      ListWithDeleteForm patients;
      patientLists_.push_back(&patients);
      patients.list.Run();
      std::erase(patientLists_, &patients);
    });
    standIn("ExaminarConsultas", [this] {
      Buttons visits("Consultas", {"?Cerrar"}, Qt::Window);
      visits.pressed = [&visits](const std::string&) { visits.post(rt::event::CloseWindow); };
      visitLists_.push_back(&visits);
      visits.Run();
      std::erase(visitLists_, &visits);
    });
    RunningFrame::SetUp();
  }

  // `x`: the X server's connection when the test runs under one; `managed`:
  // with a window manager.
  void heldWhateverTheFrameIsAsked(xcb_connection_t* x, bool managed);

  std::vector<ListWithDeleteForm*> patientLists_;
  std::vector<Buttons*> visitLists_;
};

void FrameQuestionHold::heldWhateverTheFrameIsAsked(xcb_connection_t* x, bool managed) {
  QMdiArea* area = frame_->mdiArea();
  // Pacientes from the toolbar, a row's Borrar, the form's OK.
  ASSERT_TRUE(click(*frame_, "?BUTTON18:2"));
  ASSERT_TRUE(waitUntil(
      [&] { return patientLists_.size() == 1 && patientLists_[0]->list.window()->isVisible(); },
      "the patient list"));
  ListWithDeleteForm& patients = *patientLists_[0];
  ASSERT_TRUE(patients.list.hosted());
  ASSERT_TRUE(click(patients.list, "?Borrar"));
  ASSERT_TRUE(
      waitUntil([&] { return patients.form != nullptr && patients.form->window()->isVisible(); },
                "the delete form"));
  Buttons& form = *patients.form;
  if (x != nullptr) {
    ASSERT_TRUE(rt::testing::waitUntilStill(x, form.window(), "the form"));
  }
  ASSERT_TRUE(click(form, "?OK"));
  rt::WindowDriver* question = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        question = patients.question();
        return question != nullptr && question->window()->isVisible();
      },
      "the question"));
  if (x != nullptr) {
    ASSERT_TRUE(rt::testing::waitUntilStill(x, question->window(), "the question"));
  }

  // The question with the keyboard, over its form, both in sight, and the
  // held list the one in front of the frame; nothing reached the held
  // windows.
  auto turnedToTheQuestion = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(waitUntil(
        [&] {
          return QApplication::activeWindow() == question->window() &&
                 question->window()->isAncestorOf(QApplication::focusWidget());
        },
        "the question to take the keyboard"));
    EXPECT_TRUE(waitUntil([&] { return area->activeSubWindow() == patients.holder(); },
                          "the held list in front of the frame"));
    EXPECT_EQ(patients.question(), question) << "the question is still asked";
    EXPECT_EQ(patientLists_.size(), 1u) << "no second patient list";
    EXPECT_EQ(patients.list.presses, 1);
    EXPECT_EQ(patients.list.relayed, 0);
    EXPECT_EQ(form.presses, 1);
    EXPECT_TRUE(form.window()->isVisible() && !form.setAside());
    EXPECT_TRUE(question->window()->isVisible());
    if (x != nullptr) {
      EXPECT_TRUE(waitUntil(
          [&] {
            for (QPushButton* b : question->window()->findChildren<QPushButton*>()) {
              if (!rt::testing::seen(x, b)) return false;
            }
            return rt::testing::seen(x, question->window());
          },
          "the question seen over its form"));
    }
  };
  turnedToTheQuestion("asked");

  // The frame made the active window, as a click on its toolbar makes it.
  // A window manager may keep the keyboard with the question, the window it
  // gave it last, against the program's own request (a person's click is
  // never refused): the turn then finds the question in front already.
  auto toTheFrame = [&] {
    frame_->window()->activateWindow();
    if (!managed) {
      ASSERT_TRUE(
          waitUntil([&] { return QApplication::activeWindow() == frame_->window(); }, "the frame"));
      return;
    }
    const rt::testing::Deadline waited(std::chrono::seconds(1));
    while (QApplication::activeWindow() != frame_->window() && !waited.passed())
      rt::testing::pumpOnce();
  };
  struct Turn {
    const char* what;
    std::function<void()> act;
  };
  const Turn turns[] = {
      {"the toolbar's Pacientes", [&] { EXPECT_TRUE(click(*frame_, "?BUTTON18:2")); }},
      {"Operaciones > Pacientes",
       [&] { frame_->window()->findChild<QAction*>("?OPERACIONESEXAMINARPACIENTES")->trigger(); }},
      {"the toolbar's next row", [&] { EXPECT_TRUE(click(*frame_, "?TOOLBAR:DOWN")); }},
      {"a click into the held list",
       [&] {
         QWidget* list = patients.list.window();
         QTest::mouseClick(frame_->window()->windowHandle(), Qt::LeftButton, {},
                           list->mapTo(frame_->window(), list->rect().center()));
       }},
      {"Enter on the form", [&] { QTest::keyClick(form.window(), Qt::Key_Return); }},
  };
  auto turnsAreHeld = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Turn& turn : turns) {
      SCOPED_TRACE(turn.what);
      toTheFrame();
      turn.act();
      waitIdle();
      turnedToTheQuestion("after the turn");
    }
  };
  turnsAreHeld("with nothing else open");

  // Consultas opens in front of the frame and is usable; Pacientes then
  // turns to the held list and its question again.
  toTheFrame();
  ASSERT_TRUE(click(*frame_, "?BUTTON18:3"));
  ASSERT_TRUE(waitUntil([&] { return visitLists_.size() == 1; }, "the consultations list"));
  Buttons& visits = *visitLists_[0];
  ASSERT_TRUE(waitUntil(
      [&] {
        QMdiSubWindow* inFront = area->activeSubWindow();
        return inFront != nullptr && inFront->widget() == visits.window();
      },
      "the consultations list in front"));
  EXPECT_TRUE(visits.window()->isEnabled());
  // Nothing but the question covers its title bar and first row: the held
  // form stands aside meanwhile, the question stays in sight.
  EXPECT_TRUE(form.setAside() && !form.window()->isVisible());
  EXPECT_TRUE(question->window()->isVisible());
  if (x != nullptr) {
    EXPECT_TRUE(waitUntil(
        [&] { return rt::testing::topSeen(x, visits.control("?Cerrar"), question->window()); },
        "the consultations list's title bar and first row seen"));
  }
  turnsAreHeld("with another list opened");

  // Sí answers about the form in sight; nothing the held windows were sent
  // acts once the question is gone.
  ASSERT_TRUE(click(*question, "?Button1"));
  ASSERT_TRUE(waitUntil([&] { return patients.form == nullptr; }, "the form to close"));
  EXPECT_EQ(patients.answer, rt::button::Yes);
  waitIdle();
  EXPECT_EQ(patients.list.presses, 1);
  EXPECT_EQ(patientLists_.size(), 1u);
  ASSERT_TRUE(click(visits, "?Cerrar"));
  ASSERT_TRUE(click(patients.list, "?Cerrar"));
  ASSERT_TRUE(waitUntil([&] { return patientLists_.empty() && visitLists_.empty(); },
                        "the lists to close"));
}

TEST_F(FrameQuestionHold, WhateverTheFrameIsAsked) {
  xcb_connection_t* x = rt::testing::windowManagedX();
  heldWhateverTheFrameIsAsked(x, x != nullptr);
}

class FrameQuestionHoldWithoutWindowManager : public FrameQuestionHold {};

TEST_F(FrameQuestionHoldWithoutWindowManager, WhateverTheFrameIsAsked) {
  xcb_connection_t* x = rt::testing::xServerWithoutWindowManager();
  if (x == nullptr) return;
  heldWhateverTheFrameIsAsked(x, false);
}

}  // namespace
}  // namespace core
