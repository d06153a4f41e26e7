#include "platform/data/reservation_listing.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace rt {
namespace {

// The fields of a line between its tabs; false unless there are `n`.
template <std::size_t n>
bool splitFields(std::string_view line, std::string_view (&fields)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t tab = i + 1 < n ? line.find('\t') : std::string_view::npos;
    if (i + 1 < n && tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
  }
  return fields[n - 1].find('\t') == std::string_view::npos;
}

template <typename Number>
bool readNumber(std::string_view text, Number& out, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out, base);
  return error == std::errc() && stop == end;
}

}  // namespace

std::string listingLine(const ListedReservation& reservation) {
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(reservation.digest));
  return reservation.table + '\t' + std::to_string(reservation.position) + '\t' +
         std::to_string(reservation.version) + '\t' + digest + '\n';
}

// A line is read only when it is written back as it stands: no other spelling
// of its numbers (signs, spaces, leading zeros, a short digest), nothing
// after them.
bool readListing(const std::string& text, std::vector<ListedReservation>& out) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    std::string_view fields[4];
    ListedReservation l;
    if (!splitFields(line, fields) || fields[0].empty() || !readNumber(fields[1], l.position) ||
        !readNumber(fields[2], l.version) || !readNumber(fields[3], l.digest, 16)) {
      return false;
    }
    l.table = fields[0];
    const std::string written = listingLine(l);
    if (std::string_view(written).substr(0, written.size() - 1) != line) return false;
    out.push_back(std::move(l));
  }
  return true;
}

}  // namespace rt
