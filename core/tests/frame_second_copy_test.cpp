// A window that runs once (the appointment planner), asked for again from the
// frame's toolbar while another list covers it: the second copy brings the
// first one forward and says so in a message. Once that message is
// answered the first copy is the active window, in front of the frame, with
// its form in front of it when it has one, and stays so: neither the closing
// message nor the second copy's end gives the front back to the list that
// covered it. Run offscreen, and by the X-server step under a window manager
// and without one (scripts/x-tests.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <string>

#include "core/tests/running_frame.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::waitIdle;
using rt::testing::waitUntil;
using testing::RunningFrame;
using testing::SecondCopyStandIn;

using Buttons = rt::testing::ButtonsWindow;

class SecondCopy : public RunningFrame {
 protected:
  void SetUp() override {
    // The planner runs once: a second copy brings the first forward. Its
    // "?Agregar" opens a form over it.
    standIn("ExaminarTurnos", [this] {
      if (planner_ != nullptr) {
        SecondCopyStandIn second(planner_->thread());
        second.Run();
        ++secondCopiesEnded_;
        return;
      }
      Buttons planner("Turnos", {"?Agregar", "?Cerrar"}, Qt::Window);
      planner.pressed = [this, &planner](const std::string& name) {
        if (name == "?Cerrar") {
          planner.post(rt::event::CloseWindow);
          return;
        }
        Buttons booking("Formulario de Turnos", {"?OK"}, Qt::Dialog);
        booking.pressed = [&booking](const std::string&) { booking.post(rt::event::CloseWindow); };
        form_ = &booking;
        booking.Run();
        form_ = nullptr;
      };
      planner_ = &planner;
      planner.Run();
      planner_ = nullptr;
    });
    standIn("ExaminarPacientes", [this] {
      testing::ListStandIn patients;
      patients_ = &patients;
      patients.Run();
      patients_ = nullptr;
    });
    RunningFrame::SetUp();
  }

  // `x`: the X server's connection when the test runs under one.
  void answeredLeavesTheFirstCopyInFront(xcb_connection_t* x);

  Buttons* planner_ = nullptr;
  Buttons* form_ = nullptr;
  testing::ListStandIn* patients_ = nullptr;
  int secondCopiesEnded_ = 0;
};

void SecondCopy::answeredLeavesTheFirstCopyInFront(xcb_connection_t* x) {
  QMdiArea* area = frame_->mdiArea();
  auto holderOf = [](rt::WindowDriver* w) {
    return qobject_cast<QMdiSubWindow*>(w->window()->parentWidget());
  };
  for (const bool withForm : {false, true}) {
    SCOPED_TRACE(withForm ? "with a form over the planner" : "the planner alone");
    ASSERT_TRUE(click(*frame_, "?BUTTONTURNOS"));
    ASSERT_TRUE(waitUntil([&] { return planner_ != nullptr && planner_->window()->isVisible(); },
                          "the planner"));
    ASSERT_TRUE(planner_->hosted());
    if (withForm) {
      ASSERT_TRUE(click(*planner_, "?Agregar"));
      ASSERT_TRUE(waitUntil([&] { return form_ != nullptr && form_->window()->isVisible(); },
                            "the planner's form"));
      if (x != nullptr) {
        ASSERT_TRUE(rt::testing::waitUntilStill(x, form_->window(), "the form"));
      }
    }
    // The patient list opened over the planner (its form stands aside).
    ASSERT_TRUE(click(*frame_, "?BUTTON18:2"));
    ASSERT_TRUE(waitUntil(
        [&] { return patients_ != nullptr && area->currentSubWindow() == holderOf(patients_); },
        "the patient list in front"));
    if (withForm) {
      ASSERT_TRUE(waitUntil([&] { return form_->setAside(); }, "the form aside"));
    }

    // Turnos again: the message of the second copy, answered as a person
    // answers it.
    ASSERT_TRUE(click(*frame_, "?BUTTONTURNOS"));
    rt::WindowDriver* message = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (rt::WindowDriver* w : rt::WindowDriver::openWindows()) {
            if (w->window() && w->window()->windowTitle() == "Ya abierta") message = w;
          }
          return message != nullptr && message->window()->isVisible();
        },
        "the second copy's message"));
    if (x != nullptr) {
      ASSERT_TRUE(rt::testing::waitUntilStill(x, message->window(), "message"));
    }
    const int ended = secondCopiesEnded_;
    ASSERT_TRUE(click(*message, "?BUTTON1"));
    ASSERT_TRUE(waitUntil([&] { return secondCopiesEnded_ == ended + 1; }, "the second copy"));
    waitIdle();

    // The planner's work is in front and active: its form when it has one.
    QWidget* work = withForm ? form_->window() : frame_->window();
    auto inFront = [&] {
      return area->currentSubWindow() == holderOf(planner_) &&
             QApplication::activeWindow() == work && (!withForm || form_->window()->isVisible());
    };
    ASSERT_TRUE(waitUntil(inFront, "the planner's work in front and active"));
    if (x != nullptr) {
      QWidget* seenWork = withForm ? form_->window() : planner_->window();
      EXPECT_TRUE(
          waitUntil([&] { return rt::testing::seen(x, seenWork); }, "the planner's work seen"));
    }
    waitIdle();
    EXPECT_TRUE(inFront()) << "nothing took the front back";

    if (withForm) {
      ASSERT_TRUE(click(*form_, "?OK"));
      ASSERT_TRUE(waitUntil([&] { return form_ == nullptr; }, "the form to close"));
    }
    ASSERT_TRUE(click(*planner_, "?Cerrar"));
    patients_->post(rt::event::CloseWindow);
    ASSERT_TRUE(waitUntil([&] { return planner_ == nullptr && patients_ == nullptr; },
                          "the lists to close"));
  }
}

TEST_F(SecondCopy, AnsweredLeavesTheFirstCopyInFront) {
  answeredLeavesTheFirstCopyInFront(rt::testing::windowManagedX());
}

class SecondCopyWithoutWindowManager : public SecondCopy {};

TEST_F(SecondCopyWithoutWindowManager, AnsweredLeavesTheFirstCopyInFront) {
  xcb_connection_t* x = rt::testing::xServerWithoutWindowManager();
  if (x == nullptr) return;
  answeredLeavesTheFirstCopyInFront(x);
}

}  // namespace
}  // namespace core
