// The read of the logged-in user that a window's opening, a save and the
// frame's minute make with login on: one keyed read of the users table on a
// cursor of its own, with few users and with many.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_folder.h"
#include "core/frame/globals.h"
#include "core/frame/session_rights.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace {

// Opens a practice of `users` users (a fresh folder per count), the last
// one logged in at level 5.
void openWithUsers(int users) {
  const std::string name = "usuarios-" + std::to_string(users);
  if (core::openPracticeDatabase(bench::scratchFolder(name)) != 0 || core::openAllTables() != 0) {
    std::fprintf(stderr, "the tables did not open: %s\n", rt::errorDescription().c_str());
    std::abort();
  }
  rt::Table& t = core::Usuarios::table();
  if (t.records().number().value() == 0) {
    rt::beginTransaction();
    for (int i = 1; i <= users; ++i) {
      t.clear();
      core::USU().Cod_Usuario = static_cast<std::uint16_t>(i);
      core::USU().Nombre_Usuario = "Usuario " + std::to_string(i);
      core::USU().Login_Usuario = "u" + std::to_string(i);
      core::USU().NivelAcceso = 5;
      if (t.add() != 0) std::abort();
    }
    if (rt::commitTransaction() != 0) std::abort();
  }
  GLO::LoginRequerido = 1;
  GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(users);
  GLO::Nivel_Usuario_Logueado = 5;
}

void BM_LoggedInUserReadAgain(benchmark::State& state) {
  openWithUsers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const core::RightsRead read = core::refreshLoggedInRights();
    if (read.sessionEnded || read.held || !read.note.empty()) {
      state.SkipWithError("the user's rights changed");
      break;
    }
  }
  rt::closeDatabase();
}
BENCHMARK(BM_LoggedInUserReadAgain)->Arg(2)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
