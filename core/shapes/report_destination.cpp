/*
 * Decides where a listing goes and keeps that decision. reportGlobals gives the calling logical
 * thread its report globals: the copy held by an OwnReportGlobals on that thread, or else the
 * process's GLO: globals. Every other function here reads and writes through it. A listing presets
 * the globals, settles the destination from the frame's listing mode, turns the PDF name into a
 * path and removes an older file there, and resets the globals after a run that was not cancelled.
 * setListingMode counts each mode it sets, so finishReportGlobals leaves alone a mode chosen
 * during a run.
 */
#include "core/shapes/report_destination.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/frame/globals.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"

namespace core {
namespace {

constexpr std::size_t kPathWidth = 255;

// An empty clipped text answers ' ', which none of the destination letters tested below matches.
char firstOf(const std::string& text) {
  const std::string_view clipped = rt::clip(text);
  return clipped.empty() ? ' ' : clipped.front();
}

// Keyed by logical thread number; each value points at the innermost OwnReportGlobals alive on
// that thread.
std::map<int, ReportGlobalValues*>& ownGlobals() {
  static std::map<int, ReportGlobalValues*> byThread;
  return byThread;
}

}  // namespace

ReportGlobals reportGlobals() {
  const auto own = ownGlobals().find(rt::currentThreadNumber());
  // No entry, or a null one, falls back to the process's GLO: globals.
  if (own == ownGlobals().end() || own->second == nullptr) {
    return {GLO::TipoListado,   GLO::NombrePDF, GLO::MailListado,
            GLO::AsuntoListado, GLO::TextoMail, GLO::MostrarDialogoMail};
  }
  ReportGlobalValues& v = *own->second;
  return {v.TipoListado,   v.NombrePDF, v.MailListado,
          v.AsuntoListado, v.TextoMail, v.MostrarDialogoMail};
}

OwnReportGlobals::OwnReportGlobals() : thread_(rt::currentThreadNumber()) {
  const ReportGlobals current = reportGlobals();
  values_ = {current.TipoListado,   current.NombrePDF, current.MailListado,
             current.AsuntoListado, current.TextoMail, current.MostrarDialogoMail};
  // Holders on one thread stack: the slot's previous holder is kept in outer_ and put back by the
  // destructor, so holders on a thread must end in the reverse order of their construction.
  ReportGlobalValues*& slot = ownGlobals()[thread_];
  outer_ = slot;
  slot = &values_;
}

OwnReportGlobals::~OwnReportGlobals() {
  if (outer_ != nullptr) {
    ownGlobals()[thread_] = outer_;
  } else {
    // The outermost holder removes the thread's entry, so reportGlobals falls back to GLO: again.
    ownGlobals().erase(thread_);
  }
}

void presetReportGlobals(std::string_view title) {
  // ReportGlobals holds references, so this const copy still writes the thread's globals.
  const ReportGlobals g = reportGlobals();
  g.TipoListado = "N";
  g.NombrePDF = std::string(rt::clip(title.substr(0, kPathWidth)));
  g.MailListado =
      std::string(rt::clip(rt::getIni("Email", "Listados", "", GLO::ArchivoIni)).substr(0, 255));
  g.AsuntoListado = g.NombrePDF;
  g.TextoMail = "Mensaje Generado Automaticamente";
  g.MostrarDialogoMail = 1;
}

bool settleReportDestination() {
  const ReportGlobals g = reportGlobals();
  const char mode = firstOf(GLO::ModoListado);
  char destination = firstOf(g.TipoListado);
  // A destination still at 'N' takes the mode's letter.
  if (destination == 'N' && mode != 'N') destination = mode;
  bool staysOpen = true;
  // For example, TipoListado "N" with mode "A" becomes 'A' and then 'N' here, and the window
  // closes. With mode "M" it becomes 'M', no branch applies, and the window stays open.
  if (destination == 'A' || mode == 'N') {
    destination = 'N';
    staysOpen = false;
  } else if (mode == 'P') {
    destination = 'P';
    staysOpen = false;
  } else if (destination == 'M' && mode == 'A') {
    staysOpen = false;
  }
  g.TipoListado = std::string(1, destination);
  return staysOpen;
}

std::string reportPdfPath(std::string_view name) {
  std::string folder;
  if (rt::textToNumber(rt::getIni("Espera", "PDFLocal", "0")) != 0) {
    // The user's own PDF folder stands for the root of the local drive.
    folder = rt::runtimeName(rt::windowsFolder() / "PDF") + "/";
  } else {
    folder = rt::runtimeName(rt::workingFolder()) + "/PDF/";
  }
  // The name is a file name only: commas go from it (never from the folder),
  // and a folder part can never lead out of the PDF folder.
  std::string file(rt::clip(name));
  std::erase(file, ',');
  std::replace(file.begin(), file.end(), '/', '_');
  std::replace(file.begin(), file.end(), '\\', '_');
  // For example, "Ventas, 2/3" gives the folder followed by "Ventas 2_3.PDF". On a long name the
  // cut to 255 characters can shorten the extension too.
  std::string path = folder + file + ".PDF";
  if (path.size() > kPathWidth) path.resize(kPathWidth);
  return path;
}

std::string pdfNameFault(std::string_view name) {
  const std::string_view clipped = rt::clip(name);
  if (clipped.find_first_of("/\\") == std::string_view::npos &&
      clipped.find("..") == std::string_view::npos) {
    return {};
  }
  return "El nombre del archivo PDF no puede llevar carpetas (\"/\", \"\\\" ni \"..\"): " +
         std::string(clipped);
}

void prepareReportPdf() {
  const ReportGlobals g = reportGlobals();
  if (!reportGoesToPdf()) return;
  g.NombrePDF = reportPdfPath(g.NombrePDF);
  std::error_code ignored;
  // The error is ignored, so a file that is not there is no failure.
  std::filesystem::remove(rt::resolvePath(g.NombrePDF), ignored);
}

bool reportGoesToPdf() {
  const ReportGlobals g = reportGlobals();
  const char destination = firstOf(g.TipoListado);
  return destination == 'M' || destination == 'P';
}

void finishReportGlobals(ListingModeChoice taken) {
  const ReportGlobals g = reportGlobals();
  // MailListado is cleared only after a send; when nothing is sent the recipient stays.
  if (firstOf(g.TipoListado) == 'M' && !rt::clip(g.MailListado).empty()) {
    rt::callProcedure("EnvioEmailTLFull", {g.MailListado, "", g.AsuntoListado, g.NombrePDF,
                                           g.TextoMail, std::to_string(g.MostrarDialogoMail)});
    g.MailListado.clear();
  }
  g.TextoMail.clear();
  g.MostrarDialogoMail = 1;
  g.TipoListado = "N";
  // Each setListingMode since `taken` advanced the count, so a mode chosen meanwhile is left as it
  // is.
  if (listingModeChoice() == taken) setListingMode("A");
}

namespace {
std::function<void(const std::string&)>& listingModeShown() {
  static std::function<void(const std::string&)> shown;
  return shown;
}

ListingModeChoice& modesSet() {
  static ListingModeChoice count = 0;
  return count;
}
}  // namespace

ListingModeChoice listingModeChoice() { return modesSet(); }

void setListingMode(std::string mode) {
  // The count rises before the mode is stored; finishReportGlobals compares it with the count a
  // run took.
  ++modesSet();
  GLO::ModoListado = std::move(mode);
  if (listingModeShown()) listingModeShown()(GLO::ModoListado);
}

void showListingModeWith(std::function<void(const std::string&)> shown) {
  listingModeShown() = std::move(shown);
}

}  // namespace core
