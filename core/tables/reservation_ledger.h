#pragma once
// The blank records this program has reserved and not yet stored or removed
// (numbering adds a record as soon as a new record's form opens), listed
// beside the data, so that those of a program that ended without giving
// them up (killed, crashed, the machine switched off) are removed by the
// next start of any workstation, and only when no running program can still
// hold them.
//
// Each program that reserves has two small files in the data folder, and no
// table changes its layout for it: "reservas-<program>.lck", held under a
// byte-range lock (an open-file-description fcntl lock, which network shares
// honour) for as long as the program runs, and "reservas-<program>.txt", its
// reservations, one a line (table, position, stored version, digest of the
// record as reserved), made anew and renamed into place whenever one is made
// or given up. A start takes the lock of every other program's file: a lock
// it gets was left by a program that is gone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/table_dictionary.h"

namespace core {

// The data folder whose reservations this program lists (set when the
// practice's files open). A program that lists in another folder gives up
// its files in the former one.
void setReservationFolder(const std::filesystem::path& folder);

// A digest of a record's stored values (texts without their padding,
// numbers as numbers): whether a record is still as it was reserved.
std::uint64_t storedDigest(const rt::TableDef& def, const char* record);

// Lists a reservation just made: the record at `position`, stored under
// `version` with the values of `record`. A listing that cannot be written
// leaves the reservation unlisted (it is removed as before when given up).
void listReservation(const rt::TableDef& def, std::int64_t position, std::int64_t version,
                     const char* record);
// The reservation was stored or removed: nothing left to clean up.
void unlistReservation(const rt::TableDef& def, std::int64_t position);
// The reservations this program lists now.
int listedReservations();

// Whether a file of the data folder, by its name, is one of a program's
// reservation files (its lock, its listing, or what became of them).
bool isReservationFileName(std::string_view name);

// Copies every program's reservation listing in `folder`, with its lock
// file, into `target` (readable by the account only), adding their names to
// `names`: a start in a copy of the data files made at the same moment
// removes the blank records they list. A file under a listing's name that is
// not one is passed over. Empty, or why a listing could not be copied
// (runtime text).
std::string copyReservationListings(const std::filesystem::path& folder,
                                    const std::filesystem::path& target,
                                    std::vector<std::string>& names);

// What a start did with the reservations of programs that are gone.
struct AbandonedReservations {
  int removed = 0;   // still blank, removed
  int kept = 0;      // filled since, stored over or still named: left alone
  int retained = 0;  // could not be settled now (a table that did not open,
                     // a lock held too long): left listed for the next start
  // Why no line could be settled now, the listings all left for a later
  // start (another workstation's hold outlasted the wait, a commit that
  // failed): runtime text for the activity log; empty when they were.
  std::string notSettled;
  // Listings that could not be read (not a regular file, a link, larger
  // than any listing, not a listing), each set aside once beside the others
  // as "<program>.ilegible" and its program's files removed: a line for the
  // activity log each (runtime text).
  std::vector<std::string> setAside;
};

// Settles the reservations listed in `folder` by programs whose lock is free
// (every program but the running ones), all in one transaction that runs
// whole or not at all, another workstation's hold waited out once for all
// of them: each still stored as it was reserved is removed as an abandoned
// new record is, those written since or named by another record are left;
// a line stays listed until it is settled, and the program's files go once
// every line is. Only a regular file
// of a listing's size is read, never through a link nor from a FIFO or a
// device. Runs on a logical
// thread with its table managers.
AbandonedReservations removeAbandonedReservations(const std::filesystem::path& folder);

}  // namespace core
