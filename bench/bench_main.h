#pragma once
// The main of a benchmark of windows: an off-screen application with the
// window layer and the Fusion style the window benchmarks are measured in,
// then the set-up the benchmark asks for, then the benchmarks. A running
// program has its frame on the screen before any window of its own opens, so
// the fonts are found (fontconfig's caches read, Qt's list of fonts made)
// before the first benchmark as they are at the program's start: a window
// with text is drawn first. What a listing or an export loads of its own (its
// fonts, its libraries) stays in the first figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <functional>

#include "platform/ui/windows/event_loop.h"

namespace bench {

struct WindowBenchOptions {
  bool fusion = true;
  bool windowLayer = true;  // false: the benchmark installs it in its own set-up
};

inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {},
                               WindowBenchOptions options = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (options.fusion) QApplication::setStyle("Fusion");
  if (options.windowLayer) rt::installWindowLayer();
  {
    QLabel started(QStringLiteral("Varneta"));
    started.show();
    started.grab();
    QApplication::processEvents();
  }
  if (setUp) setUp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
