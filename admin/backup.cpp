/*
 * Makes the practice's backup. snapshotWorkingFiles copies the working folder's files into a
 * private work folder. runArchiver packs that folder with 7z under a temporary name that
 * PendingArchive later publishes under the final name, and checks the archive's listing against
 * the copied names. BackupWindow shows the destination and the last backup, both read from the
 * backup INI file. Its OK button calls backUp, which runs the blocking steps through
 * rt::awaitWorker in a fixed order: snapshot, pending archive, then archiver and publish. Only a
 * backup that returned no failure text writes the destination and time back to that INI file.
 */
#include "admin/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "admin/pending_archive.h"
#include "core/aids/control_colouring.h"
#include "core/aids/main_services.h"
#include "core/aids/window_parts.h"
#include "core/frame/activity_log.h"
#include "core/frame/backup_reminder.h"
#include "core/tables/data_files.h"
#include "core/tables/reservation_ledger.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ending_cleanup.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/picture.h"
#include "platform/base/runtime_errors.h"
#include "platform/base/worker.h"
#include "platform/data/maintenance.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"

namespace admin {
namespace {

namespace fs = std::filesystem;

// The copies hold patient data: readable by the account only.
constexpr fs::perms kCopyMode = fs::perms::owner_read | fs::perms::owner_write;

// Converts runtime text into a QString for the widgets; the texts marked with _cp go through it.
QString q(std::string_view text) { return rt::toQString(text); }

// Lowercases each byte through std::tolower. The cast to unsigned char keeps bytes above 127, such
// as CP1252 accented letters, out of the negative values std::tolower does not accept. Used for
// case-insensitive tests of names, extensions and archiver lines.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text of the archiver's complaint: its lines from the first error or
// warning on, or its last lines when it names none.
std::string archiverComplaint(const rt::Utf8Text& said) {
  // The output is split on '\n'. Trailing carriage returns and blanks are cut and empty lines are
  // dropped, so CRLF and blank-padded lines are treated like plain ones.
  const std::string output = rt::toRuntimeText(said).cp1252();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  std::size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string l = lower(lines[i]);
    // rfind(prefix, 0) == 0 tests that the lowercased line starts with the prefix. The first match
    // wins, so a warning before a later error starts the text at the warning.
    if (l.rfind("error", 0) == 0 || l.rfind("system error", 0) == 0 || l.rfind("warning", 0) == 0) {
      from = i;
      break;
    }
  }
  std::string text;
  // Joined with '|', which the messages here put between lines: the lines "ERROR: x" and "y" give
  // "ERROR: x|y". The result is empty when the output had no non-blank line.
  for (std::size_t i = from; i < lines.size(); ++i) text += (text.empty() ? "" : "|") + lines[i];
  return text;
}

// The names that the archive does not list, as the complaint of a backup
// that is not whole; empty when it lists them all.
std::string missingFromArchive(const std::string& program, const fs::path& archive,
                               const fs::path& folder, const std::vector<std::string>& names) {
  // Lists the archive in the technical form (-slt), with -spd so its name is never taken as a
  // wildcard, from the snapshot folder. A listing that does not start, or ends with a non-zero
  // code, counts as a failed backup.
  const rt::ProgramRun listing =
      rt::runProgram(program, {"l", "-slt", "-spd", "--", archive.string()}, folder);
  if (!listing.started || listing.exitCode != 0) {
    return "No se pudo leer el archivo comprimido "_cp + rt::runtimeName(archive) + ".";
  }
  // Each member is a block of "Key = value" lines after the "----------"
  // line that ends the archive's own block.
  std::set<std::string> listed;
  const std::string& output = listing.output.utf8();
  // The "Path = " line before the first "\n----------" names the archive itself, so it must not
  // count as a member. When that line is absent, nothing is counted and every name is reported
  // missing.
  const std::size_t members = output.find("\n----------");
  std::istringstream lines(members == std::string::npos ? std::string() : output.substr(members));
  for (std::string line; std::getline(lines, line);) {
    // Carriage returns are cut so a CRLF line still matches exactly; the member name is everything
    // after the 7 characters of "Path = ".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Path = ", 0) == 0) listed.insert(line.substr(7));
  }
  rt::Utf8Text missing;
  for (const std::string& name : names) {
    // Names are checked exactly and case-sensitively, in the given order, and joined with ", ".
    // With names a, b, c, d and only a and c listed, the text is "b, d".
    if (!listed.count(name)) missing += rt::Utf8Text((missing.empty() ? "" : ", ") + name);
  }
  if (missing.empty()) return {};
  return "El archivo comprimido no contiene: "_cp + rt::toRuntimeText(missing).cp1252() + ".";
}

// Copies a regular file of the folder's own into a new file readable by the
// account only. A symbolic link (to a private file elsewhere, to the
// system's passwords) is never followed, whatever it points at, nor is
// anything but a regular file read (a pipe would block): false with no
// error for those. Opened first and then checked, so a link put in place of
// the file meanwhile is refused all the same.
bool copyOwnFile(const fs::path& from, const fs::path& to, std::error_code& error) {
  // O_NOFOLLOW makes open fail with ELOOP when the name itself is a symbolic link; that is the
  // passed-over case, so error stays empty. O_NONBLOCK keeps the open of a FIFO from waiting for a
  // writer.
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    if (errno != ELOOP) error.assign(errno, std::generic_category());
    return false;
  }
  struct stat status {};
  // The test is made on the opened descriptor, so it judges the very file that will be read. A
  // directory, pipe or device returns false with no error, as a link does.
  if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL refuses a destination that already exists, link or not, instead of writing through it.
  // fchmod then sets 0600 whatever the process umask removed at creation.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool copied = out >= 0 && ::fchmod(out, S_IRUSR | S_IWUSR) == 0;
  char buffer[1 << 16];
  // Reads in 65536-byte blocks until read returns 0 at end of file; EINTR retries the read, and
  // any other error stops the copy.
  while (copied) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      copied = false;
      break;
    }
    // write may take fewer bytes than asked, so done advances by what was written until the whole
    // block is out; EINTR retries.
    for (ssize_t done = 0; copied && done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno != EINTR) copied = false;
      if (put > 0) done += put;
    }
  }
  // errno still holds the failing call's code here; a destination that never opened also ends
  // here, with open's error.
  if (!copied) error.assign(errno, std::generic_category());
  // Closing the written file can report a deferred write error, so a failed close also fails a
  // copy that looked complete.
  if (out >= 0 && ::close(out) != 0 && copied) {
    error.assign(errno, std::generic_category());
    copied = false;
  }
  ::close(in);
  return copied;
}

}  // namespace

