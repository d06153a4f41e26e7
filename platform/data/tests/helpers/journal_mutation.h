#pragma once
// One damage to a journal at a time, as the killed-write matrix makes them:
// a 512-byte sector zeroed (a sector the disk lost), the journal cut at a
// 512-byte boundary, one byte flipped, or the disk failing the reads of a
// sector (EIO) or answering them short, the journal on disk whole.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/data/tests/helpers/journal_layout.h"

namespace rt::testing {

enum class Damage { Zeroed, Cut, Flipped, ReadFails, ReadShort };
constexpr int kDamages = 5;
constexpr std::int64_t kSector = 512;

const char* damageName(Damage d);
// A disk's failure, not a change of the journal's bytes.
bool diskFailure(Damage d);

struct Mutation {
  Damage damage = Damage::Flipped;
  std::int64_t at = 0;       // the byte flipped; else the sector's (or the cut's) first byte
  std::string part;          // the part of the journal it falls in, when it was aimed at one
  std::string text() const;  // "byte flipped at 1234 (header 2 record count)"
  bool operator<(const Mutation& o) const {
    return damage != o.damage ? damage < o.damage : at < o.at;
  }
};

// The journal's bytes with an on-disk damage made (as they are for a disk
// failure).
std::string damaged(std::string journal, const Mutation& m);
// A disk failure as the matrix program's arguments ("eio <file> <offset>
// <length>"); empty for an on-disk damage.
std::vector<std::string> spoiledReads(const std::string& journalName, const Mutation& m);

// Whether the damage reaches what tells that the journal's write had
// committed: its super-journal record (the name of a super-journal that is
// gone) and the tag of that record in the first header, or a sealed
// journal's salt; a cut always does (the record is at the end).
bool reachesSuperRecord(const JournalLayout& layout, const Mutation& m);

// Every named part's byte flipped; the sector where a part begins zeroed,
// failing or read short, and the journal cut at that sector's start and end.
std::vector<Mutation> structuralMutations(const JournalLayout& layout);
// `n` damages of any kind at places drawn anywhere in the journal.
std::vector<Mutation> sampledMutations(const JournalLayout& layout, int n, std::mt19937& random);
// Every sector of the journal zeroed, cut, failing and read short, and a
// byte of each flipped.
std::vector<Mutation> everyMutation(const JournalLayout& layout, std::mt19937& random);

}  // namespace rt::testing
