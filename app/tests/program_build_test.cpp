// Each start of the program names its build in the activity log, as the
// build wrote it; the build writes the sources' commit, or that they are
// outside git, and rewrites that only when it changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/build_info.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/test_environment.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/testing/window_test_kit.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using rt::testing::commandOutput;
using rt::testing::waitUntil;

std::string slurp(const fs::path& path) { return rt::readWholeFile(path).value_or(""); }

// Every activity log in the account's private folder of a temp folder.
std::string activityLogs(const fs::path& temp) {
  std::string all;
  std::error_code ec;
  for (const auto& entry :
       fs::directory_iterator(temp / ("varneta-" + std::to_string(::geteuid())), ec)) {
    if (entry.path().filename().string().starts_with("LogTL-")) all += slurp(entry.path());
  }
  return all;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The start's line naming the build, as the log holds it (UTF-8).
std::string buildLine() {
  const core::ProgramBuild build = builtFrom();
  EXPECT_TRUE(std::regex_match(build.date, std::regex(R"(\d\d/\d\d/\d{4})"))) << build.date;
  const std::string commit =
      build.commit.empty() ? "sin git"
                           : build.commit + (build.uncommitted ? " con cambios sin confirmar" : "");
  return " - Inicio del programa: compilación " + commit + " del " + build.date + ".\n";
}

// The program started in the data folder `data`, with a Windows folder and
// a temp folder of its own.
void startIn(QProcess& program, const fs::path& data, const fs::path& windows,
             const fs::path& temp) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VARNETA_WINDIR", QString::fromStdString(windows.string()));
  env.insert("TMPDIR", QString::fromStdString(temp.string()));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(data.string()));
  program.setProgram(QStringLiteral(VARNETA_APP_BINARY));
  program.start();
}

TEST(ProgramBuild, EachStartNamesItsBuildInTheActivityLog) {
  const std::string line = buildLine();
  // A data folder, a Windows folder and a temp folder of the copies' own.
  const fs::path data = rt::testing::freshFolder("datos");
  const fs::path windows = rt::testing::freshFolder("windows");
  const fs::path temp = rt::testing::freshFolder("temporal");
  for (std::size_t start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    QProcess program;
    startIn(program, data, windows, temp);
    EXPECT_TRUE(waitUntil([&] { return occurrences(activityLogs(temp), line) == start; },
                          "the start's line naming the build", 60s))
        << activityLogs(temp);
    program.terminate();
    ASSERT_TRUE(
        waitUntil([&] { return program.state() == QProcess::NotRunning; }, "the program's end"));
  }
}

// A start the data files' check refuses (a main file that is not one of the
// program's) names its build in the activity log before its refusal, which
// the log holds too.
TEST(ProgramBuild, AStartTheDataFilesRefuseNamesItsBuildFirst) {
  const std::string line = buildLine();
  const std::string refusal =
      " - El archivo de datos Varneta.dat no es un archivo de datos del programa o está dañado.";
  const fs::path data = rt::testing::freshFolder("datos-rechazados");
  const fs::path windows = rt::testing::freshFolder("windows-rechazados");
  const fs::path temp = rt::testing::freshFolder("temporal-rechazados");
  for (const char* name : {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat"})
    std::ofstream(data / name, std::ios::binary) << std::string(8192, 'x');
  QProcess program;
  startIn(program, data, windows, temp);
  EXPECT_TRUE(waitUntil([&] { return activityLogs(temp).find(refusal) != std::string::npos; },
                        "the start's refusal", 60s))
      << activityLogs(temp);
  const std::string logged = activityLogs(temp);
  EXPECT_LT(logged.find(line), logged.find(refusal)) << logged;
  program.kill();
  ASSERT_TRUE(
      waitUntil([&] { return program.state() == QProcess::NotRunning; }, "the program's end"));
}

// What the build writes for the sources in `folder`.
std::string writtenFor(const fs::path& folder, const fs::path& out) {
  const std::string command =
      "'" VARNETA_CMAKE "' -DSOURCE_DIR='" + folder.string() + "' -DOUTPUT='" + out.string() +
      "' -DGIT='" VARNETA_GIT "' -P '" VARNETA_SOURCE_DIR "/cmake/WriteBuildInfo.cmake' 2>&1";
  EXPECT_EQ(commandOutput(command), "");
  return slurp(out);
}

std::string headOf(const fs::path& repository) {
  std::string hash =
      commandOutput("'" VARNETA_GIT "' -C '" + repository.string() + "' rev-parse --short=12 HEAD");
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  return hash;
}

void commitAll(const fs::path& repository) {
  EXPECT_EQ(std::system(("'" VARNETA_GIT "' -C '" + repository.string() +
                         "' -c user.name=Prueba -c user.email=prueba@example.com commit -qam "
                         "cambio > /dev/null 2>&1")
                            .c_str()),
            0);
}

TEST(ProgramBuild, TheBuildWritesTheCommitOrThatTheSourcesAreOutsideGit) {
  const std::string git = VARNETA_GIT;
  if (git.empty() || git.ends_with("NOTFOUND")) GTEST_SKIP() << "git was not found at configure";
  const fs::path root = rt::testing::freshFolder("fuentes");
  const fs::path sources = root / "repositorio";
  fs::create_directories(sources / "sub");
  std::ofstream(sources / "a.txt") << "uno\n";
  ASSERT_EQ(std::system(("'" + git + "' -C '" + sources.string() + "' init -q && '" + git +
                         "' -C '" + sources.string() + "' add a.txt")
                            .c_str()),
            0);
  commitAll(sources);
  const fs::path out = root / "build_info.cpp";
  const std::string day = R"(, "\d\d/\d\d/\d{4}"\})";
  auto says = [&](const fs::path& folder, const std::string& commit, bool uncommitted) {
    const std::string text = writtenFor(folder, out);
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\\{\"" + commit + "\", " + (uncommitted ? "true" : "false") + day)))
        << text;
  };

  const std::string first = headOf(sources);
  ASSERT_EQ(first.size(), 12u);
  says(sources, first, false);
  const auto written = fs::last_write_time(out);
  says(sources, first, false);
  EXPECT_EQ(fs::last_write_time(out), written) << "nothing new, nothing rewritten";

  std::ofstream(sources / "a.txt", std::ios::app) << "dos\n";
  says(sources, first, true);
  commitAll(sources);
  const std::string second = headOf(sources);
  EXPECT_NE(second, first);
  says(sources, second, false);
  std::ofstream(sources / "nuevo.txt") << "sin seguimiento\n";
  says(sources, second, false);

  // Sources on their own, and sources unpacked inside another repository.
  const fs::path alone = root / "copia";
  fs::create_directories(alone);
  says(alone, "", false);
  says(sources / "sub", "", false);
}

}  // namespace
}  // namespace app