std::string backupArchiveName(std::string_view destination, rt::Date date, rt::Time time) {
  const rt::YearMonthDay d = rt::splitDate(date);
  char digits[16];
  // The modulo keeps each number within its field: month 3 and day 7 give "0307", and a year of
  // 12345 keeps "2345".
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  // The first two and the fourth and fifth characters of the time as shown.
  const std::string shown = rt::format(static_cast<double>(time), "@t7") + "     ";
  // The result is a runtime name with a backslash separator, not a filesystem path; backUp passes
  // it through rt::resolvePath before using it.
  return std::string(rt::clip(destination)) + "\\Varneta-" + digits + "-" + shown.substr(0, 2) +
         shown.substr(3, 2);
}

// Called on a worker from backUp. It returns at the first failure with error set, and names then
// holds only what was copied so far.
BackupSnapshot snapshotWorkingFiles(const fs::path& workingFolder) {
  BackupSnapshot snapshot;
  snapshot.work = rt::WorkFolder("respaldo");
  snapshot.folder = snapshot.work.path();
  // An empty path means the work folder could not be made; nothing else is tried.
  if (snapshot.folder.empty()) {
    snapshot.error =
        "No se pudo crear una carpeta temporal en " + rt::runtimeName(rt::tempFolder()) + ".";
    return snapshot;
  }
  // The data files are copied through the maintenance connection below, so their names, compared
  // in lower case, are left out of the plain copy.
  std::set<std::string> dataNames;
  for (const rt::DataFile* file : core::practiceDataFiles())
    dataNames.insert(lower(file->fileName));
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(workingFolder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = lower(entry.path().extension().string());
    // Only .ini and .dat files, in any case, that are not data files: "Config.INI" is copied,
    // while a data file and "notes.txt" are not.
    if ((ext != ".ini" && ext != ".dat") || dataNames.count(lower(name))) continue;
    std::error_code copyError;
    // false with an empty error is copyOwnFile's passed-over case; false with an error stops the
    // snapshot.
    if (!copyOwnFile(entry.path(), snapshot.folder / name, copyError) && !copyError) {
      snapshot.passedOver.push_back(name);
      continue;
    }
    if (copyError) {
      snapshot.error = "No se pudo copiar " + rt::runtimeName(entry.path()) + ": " +
                       rt::toRuntimeText(rt::systemMessage(copyError)).cp1252();
      return snapshot;
    }
    snapshot.names.push_back(name);
  }
  rt::MaintenanceConnection connection(workingFolder, core::practiceDataFiles());
  // The listings of the blank records reserved for new records are copied
  // at the same moment as the data: a start from the archive removes those
  // records, as it would here once their programs are gone.
  std::string listingsError;
  // heldMs receives how long the data files were held. The callback's own failure is kept in
  // listingsError and checked only after the copy's result.
  const int error = connection.copyFilesTo(snapshot.folder, 10000, &snapshot.heldMs, [&] {
    listingsError = core::copyReservationListings(workingFolder, snapshot.folder, snapshot.names);
  });
  if (error != 0) {
    snapshot.error = "No se pudieron copiar los archivos de datos: Error " + std::to_string(error) +
                     " : " + rt::errorText(error) + " (" +
                     rt::toRuntimeText(connection.message()).cp1252() + ")";
    return snapshot;
  }
  if (!listingsError.empty()) {
    snapshot.error = listingsError;
    return snapshot;
  }
  // The data file names are added whether or not the mode change succeeds; modeError is not looked
  // at.
  for (const rt::DataFile* file : core::practiceDataFiles()) {
    std::error_code modeError;
    fs::permissions(snapshot.folder / file->fileName, kCopyMode, modeError);
    snapshot.names.push_back(file->fileName);
  }
  // Sorted so the archiver and the listing check get the names in a fixed order, whatever order
  // the directory gave.
  std::sort(snapshot.names.begin(), snapshot.names.end());
  return snapshot;
}

