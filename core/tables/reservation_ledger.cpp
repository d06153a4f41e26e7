#include "core/tables/reservation_ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/tables/held_reads.h"
#include "core/tables/table_access.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "core/tables/table_registration.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/safe_file.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"
#include "platform/data/reservation_listing.h"

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "reservas-";
constexpr std::string_view kLockEnd = ".lck";
constexpr std::string_view kListEnd = ".txt";
constexpr std::string_view kScratchEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".ilegible";
constexpr int kNamingAttempts = 16;
// Far more than a program ever lists (a line a new record's form open).
constexpr off_t kLargestListing = 1 << 20;

using Listed = rt::ListedReservation;

// A gone program's listing as read: its text (empty when there is none),
// or why it cannot be a listing.
struct ListingFile {
  std::string text;
  std::string refusal;  // runtime text; empty when read
};

// Reads only a regular file of a listing's size, never through a link and
// never waiting on a FIFO or a device: what is planted under the name is
// not read.
ListingFile readListingFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {{}, errno == ELOOP ? "es un enlace" : "no se puede leer"};
  }
  ListingFile file;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    file.refusal = "no se puede leer";
  } else if (!S_ISREG(st.st_mode)) {
    file.refusal = "no es un archivo común"_cp;
  } else if (st.st_size > kLargestListing) {
    file.refusal = "es demasiado grande";
  } else {
    file.text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < file.text.size()) {
      const ssize_t n = ::read(fd, file.text.data() + done, file.text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    file.text.resize(done);
  }
  ::close(fd);
  return file;
}

// A lock on the whole file, held by this open file (not by the process, so a
// second open of the file in this process does not share it): false when
// another program holds it.
bool lockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// `text` as the whole of `path`, through a scratch file synced and renamed
// over it: a program killed or a power cut while writing leaves the former
// listing whole, and once written the listing lasts.
bool replaceWith(const fs::path& path, const fs::path& scratch, const std::string& text) {
  return rt::replaceFile(
             path,
             [&](const fs::path& name) {
               const int fd = ::open(name.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
               if (fd < 0) return false;
               const bool written = writeAll(fd, text);
               return ::close(fd) == 0 && written;
             },
             rt::Commit::Here, scratch) == 0;
}

// This program's name among those listing in a folder: the machine, the
// process and a random part, since processes of two machines can share a number.
std::string newProgramName() {
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  std::string name(kPrefix);
  for (const char* c = host; *c != '\0'; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '-';
    name += plain ? *c : '_';
  }
  static std::random_device random;
  char tail[32];
  std::snprintf(tail, sizeof tail, "-%d-%08x", static_cast<int>(::getpid()),
                static_cast<unsigned>(random()));
  return name + tail;
}

fs::path withEnd(const fs::path& folder, const std::string& name, std::string_view end) {
  return folder / (name + std::string(end));
}

// What this process lists.
struct Ledger {
  std::mutex mutex;
  pid_t process = 0;  // a child made by fork starts with nothing of its parent's
  fs::path folder;
  std::string name;  // empty until the first reservation in the folder
  int lock = -1;
  std::vector<Listed> held;

  ~Ledger() { leaveFolder(); }

  void belongToThisProcess() {
    if (process == ::getpid()) return;
    // The parent's lock stays the parent's: the child's copy is only closed.
    if (lock >= 0) ::close(lock);
    lock = -1;
    name.clear();
    held.clear();
    process = ::getpid();
  }

  // The program's lock file, made and locked under a name no other program
  // uses. A start that took a lock file before it was locked and removed it
  // leaves this one on a file without a name: it is made again.
  bool takeLock() {
    if (lock >= 0) return true;
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
      const std::string candidate = newProgramName();
      const fs::path path = withEnd(folder, candidate, kLockEnd);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      struct stat opened {};
      struct stat named {};
      if (lockWhole(fd) && ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
          opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        lock = fd;
        name = candidate;
        return true;
      }
      ::close(fd);
    }
    return false;
  }

  void writeListing() {
    if (name.empty()) return;
    const fs::path list = withEnd(folder, name, kListEnd);
    if (held.empty()) {
      ::unlink(list.c_str());
      return;
    }
    std::string text;
    for (const Listed& l : held) text += rt::listingLine(l);
    replaceWith(list, withEnd(folder, name, kScratchEnd), text);
  }

  // Reservations still held stay listed, for a later start to settle; with
  // none, the program's files go.
  void leaveFolder() {
    if (process != ::getpid()) return;
    if (!name.empty() && held.empty()) {
      ::unlink(withEnd(folder, name, kListEnd).c_str());
      ::unlink(withEnd(folder, name, kLockEnd).c_str());
    }
    if (lock >= 0) ::close(lock);
    lock = -1;
    name.clear();
    held.clear();
  }
};

