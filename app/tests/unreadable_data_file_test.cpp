// A data file with a stretch the disk cannot read: an export, a search and a
// listing of the consultations end, each with the message that names the
// file and advises checking it, and leave nothing half made behind; nothing
// takes the file for a damaged one, so nothing is recorded for table
// maintenance. The stretch is made by the data layer's own reads, and by a
// real failing read (a user-space file system over the data folder) over
// the page that holds a consultation, from its start or inside it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/tests/failing_disk_practice.h"
#include "core/frame/globals.h"
#include "core/shapes/export_handover.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "output/register_procedures.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table.h"
#include "platform/data/table_status.h"
#include "platform/data/testing/failing_disk.h"
#include "platform/data/uncached_reads.h"
#include "platform/ui/testing/window_test_kit.h"
#include "practice/consultation_list.h"
#include "practice/consultation_report.h"

namespace {

namespace fs = std::filesystem;
using rt::testing::runOnThread;

constexpr int kConsultations = 1200;
constexpr std::int64_t kPage = 4096;

// How the disk cannot read: through the data layer's own reads (the last
// two thirds of the file), or through a failing disk, over the page that
// holds a consultation, the whole page or 100 bytes inside it.
enum class Disk { DataLayer, FailingPage, FailingInsideAPage };

class UnreadableDataFile : public app::testing::FailingDiskPractice,
                           public ::testing::WithParamInterface<Disk> {
 protected:
  UnreadableDataFile() : FailingDiskPractice("unreadable") {}
  void SetUp() override {
    output::registerProcedures();
    ASSERT_NO_FATAL_FAILURE(ReportPractice::SetUp());
    // A file taken for a damaged one would be recorded here, for table
    // maintenance at the next start.
    rt::putIni(core::kTableCheckSection, core::kBadFileEntry, "");
    core::registerTables();
    GLO::DirectorioExportacion = rt::runtimeName(folder_ / "Exportados");
    GLO::OpcionExportacion = 1;
    ASSERT_EQ(rt::beginTransaction(), 0);
    core::Pacientes::table().clear();
    core::PAC().Cod_Paciente = 1;
    core::PAC().Nombre = "Pérez, Ana"_cp;
    ASSERT_EQ(core::Pacientes::table().add(), 0);
    // Notes that fill most of the file: the consultations' pages lie in
    // every third of it.
    for (int c = 1; c <= kConsultations; ++c) {
      core::Consultas::table().clear();
      core::CON().Cod_Consulta = c;
      core::CON().Cod_Paciente = 1;
      core::CON().Fecha = 80000 + c % 300;
      core::CON().Motivo = "Motivo " + std::to_string(10000 + c);
      core::Consultas::table().buffer().memo(0) = std::string(900, static_cast<char>('a' + c % 26));
      ASSERT_EQ(core::Consultas::table().add(), 0);
    }
    ASSERT_EQ(rt::commitTransaction(), 0);
    if (GetParam() == Disk::DataLayer) return;
    // The practice again, through the failing disk.
    ASSERT_NO_FATAL_FAILURE(reopenThroughAFailingDisk("unreadable-mounted"));
  }
  void TearDown() override {
    rt::sql::testing::setUnreadableStretch({}, 0, 0);
    rt::unregisterProcedure(core::kExportWindow);
    FailingDiskPractice::TearDown();
    // Nothing took the file for a damaged one.
    EXPECT_EQ(rt::getIni(core::kTableCheckSection, core::kBadFileEntry), "");
    rt::setDamagedFileHook(nullptr);
    rt::setTableHealthHook(nullptr);
    rt::setDamagedKeysHook(nullptr);
  }

  // The offset of the page of Varneta.dat that holds the consultation,
  // found by its reason beside its notes (not in a key's page, which holds
  // the reason alone).
  std::int64_t pageOf(int consultation) const {
    std::ifstream in(folder_ / "Varneta.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string reason = "Motivo " + std::to_string(10000 + consultation);
    const std::string notes(300, static_cast<char>('a' + consultation % 26));
    std::size_t at = bytes.find(reason);
    while (at != std::string::npos && bytes.find(notes, at < 1200 ? 0 : at - 1200) > at + 1200)
      at = bytes.find(reason, at + 1);
    EXPECT_NE(at, std::string::npos) << reason;
    return at == std::string::npos ? 0 : static_cast<std::int64_t>(at) / kPage * kPage;
  }

  // From now on the disk cannot read a stretch of Varneta.dat that holds
  // the consultation (by default one in the middle; through the data
  // layer's reads, the last two thirds of the file then).
  void spoilTheDisk(int consultation = 0) const {
    const fs::path file = folder_ / "Varneta.dat";
    const auto size = static_cast<sqlite3_int64>(fs::file_size(file));
    const std::int64_t page = pageOf(consultation != 0 ? consultation : kConsultations / 2);
    switch (GetParam()) {
      case Disk::DataLayer:
        if (consultation != 0) {
          rt::sql::testing::setUnreadableStretch(file.string(), page, kPage);
        } else {
          const sqlite3_int64 from = size / 3 / kPage * kPage;
          rt::sql::testing::setUnreadableStretch(file.string(), from, size - from);
        }
        break;
      case Disk::FailingPage:
        disk_->spoil("Varneta.dat", page, kPage);
        break;
      case Disk::FailingInsideAPage:
        disk_->spoil("Varneta.dat", page + 1000, 100);
        break;
    }
    // The pages the list has read are in SQLite's own cache no more, not
    // even those its walks stand on (they seek again from their keys).
    if (sqlite3* db = rt::sql::Connection::get().db()) {
      rt::sql::Connection::get().resetCursors();
      sqlite3_db_release_memory(db);
    }
  }

  // The consultation list's step: every consultation shown, the disk
  // spoilt, then `act`, then the list closes.
  std::function<void(rt::WindowDriver&)> inTheList(
      std::function<void(practice::ConsultationList&)> act) const {
    return [this, act](rt::WindowDriver& w) {
      auto& list = static_cast<practice::ConsultationList&>(w);
      list.TodasLasCitas = 1;
      list.AplicarFiltrosConsultas();
      spoilTheDisk();
      act(list);
      w.post(rt::event::Accepted, w.control("?CLOSE"));
    };
  }
  static void runTheList() {
    ASSERT_TRUE(runOnThread([] { practice::ExaminarConsultas(); }, std::chrono::seconds(60)));
  }

  // Runtime text, as the messages hold it.
  static std::string unreadableText() {
    return "No se pudo leer el archivo de datos Varneta.dat: el disco no pudo leer una parte de él."_cp;
  }
  // The messages that said the file could not be read, advising datcheck.
  static int toldUnreadable(const rt::testing::ScriptedMessages& messages) {
    int told = 0;
    for (const rt::MessageRequest& m : messages.asked()) {
      const std::string& text = m.text.cp1252();
      told += text.find(unreadableText()) != std::string::npos &&
              text.find("datcheck") != std::string::npos;
    }
    return told;
  }
  static std::string all(const rt::testing::ScriptedMessages& messages) {
    std::string text;
    for (const rt::MessageRequest& m : messages.asked())
      text += "[" + m.caption.cp1252() + "] " + m.text.cp1252() + "\n";
    return text;
  }
};

TEST_P(UnreadableDataFile, TheExportToTextEndsSayingSoAndLeavesNoFile) {
  rt::testing::ScriptedMessages messages;
  rt::testing::WindowScript script;
  script.on("Examinando el archivo de  Consultas", inTheList([](practice::ConsultationList& list) {
              core::PrepararExportacion(list.browser(), practice::consultationListExport(),
                                        list.window());
            }));
  // The export window takes the list's title.
  script.on("Examinando el archivo de  Consultas", [](rt::WindowDriver& w) {
    w.control<QCheckBox>("?L:PREVIEW")->setChecked(false);
    w.post(rt::event::Accepted, w.control("?ASCII"));
    w.post(rt::event::Accepted, w.control("?SALIR"));
  });
  runTheList();
  EXPECT_EQ(toldUnreadable(messages), 1) << all(messages);
  EXPECT_EQ(messages.asked().size(), 1u) << all(messages);
  EXPECT_FALSE(fs::exists(folder_ / "Exportados" / "ExaminarConsultas8.txt"));
}

// The search (Ctrl+F on Motivo for a word none holds) says the file could
// not be read, not that there are no more matches.
// Searched again after that message, it says so again.
TEST_P(UnreadableDataFile, TheSearchSaysTheFileCouldNotBeRead) {
  rt::testing::ScriptedMessages messages;
  rt::testing::WindowScript script;
  script.on("Examinando el archivo de  Consultas", inTheList([](practice::ConsultationList& list) {
              for (int search = 0; search < 2; ++search)
                list.search()->TakeKey(Qt::Key_F | static_cast<int>(Qt::ControlModifier));
            }));
  for (int search = 0; search < 2; ++search) {
    script.on("Busqueda...", [](rt::WindowDriver& w) {
      w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(4);  // Motivo
      w.TakeNow(rt::event::Accepted, w.control("?SEARCHFIELDS"));
      w.control<QLineEdit>("?SEARCHVALUE")->setText("zzqx");
      rt::testing::click(w, "?FIND");
    });
  }
  runTheList();
  EXPECT_EQ(toldUnreadable(messages), 2) << all(messages);
  EXPECT_EQ(messages.asked().size(), 2u) << all(messages);
}

// The selected consultation, opened to be changed: its record cannot be
// read, which is said, and no form opens.
TEST_P(UnreadableDataFile, OpeningAConsultationSaysTheFileCouldNotBeRead) {
  rt::testing::ScriptedMessages messages;
  rt::testing::WindowScript script;
  script.on("Examinando el archivo de  Consultas", [this](rt::WindowDriver& w) {
    auto& list = static_cast<practice::ConsultationList&>(w);
    list.TodasLasCitas = 1;
    list.AplicarFiltrosConsultas();
    ASSERT_EQ(list.browser().ReadSelectedRecord(), rt::Fetch::Found);
    spoilTheDisk(static_cast<int>(core::CON().Cod_Consulta));
    EXPECT_FALSE(list.browser().ReadForAction());
    w.post(rt::event::Accepted, w.control("?CLOSE"));
  });
  runTheList();
  EXPECT_EQ(toldUnreadable(messages), 1) << all(messages);
  EXPECT_EQ(messages.asked().size(), 1u) << all(messages);
}

// The checker and the repair, run by hand in the folder through the failing
// disk: the checker says the disk could not read the file, and the repair
// leaves the file as it is, saying so (what the disk could not read may
// still be had from it by other means); once the disk reads again the
// checker finds every file sound.
// The tools run in processes of their own: only a failing disk reaches them
// (the data layer's unreadable stretch is this process's own).
class UnreadableDataFileToTools : public UnreadableDataFile {};

TEST_P(UnreadableDataFileToTools, TheCheckerAndTheRepairSayTheDiskCouldNotReadTheFile) {
  core::closeAllTables();
  rt::closeDatabase();
  ASSERT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                   folder_ / "Varneta.tpe"),
            0);
  const auto run = [this](const std::string& command, std::string& output) {
    const fs::path out = folder_ / "tool.out";
    const int status = std::system(("cd '" + mounted_.string() + "' && " + command + " > '" +
                                    out.string() + "' 2>&1 < /dev/null")
                                       .c_str());
    std::ifstream in(out);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string said =
      "Varneta.dat: No se pudo leer el archivo de datos Varneta.dat: el disco no pudo leer una "
      "parte de él.";
  std::ifstream before(folder_ / "Varneta.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(before)),
                          std::istreambuf_iterator<char>());
  spoilTheDisk();
  std::string output;
  EXPECT_EQ(run("'" VARNETA_DATCHECK_BINARY "' .", output), 1) << output;
  EXPECT_NE(output.find(said), std::string::npos) << output;
  EXPECT_EQ(output.find("malformed"), std::string::npos) << output;
  EXPECT_EQ(run("'" VARNETA_DATFIX_BINARY "' Varneta.dat /E:Varneta.tpe /A", output), 2) << output;
  EXPECT_EQ(output.rfind(said.substr(std::string("Varneta.dat: ").size()), 0), 0u) << output;
  std::ifstream after(folder_ / "Varneta.dat", std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)),
                          std::istreambuf_iterator<char>()) == bytes);
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".dañado"), std::string::npos);
  disk_->mend();
  EXPECT_EQ(run("'" VARNETA_DATCHECK_BINARY "' .", output), 0) << output;
}

