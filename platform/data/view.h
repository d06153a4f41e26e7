#pragma once
// A view: the calling thread's buffer of a primary table walked on one of its
// keys, optionally limited to a range of leading key values, with joined
// tables whose records are looked up for each primary record (their buffers
// filled, or cleared when nothing matches), and a filter evaluated on the
// buffers that skips the records it refuses. A filter expression that holds
// a key's numeric fields to a stretch of values is read as a range of the
// key: the view reads only those records, through the key that puts the
// fields the filter fixes before the view's own, in the view's order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/expression.h"
#include "platform/data/key_values.h"
#include "platform/data/table_dictionary.h"

namespace rt {
class Cursor;
class RecordBuffer;
class Table;
}  // namespace rt

namespace rt {

class View {
 public:
  using Filter = std::function<bool()>;

  // Walks `key`; records of equal key values follow the `appended` fields.
  View(const TableDef& primary, int key, std::vector<KeyComponent> appended = {});
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The first `components` key components keep the values they have in the
  // primary buffer when the view is set.
  void setRange(int components) { rangeComponents_ = components; }
  // The records whose first key component after the range lies between the
  // two numbers (both included), read as a range of the key, not one by one
  // through a filter.
  void setLimits(std::int64_t low, std::int64_t high) {
    limits_ = {KeyValue{low, {}}, KeyValue{high, {}}};
    limited_ = true;
  }
  void setFilter(Filter filter);
  // A filter expression over the fields and memos of the primary and joined
  // tables ("PAC:Inactivo = 0"), other names through `more`. An expression
  // that does not compile lets no record through; the error says why.
  // Goes to the start when it changes the stretch of the key the view reads.
  const ExpressionError& setFilter(std::string_view expression, const NameResolver* more = nullptr);
  // For each primary record, the joined table's record whose `key` values
  // equal the primary fields `linkFields` (one per leading key component).
  void join(const TableDef& joined, int key, std::vector<int> linkFields);
  // The same with the link fields in a table joined before (the patient of a
  // log entry's consultation).
  void joinThrough(const TableDef& from, const TableDef& joined, int key,
                   std::vector<int> linkFields);

  // Lets the database pass over the records that cannot satisfy
  // MATCH(name, pattern, mode) before they are loaded, `name` being a field
  // or memo of the primary table or of a joined one: what it lets through is
  // never less than what the expression accepts on the loaded buffers (the
  // caller still tests those). False, and no test, when the name cannot be
  // tested so. A pattern that names one whole number of the first key
  // component the view leaves free is sought in the key from where the view
  // stands, either way, passing over nothing. While a test is set, next and previous may answer
  // kStillLooking after passing over many records, and go on from there
  // when called again.
  // A joined table's records are read kJoinedRun record numbers at a time
  // (`run` in tests), `between` called between runs.
  bool setMatchTest(std::string_view name, std::string_view pattern, int mode,
                    const std::function<void()>& between = {}, std::int64_t run = kJoinedRun);
  static constexpr std::int64_t kJoinedRun = 4096;
  static constexpr int kStillLooking = kWalkStillLooking;
  void clearMatchTest();
  // With a match test set, one slice of the search for the first record
  // after where the view stands that the database lets through, read in
  // stored order (Cursor::seekMatchInStoredOrder): StillLooking while slices
  // are left; Record once next reads from that record (at once when the
  // test is a sought value); End when there is none; Held or Failed as a
  // read. The first slice reads `slice` records (tests: a short one).
  static constexpr std::int64_t kStoredSlice = 4096;
  Step seekMatchInStoredOrder(std::int64_t slice = kStoredSlice);

