#pragma once
// The program's frame on a logical thread of its own, for the tests of the
// minute's alarm check: each tick() posts the frame's timer, which runs the
// check as the program does (the procedure "ProcesoAgenda"), and waits for
// the check to end. Each alarm form that opens is handed to `ring`, which
// answers it; beforeCheck runs on the frame's thread as each check begins.
// The frame shows messages in windows of its own: an answering set after it
// answers them, and its end gives back the answering it found.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/frame/backup_reminder.h"
#include "core/frame/frame.h"
#include "core/frame/global_settings.h"
#include "organiser/reminders.h"
#include "platform/base/ini_file.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/window_hooks.h"

namespace organiser::testing {

class TickingFrame {
 public:
  explicit TickingFrame(std::function<void(rt::WindowDriver&)> ring) : ring_(std::move(ring)) {
    const std::string settings = core::inProgramFolder("Dezedu.ini");
    EXPECT_TRUE(rt::putIni("Usuario", "Usuario", "Consultorio", settings));
    EXPECT_TRUE(rt::putIni("Login", "Login", "0", settings));
    std::filesystem::remove(rt::iniFilePath(core::backupIniFile()));  // no backup reminder
    rt::registerProcedure("ProcesoAgenda", [this](const rt::ProcedureArgs&) {
      if (beforeCheck) beforeCheck();
      ProcesoAgenda();
      ++checks_;
      return rt::kCompleted;
    });
    previousMessages_ = rt::setMessageHandler({});
    rt::setMessageHandler(previousMessages_);
    previousObserver_ = rt::setOpenObserver([this](rt::WindowDriver& w) {
      if (w.window()->windowTitle() == "Actualizando un registro de Agenda") ring_(w);
    });
    rt::start([this] {
      core::Frame f;
      frame_ = &f;
      f.Run();
      frame_ = nullptr;
      ended_ = true;
    });
    EXPECT_TRUE(rt::testing::waitUntil([&] { return frame_ && frame_->isOpen(); }, "the frame"));
  }
  ~TickingFrame() {
    if (frame_) frame_->post(rt::event::CloseWindow);
    rt::testing::waitUntil([&] { return ended_; }, "the frame to close");
    rt::setOpenObserver(std::move(previousObserver_));
    rt::setMessageHandler(std::move(previousMessages_));
    rt::unregisterProcedure("ProcesoAgenda");
  }
  TickingFrame(const TickingFrame&) = delete;
  TickingFrame& operator=(const TickingFrame&) = delete;

  // One tick of the frame's timer: true once its check has ended.
  bool tick() {
    const int before = checks_;
    if (frame_) frame_->post(rt::event::Timer);
    return rt::testing::waitUntil([&] { return checks_ == before + 1; }, "the alarm check",
                                  std::chrono::seconds(60));
  }

  std::function<void()> beforeCheck;

 private:
  std::function<void(rt::WindowDriver&)> ring_;
  core::Frame* frame_ = nullptr;
  bool ended_ = false;
  int checks_ = 0;
  rt::OpenObserver previousObserver_;
  rt::MessageHandler previousMessages_;
};

}  // namespace organiser::testing
