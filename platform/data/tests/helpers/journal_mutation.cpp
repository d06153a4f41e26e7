/*
 * Builds damages to a rollback journal for the tests, each a Mutation naming a kind of damage, a
 * stored byte and the part it lies in. `damaged` applies the byte-level kinds to a copy of the
 * journal's bytes. The two disk failures leave the bytes alone and become, through `spoiledReads`,
 * the stretch arguments that journal_matrix hands to the failing-reads layer. Three generators
 * draw mutations from a JournalLayout: aimed at each named part, sampled at random, or swept over
 * every sector.
 */
#include "platform/data/tests/helpers/journal_mutation.h"

#include <algorithm>
#include <set>

namespace rt::testing {
namespace {

// Rounds down to the start of the kSector-long stretch holding `at`; integer division truncates
// toward zero, so this holds only for non-negative offsets.
std::int64_t sectorOf(std::int64_t at) { return at / kSector * kSector; }

}  // namespace

const char* damageName(Damage d) {
  switch (d) {
    case Damage::Zeroed:
      return "sector zeroed";
    case Damage::Cut:
      return "cut";
    case Damage::Flipped:
      return "byte flipped";
    case Damage::ReadFails:
      return "read fails (EIO)";
    case Damage::ReadShort:
      return "read short";
  }
  return "";
}

bool diskFailure(Damage d) { return d == Damage::ReadFails || d == Damage::ReadShort; }

std::string Mutation::text() const {
  return std::string(damageName(damage)) + " at " + std::to_string(at) +
         (part.empty() ? "" : " (" + part + ")");
}

// Zeroed clears at most kSector bytes and stops at the journal's end. Cut keeps only the bytes
// before `at`. Flipped goes through at(), which throws std::out_of_range when `at` lies past the
// end.
std::string damaged(std::string journal, const Mutation& m) {
  const auto at = static_cast<std::size_t>(m.at);
  switch (m.damage) {
    case Damage::Zeroed:
      std::fill(
          journal.begin() + static_cast<std::ptrdiff_t>(at),
          journal.begin() + static_cast<std::ptrdiff_t>(std::min(journal.size(), at + kSector)),
          '\0');
      break;
    case Damage::Cut:
      journal.resize(std::min(journal.size(), at));
      break;
    case Damage::Flipped:
      journal.at(at) = static_cast<char>(journal.at(at) ^ 0x10);
      break;
    case Damage::ReadFails:
    case Damage::ReadShort:
      break;
  }
  return journal;
}

std::vector<std::string> spoiledReads(const std::string& journalName, const Mutation& m) {
  if (!diskFailure(m.damage)) return {};
  return {m.damage == Damage::ReadFails ? "eio" : "short", journalName, std::to_string(m.at),
          std::to_string(kSector)};
}

// A cut always counts, since the record ends the journal. Otherwise the damaged span (one byte for
// a flip, kSector bytes for the rest) is checked against three half-open ranges: the salt, the
// super-journal tag in the first header, and the record itself.
bool reachesSuperRecord(const JournalLayout& layout, const Mutation& m) {
  if (layout.superRecord < 0) return false;
  if (m.damage == Damage::Cut) return true;
  const std::int64_t end = m.at + (m.damage == Damage::Flipped ? 1 : kSector);
  const auto overlaps = [&](std::int64_t from, std::int64_t to) { return m.at < to && from < end; };
  const std::int64_t tag = layout.clear + kSuperTagAt;
  return overlaps(0, layout.clear) || overlaps(tag, tag + kSuperTagBytes) ||
         overlaps(layout.superRecord, layout.size);
}

// Every part gets a flip at its byte. A part that begins a sector also gets that sector zeroed,
// failing and short, and cuts at that sector's start and at the next one. Offsets at or past the
// journal's size are skipped.
std::vector<Mutation> structuralMutations(const JournalLayout& layout) {
  std::set<Mutation> out;
  for (const JournalPart& p : layout.parts) {
    const auto add = [&](Damage d, std::int64_t at) {
      if (at < layout.size && !out.count({d, at, {}})) out.insert({d, at, p.name});
    };
    add(Damage::Flipped, p.at);
    if (!p.begins) continue;
    const std::int64_t sector = sectorOf(p.at);
    for (Damage d : {Damage::Zeroed, Damage::ReadFails, Damage::ReadShort}) add(d, sector);
    add(Damage::Cut, sector);
    add(Damage::Cut, sector + kSector);
  }
  return {out.begin(), out.end()};
}

std::vector<Mutation> sampledMutations(const JournalLayout& layout, int n, std::mt19937& random) {
  std::vector<Mutation> out;
  for (int i = 0; i < n && layout.size > 0; ++i) {
    const Damage d = static_cast<Damage>(random() % kDamages);
    const std::int64_t drawn = static_cast<std::int64_t>(random() % layout.size);
    const std::int64_t at = d == Damage::Flipped ? drawn : sectorOf(drawn);
    out.push_back({d, at, partAt(layout, at)});
  }
  return out;
}

// For each sector, adds the four sector damages and one flip at a random byte of it. The last
// sector may be shorter, so `bytes` bounds that draw.
std::vector<Mutation> everyMutation(const JournalLayout& layout, std::mt19937& random) {
  std::vector<Mutation> out;
  for (std::int64_t sector = 0; sector < layout.size; sector += kSector) {
    const std::string part = partAt(layout, sector);
    for (Damage d : {Damage::Zeroed, Damage::Cut, Damage::ReadFails, Damage::ReadShort})
      out.push_back({d, sector, part});
    const std::int64_t bytes = std::min(kSector, layout.size - sector);
    const std::int64_t at = sector + static_cast<std::int64_t>(random() % bytes);
    out.push_back({Damage::Flipped, at, partAt(layout, at)});
  }
  return out;
}

}  // namespace rt::testing
