#include "platform/data/view.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/number_text.h"
#include "platform/base/text_match.h"
#include "platform/data/connection.h"
#include "platform/data/cursor.h"
#include "platform/data/record_names.h"
#include "platform/data/table.h"
#include "platform/data/table_status.h"
#include "platform/data/uncached_reads.h"

namespace rt {

View::View(const TableDef& primary, int key, std::vector<KeyComponent> appended)
    : primary_(table(primary)),
      key_(key),
      appended_(std::move(appended)),
      cursor_(std::make_unique<Cursor>(primary)) {
  cursor_->setKey(key_, appended_);
  order_ = cursor_->order();
  walk_.key = key_;
}

View::~View() = default;

bool View::Walk::operator==(const Walk& other) const {
  if (key != other.key || fixed.size() != other.fixed.size() || limited != other.limited)
    return false;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    if (fixed[i].number != other.fixed[i].number) return false;
  }
  return !limited || (limits.low == other.limits.low && limits.high == other.limits.high);
}

void View::join(const TableDef& joined, int key, std::vector<int> linkFields) {
  joins_.push_back({&joined, key, std::move(linkFields), nullptr, {}, 0});
}

void View::joinThrough(const TableDef& from, const TableDef& joined, int key,
                       std::vector<int> linkFields) {
  joins_.push_back({&joined, key, std::move(linkFields), &from, {}, 0});
}

namespace {

// Notes whether an expression names anything of the joined tables: a filter
// on the primary record alone is tested before the joined records are read.
class JoinWatch : public NameResolver {
 public:
  JoinWatch(const NameResolver& primaryOnly, const NameResolver& all)
      : primaryOnly_(primaryOnly), all_(all) {}
  std::optional<Binding> resolve(std::string_view name) const override {
    if (auto binding = primaryOnly_.resolve(name)) return binding;
    auto binding = all_.resolve(name);
    if (binding) usesJoins = true;
    return binding;
  }
  mutable bool usesJoins = false;

 private:
  const NameResolver& primaryOnly_;
  const NameResolver& all_;
};

}  // namespace

const ExpressionError& View::setFilter(std::string_view expression, const NameResolver* more) {
  std::vector<const TableDef*> tables = {&primary_.def()};
  for (const Join& j : joins_) tables.push_back(j.def);
  const RecordNames primaryOnly({&primary_.def()}, more);
  const RecordNames names(std::move(tables), more);
  const JoinWatch watch(primaryOnly, names);
  expression_ = std::make_unique<FilterExpression>(expression, watch);
  FilterExpression* e = expression_.get();
  filter_ = [e] { return e->matches(); };
  filterNeedsJoins_ = watch.usesJoins;
  if (!(plannedWalk() == walk_)) applyRange();
  return e->error();
}

namespace {

// The whole number a stored value must be for MATCH(value, pattern, mode) to
// hold, when the pattern names one value: no wildcard, the number written as
// the runtime writes it ("87297", "-5"; not "087297", "5.0" or "8729?").
std::optional<std::int64_t> namedWholeNumber(std::string_view pattern, int mode) {
  const int kind = mode & ~kMatchNoCase;
  if (kind != kMatchWhole && kind != kMatchWild) return std::nullopt;
  pattern = clip(pattern);
  if (kind == kMatchWild && pattern.find_first_of("*?") != std::string_view::npos)
    return std::nullopt;
  std::int64_t value = 0;
  const char* end = pattern.data() + pattern.size();
  const auto read = std::from_chars(pattern.data(), end, value);
  // Beyond 2^53 the runtime writes a number through a double, not exactly.
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (read.ec != std::errc() || read.ptr != end || value > kExact || value < -kExact)
    return std::nullopt;
  if (numberText(static_cast<double>(value)) != pattern) return std::nullopt;
  return value;
}

}  // namespace

void View::clearMatchTest() {
  cursor_->setSought(-1, std::nullopt);
  cursor_->setRowTest({});
  noneCanMatch_ = false;
}

