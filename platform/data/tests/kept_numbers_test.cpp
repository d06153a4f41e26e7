// A table whose numbers are never given again stores a record and keeps its
// number as one write: another workstation that takes the file's lock
// between the two never leaves one stored without the other, nor a stored
// record answered as held.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/data/tests/test_tables.h"

namespace rt::testing {
namespace {

const TableDef& members() {
  static const TableDef def = TableBuilder("Socios", "SOC", "SOCIOS", plainFile(), 1)
                                  .field<ULong>("Codigo")
                                  .field<String<20>>("Nombre")
                                  .key("SOC01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
                                  .numbersNeverReused("SOC01")
                                  .build();
  return def;
}

// Runs `action` when this workstation's connection starts a statement whose
// text `matches`, once: the moment between two statements of one write.
class BetweenStatements {
 public:
  BetweenStatements(std::function<bool(const std::string&)> matches, std::function<void()> action)
      : matches_(std::move(matches)), action_(std::move(action)) {
    sqlite3_trace_v2(sql::Connection::get().db(), SQLITE_TRACE_STMT, &BetweenStatements::traced,
                     this);
  }
  ~BetweenStatements() { sqlite3_trace_v2(sql::Connection::get().db(), 0, nullptr, nullptr); }
  BetweenStatements(const BetweenStatements&) = delete;
  BetweenStatements& operator=(const BetweenStatements&) = delete;

 private:
  static int traced(unsigned, void* self, void*, void* text) {
    auto* me = static_cast<BetweenStatements*>(self);
    if (!me->done_ && me->matches_(static_cast<const char*>(text))) {
      me->done_ = true;
      me->action_();
    }
    return 0;
  }
  std::function<bool(const std::string&)> matches_;
  std::function<void()> action_;
  bool done_ = false;
};

bool startsWith(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

class KeptNumbers : public DataTest {
 protected:
  void TearDown() override {
    table(members()).close();
    DataTest::TearDown();
  }
  // The number kept for the key, as another workstation reads it.
  std::optional<std::int64_t> kept(OtherWorkstation& other) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(other.connection(),
                       "SELECT seq FROM sqlite_sequence WHERE name = 'SOCIOS:SOC01'", -1, &s,
                       nullptr);
    std::optional<std::int64_t> seq;
    if (sqlite3_step(s) == SQLITE_ROW) seq = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return seq;
  }
  static int stored(Table& t) {
    const Count n = t.records();
    return n.number() ? static_cast<int>(*n.number()) : -1;
  }
  static void prime(Table& t, int code, const char* name) {
    t.clear();
    setFieldNumber(members().fields[0], t.record(), code);
    setFieldText(members().fields[1], t.record(), name);
  }
};

// The other workstation tries to take the lock right after the record's
// INSERT, before its number is kept: the add is one write, so either it
// stored both (the other could not take the lock) or it answered held
// having stored nothing, and its retry stores it, never a duplicate. Inside
// the caller's transaction it is a part of it, undone with it.
TEST_F(KeptNumbers, AnAddIsStoredWithItsNumberKeptOrNotAtAll) {
  Table& t = table(members());
  ASSERT_EQ(t.open(), 0);
  OtherWorkstation other(folder_ / "Varneta.dat");
  int answer = 0;
  {
    BetweenStatements between(
        [](const std::string& sql) {
          return startsWith(sql, "UPDATE") && sql.find("sqlite_sequence") != std::string::npos;
        },
        [&] { other.holdWriteLock(); });
    prime(t, 7, "Ana");
    answer = t.add();
  }
  other.release();
  if (answer != 0) {
    EXPECT_EQ(answer, error::FileLocked);
    EXPECT_EQ(stored(t), 0) << "held, yet stored";
    prime(t, 7, "Ana");
    EXPECT_EQ(t.add(), 0) << "the retry";
  }
  EXPECT_EQ(stored(t), 1);
  EXPECT_EQ(kept(other), 7);

  ASSERT_EQ(beginTransaction(), 0);
  prime(t, 9, "Beto");
  EXPECT_EQ(t.add(), 0);
  ASSERT_EQ(rollbackTransaction(), 0);
  EXPECT_EQ(stored(t), 1);
  EXPECT_EQ(kept(other), 7) << "kept only with the caller's transaction";
}

// A record an earlier program numbered (its number not kept yet) is
// removed: the other workstation tries to take the lock after the number is
// kept, before the DELETE. Either both were stored, or neither.
TEST_F(KeptNumbers, ARemovalKeepsTheNumberOnlyWithTheRecordGone) {
  Table& t = table(members());
  ASSERT_EQ(t.open(), 0);
  OtherWorkstation other(folder_ / "Varneta.dat");
  ASSERT_TRUE(other.run("INSERT INTO SOCIOS (Codigo, Nombre) VALUES (12, 'Beto')"))
      << other.error();
  ASSERT_EQ(kept(other), std::nullopt);
  prime(t, 12, "");
  ASSERT_EQ(t.fetch(0), Fetch::Found);
  int answer = 0;
  {
    BetweenStatements between([](const std::string& sql) { return startsWith(sql, "DELETE"); },
                              [&] { other.holdWriteLock(); });
    answer = t.remove();
  }
  other.release();
  if (answer == 0) {
    EXPECT_EQ(stored(t), 0);
    EXPECT_EQ(kept(other), 12);
  } else {
    EXPECT_EQ(answer, error::FileLocked);
    EXPECT_EQ(stored(t), 1);
    EXPECT_EQ(kept(other), std::nullopt) << "held, yet the number was kept";
  }
  // Held or not, the record is removed once the file is free.
  if (answer != 0) {
    EXPECT_EQ(t.remove(), 0);
  }
  EXPECT_EQ(stored(t), 0);
  EXPECT_EQ(kept(other), 12);
}

}  // namespace
}  // namespace rt::testing