Ledger& ledger() {
  static Ledger l;
  return l;
}

// What became of one line of a gone program's listing.
enum class Settled {
  Removed,  // removed, or already gone
  Kept,     // written since, or named by another record: left alone
  Left,     // not settled now (a table of another version, one that did not
            // open): the line stays listed
  Held,     // another workstation's hold met inside the transaction
  Failed,   // a removal that failed otherwise (a full disk, a disk error):
            // the transaction stops there, every line left listed
};

// One line settled inside the caller's transaction.
Settled settle(const Listed& l) {
  const rt::TableDef* def = nullptr;
  for (const rt::TableDef* t : registeredTables()) {
    if (t->label == l.table) def = t;
  }
  if (def == nullptr) return Settled::Left;  // a table of another version of the program
  TableRelations& relations = relate(*def);
  if (relations.open() != level::Benign) {
    if (rt::errorCode() == rt::error::FileLocked) return Settled::Held;
    return rt::transactionEnded() ? Settled::Failed : Settled::Left;
  }
  const TableRelations::Removal removal =
      relations.removeReserved({l.position, l.version, l.digest}, false);
  const int error = rt::errorCode();
  relations.close();
  switch (removal) {
    case TableRelations::Removal::Removed:
      return Settled::Removed;
    case TableRelations::Removal::Kept:
    case TableRelations::Removal::Refused:
      return Settled::Kept;
    case TableRelations::Removal::Failed:
      break;
  }
  return error == rt::error::FileLocked ? Settled::Held : Settled::Failed;
}

// A gone program's listing, its lock held by this start while it settles.
struct GoneProgram {
  std::string name;
  int lock = -1;
  std::vector<Listed> listed;
  std::vector<Settled> settled;  // a line each, once the transaction committed
};

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

void setReservationFolder(const std::filesystem::path& folder) {
  Ledger& l = ledger();
  std::lock_guard guard(l.mutex);
  l.belongToThisProcess();
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  if (absolute == l.folder) return;
  l.leaveFolder();
  l.folder = absolute;
}

std::uint64_t storedDigest(const rt::TableDef& def, const char* record) {
  // FNV-1a: the same on every workstation and every version of the program.
  std::uint64_t digest = 14695981039346656037ull;
  auto add = [&digest](std::string_view bytes) {
    for (const char c : bytes) {
      digest ^= static_cast<unsigned char>(c);
      digest *= 1099511628211ull;
    }
  };
  for (const rt::FieldDef& field : def.fields) {
    if (rt::isTextField(field)) {
      add(rt::clip(rt::fieldText(field, record)));
    } else {
      add(std::to_string(rt::fieldNumber(field, record)));
    }
    add("\x1f");
  }
  return digest;
}

void listReservation(const rt::TableDef& def, std::int64_t position, std::int64_t version,
                     const char* record) {
  Ledger& l = ledger();
  std::lock_guard guard(l.mutex);
  l.belongToThisProcess();
  if (l.folder.empty() || !l.takeLock()) return;
  l.held.push_back({def.storage().label, position, version, storedDigest(def, record)});
  l.writeListing();
}

void unlistReservation(const rt::TableDef& def, std::int64_t position) {
  Ledger& l = ledger();
  std::lock_guard guard(l.mutex);
  l.belongToThisProcess();
  const std::string& table = def.storage().label;
  const auto before = l.held.size();
  std::erase_if(l.held,
                [&](const Listed& e) { return e.position == position && e.table == table; });
  if (l.held.size() != before) l.writeListing();
}

int listedReservations() {
  Ledger& l = ledger();
  std::lock_guard guard(l.mutex);
  l.belongToThisProcess();
  return static_cast<int>(l.held.size());
}

bool isReservationFileName(std::string_view name) { return name.starts_with(kPrefix); }

std::string copyReservationListings(const fs::path& folder, const fs::path& target,
                                    std::vector<std::string>& names) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(kPrefix) || !endsWith(file, kListEnd)) continue;
    const ListingFile listing = readListingFile(entry.path());
    std::vector<Listed> listed;
    // Gone meanwhile (its program gave up its last reservation), or not a
    // listing: nothing a start could use.
    if (!listing.refusal.empty() || listing.text.empty() || !readListing(listing.text, listed))
      continue;
    const std::string lock = file.substr(0, file.size() - kListEnd.size()) + std::string(kLockEnd);
    for (const auto& [name, text] :
         {std::pair{file, listing.text}, std::pair{lock, std::string()}}) {
      const fs::path copy = target / name;
      const int fd =
          ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      const bool written = fd >= 0 && writeAll(fd, text);
      if (fd < 0 || ::close(fd) != 0 || !written) {
        return "No se pudo copiar " + name + ": " + rt::utf8ToCp1252(std::strerror(errno));
      }
      names.push_back(name);
    }
  }
  return {};
}