bool View::setMatchTest(std::string_view name, std::string_view pattern, int mode,
                        const std::function<void()>& between, std::int64_t run) {
  clearMatchTest();
  const TableDef* def = nullptr;
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  auto hasPrefix = [&](const TableDef& d) { return sameName(d.prefix, name.substr(0, colon)); };
  if (hasPrefix(primary_.def())) def = &primary_.def();
  for (const Join& j : joins_) {
    if (!hasPrefix(*j.def)) continue;
    if (def != nullptr) return false;  // the name stands for two buffers
    def = j.def;
  }
  if (def == nullptr) return false;
  // A joined table without a record for the primary one leaves its buffer
  // clear, which the database cannot see: a pattern that a clear value
  // meets is not tested there. The primary table's own columns hold what
  // the buffer shows (a zero number reads "0", an empty text ""), so any
  // pattern is tested on them.
  if (def != &primary_.def() && (matchByMode("", pattern, mode) || matchByMode("0", pattern, mode)))
    return false;
  std::string column;
  if (const int f = def->fieldIndex(name); f >= 0) {
    // A number with decimals is held scaled: only whole numbers and text.
    if (!isTextField(def->fields[f]) && def->fields[f].places != 0) return false;
    // One whole value of the key's first free component is sought in the
    // key, from where the view stands, not tested record by record.
    if (def == &primary_.def() && !isTextField(def->fields[f]) &&
        cursor_->setSought(f, namedWholeNumber(pattern, mode))) {
      return true;
    }
    column = sql::quoteName(def->fields[f].column);
  } else if (const int m = def->memoIndex(name); m >= 0) {
    column = sql::quoteName(def->memos[m].name);
  } else {
    return false;
  }
  std::string condition = "rt_match(" + column + ", " + sql::quoteText(cp1252ToUtf8(pattern)) +
                          ", " + std::to_string(mode) + ")";
  // From a joined table up its links to the primary one: the records whose
  // link value is that of a joined record that matches.
  std::string link;
  const TableDef* read = nullptr;  // the joined table whose values are read
  while (def != &primary_.def()) {
    const Join* join = nullptr;
    for (const Join& j : joins_) {
      if (j.def == def) join = &j;
    }
    if (join == nullptr || join->linkFields.size() != 1) return false;
    const TableDef& from = join->from ? *join->from : primary_.def();
    const FieldDef& linkField = from.fields[join->linkFields[0]];
    const FieldDef& keyField = def->fields[def->keys[join->key].components[0].field];
    if (isTextField(linkField) || isTextField(keyField)) return false;
    condition = "SELECT " + sql::quoteName(keyField.column) + " FROM " +
                sql::Connection::get().qualifiedName(*def) + " WHERE " + condition;
    link = sql::quoteName(linkField.column);
    read = def;
    def = &from;
    if (def != &primary_.def()) condition = link + " IN (" + condition + ")";
  }
  if (link.empty()) {
    cursor_->setRowTest(std::move(condition));
    return true;
  }
  // The joined table's values are read once (a joined table is a catalogue
  // or the patients, never more than a code numbers) and each primary record
  // is looked up among them. They are read a run of its record numbers at a
  // time, `between` called between runs: the patients' records carry their
  // antecedents and notes, and reading them all is a wait of its own.
  sql::Connection& c = sql::Connection::get();
  std::int64_t last = 0;
  {
    sql::Statement highest(c.db(), "SELECT max(_id) FROM " + c.qualifiedName(*read));
    if (!highest.valid() || highest.step() != SQLITE_ROW) return false;
    last = sqlite3_column_int64(highest.get(), 0);
  }
  auto values = std::make_shared<std::vector<std::int64_t>>();
  for (std::int64_t first = 1; first <= last; first += run) {
    if (first > 1 && between) between();
    sql::Statement query(c.db(), condition + " AND _id BETWEEN ?1 AND ?2");
    if (!query.valid()) return false;
    query.bind(1, first);
    query.bind(2, first + run - 1);
    int rc = SQLITE_ROW;
    while ((rc = query.step()) == SQLITE_ROW)
      values->push_back(sqlite3_column_int64(query.get(), 0));
    if (rc != SQLITE_DONE) return false;
  }
  std::sort(values->begin(), values->end());
  // No joined record matches: no record of the view can.
  noneCanMatch_ = values->empty();
  cursor_->setRowTest("rt_member(" + link + ", :set)", std::move(values));
  return true;
}

void View::setFilter(Filter filter) {
  filter_ = std::move(filter);
  filterNeedsJoins_ = true;
  expression_.reset();
  if (!(plannedWalk() == walk_)) applyRange();
}

