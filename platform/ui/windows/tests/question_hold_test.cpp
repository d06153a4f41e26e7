// A question holds every window of its thread until it is answered, and
// stays in sight, whatever the frame opens meanwhile: a list of another
// thread brought to the front of the frame (its toolbar's "Pacientes"),
// which nothing but the question covers while the question's form stands
// aside; the user turning to the list the question's form belongs to, which
// brings the form back under the question; that list's close box. Run
// offscreen, and by the X-server step under a window manager and without
// one (scripts/x-tests.sh), where what is mapped and what is seen on the
// screen is read from the X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"

namespace rt {
namespace {

using testing::click;
using testing::waitIdle;
using testing::waitUntil;

// A list is a plain window, a form a dialog, which the window manager
// keeps over the frame.
using Buttons = testing::ButtonsWindow;

// A list shown in the frame whose "?Borrar" opens a delete form over it;
// the form's "?OK" asks whether to delete, and closes on Sí.
struct ListWithDeleteForm {
  explicit ListWithDeleteForm(const char* title) : list(title, {"?Borrar", "?Cerrar"}, Qt::Window) {
    list.pressed = [this](const std::string& name) {
      if (name == "?Cerrar") {
        list.post(event::CloseWindow);
        return;
      }
      Buttons form("Borrando un Paciente", {"?OK"}, Qt::Dialog);
      form.pressed = [this, &form](const std::string&) {
        answer = showMessage({"¿Está seguro de borrar el Paciente?"_cp,
                              "Borrar",
                              MessageIcon::Question,
                              button::Yes | button::No,
                              {},
                              button::No});
        if (answer == button::Yes) form.post(event::CloseWindow);
      };
      this->form = &form;
      form.Run();
      this->form = nullptr;
    };
    thread = start([this] {
      list.Run();
      ended = true;
    });
  }
  ~ListWithDeleteForm() {
    if (threadAlive(thread)) endAllThreads();
  }
  QMdiSubWindow* holder() const {
    return qobject_cast<QMdiSubWindow*>(list.window()->parentWidget());
  }