std::vector<std::string> archiverArguments(const fs::path& archive,
                                           const std::vector<std::string>& names) {
  // -y answers the archiver's prompts with yes, so a run cannot stop waiting for input; -spd turns
  // off wildcard matching of names.
  std::vector<std::string> args = {"a",  "-ssw", "-mx=9",          "-myx=9", "-mmt1",
                                   "-y", "-spd", archive.string(), "--"};
  args.insert(args.end(), names.begin(), names.end());
  return args;
}

std::string commandLineText(const std::string& program, const std::vector<std::string>& args) {
  std::string text = program;
  for (const std::string& arg : args) {
    text += ' ';
    // Only arguments holding a blank are quoted: program 7z with args a, -y and "My Docs" gives 7z
    // a -y "My Docs". The text goes only to the trace; the archiver is run from the argument
    // vector.
    text += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
  }
  return rt::toRuntimeText(rt::Utf8Text(text)).cp1252();
}

rt::RuntimeText runArchiver(const std::string& program, const std::vector<std::string>& args,
                            const fs::path& folder, const fs::path& archive,
                            const std::vector<std::string>& names) {
  // An empty program name fails before any file is touched.
  if (program.empty()) return "No se encontró el programa 7z (paquete p7zip-full)."_cp;
  // The program ended meanwhile ends the archiver too, and what it was
  // writing goes (with the work file it makes when it adds to an archive).
  fs::path work = archive;
  work += ".tmp";
  // The guard lives until this function returns, so it also covers the listing check below.
  const rt::EndsWithProgram ending({archive, work});
  const rt::ProgramRun run = rt::runProgram(program, args, folder);
  if (!run.started) return "No se pudo ejecutar " + rt::runtimeName(program) + ".";
  std::error_code ec;
  // Success needs exit code 0, the archive on disk, and a listing that names every file. A code of
  // 0 with no archive falls through to the exit-code message showing 0.
  if (run.exitCode == 0 && fs::is_regular_file(archive, ec)) {
    return missingFromArchive(program, archive, folder, names);
  }
  // With code 2 and output ending in "ERROR: no space", the text is the code sentence, then
  // "|ERROR: no space".
  std::string text = "El compresor terminó con el código "_cp + std::to_string(run.exitCode) + ".";
  const std::string complaint = archiverComplaint(run.output);
  return complaint.empty() ? text : text + "|" + complaint;
}