std::optional<WholeRange> View::filterRange(int field) const {
  const FieldDef& f = primary_.def().fields[field];
  if (!expression_ || isTextField(f) || f.places != 0) return std::nullopt;
  return expression_->rangeOf(primary_.def().prefix + ":" + f.name);
}

View::Walk View::plannedWalk() const {
  const TableDef& def = primary_.def();
  Walk walk;
  walk.key = key_;
  // A key made of fields the filter fixes followed by the view's own key
  // reads the same records in the same order: only those of the fixed values.
  const KeyDef& own = def.keys[key_];
  const std::size_t n = own.components.size();
  for (std::size_t k = 0; expression_ && rangeComponents_ == 0 && k < def.keys.size(); ++k) {
    const KeyDef& other = def.keys[k];
    if (other.components.size() <= n + walk.fixed.size()) continue;
    // It may not keep records the view's key leaves out as empty; those it
    // leaves out itself the walk leaves out too.
    if (other.skipEmpty && !own.skipEmpty) continue;
    const std::size_t lead = other.components.size() - n;
    bool sameTail = true;
    for (std::size_t i = 0; i < n && sameTail; ++i) {
      const KeyComponent& a = own.components[i];
      const KeyComponent& b = other.components[lead + i];
      sameTail =
          a.field == b.field && a.descending == b.descending &&
          (!isTextField(def.fields[a.field]) || own.caseInsensitive == other.caseInsensitive);
    }
    if (!sameTail) continue;
    KeyTuple fixed;
    for (std::size_t i = 0; i < lead; ++i) {
      const std::optional<WholeRange> r = filterRange(other.components[i].field);
      if (!r || r->low != r->high) break;
      fixed.push_back(KeyValue{r->low, {}});
    }
    if (fixed.size() < lead) continue;
    walk.key = static_cast<int>(k);
    walk.fixed = std::move(fixed);
  }
  // The first component the walk leaves free: the records between the
  // filter's bounds on it, within the view's own limits.
  const KeyDef& walked = def.keys[walk.key];
  const std::size_t free =
      rangeComponents_ > 0 ? static_cast<std::size_t>(rangeComponents_) : walk.fixed.size();
  if (free < walked.components.size()) {
    if (const std::optional<WholeRange> r = filterRange(walked.components[free].field)) {
      walk.limited = true;
      walk.limits = *r;
    }
  }
  if (limited_) {
    const WholeRange own{limits_.first.number, limits_.second.number};
    walk.limits = walk.limited ? WholeRange{std::max(walk.limits.low, own.low),
                                            std::min(walk.limits.high, own.high)}
                               : own;
    walk.limited = true;
  }
  return walk;
}

void View::applyRange() {
  walk_ = plannedWalk();
  if (cursor_->key() != walk_.key) cursor_->setKey(walk_.key, appended_);
  cursor_->alsoLeaveOut(walk_.key != key_ ? &primary_.def().keys[key_] : nullptr);
  if (walk_.fixed.empty()) {
    cursor_->setRange(rangeComponents_, primary_.record());
  } else {
    cursor_->setRange(walk_.fixed);
  }
  if (walk_.limited) {
    const KeyValue low{walk_.limits.low, {}}, high{walk_.limits.high, {}};
    cursor_->setLimits(&low, &high);
  } else {
    cursor_->setLimits(nullptr, nullptr);
  }
}

void View::setToStart() { applyRange(); }

Count View::takeNumbers() {
  applyRange();
  if (!primary_.isOpen()) return uncounted(setTableError(error::FileNotOpen));
  return cursor_->takeNumbers();
}

void View::toFirstNumber() { cursor_->toFirstNumber(); }

void View::keepNumbers(std::vector<std::int64_t> numbers) {
  cursor_->keepNumbers(std::move(numbers));
}

void View::setFromBuffer() {
  applyRange();
  cursor_->toValues(primary_.record());
}

int View::reset(std::int64_t position) {
  applyRange();
  if (primary_.fetchPosition(position) != Fetch::Found) return errorCode();
  cursor_->toRecord(cursor_->valuesOf(primary_.record()), position);
  return error::NoError;
}

