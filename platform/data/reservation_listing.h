#pragma once
// The text of a program's reservation listing ("reservas-<program>.txt"):
// one reservation a line, its table, position, stored version and the
// digest of the record as reserved, separated by tabs. Only lines as this
// program writes them are read: a listing altered by anything else (a
// damaged disk, a hand edit) is not taken for one, since its lines name the
// records a start removes.
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

struct ListedReservation {
  std::string table;  // the label of the table whose storage holds it
  std::int64_t position = 0;
  std::int64_t version = 0;
  std::uint64_t digest = 0;
};

// One line of a listing, with its end of line.
std::string listingLine(const ListedReservation& reservation);

// The reservations of a listing's text; false when a line is not one that
// listingLine() writes (empty lines apart).
bool readListing(const std::string& text, std::vector<ListedReservation>& out);

}  // namespace rt
