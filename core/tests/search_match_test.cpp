// What the database lets through when it tests a searched column before the
// records are loaded is exactly what the search's MATCH accepts on the loaded
// buffers: case and accents as the program's collation (Ñ/ñ, an accented
// word), a date column, a column of a joined table, patterns that a zero
// number or an empty text meets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/shapes/list_search.h"
#include "core/tables/clinical_tables.h"
#include "core/testing/practice_folder.h"
#include "platform/base/cp_literal.h"
#include "platform/base/expression.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/record_names.h"
#include "platform/data/table.h"
#include "platform/data/view.h"

namespace core {
namespace {

class SearchMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        core::testing::openFreshPractice("search-match", folder_, core::testing::Tables::AllOpen));
    const char* const names[] = {"PEÑA, Ana"_cp,    "peña, luis"_cp,   "Pena, Olga",
                                 "Ibáñez, Inés"_cp, "IBAÑEZ, RAÚL"_cp, "Ibanez, Juan"};
    for (int p = 1; p <= 6; ++p) {
      Pacientes::table().clear();
      PAC().Cod_Paciente = static_cast<std::uint16_t>(p);
      PAC().Nombre = names[p - 1];
      ASSERT_EQ(Pacientes::table().add(), 0);
    }
    const char* const reasons[] = {"Niño con tos"_cp, "NIÑO CON FIEBRE"_cp, "Nino sano",
                                   "Revisión"_cp,     "REVISIÓN ANUAL"_cp,  "revision"};
    for (int c = 1; c <= 12; ++c) {
      Consultas::table().clear();
      CON().Cod_Consulta = static_cast<std::uint32_t>(c);
      CON().Cod_Paciente = static_cast<std::uint16_t>(1 + c % 7);  // 7: no such patient
      CON().Fecha = 82013 + c % 4;
      CON().Motivo = reasons[c % 6];
      ASSERT_EQ(Consultas::table().add(), 0);
    }
    // Values a pattern may meet as zero or empty: a one-letter reason, no
    // reason, no patient.
    for (const char* reason : {"X", ""}) {
      Consultas::table().clear();
      CON().Cod_Consulta =
          static_cast<std::uint32_t>(Consultas::table().records().number().value() + 1);
      CON().Fecha = 82020;
      CON().Motivo = reason;
      ASSERT_EQ(Consultas::table().add(), 0);
    }
  }
  void TearDown() override {
    closeAllTables();
    rt::closeDatabase();
  }

  // The consultations, by date, that the expression accepts: every record
  // loaded, or only those the database lets through for the column. With
  // `restarts`, the walk's statement is reset after every read, as at each
  // suspend of a search, and seeks again from its last key.
  std::vector<std::int64_t> found(const std::string& expression, bool databaseTests,
                                  bool expressionToo = true,
                                  std::int64_t run = rt::View::kJoinedRun,
                                  const std::function<void()>& between = {},
                                  bool restarts = false) {
    rt::View view(Consultas::def(), Consultas::CON05);
    view.join(Pacientes::def(), Pacientes::PAS_001,
              {Consultas::def().fieldIndex("CON:Cod_Paciente")});
    const rt::RecordNames names({&Consultas::def(), &Pacientes::def()});
    const rt::FilterExpression condition(expression, names);
    EXPECT_EQ(condition.error().code, 0) << expression;
    view.setToStart();
    if (databaseTests) {
      const std::optional<MatchParts> parts = matchParts(expression);
      EXPECT_TRUE(parts && view.setMatchTest(parts->field, parts->value, parts->mode, between, run))
          << expression;
    }
    std::vector<std::int64_t> ids;
    for (rt::Step read; (read = view.next()) != rt::Step::End;) {
      if (restarts) rt::resetTableStatements();
      if (read == rt::Step::StillLooking) continue;
      EXPECT_EQ(read, rt::Step::Record);
      if (read != rt::Step::Record) break;
      if (!expressionToo || condition.matches()) ids.push_back(CON().Cod_Consulta);
    }
    return ids;
  }

  std::filesystem::path folder_;
};