void View::keepJoinsCurrent() {
  const std::uint64_t run = cursor_->runs();
  const std::int64_t changes = sqlite3_total_changes64(sql::Connection::get().db());
  if (run == joinsRun_ && changes == joinsChanges_) return;
  for (Join& j : joins_) {
    j.kept.clear();
    j.keptBytes = 0;
  }
  joinsRun_ = run;
  joinsChanges_ = changes;
}

bool View::fillJoins() {
  keepJoinsCurrent();
  for (Join& j : joins_) {
    const TableDef& pdef = j.from ? *j.from : primary_.def();
    const char* source = j.from ? table(*j.from).record() : primary_.record();
    Table& t = table(*j.def);
    t.clear();
    const KeyDef& key = j.def->keys[j.key];
    std::string values;
    for (std::size_t i = 0; i < j.linkFields.size() && i < key.components.size(); ++i) {
      const FieldDef& from = pdef.fields[j.linkFields[i]];
      const FieldDef& to = j.def->fields[key.components[i].field];
      if (isTextField(from) && isTextField(to)) {
        setFieldText(to, t.record(), fieldText(from, source));
      } else if (!isTextField(from) && !isTextField(to)) {
        setFieldNumber(to, t.record(), fieldNumber(from, source));
      } else if (isTextField(to)) {
        setFieldText(to, t.record(), std::to_string(fieldNumber(from, source)));
      } else {
        setFieldNumber(to, t.record(),
                       std::atoll(std::string(clip(fieldText(from, source))).c_str()));
      }
      values.append(t.record() + to.offset, static_cast<std::size_t>(to.size));
    }
    if (const auto kept = j.kept.find(values); kept != j.kept.end() && t.isOpen()) {
      if (kept->second.found) {
        copyRecord(*j.def, *kept->second.record, t.buffer());
        t.recordWasRead(kept->second.id, kept->second.rv);
        setTableError(error::NoError);
      } else {
        t.clear();
        setTableError(error::RecordNotFound);
      }
      continue;
    }
    const Fetch fetched = t.fetch(j.key);
    if (fetched != Fetch::Found) t.clear();
    if (fetched == Fetch::Held) return false;
    if (fetched == Fetch::Failed) continue;
    JoinedRecord answer{fetched == Fetch::Found, t.position(), t.version(), nullptr};
    std::size_t bytes = values.size() + sizeof answer;
    if (answer.found) {
      bytes += static_cast<std::size_t>(j.def->recordSize);
      for (std::size_t m = 0; m < j.def->memos.size(); ++m)
        bytes += t.buffer().memo(static_cast<int>(m)).size();
    }
    if (j.keptBytes + bytes > kJoinedBytesKept) continue;
    if (answer.found) {
      answer.record = std::make_unique<GenericRecordBuffer>(*j.def);
      copyRecord(*j.def, t.buffer(), *answer.record);
    }
    j.keptBytes += bytes;
    j.kept.emplace(std::move(values), std::move(answer));
  }
  return true;
}

int View::read(bool forward) {
  if (!primary_.isOpen()) return setTableError(error::FileNotOpen);
  if (noneCanMatch_) return setTableError(error::RecordNotAvailable);
  for (;;) {
    std::int64_t id = 0, rv = 0;
    const int rc = forward ? cursor_->next(primary_.buffer(), id, rv)
                           : cursor_->previous(primary_.buffer(), id, rv);
    if (rc != error::NoError) return rc;
    // The primary buffer now holds a stored record: writes through the
    // table apply to it.
    primary_.recordWasRead(id, rv);
    const bool joinsFirst = filterNeedsJoins_ || !filter_;
    bool held = joinsFirst && !fillJoins();
    if (!held && (!filter_ || filter_())) {
      held = !joinsFirst && !fillJoins();
      if (!held) {
        id_ = id;
        return setTableError(error::NoError);
      }
    }
    if (held) {
      // A joined record held elsewhere is not a record without one: the
      // same record is read again by the next step.
      cursor_->readAgain(cursor_->valuesOf(primary_.record()), id);
      return setTableError(error::FileLocked);
    }
  }
}

Step View::seekMatchInStoredOrder(std::int64_t slice) {
  if (!primary_.isOpen()) return stepOf(setTableError(error::FileNotOpen));
  if (noneCanMatch_) return stepOf(setTableError(error::RecordNotAvailable));
  return stepOf(cursor_->seekMatchInStoredOrder(slice));
}

