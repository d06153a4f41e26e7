// A reservation listing found in the data folder, from any bytes: read only
// when each of its lines is one the program writes, and then what it yields
// is exactly its lines (the reservations a start removes are those listed,
// no other), written back as they stand.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/data/reservation_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<rt::ListedReservation> listed;
  if (!rt::readListing(text, listed)) return 0;
  std::string lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines += text.substr(at, end - at) + '\n';
    at = end + 1;
  }
  std::string written;
  for (const rt::ListedReservation& l : listed) written += rt::listingLine(l);
  if (written != lines) std::abort();
  std::vector<rt::ListedReservation> again;
  if (!rt::readListing(written, again) || again.size() != listed.size()) std::abort();
  return 0;
}