AbandonedReservations removeAbandonedReservations(const std::filesystem::path& folder) {
  AbandonedReservations done;
  std::error_code ec;
  std::vector<std::string> programs;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(kPrefix) && endsWith(file, kLockEnd)) {
      programs.push_back(file.substr(0, file.size() - kLockEnd.size()));
    }
  }
  std::string own;
  {
    Ledger& l = ledger();
    std::lock_guard guard(l.mutex);
    l.belongToThisProcess();
    own = l.name;
  }
  std::vector<GoneProgram> gone;
  for (const std::string& program : programs) {
    if (program == own) continue;
    const fs::path lockPath = withEnd(folder, program, kLockEnd);
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A lock this start gets belongs to a program that is gone; holding it
    // keeps another start from settling the same listing meanwhile.
    if (!lockWhole(fd)) {
      ::close(fd);
      continue;
    }
    const fs::path listPath = withEnd(folder, program, kListEnd);
    std::vector<Listed> listed;
    ListingFile file = readListingFile(listPath);
    if (file.refusal.empty() && !rt::readListing(file.text, listed)) {
      file.refusal = "no es un listado de reservas";
    }
    // One that cannot be read is set aside for someone to look at, once: the
    // program's files go, so no later start reads it again.
    if (!file.refusal.empty()) {
      const fs::path aside = withEnd(folder, program, kSetAsideEnd);
      const bool moved = ::rename(listPath.c_str(), aside.c_str()) == 0;
      if (moved) ::unlink(lockPath.c_str());
      done.setAside.push_back(
          listPath.filename().string() + " " + file.refusal +
          (moved ? ": apartado como " + aside.filename().string() : ": no se pudo apartar"));
      ::close(fd);
      continue;
    }
    gone.push_back({program, fd, std::move(listed), {}});
  }
  // The table of a line, to name in the wait (nobody is asked).
  std::string listedTable;
  for (const GoneProgram& g : gone) {
    if (listedTable.empty() && !g.listed.empty()) listedTable = g.listed.front().table;
  }
  // Every line of every listing in one transaction, which runs whole or not
  // at all: a commit writes and syncs every file's journal, which per line
  // would cost the start milliseconds a line, and no line counts as settled
  // before its removal is stored. Another workstation's hold is waited out
  // once for all of them, as every write waits it; no window exists yet to
  // ask in, so past that time the listings stay for a later start.
  if (!listedTable.empty()) {
    const int rc = transactionWaitingOut(
        listedTable,
        [&]() -> int {
          for (GoneProgram& g : gone) {
            g.settled.clear();
            for (const Listed& l : g.listed) {
              const Settled s = settle(l);
              if (s == Settled::Held) return rt::error::FileLocked;
              // Nothing after a failed write runs in its transaction.
              if (s == Settled::Failed)
                return rt::errorCode() ? rt::errorCode() : rt::error::TransactionNotSaved;
              g.settled.push_back(s);
            }
          }
          return rt::error::NoError;
        },
        HeldAccess::Remove, false);
    if (rc != rt::error::NoError) {
      for (GoneProgram& g : gone) g.settled.assign(g.listed.size(), Settled::Left);
      done.notSettled = rc == rt::error::FileLocked ? heldFilesReason() : currentErrorText();
    }
  }
  // A line stays listed until it is settled; a listing goes with its last line.
  for (GoneProgram& g : gone) {
    std::string left;
    int settledHere = 0;
    for (std::size_t i = 0; i < g.listed.size(); ++i) {
      switch (g.settled.size() == g.listed.size() ? g.settled[i] : Settled::Left) {
        case Settled::Removed:
          ++done.removed;
          ++settledHere;
          break;
        case Settled::Kept:
          ++done.kept;
          ++settledHere;
          break;
        case Settled::Left:
        case Settled::Held:
        case Settled::Failed:
          ++done.retained;
          left += rt::listingLine(g.listed[i]);
          break;
      }
    }
    const fs::path listPath = withEnd(folder, g.name, kListEnd);
    const fs::path scratch = withEnd(folder, g.name, kScratchEnd);
    if (left.empty()) {
      ::unlink(listPath.c_str());
      ::unlink(scratch.c_str());
      ::unlink(withEnd(folder, g.name, kLockEnd).c_str());
    } else if (settledHere != 0) {
      replaceWith(listPath, scratch, left);
    }
    ::close(g.lock);
  }
  return done;
}

}  // namespace core