// The consultations listing is cancelled, not printed as complete, saying
// the file could not be read; no PDF is left.
TEST_P(UnreadableDataFile, TheListingIsCancelledSayingSo) {
  GLO::ModoListado = "P";
  rt::testing::ScriptedMessages messages;
  spoilTheDisk();
  int answer = 0;
  ASSERT_TRUE(runOnThread([&] { answer = practice::runReporteConsultas("", "PAC:Nombre"); },
                          std::chrono::seconds(60)));
  EXPECT_EQ(answer, rt::kCancelled);
  EXPECT_EQ(toldUnreadable(messages), 1) << all(messages);
  EXPECT_EQ(messages.asked().size(), 1u) << all(messages);
  EXPECT_FALSE(fs::exists(folder_ / "PDF" / "Listado de Consultas.PDF"));
}

std::string diskName(const ::testing::TestParamInfo<Disk>& info) {
  switch (info.param) {
    case Disk::DataLayer:
      return "DataLayer";
    case Disk::FailingPage:
      return "FailingPage";
    case Disk::FailingInsideAPage:
      return "FailingInsideAPage";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(, UnreadableDataFile,
                         ::testing::Values(Disk::DataLayer, Disk::FailingPage,
                                           Disk::FailingInsideAPage),
                         diskName);
INSTANTIATE_TEST_SUITE_P(, UnreadableDataFileToTools,
                         ::testing::Values(Disk::FailingPage, Disk::FailingInsideAPage), diskName);

}  // namespace
