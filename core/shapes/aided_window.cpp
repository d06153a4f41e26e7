/*
 * Run gates the opening on the session read, then hands the window to the driver; Init and Kill
 * bracket the driver's own with the procedure scope, which inProcedure reports while it is held.
 */
#include "core/shapes/aided_window.h"

#include <utility>

#include "core/frame/session_rights.h"

namespace core {

AidedWindow::AidedWindow(std::string procedureName) : procedureName_(std::move(procedureName)) {}

int AidedWindow::Run() {
  if (!sessionReadAtOpening(rightsWithLoginOff_)) {
    // A refused opening clears the thread's request and answers cancelled, so the caller sees no
    // window ran.
    rt::ThreadRequest() = 0;
    rt::ThreadResponse() = rt::kCancelled;
    return rt::kCancelled;
  }
  return rt::WindowDriver::Run();
}

int AidedWindow::Init() {
  if (!procedureName_.empty()) tracked_.emplace(procedureName_);
  return rt::WindowDriver::Init();
}

int AidedWindow::Kill() {
  const int result = rt::WindowDriver::Kill();
  scaler_.ApplyPendingSize();
  // Reset last, so the procedure stays entered through the driver's Kill and the size restore.
  tracked_.reset();
  return result;
}

void AidedWindow::setUpAids(QWidget* window, bool keepListArrows) {
  scaleFont(window);
  markAndNavigate(window, keepListArrows);
}

void AidedWindow::scaleFont(QWidget* window) { ConfigurarFuente(scaler_, window); }

void AidedWindow::markAndNavigate(QWidget* window, bool keepListArrows) {
  marker_.Setup(window);
  navigator_.SetKeys(window, keepListArrows);
}

}  // namespace core
