// Where a listing goes: the decision over the frame's listing mode, the
// presets, the PDF file's name and the reset after a run.
#include "core/shapes/report_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/frame/globals.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/test_environment.h"

namespace core {
namespace {

// Each case sets the mode and the preset, then checks the value settleReportDestination returns
// and what it leaves in TipoListado. For example, mode "A" over preset "M" ends as "M" and returns
// false, while mode "M" over preset "N" ends as "M" and returns true.
TEST(ReportDestination, DecisionOverTheListingMode) {
  struct Case {
    const char* mode;
    const char* preset;
    const char* destination;
    bool windowStaysOpen;
  };
  const Case cases[] = {
      // What every report finds with its "N" preset.
      {"A", "N", "N", false},
      {"N", "N", "N", false},
      {"P", "N", "P", false},
      {"M", "N", "M", true},
      // Padded three-character modes compare as their first character.
      {"P  ", "N", "P", false},
      // Other presets follow the same rules.
      {"A", "M", "M", false},
      {"A", "P", "P", true},
      {"N", "M", "N", false},
      {"P", "M", "P", false},
      {"M", "P", "P", true},
  };
  for (const Case& c : cases) {
    // Both globals are set fresh for every case, so no case depends on what the one before left.
    GLO::ModoListado = c.mode;
    GLO::TipoListado = c.preset;
    EXPECT_EQ(settleReportDestination(), c.windowStaysOpen) << c.mode << "/" << c.preset;
    EXPECT_EQ(GLO::TipoListado, c.destination) << c.mode << "/" << c.preset;
    EXPECT_EQ(GLO::ModoListado, c.mode) << "the mode is only read";
  }
}

// The settings file is named before putIni writes the recipient, and it is cleared at the end so
// later tests do not read it. TipoListado starts as "P" and MostrarDialogoMail as 0, so the checks
// show presetReportGlobals setting them to "N" and 1.
TEST(ReportDestination, PresetsComeFromTheTitleAndTheSettings) {
  GLO::ArchivoIni = ".\\varneta.INI";
  ASSERT_TRUE(rt::putIni("Email", "Listados", "consultorio@example.org", GLO::ArchivoIni));
  GLO::TipoListado = "P";
  GLO::TextoMail.clear();
  GLO::MostrarDialogoMail = 0;
  presetReportGlobals("Listado de Consultas");
  EXPECT_EQ(GLO::TipoListado, "N");
  EXPECT_EQ(GLO::NombrePDF, "Listado de Consultas");
  EXPECT_EQ(GLO::AsuntoListado, "Listado de Consultas");
  EXPECT_EQ(GLO::MailListado, "consultorio@example.org");
  EXPECT_EQ(GLO::TextoMail, "Mensaje Generado Automaticamente");
  EXPECT_EQ(GLO::MostrarDialogoMail, 1);
  GLO::ArchivoIni.clear();
}

// The old file's name is the title with its commas removed, so preparing under mode "P" must
// arrive at the same path and delete the file first.
TEST(ReportDestination, PdfNameDropsCommasAndReplacesTheOldFile) {
  const std::filesystem::path pdf = rt::workingFolder() / "PDF";
  std::filesystem::create_directories(pdf);
  const std::filesystem::path old = pdf / "Listado de Consultas Lopez Juan.PDF";
  std::ofstream(old) << "old";
  ASSERT_TRUE(std::filesystem::exists(old));

  GLO::ModoListado = "P";
  presetReportGlobals("Listado de Consultas, Lopez, Juan");
  settleReportDestination();
  prepareReportPdf();
  EXPECT_EQ(GLO::NombrePDF, rt::runtimeName(old));
  EXPECT_FALSE(std::filesystem::exists(old)) << "the older file is deleted";

  // With [Espera] PDFLocal set, the user's own PDF folder.
  ASSERT_TRUE(rt::putIni("Espera", "PDFLocal", "1"));
  // With PDFLocal at 1, the path lies in the PDF folder under windowsFolder, and "Turnos, hoy"
  // becomes "Turnos hoy.PDF".
  EXPECT_EQ(reportPdfPath("Turnos, hoy"),
            rt::runtimeName(rt::windowsFolder() / "PDF" / "Turnos hoy.PDF"));
  // The setting is put back to 0, so the checks below build their paths in the working folder.
  ASSERT_TRUE(rt::putIni("Espera", "PDFLocal", "0"));
  // The normal destination keeps the title.
  GLO::TipoListado = "N";
  // Under destination "N", prepareReportPdf leaves NombrePDF as it was, commas included.
  GLO::NombrePDF = "Listado, uno";
  prepareReportPdf();
  EXPECT_EQ(GLO::NombrePDF, "Listado, uno");
  // Commas leave the name, never the folder; a name never leads out of it.
  ASSERT_TRUE(rt::putIni("Espera", "PDFLocal", "0"));
  // The working folder is moved into a folder whose own name holds a comma, and
  // captureWorkingFolder is called so that reportPdfPath builds on it.
  const std::filesystem::path comma = rt::testing::testRoot() / "Consultorio, Sur";
  std::filesystem::create_directories(comma);
  std::filesystem::current_path(comma);
  rt::captureWorkingFolder();
  EXPECT_EQ(reportPdfPath("Turnos, hoy"), rt::runtimeName(comma / "PDF" / "Turnos hoy.PDF"));
  // Separators in the name become underscores, so "../../x" gives ".._.._x.PDF" inside the PDF
  // folder.
  EXPECT_EQ(reportPdfPath("../../x"), rt::runtimeName(comma / "PDF" / ".._.._x.PDF"));
  EXPECT_EQ(reportPdfPath("..\\x"), rt::runtimeName(comma / "PDF" / ".._x.PDF"));
  // The working folder is restored for the tests that follow.
  std::filesystem::current_path(rt::testing::testRoot() / "work");
  rt::captureWorkingFolder();
  // Names with a separator or with ".." get a non-empty fault, "x..y" included. Commas, spaces and
  // a single dot get none.
  for (const char* name : {"../../x", "a/b", "a\\b", "..", "x..y"})
    EXPECT_NE(pdfNameFault(name), "") << name;
  for (const char* name : {"Turnos, hoy", "Listado de Consultas", "a.b"})
    EXPECT_EQ(pdfNameFault(name), "") << name;
  // A path cut at 255 characters.
  EXPECT_EQ(reportPdfPath(std::string(400, 'x')).size(), 255u);
}

// A recording procedure is registered under EnvioEmailTLFull, so each mail call is captured with
// its arguments.
TEST(ReportDestination, FinishMailsOnceAndResetsTheGlobals) {
  std::vector<rt::ProcedureArgs> mails;
  rt::registerProcedure("EnvioEmailTLFull", [&mails](const rt::ProcedureArgs& args) {
    mails.push_back(args);
    return rt::kCompleted;
  });
  GLO::ModoListado = "M";
  GLO::TipoListado = "M";
  GLO::MailListado = "a@example.org";
  GLO::AsuntoListado = "Asunto";
  GLO::NombrePDF = "/tmp/x.PDF";
  GLO::TextoMail = "Texto";
  GLO::MostrarDialogoMail = 0;
  finishReportGlobals(listingModeChoice());
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0],
            (rt::ProcedureArgs{"a@example.org", "", "Asunto", "/tmp/x.PDF", "Texto", "0"}));
  EXPECT_EQ(GLO::MailListado, "");
  EXPECT_EQ(GLO::TextoMail, "");
  EXPECT_EQ(GLO::MostrarDialogoMail, 1);
  EXPECT_EQ(GLO::TipoListado, "N");
  EXPECT_EQ(GLO::ModoListado, "A");
  // Without a recipient nothing is mailed.
  GLO::TipoListado = "M";
  // MailListado was emptied by the first call, so this second call mails nothing even with
  // TipoListado at "M".
  finishReportGlobals(listingModeChoice());
  EXPECT_EQ(mails.size(), 1u);
  // The procedure is removed, so later tests do not record into this test's vector.
  rt::unregisterProcedure("EnvioEmailTLFull");
}

}  // namespace
}  // namespace core
