// A data file with a stretch the disk cannot read: an export, a search and a
// listing of the consultations end, each with the message that names the
// file and advises checking it, and leave nothing half made behind.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/frame/globals.h"
#include "core/shapes/export_handover.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/testing/report_practice.h"
#include "output/register_procedures.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/uncached_reads.h"
#include "platform/ui/testing/window_test_kit.h"
#include "practice/consultation_list.h"
#include "practice/consultation_report.h"

namespace {

namespace fs = std::filesystem;
using rt::testing::runOnThread;

constexpr int kConsultations = 1200;

class UnreadableDataFile : public core::testing::ReportPractice {
 protected:
  UnreadableDataFile() : ReportPractice("unreadable") {}
  void SetUp() override {
    output::registerProcedures();
    ASSERT_NO_FATAL_FAILURE(ReportPractice::SetUp());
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
  }
  void TearDown() override {
    rt::sql::testing::setUnreadableStretch({}, 0, 0);
    rt::unregisterProcedure(core::kExportWindow);
    ReportPractice::TearDown();
  }

  // From now on the disk cannot read the last two thirds of Varneta.dat.
  void spoilTheDisk() const {
    const fs::path file = folder_ / "Varneta.dat";
    const auto size = static_cast<sqlite3_int64>(fs::file_size(file));
    const sqlite3_int64 from = size / 3 / 4096 * 4096;
    rt::sql::testing::setUnreadableStretch(file.string(), from, size - from);
    // The pages the list has read are in SQLite's own cache no more.
    sqlite3_db_release_memory(rt::sql::Connection::get().db());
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

TEST_F(UnreadableDataFile, TheExportToTextEndsSayingSoAndLeavesNoFile) {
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
  EXPECT_FALSE(fs::exists(folder_ / "Exportados" / "ExaminarConsultas8.txt"));
}

// The search (Ctrl+F on Motivo for a word none holds) says the file could
// not be read, not that there are no more matches.
TEST_F(UnreadableDataFile, TheSearchSaysTheFileCouldNotBeRead) {
  rt::testing::ScriptedMessages messages;
  rt::testing::WindowScript script;
  script.on("Examinando el archivo de  Consultas", inTheList([](practice::ConsultationList& list) {
              list.search()->TakeKey(Qt::Key_F | static_cast<int>(Qt::ControlModifier));
            }));
  script.on("Busqueda...", [](rt::WindowDriver& w) {
    w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(4);  // Motivo
    w.TakeNow(rt::event::Accepted, w.control("?SEARCHFIELDS"));
    w.control<QLineEdit>("?SEARCHVALUE")->setText("zzqx");
    rt::testing::click(w, "?FIND");
  });
  runTheList();
  EXPECT_EQ(toldUnreadable(messages), 1) << all(messages);
  EXPECT_EQ(messages.asked().size(), 1u) << all(messages);
}

// The consultations listing is cancelled, not printed as complete, saying
// the file could not be read; no PDF is left.
TEST_F(UnreadableDataFile, TheListingIsCancelledSayingSo) {
  GLO::ModoListado = "P";
  rt::testing::ScriptedMessages messages;
  spoilTheDisk();
  int answer = 0;
  ASSERT_TRUE(runOnThread([&] { answer = practice::runReporteConsultas("", "PAC:Nombre"); },
                          std::chrono::seconds(60)));
  EXPECT_EQ(answer, rt::kCancelled);
  EXPECT_EQ(toldUnreadable(messages), 1) << all(messages);
  EXPECT_FALSE(fs::exists(folder_ / "PDF" / "Listado de Consultas.PDF"));
}

}  // namespace