  Buttons list;
  Buttons* form = nullptr;
  int answer = 0;
  ThreadNumber thread = 0;
  bool ended = false;
};

WindowDriver* questionOver(const ListWithDeleteForm& patients) {
  WindowDriver* top = WindowDriver::topWindow(patients.thread);
  return top != nullptr && top != patients.form && top != &patients.list ? top : nullptr;
}

// The reported sequence: Borrar, OK ("¿Está seguro de borrar el
// Paciente?"), then the frame opens another list in front (its toolbar's
// "Pacientes") while the question waits. `x` is the X server's connection
// when the test runs under one.
void questionHoldsWhateverTheFrameOpens(xcb_connection_t* x) {
  testing::Watchdog watchdog;
  QMainWindow frame;
  QMdiArea* area = testing::hostWindowsIn(frame);
  ListWithDeleteForm patients("Pacientes");
  ASSERT_TRUE(waitUntil(
      [&] { return patients.list.isOpen() && patients.list.window()->isVisible(); }, "the list"));
  ASSERT_TRUE(patients.list.hosted());
  ASSERT_TRUE(click(patients.list, "?Borrar"));
  ASSERT_TRUE(waitUntil(
      [&] {
        return patients.form != nullptr && patients.form->isOpen() &&
               patients.form->window()->isVisible();
      },
      "the delete form"));
  Buttons& form = *patients.form;
  ASSERT_FALSE(form.hosted());
  if (x != nullptr) {
    ASSERT_TRUE(testing::waitUntilStill(x, form.window(), "the form"));
  }
  ASSERT_TRUE(click(form, "?OK"));
  WindowDriver* question = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        question = questionOver(patients);
        return question != nullptr && question->window()->isVisible();
      },
      "the question"));
  if (x != nullptr) {
    ASSERT_TRUE(testing::waitUntilStill(x, question->window(), "the question"));
  }
  auto questionHasTheKeyboard = [&] {
    return QApplication::activeWindow() == question->window() &&
           question->window()->isAncestorOf(QApplication::focusWidget());
  };
  // The question in sight, shown (mapped) and seen whole over the frame;
  // its form with it, under it, while the form's list is in front. While
  // another thread's work is in front the form stands aside (`formInSight`
  // false). False, with a failure, when not.
  auto inSight = [&](const char* when, bool formInSight = true, bool alone = true) {
    SCOPED_TRACE(when);
    if (!question->window()->isVisible()) {
      ADD_FAILURE() << "the question was hidden";
      return false;
    }
    if (form.window()->isVisible() != formInSight || form.setAside() == formInSight) {
      ADD_FAILURE() << (formInSight ? "the form was hidden"
                                    : "the form stood over another thread's work");
      return false;
    }
    if (x == nullptr) return true;
    if ((formInSight &&
         !waitUntil([&] { return testing::viewable(x, form.window()); }, "the form mapped")) ||
        !waitUntil([&] { return testing::viewable(x, question->window()); },
                   "the question mapped")) {
      return false;
    }
    // Another thread's window of its own may stand over it.
    return !alone || waitUntil(
                         [&] {
                           for (QPushButton* b : question->window()->findChildren<QPushButton*>()) {
                             if (!testing::seen(x, b)) return false;
                           }
                           return testing::seen(x, question->window());
                         },
                         "the question seen");
  };
  // Under the X server: the list's title bar and its first row (its first
  // button) are covered by no window but the question.
  auto uncovered = [&](ListWithDeleteForm& l, const char* when) {
    SCOPED_TRACE(when);
    if (x == nullptr) return;
    EXPECT_TRUE(waitUntil(
        [&] { return testing::topSeen(x, l.list.control("?Borrar"), question->window()); },
        "the list's title bar and first row seen"));
  };
  // What the user does to the held list turns them to the question: no
  // press, key or close box reaches a window of its thread.
  struct Turn {
    const char* what;
    std::function<void()> act;
  };
  const Turn turns[] = {
      {"turning to the held list in the frame",
       [&] { area->setActiveSubWindow(patients.holder()); }},
      {"the held list's close box", [&] { patients.holder()->close(); }},
      {"Enter on the form", [&] { QTest::keyClick(form.window(), Qt::Key_Return); }},
      {"a press on the form",
       [&] { QTest::mouseClick(form.window()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5)); }},
  };
  auto turnsAreHeld = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Turn& turn : turns) {
      SCOPED_TRACE(turn.what);
      turn.act();
      waitIdle();
      EXPECT_TRUE(waitUntil(questionHasTheKeyboard, "the question to take the keyboard"));
      EXPECT_EQ(questionOver(patients), question) << "the question is still asked";
      EXPECT_FALSE(patients.list.hasQueued(event::CloseWindow))
          << "nothing waits to close the list";
      EXPECT_EQ(patients.list.presses, 1);
      EXPECT_EQ(form.presses, 1);
      if (!inSight("after the turn")) return;
    }
  };
  ASSERT_TRUE(inSight("asked"));
  turnsAreHeld("with nothing else open");

  // Another list comes to the front of the frame: it is usable, its thread
  // is not held; the question's thread stays held and in sight.
  ListWithDeleteForm visits("Consultas");
  ASSERT_TRUE(waitUntil([&] { return visits.list.isOpen() && visits.list.window()->isVisible(); },
                        "the second list"));
  ASSERT_TRUE(visits.list.hosted());
  ASSERT_TRUE(waitUntil([&] { return area->activeSubWindow() == visits.holder(); },
                        "the second list in front"));
  waitIdle();
  ASSERT_TRUE(inSight("with another list in front", false));
  uncovered(visits, "with another list in front");
  EXPECT_TRUE(visits.list.window()->isEnabled());
  // The user works in it: the frame is the active window, as a click on
  // the list makes it whatever the window manager does with the program's
  // own requests, and its button has the focus. Its form opening leaves
  // that list in front, and the held work where it is.
  QApplication::setActiveWindow(&frame);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, "the frame"));
  visits.list.control("?Borrar")->setFocus();
  EXPECT_TRUE(click(visits.list, "?Borrar")) << "another thread's list is usable";
  ASSERT_TRUE(waitUntil(
      [&] {
        return visits.form != nullptr && visits.form->isOpen() &&
               visits.form->window()->isVisible();
      },
      "the other list's form"));
  waitIdle();
  EXPECT_EQ(area->activeSubWindow(), visits.holder());
  EXPECT_TRUE(visits.form->window()->isVisible());
  ASSERT_TRUE(inSight("with another thread's form open", false, false));
  ASSERT_TRUE(click(*visits.form, "?OK"));
  ASSERT_TRUE(waitUntil([&] { return questionOver(visits) != nullptr; }, "its question"));
  WindowDriver* visitsQuestion = questionOver(visits);
  ASSERT_TRUE(click(*visitsQuestion, "?Button2"));  // No
  ASSERT_TRUE(waitUntil([&] { return questionOver(visits) == nullptr; }, "its answer"));
  visits.form->post(event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return visits.form == nullptr; }, "the other list's form to close"));
  waitIdle();
  ASSERT_TRUE(inSight("with the other list's form closed", false));
  uncovered(visits, "with the other list's form closed");

  turnsAreHeld("with another list in front");

  // Sí answers about the form in sight; nothing the held windows were sent
  // acts once the question is gone.
  ASSERT_TRUE(click(*question, "?Button1"));
  ASSERT_TRUE(waitUntil([&] { return patients.form == nullptr; }, "the form to close"));
  EXPECT_EQ(patients.answer, button::Yes);
  waitIdle();
  EXPECT_TRUE(patients.list.isOpen()) << "no close box reached the list meanwhile";
  EXPECT_EQ(patients.list.presses, 1);
  for (ListWithDeleteForm* l : {&patients, &visits}) {
    ASSERT_TRUE(click(l->list, "?Cerrar"));
    ASSERT_TRUE(waitUntil([&] { return l->ended; }, "the list to close"));
  }
  setChildHost(0, {});
  waitIdle();
}

TEST(AQuestionHolds, WhateverTheFrameOpens) {
  questionHoldsWhateverTheFrameOpens(testing::windowManagedX());
}

TEST(AQuestionHoldsWithoutWindowManager, WhateverTheFrameOpens) {
  xcb_connection_t* x = testing::xServerWithoutWindowManager();
  if (x == nullptr) return;
  questionHoldsWhateverTheFrameOpens(x);
}

}  // namespace
}  // namespace rt
