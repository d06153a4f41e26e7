// Opening a record form as a person does, from its list's Agregar: the time
// from the press until the form is shown at its final place. Off-screen that
// is the form shown; run with QT_QPA_PLATFORM=xcb on a display with a window
// manager, it is the form mapped by the X server where the program placed it,
// inside the frame the window manager drew. A form that never gets there
// ends its benchmark with an error.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/all_procedures.h"
#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/frame/activity_log.h"
#include "core/frame/program_startup.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "platform/base/logical_threads.h"
#include "platform/base/procedures.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using rt::WindowDriver;

void openData() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  const std::filesystem::path folder = bench::scratchFolder("forms");
  if (core::openPracticeDatabase(folder, true) != 0 || core::openAllTables() != 0) std::abort();
  // The forms write their activity lines into the data folder.
  setenv("TEMP", folder.c_str(), 1);
  core::BuildArchivoLog();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    rt::testing::pumpOnce();
  }
  return true;
}

std::set<WindowDriver*> openNow() {
  const std::vector<WindowDriver*> open = WindowDriver::openWindows();
  return {open.begin(), open.end()};
}

WindowDriver* openedSince(const std::set<WindowDriver*>& before) {
  WindowDriver* found = nullptr;
  for (WindowDriver* w : WindowDriver::openWindows())
    if (w->isOpen() && w->window() != nullptr && before.count(w) == 0) found = w;
  return found;
}

// Shown and, under a window manager, mapped where the program placed it
// with the window manager's frame known.
bool shownInPlace(xcb_connection_t* x, WindowDriver& form) {
  QWidget* w = form.window();
  if (w == nullptr || !w->isVisible()) return false;
  if (x == nullptr || form.hosted()) return true;
  return rt::testing::viewable(x, w) && form.placedInFrame() &&
         rt::testing::clientPlace(x, w) == form.placedAt();
}

// The list's Agregar ("?INSERT", "?INSERT:2" where a window has several).
QAbstractButton* addButtonOf(QWidget* window) {
  for (auto* b : window->findChildren<QAbstractButton*>())
    if (b->objectName().startsWith("?INSERT", Qt::CaseInsensitive) && b->isVisible()) return b;
  return nullptr;
}

void BM_AgregarShowsTheForm(benchmark::State& state, const char* list) {
  openData();
  xcb_connection_t* x = rt::testing::windowManagedX();
  const std::set<WindowDriver*> beforeList = openNow();
  // Outlives this run where the list never shows and its thread goes on.
  auto ended = std::make_shared<bool>(false);
  rt::start([list, ended] {
    core::TableManagersInit();
    rt::callProcedure(list);
    core::TableManagersKill();
    *ended = true;
  });
  WindowDriver* listWindow = nullptr;
  QAbstractButton* add = nullptr;
  pumpUntil([&] {
    listWindow = openedSince(beforeList);
    return listWindow != nullptr && (add = addButtonOf(listWindow->window())) != nullptr;
  });
  if (add == nullptr) {
    state.SkipWithError("the list or its Agregar never showed");
    return;
  }
  double slowest = 0;
  for (auto _ : state) {
    const std::set<WindowDriver*> before = openNow();
    WindowDriver* form = nullptr;
    const Clock::time_point start = Clock::now();
    add->click();
    const bool shown = pumpUntil([&] {
      form = openedSince(before);
      return form != nullptr && shownInPlace(x, *form);
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!shown) {
      state.SkipWithError(form == nullptr ? "Agregar opened no form"
                                          : "the form was never shown in its place");
      break;
    }
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    form->post(rt::event::CloseWindow);
    if (!pumpUntil([&] { return openedSince(before) == nullptr; })) {
      state.SkipWithError("the form did not close");
      break;
    }
  }
  state.counters["slowest_ms"] = slowest * 1000;
  listWindow->post(rt::event::CloseWindow);
  if (!pumpUntil([&] { return *ended; })) state.SkipWithError("the list did not close");
}
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, specialities, "ExaminarEspecialidades")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, localities, "ExaminarLocalidades")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, patients, "ExaminarPacientes")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, physicians, "ExaminarMedicos")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, consultations, "ExaminarConsultas")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_AgregarShowsTheForm, reminders, "ExaminarAgenda")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindowBenchmarks(argc, argv, [] {
    core::registerTableManagers();
    core::installThreadRoutines();
    app::registerAllProcedures();
  });
}