Step View::next() { return stepOf(read(true)); }
Step View::previous() { return stepOf(read(false)); }

Count View::records() {
  applyRange();
  std::int64_t n = 0;
  int code = error::NoError;
  // A walk that has passed over many refused records goes on from there.
  while ((code = read(true)) == error::NoError || code == kWalkStillLooking) {
    if (code == error::NoError) ++n;
  }
  applyRange();
  return code == error::RecordNotAvailable ? Count::of(n) : uncounted(code);
}

Count View::recordsToRead(std::int64_t most) {
  applyRange();
  return cursor_->count(most);
}

Count View::recordsToRead(std::int64_t most, const std::function<void()>& between,
                          std::int64_t run) {
  applyRange();
  return cursor_->countInRuns(most, run, between);
}

std::vector<std::string> View::stretchNames(const Walk& walk) const {
  const TableDef& def = primary_.def();
  const KeyDef& walked = def.keys[walk.key];
  auto nameOf = [&](std::size_t component) {
    return def.prefix + ":" + def.fields[walked.components[component].field].name;
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < walk.fixed.size(); ++i) names.push_back(nameOf(i));
  const std::size_t free =
      rangeComponents_ > 0 ? static_cast<std::size_t>(rangeComponents_) : walk.fixed.size();
  if (free < walked.components.size() && filterRange(walked.components[free].field)) {
    names.push_back(nameOf(free));
  }
  return names;
}

bool View::filterIsItsStretch() const {
  if (!filter_) return true;
  if (!expression_) return false;  // a function only the program can ask
  return expression_->onlyNarrows(stretchNames(plannedWalk()));
}

std::optional<std::vector<std::string>> View::countConditions() const {
  std::vector<std::string> conditions;
  if (!filter_) return conditions;
  if (!expression_) return std::nullopt;
  const TableDef& def = primary_.def();
  std::vector<std::string> names = stretchNames(walk_);
  for (std::size_t f = 0; f < def.fields.size(); ++f) {
    std::string name = def.prefix + ":" + def.fields[f].name;
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    const std::optional<WholeRange> r = filterRange(static_cast<int>(f));
    if (!r) continue;
    names.push_back(std::move(name));
    const std::string column = sql::quoteName(def.fields[f].column);
    if (r->low != r->high) {
      conditions.push_back(column + " BETWEEN " + std::to_string(r->low) + " AND " +
                           std::to_string(r->high));
      continue;
    }
    // One value: said again as a key that leaves out the empty value says
    // it, so the database seeks each run of records in that key.
    conditions.push_back(column + " = " + std::to_string(r->low));
    if (r->low != 0) conditions.push_back(column + " <> 0");
  }
  if (!expression_->onlyNarrows(names)) return std::nullopt;
  return conditions;
}

Count View::recordsCounted(std::int64_t most, const std::function<void()>& between) {
  applyRange();
  const std::optional<std::vector<std::string>> conditions = countConditions();
  if (!conditions) return Count::missing(Count::Is::Uncountable);
  sql::Connection& c = sql::Connection::get();
  if (!c.isOpen()) return uncounted(setTableError(error::FileNotOpen));
  std::int64_t last = 0;
  {
    sql::Statement s(c.db(), "SELECT max(_id) FROM " + c.qualifiedName(primary_.def()));
    const int rc = s.valid() ? sql::firstStepGivingUp(s.get()) : s.prepareError();
    if (rc != SQLITE_ROW)
      return uncounted(setSqliteError(rc, sqlite3_errmsg(c.db()), primary_.def()));
    last = sqlite3_column_int64(s.get(), 0);
  }
  std::int64_t counted = 0;
  for (std::int64_t first = 1; first <= last && (most < 0 || counted < most);
       first += kCountedRun) {
    std::vector<std::string> also = *conditions;
    also.push_back("_id BETWEEN " + std::to_string(first) + " AND " +
                   std::to_string(first + kCountedRun - 1));
    const Count run = cursor_->count(most < 0 ? -1 : most - counted, also);
    if (!run.number()) return run;
    counted += *run.number();
    if (between) between();
  }
  return Count::of(counted);
}

}  // namespace rt
