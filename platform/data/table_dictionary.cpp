/*
 * Implements the dictionary's name lookups and the builder that assembles a TableDef one call at a
 * time. Lookups drop everything up to the first colon and compare the rest character by character
 * through upperChar, so the first match in declaration order wins. TableBuilder appends fields,
 * keys and memos in call order, and each field's offset is the record size so far. Fields must
 * therefore be declared in record order, and before any key, formerName or rewriteOlder call that
 * names them.
 */
#include "platform/data/table_dictionary.h"

#include <stdexcept>

#include "platform/base/text_order.h"
#include "platform/data/record_buffer.h"

namespace rt {

// Only the first colon counts: "PAC:Nombre" gives "Nombre", and a name with no colon comes back
// whole.
std::string_view withoutPrefix(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Names of different lengths differ at once; names of equal length compare each character through
// upperChar, so "nombre" and "NOMBRE" match.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperChar(a[i]) != upperChar(b[i])) return false;
  }
  return true;
}

namespace {

// A linear search that answers the first matching index, or -1. Only the looked-up name loses its
// prefix; the items' own names are stored without one.
template <typename T>
int indexByName(const std::vector<T>& items, std::string_view name) {
  name = withoutPrefix(name);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (sameName(items[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int TableDef::fieldIndex(std::string_view name) const { return indexByName(fields, name); }
int TableDef::keyIndex(std::string_view name) const { return indexByName(keys, name); }
int TableDef::memoIndex(std::string_view name) const { return indexByName(memos, name); }

// A second cursor takes the file and storage name of the table it shares, so both give the same
// disk name.
std::string TableDef::diskName() const {
  const TableDef& s = storage();
  return s.file->fileName + "\\!" + s.storageName;
}

std::unique_ptr<RecordBuffer> TableDef::newBuffer() const {
  // The new buffer, generic or made by makeBuffer, goes through clearRecord before it is returned.
  auto buffer = makeBuffer ? makeBuffer() : std::make_unique<GenericRecordBuffer>(*this);
  clearRecord(*this, *buffer);
  return buffer;
}

TableBuilder::TableBuilder(std::string label, std::string prefix, std::string storageName,
                           const DataFile& file, int version, std::string description) {
  def_.label = std::move(label);
  def_.prefix = std::move(prefix);
  def_.storageName = std::move(storageName);
  def_.file = &file;
  def_.version = version;
  def_.description = std::move(description);
}

// Offsets accumulate: fields of sizes 4, 30 and 8 get offsets 0, 4 and 34, and recordSize ends at
// 42. The column starts out equal to the name.
TableBuilder& TableBuilder::field(std::string name, FieldType type, int size, int places) {
  FieldDef f;
  f.column = name;
  f.name = std::move(name);
  f.type = type;
  f.size = size;
  f.places = places;
  f.offset = def_.recordSize;
  def_.recordSize += size;
  def_.fields.push_back(std::move(f));
  return *this;
}

// Changes the field added last, so it must follow a field() call. picture works the same way.
TableBuilder& TableBuilder::column(std::string column) {
  def_.fields.back().column = std::move(column);
  return *this;
}

TableBuilder& TableBuilder::picture(std::string picture) {
  def_.fields.back().picture = std::move(picture);
  return *this;
}

// One flag sets both case-insensitive comparison and the skipping of empty records. The components
// are split at commas, leading spaces are dropped, and a leading '-' marks a descending component:
// "Cod_Medico, -Fec" gives Cod_Medico ascending, then Fec descending. Each component must name a
// field that is already declared, or logic_error is thrown.
TableBuilder& TableBuilder::key(std::string name, std::string_view components, KeyKind kind,
                                bool noCaseSkipEmpty, std::string description, int autoNumbered) {
  KeyDef k;
  k.name = std::move(name);
  k.kind = kind;
  k.caseInsensitive = noCaseSkipEmpty;
  k.skipEmpty = noCaseSkipEmpty;
  k.description = std::move(description);
  k.autoNumbered = autoNumbered;
  while (!components.empty()) {
    const auto comma = components.find(',');
    std::string_view part = components.substr(0, comma);
    components =
        comma == std::string_view::npos ? std::string_view{} : components.substr(comma + 1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    KeyComponent c;
    if (!part.empty() && part.front() == '-') {
      c.descending = true;
      part.remove_prefix(1);
    }
    c.field = def_.fieldIndex(part);
    if (c.field < 0) {
      throw std::logic_error("key " + k.name + " names an unknown field " + std::string(part));
    }
    k.components.push_back(c);
  }
  def_.keys.push_back(std::move(k));
  return *this;
}

TableBuilder& TableBuilder::memo(std::string name, int maxLength) {
  def_.memos.push_back({std::move(name), maxLength, {}});
  return *this;
}

// The former name is kept only when it differs from the field's current column or the memo's
// current name. Fields are searched before memos, so a name shared by both goes to the field.
TableBuilder& TableBuilder::formerName(std::string_view name, std::string_view former) {
  std::string bare(withoutPrefix(former));
  if (int f = def_.fieldIndex(name); f >= 0) {
    if (!sameName(def_.fields[f].column, bare)) def_.fields[f].formerNames.push_back(bare);
  } else if (int m = def_.memoIndex(name); m >= 0) {
    if (!sameName(def_.memos[m].name, bare)) def_.memos[m].formerNames.push_back(bare);
  } else {
    throw std::logic_error("former name for an unknown field " + std::string(name));
  }
  return *this;
}

TableBuilder& TableBuilder::numbersNeverReused(std::string_view name) {
  const int k = def_.keyIndex(name);
  // Only a key numbered on its first component qualifies (autoNumbered == 1).
  if (k < 0 || def_.keys[k].autoNumbered != 1) {
    throw std::logic_error("no key numbered on its first component: " + std::string(name));
  }
  def_.keys[k].numbersNeverReused = true;
  return *this;
}

TableBuilder& TableBuilder::rewriteOlder(
    std::string_view name, int belowVersion,
    std::function<std::optional<std::string>(std::string_view)> rewrite) {
  const int f = def_.fieldIndex(name);
  if (f < 0) throw std::logic_error("rewrite for an unknown field " + std::string(name));
  // A second call for the same field replaces the earlier rewrite and its version bound.
  def_.fields[f].rewriteOlder = std::move(rewrite);
  def_.fields[f].rewriteBelow = belowVersion;
  return *this;
}

TableBuilder& TableBuilder::buffers(std::function<std::unique_ptr<RecordBuffer>()> make) {
  def_.makeBuffer = std::move(make);
  return *this;
}

// Moves the definition out, leaving the builder's own copy moved-from.
TableDef TableBuilder::build() { return std::move(def_); }

// Copies the layout, keys, memos and file. shares points at base's storage, so a cursor made from
// another cursor still reaches the original storage.
TableDef secondCursorOf(const TableDef& base, std::string label, std::string prefix) {
  TableDef def = base;
  def.label = std::move(label);
  def.prefix = std::move(prefix);
  def.shares = &base.storage();
  return def;
}

}  // namespace rt