  void setToStart();
  // Sets the view to its start and takes the numbers of the records its
  // range and limits hold, in its order: next then gives those of them still
  // in the range, limits and filter, read by number a slice at a time (the
  // joined records read afresh each slice), each once whatever another
  // workstation saves meanwhile, in the order they stood in when taken, with
  // the values they hold when read. Until the view is set elsewhere. The
  // count taken (the filter not asked); Held or Failed.
  Count takeNumbers();
  // Back before the first of the numbers taken.
  void toFirstNumber();
  // The numbers taken replaced by a part of them, in order.
  void keepNumbers(std::vector<std::int64_t> numbers);
  void setFromBuffer();  // from the primary buffer's key values
  int reset(std::int64_t position);
  // A record, the end past the last record the filter accepts, Held while
  // another workstation holds the files (asked again, the step goes on from
  // the same place), Failed, or StillLooking (see setMatchTest).
  Step next();
  Step previous();
  std::int64_t position() const { return id_; }
  // Records the range and filter accept; Held while another workstation
  // holds the files, Failed when a read fails (the error set).
  Count records();
  // Records in the stretch of the key the view reads, counted through the
  // key without reading them (the filter is not asked), up to `most` when it
  // is not negative; Held or Failed likewise.
  Count recordsToRead(std::int64_t most = -1);
  // The same count kStretchRun records of the key at a time (`run` in
  // tests), `between` called between runs, so a caller can serve its
  // windows meanwhile: a stretch of a million records is not one wait.
  Count recordsToRead(std::int64_t most, const std::function<void()>& between,
                      std::int64_t run = kStretchRun);
  static constexpr std::int64_t kStretchRun = 16384;
  // Whether the stretch the view reads is all its filter asks: then
  // recordsToRead counts the records the view gives.
  bool filterIsItsStretch() const;
  // The records the view gives, counted in the database up to `most` when it
  // is not negative, none of them read, when its filter asks nothing but
  // stretches of whole-number fields of the primary table (of the key it
  // reads or not); Uncountable when the filter asks more (a text, a joined
  // table, a function only the program can ask), Held or Failed as
  // records(). The count goes kCountedRun record numbers at a time, calling
  // `between` after each run, so a caller can serve its windows meanwhile.
  Count recordsCounted(std::int64_t most, const std::function<void()>& between = {});
  static constexpr std::int64_t kCountedRun = 16384;
  // The key's components and the appended ones.
  const KeyDef& order() const { return order_; }

 private:
  // A joined table's answer to one set of link values, kept while the
  // walk's statement runs: the lookup tables (physicians, covers, types)
  // answer the same few values row after row.
  struct JoinedRecord {
    bool found = false;
    std::int64_t id = 0;
    std::int64_t rv = 0;
    std::unique_ptr<RecordBuffer> record;  // found only
  };
  struct Join {
    const TableDef* def;
    int key;
    std::vector<int> linkFields;
    const TableDef* from = nullptr;                      // the primary table when null
    std::unordered_map<std::string, JoinedRecord> kept;  // by the key's stored bytes
    std::size_t keptBytes = 0;
  };
  // At most this much of each joined table is kept between rows.
  static constexpr std::size_t kJoinedBytesKept = 256 * 1024;
  // What the walk reads: a key and the values the filter fixes of its
  // leading components, and the limits on the next one.
  struct Walk {
    int key = 0;
    KeyTuple fixed;
    bool limited = false;
    WholeRange limits{0, 0};
    bool operator==(const Walk& other) const;
  };
  int read(bool forward);
  // False when a joined table's file was held elsewhere.
  bool fillJoins();
  // Forgets the joined records kept when the walk's read of the database
  // is no longer the one they were read in.
  void keepJoinsCurrent();
  void applyRange();
  Walk plannedWalk() const;
  // The stretch the filter holds a numeric field of the primary table to.
  std::optional<WholeRange> filterRange(int field) const;
  // The names of the fields whose stretches `walk` reads for the filter.
  std::vector<std::string> stretchNames(const Walk& walk) const;
  // The SQL conditions that, beside the stretch the walk reads, say all the
  // filter asks; none when it asks more.
  std::optional<std::vector<std::string>> countConditions() const;

  Table& primary_;
  int key_;
  std::vector<KeyComponent> appended_;
  KeyDef order_;
  std::unique_ptr<Cursor> cursor_;  // held apart so that includers need not know the walk
  Walk walk_;
  int rangeComponents_ = 0;
  bool limited_ = false;
  std::pair<KeyValue, KeyValue> limits_;
  Filter filter_;
  std::unique_ptr<FilterExpression> expression_;
  // Whether the filter reads the joined records (a filter function may).
  bool filterNeedsJoins_ = true;
  std::vector<Join> joins_;
  std::uint64_t joinsRun_ = 0;      // the walk's statement run the kept records belong to
  std::int64_t joinsChanges_ = -1;  // the connection's changes when they were kept
  std::int64_t id_ = 0;
  bool noneCanMatch_ = false;  // the match test's joined table has no match
};

}  // namespace rt