// Builds and opens the window, then fills it from the backup INI file; a missing Dia or Hora reads
// as 0. The "?" object names are how showValues and takeControls find the widgets.
int BackupWindow::Init() {
  AidedWindow::Init();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  auto* window = new QWidget;
  window->setObjectName("Respaldo");
  window->setWindowTitle(q("Respaldo de los datos del Sistema"));

  auto* tabs = new QTabWidget;
  tabs->setObjectName("?CurrentTab");
  auto* sheet = new QWidget;
  auto* column = new QVBoxLayout(sheet);
  auto* pathRow = new QHBoxLayout;
  auto* pathLabel = new QLabel("Camino Para Respaldo:");
  auto* path = new QLineEdit;
  path->setObjectName("?CAMINOPARARESPALDO");
  path->setMaxLength(255);
  path->setToolTip(q("Camino a la Unidad / Directorio donde se hará el respaldo"_cp));
  pathLabel->setBuddy(path);
  auto* lookup = new QPushButton("...");
  lookup->setObjectName("?LookupFile");
  lookup->setFixedWidth(lookup->fontMetrics().horizontalAdvance(" ... ") + 12);
  pathRow->addWidget(pathLabel);
  pathRow->addWidget(path, 1);
  pathRow->addWidget(lookup);
  column->addLayout(pathRow);
  auto* remember = new QLabel(
      q("Recuerde realizar diariamente el respaldo de la información de su sistema."_cp));
  column->addWidget(remember);
  auto* lastRow = new QHBoxLayout;
  lastRow->addWidget(new QLabel("Ultimo Respaldo realizado:"));
  auto* lastDate = new QLabel;
  lastDate->setObjectName("?LOC:UltimaFecha");
  auto* lastTime = new QLabel;
  lastTime->setObjectName("?LOC:UltimaHora");
  lastRow->addWidget(lastDate);
  lastRow->addWidget(lastTime);
  lastRow->addStretch();
  column->addLayout(lastRow);
  auto* advice = new QLabel("Se recomienda realizarlo en un Pendrive, u otro dispositivo externo");
  column->addWidget(advice);
  column->addStretch();
  tabs->addTab(sheet, "General");

  core::sheetAndButtons(window, tabs, {.icons = true});
  // Sized from dialog units, but never smaller than the layout's own size hint.
  window->resize(rt::DialogUnits::of(window).size(300, 120).expandedTo(window->sizeHint()));
  Open(window);

  const std::string ini = core::backupIniFile();
  Destino = rt::getIni("Respaldo", "Destino", "", ini);
  UltimaFecha = static_cast<rt::Date>(rt::textToNumber(rt::getIni("Respaldo", "Dia", "0", ini)));
  UltimaHora = static_cast<rt::Time>(rt::textToNumber(rt::getIni("Respaldo", "Hora", "0", ini)));
  showValues();
  core::ColorearControles(window);
  setUpAids(window);
  return rt::level::Benign;
}

// Called after Init reads the INI file and after the folder chooser may have changed Destino.
void BackupWindow::showValues() {
  control<QLineEdit>("?CAMINOPARARESPALDO")->setText(q(rt::clip(Destino)));
  control<QLabel>("?LOC:UltimaFecha")->setText(q(rt::format(UltimaFecha, "@d17")));
  control<QLabel>("?LOC:UltimaHora")->setText(q(rt::format(UltimaHora, "@t7")));
}

// TakeAccepted calls this first, so every button works on what the user typed.
void BackupWindow::takeControls() {
  Destino = rt::fromQString(control<QLineEdit>("?CAMINOPARARESPALDO")->text());
}