TEST_F(SearchMatchTest, TheDatabaseLetsThroughWhatTheSearchFinds) {
  const struct {
    const char* field;
    const char* typed;
    const char* picture;
    std::size_t expected;
  } cases[] = {
      {"CON:Motivo", "niño"_cp, "@s120", 4},      // NIÑO and Niño, not Nino
      {"CON:Motivo", "revisión"_cp, "@s120", 4},  // the accented word in either case
      {"CON:Motivo", "revision", "@s120", 2},
      {"CON:Motivo", "n?ño*"_cp, "@s120", 4},
      {"CON:Fecha", "14/07/2025", "@d17", 3},  // day 82013
      {"PAC:Nombre", "peña"_cp, "@s90", 3},
      {"PAC:Nombre", "IBÁÑEZ"_cp, "@s90", 2},
      {"PAC:Nombre", "o'hara", "@s90", 0},
      // Patterns that a zero number or an empty text meets too.
      {"CON:Motivo", "?", "@s120", 1},
      {"CON:Motivo", "*", "@s120", 14},
      {"CON:Cod_Paciente", "0", "@n6", 2},
      {"CON:Cod_Paciente", "?", "@n6", 14},
  };
  for (const auto& c : cases) {
    const std::string expression = matchExpression(c.field, searchValue(c.typed, c.picture));
    const std::vector<std::int64_t> everyRecord = found(expression, false);
    EXPECT_EQ(everyRecord.size(), c.expected) << expression;
    EXPECT_EQ(found(expression, true, false), everyRecord) << expression;
    // The same when the walk starts again from its last key after each read,
    // as a search does after each of its slices and at F3, the joined
    // table's records read all at once or a few at a time.
    for (const std::int64_t run : {rt::View::kJoinedRun, std::int64_t{1}, std::int64_t{5}}) {
      EXPECT_EQ(found(expression, true, false, run, {}, true), everyRecord)
          << expression << " restarted, run " << run;
    }
  }
}

// What is typed reaches the database as typed: a pattern holding the text
// the walk numbers its joined set by is never taken for that set.
TEST_F(SearchMatchTest, APatternHoldingTheSetsNameIsSearchedAsTyped) {
  Consultas::table().clear();
  CON().Cod_Consulta = 99;
  CON().Fecha = 82030;
  CON().Motivo = "control:set de rutina";
  ASSERT_EQ(Consultas::table().add(), 0);
  const std::string expression = matchExpression("CON:Motivo", searchValue("*:set*", "@s120"));
  const std::vector<std::int64_t> everyRecord = found(expression, false);
  ASSERT_EQ(everyRecord, std::vector<std::int64_t>{99});
  EXPECT_EQ(found(expression, true, false), everyRecord);
  EXPECT_EQ(found(expression, true, false, rt::View::kJoinedRun, {}, true), everyRecord);
}

// The joined table's matching records are read a run of its record numbers
// at a time, the caller called between runs (where statements may be reset,
// as at a suspend): the database lets through the same consultations
// whatever the run's length.
TEST_F(SearchMatchTest, AJoinedTableIsReadARunOfItsRecordsAtATime) {
  for (const char* typed : {"peña"_cp, "IBÁÑEZ"_cp, "o'hara", "a"}) {
    const std::string expression = matchExpression("PAC:Nombre", searchValue(typed, "@s90"));
    const std::vector<std::int64_t> everyRecord = found(expression, false);
    for (const std::int64_t run : {1, 2, 4, 6, 7}) {
      int calls = 0;
      EXPECT_EQ(found(expression, true, false, run,
                      [&calls] {
                        ++calls;
                        rt::resetTableStatements();
                      }),
                everyRecord)
          << expression << " run " << run;
      EXPECT_EQ(calls, (6 + run - 1) / run - 1) << "six patients, run " << run;
    }
  }
}

TEST_F(SearchMatchTest, AJoinedTableIsNotAskedForWhatItsClearBufferMeets) {
  // Consultations 13 and 14 have no patient: their joined buffer is clear,
  // which the database cannot see.
  rt::View view(Consultas::def(), Consultas::CON05);
  view.join(Pacientes::def(), Pacientes::PAS_001,
            {Consultas::def().fieldIndex("CON:Cod_Paciente")});
  EXPECT_FALSE(view.setMatchTest("PAC:Nombre", "*", 17));
  EXPECT_FALSE(view.setMatchTest("PAC:Cod_Paciente", "0", 17));
}

TEST(SearchExpressionParts, BackFromTheExpression) {
  const auto parts = matchParts("MATCH(PAC:Nombre,'*O''Brien*',17)");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->field, "PAC:Nombre");
  EXPECT_EQ(parts->value, "*O'Brien*");
  EXPECT_EQ(parts->mode, 17);
  for (const char* other : {"MATCH(PAC:Nombre,'a'b',17)", "MATCH(PAC:Nombre,'ab',1)",
                            "PAC:Nombre = 'ab'", "MATCH(PAC:Nombre',17)"}) {
    EXPECT_FALSE(matchParts(other)) << other;
  }
}

}  // namespace
}  // namespace core