rt::RuntimeText BackupWindow::backUp(fs::path& made) {
  // Leading blanks are removed. For an all-blank text find_first_not_of gives npos and the whole
  // text is erased, so it counts as blank.
  std::string destination(rt::clip(Destino));
  destination.erase(0, destination.find_first_not_of(' ') == std::string::npos
                           ? destination.size()
                           : destination.find_first_not_of(' '));
  // A blank destination would put the archive in the root folder.
  if (destination.empty()) return "No se indicó el camino para el respaldo."_cp;
  const rt::Time now = rt::clockTime();
  // now is read once, so the archive name rests on a single clock reading.
  const fs::path archive = rt::resolvePath(backupArchiveName(destination, rt::today(), now));
  std::error_code ec;
  // A leftover regular file bearing the name without .7z is removed; the archive itself gets that
  // name plus .7z below.
  if (fs::is_regular_file(archive, ec)) fs::remove(archive, ec);

  const fs::path working = rt::workingFolder();
  std::optional<BackupSnapshot> snapshot;
  // snapshot is read right after, so awaitWorker has to return only once the worker is done.
  rt::awaitWorker([&] { snapshot.emplace(snapshotWorkingFiles(working)); });
  // Passed-over names are logged even when the snapshot then fails.
  for (const std::string& name : snapshot->passedOver) {
    core::AgregaLog("Respaldo: no se copió "_cp + rt::runtimeName(fs::path(name)) +
                    ": no es un archivo propio de la carpeta de datos (es un enlace u otro "
                    "tipo de archivo)."_cp);
  }
  if (!snapshot->error.empty()) return snapshot->error;
  // made is set only once the snapshot succeeded; TakeAccepted uses it only when backUp returns no
  // failure.
  made = archive;
  made += ".7z";
  // The archive keeps its name, and a backup earlier in the same minute its
  // content, until this one is whole.
  std::optional<PendingArchive> pending;
  rt::awaitWorker([&] { pending.emplace(made); });
  if (!pending->error().empty()) return pending->error();
  const std::string program = rt::findProgramOnPath("7z");
  const std::vector<std::string> args = archiverArguments(pending->temporary(), snapshot->names);
  // The trace shows "7z" when the program was not found, but the run below gets the empty name and
  // fails with its own message.
  core::DebugTrace("LineaComando -> " + commandLineText(program.empty() ? "7z" : program, args));
  rt::RuntimeText failure;
  // Archiving and publishing share one worker call. The archive is published under its final name
  // only when the archiver reported no failure, and a failing publish becomes the result.
  rt::awaitWorker([&] {
    failure = runArchiver(program, args, snapshot->folder, pending->temporary(), snapshot->names);
    if (failure.empty()) failure = pending->publish();
  });
  return failure;
}

int BackupWindow::TakeAccepted() {
  takeControls();
  const std::string name = rt::fromQString(field()->objectName());
  if (name == "?LookupFile") {
    rt::FileRequest folder;
    folder.purpose = rt::FileRequest::Purpose::Folder;
    folder.title = "Camino para el Respaldo";
    folder.masks = "All Files|*.*|";
    folder.current = std::string(rt::clip(Destino));
    // The chooser may change Destino; showValues then puts it back into the field.
    rt::chooseFileInto(folder, Destino);
    showValues();
  } else if (name == "?OK") {
    // The window is disabled while backUp blocks, so its buttons cannot be pressed during the
    // backup.
    window()->setEnabled(false);
    fs::path archive;
    const rt::RuntimeText failure = backUp(archive);
    window()->setEnabled(true);
    rt::MessageRequest message;
    message.caption = "Respaldo";
    if (!failure.empty()) {
      // The destination offered next time stays the last one that worked.
      message.icon = rt::MessageIcon::Error;
      message.text = "No se pudo realizar el respaldo.|" + failure.cp1252();
      rt::showMessage(message);
      return rt::level::Benign;
    }
    // Only a successful backup gets here, so Destino, Dia and Hora describe the last backup that
    // worked. Hora is a new clock reading, not the one used in the archive's name.
    const std::string ini = core::backupIniFile();
    rt::putIni("Respaldo", "Destino", rt::clip(Destino), ini);
    rt::putIni("Respaldo", "Dia", std::to_string(rt::today()), ini);
    rt::putIni("Respaldo", "Hora", std::to_string(rt::clockTime()), ini);
    message.icon = rt::MessageIcon::Information;
    message.text = "Respaldo realizado en el archivo|" + rt::runtimeName(archive);
    rt::showMessage(message);
    Response = rt::kCompleted;
    // Fatal with kCompleted ends the window; the failure branch returns Benign, so the user can
    // change the path and try again.
    return rt::level::Fatal;
  } else if (name == "?CANCEL") {
    Response = rt::kCancelled;
    return rt::level::Fatal;
  }
  return rt::level::Benign;
}

int Respaldo() {
  BackupWindow window;
  return window.Run();
}

}  // namespace admin
