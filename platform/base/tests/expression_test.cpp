/*
 * Compiles filter expressions against a BindingTable whose names point into a record buffer, a
 * string, an int and a text callback, then checks matches(), the errors broken expressions report,
 * and the whole-number range rangeOf reads off a numeric name. The fixture binds every name once,
 * and tests then rewrite only the bound memory through fill or setText. FollowsTheBoundRecords and
 * WindowLocalsAgainstRecordFields show that a compiled expression sees current values on each
 * matches() call, without recompiling.
 */
#include "platform/base/expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"

namespace {

// A record buffer as the table layer keeps it: fixed, space-padded text.
struct Patient {
  // No terminating NUL: setText fills all 30 bytes, so the binding passes the size along with the
  // address.
  char Nombre[30];
  std::int32_t Cod_Paciente;
  // One byte wide, unlike the 32-bit fields; fill casts into it, so an inactive value above 255
  // would wrap.
  std::uint8_t Inactivo;
  std::int32_t Fecha_Nacim;
  char NroDoc[10];
};

// fixedWidth pads with spaces or cuts to size, and memcpy copies exactly size bytes. For example,
// "Mariana" in the 30-byte name leaves 7 letters and 23 spaces.
void setText(char* field, std::size_t size, std::string_view value) {
  const std::string padded = rt::fixedWidth(value, size);
  std::memcpy(field, padded.data(), size);
}

struct ExpressionCase {
  const char* expression;
  bool expected;
};

class Expressions : public ::testing::Test {
 protected:
  // Every binding keeps an address inside this fixture, or a lambda capturing this, so the table
  // is valid only while the fixture lives.
  Expressions() {
    names.bind("PAC:Nombre", rt::Binding::textAt(pac.Nombre, sizeof pac.Nombre));
    names.bind("PAC:Cod_Paciente", rt::Binding::numberAt(&pac.Cod_Paciente));
    names.bind("PAC:Inactivo", rt::Binding::numberAt(&pac.Inactivo));
    names.bind("PAC:Fecha_Nacim", rt::Binding::numberAt(&pac.Fecha_Nacim));
    names.bind("PAC:NroDoc", rt::Binding::textAt(pac.NroDoc, sizeof pac.NroDoc));
    names.bind("PAC:Notas", rt::Binding::textAt(&notes));
    names.bind("GLO:Nivel_Usuario_Logueado", rt::Binding::numberAt(&level));
    // Read through a callback rather than an address, so the value is whatever operation holds
    // when the binding is asked.
    names.bind("Operacion", rt::Binding::text([this] { return std::string_view(operation); }));
    fill("María GARCÍA"_cp, 7, 0, 82090 - 40 * 365, "12345678");
  }
  void fill(std::string_view name, int code, int inactive, int born, std::string_view doc) {
    setText(pac.Nombre, sizeof pac.Nombre, name);
    pac.Cod_Paciente = code;
    pac.Inactivo = static_cast<std::uint8_t>(inactive);
    pac.Fecha_Nacim = born;
    setText(pac.NroDoc, sizeof pac.NroDoc, doc);
  }
  // Compiles afresh on each call. A failed compile is reported with its code and position, and
  // matches() is still returned, which is false for a broken expression.
  bool eval(std::string_view text) {
    rt::FilterExpression e(text, names);
    EXPECT_TRUE(e.compiled()) << text << ": " << e.error().code << " at " << e.error().position;
    return e.matches();
  }

  Patient pac{};
  std::string notes = "Alérgico a la penicilina"_cp;
  int level = 9;
  std::string operation = "Alta";
  rt::BindingTable names;
};

// Names resolve in any case, while text comparisons keep case. In "María GARCÍA" a lowercase a
// sits at 2 and 5 and the clipped text ends at 12, so INSTRING with step -1 from 30 scans
// backwards and finds 5. SUB from -3 takes positions 10 to 12. "12345678" > '9' holds only because
// both sides look numeric; compared as text it would sort lower.
TEST_F(Expressions, OperatorsFunctionsAndBindings) {
  const ExpressionCase cases[] = {
      {"PAC:Inactivo = 0", true},
      {"pac:inactivo = 1", false},
      {"NOT PAC:Inactivo = 1", true},
      {"PAC:Cod_Paciente = 7 AND GLO:Nivel_Usuario_Logueado >= 9", true},
      {"PAC:Cod_Paciente = 8 OR PAC:Cod_Paciente <> 7", false},
      {"PAC:Cod_Paciente = 8 OR (PAC:Cod_Paciente > 6 AND PAC:Cod_Paciente < 7.5)", true},
      {"NOT (PAC:Cod_Paciente = 7 OR PAC:Cod_Paciente = 8)", false},
      {"PAC:Nombre = 'María GARCÍA'"_cp, true},  // trailing spaces do not count
      {"PAC:Nombre = 'maría garcÍa'"_cp, false},
      {"UPPER(PAC:Nombre) = 'MARÍA GARCÍA'"_cp, true},
      {"CLIP(PAC:Nombre) & '|' = 'María GARCÍA|'"_cp, true},
      {"PAC:Nombre & '|' = 'María GARCÍA|'"_cp, false},
      {"PAC:Cod_Paciente & 'x' = '7x'", true},
      {"SUB(PAC:Nombre, 1, 3) = 'Mar'", true},
      {"SUB(CLIP(PAC:Nombre), -3, 3) = 'CÍA'"_cp, true},
      {"SUB(PAC:Nombre, 40, 3) = ''", true},
      {"INSTRING('GARC', PAC:Nombre, 1, 1) = 7", true},
      {"INSTRING('a', PAC:Nombre, 1, 3) = 5", true},
      {"INSTRING('a', CLIP(PAC:Nombre), -1, 30) = 5", true},
      {"INSTRING('XYZ', PAC:Nombre) = 0", true},
      {"INSTRING('pen', PAC:Notas)", true},
      {"YEAR(PAC:Fecha_Nacim) = 1985 AND MONTH(PAC:Fecha_Nacim) = 10 AND DAY(PAC:Fecha_Nacim) = 9",
       true},
      {"YEAR(0) = 0", true},
      // Texts that look numeric compare as numbers, others in the collation.
      {"PAC:NroDoc = 12345678", true},
      {"PAC:NroDoc > '9'", true},
      {"PAC:Nombre > 5", true},
      {"'ÑANDÚ' < 'OSO'"_cp, true},
      {"'ÑANDÚ' > 'NUTRIA'"_cp, true},
      {"'O''Brien' = 'O' & '''' & 'Brien'", true},
      {"Operacion = 'Alta'", true},
      {"GLO:NIVEL_USUARIO_LOGUEADO = '9'", true},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

// Mode 17 matches wildcards ignoring case, and 1 keeps case. With mode 0 the star in 'Mari*' is
// taken literally. The field's trailing padding does not block a whole-value match, yet 'ana'
// without stars must cover the whole value.
TEST_F(Expressions, MatchModes) {
  fill("Mariana", 1, 0, 0, "");
  const ExpressionCase cases[] = {
      {"MATCH(PAC:Nombre,'*ana*',17)", true},   {"MATCH(PAC:Nombre,'*ANA*',17)", true},
      {"MATCH(PAC:Nombre,'*ANA*',1)", false},   {"MATCH(PAC:Nombre,'*ana*')", true},
      {"MATCH(PAC:Nombre,'Mar?ana',17)", true}, {"MATCH(PAC:Nombre,'Mar?na',17)", false},
      {"MATCH(PAC:Nombre,'M*a*n*a',1)", true},  {"MATCH(PAC:Nombre,'ana',17)", false},
      {"MATCH(PAC:Nombre,'MARIANA',16)", true}, {"MATCH(PAC:Nombre,'Mari*',0)", false},
      {"MATCH(PAC:Nombre,'Mariana',0)", true},  {"MATCH(PAC:Cod_Paciente,'1',17)", true},
      {"MATCH(PAC:Nombre,'*',17)", true},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
  // The locale's case mapping folds accented letters too.
  fill("GARCÍA, José"_cp, 2, 0, 0, "");
  EXPECT_TRUE(eval("MATCH(PAC:Nombre,'*garcía*',17)"_cp));
  EXPECT_TRUE(eval("MATCH(PAC:Nombre,'*JOSÉ',17)"_cp));
  // Case folding maps Í to í but keeps the accent, so GARCIA without it finds nothing.
  EXPECT_FALSE(eval("MATCH(PAC:Nombre,'*GARCIA*',17)"));
}

// Both expressions compile once, before the loop, and each fill changes the row they see. Rows 0
// and 3 are active, and rows 0 and 2 hold GARCIA in some case, giving "03" and "02".
TEST_F(Expressions, FollowsTheBoundRecords) {
  rt::FilterExpression active("PAC:Inactivo = 0", names);
  rt::FilterExpression search("MATCH(PAC:Nombre,'*GARCIA*',17)", names);
  const struct {
    const char* name;
    int inactive;
  } rows[] = {{"Garcia, Ana", 0}, {"Perez, Juan", 1}, {"GARCIA LOPEZ", 1}, {"Lopez", 0}};
  std::string activeRows, foundRows;
  for (int i = 0; i < 4; ++i) {
    fill(rows[i].name, i, rows[i].inactive, 0, "");
    if (active.matches()) activeRows += std::to_string(i);
    if (search.matches()) foundRows += std::to_string(i);
  }
  EXPECT_EQ(activeRows, "03");
  EXPECT_EQ(foundRows, "02");
}

// Uses a table of its own and sets savedProcedure only after compiling, so the comparison of two
// bound names follows a field changed later.
TEST_F(Expressions, WindowLocalsAgainstRecordFields) {
  char procedure[50] = {};
  char savedProcedure[50] = {};
  rt::BindingTable scope;
  scope.bind("Kov_C:EProcedure", rt::Binding::textAt(savedProcedure, sizeof savedProcedure));
  scope.bind("L:Procedure", rt::Binding::textAt(procedure, sizeof procedure));
  setText(procedure, sizeof procedure, "ExaminarPacientes");
  rt::FilterExpression filter("(Kov_C:EProcedure = L:Procedure)", scope);
  ASSERT_TRUE(filter.compiled());
  setText(savedProcedure, sizeof savedProcedure, "ExaminarPacientes");
  EXPECT_TRUE(filter.matches());
  setText(savedProcedure, sizeof savedProcedure, "ExaminarMedicos");
  EXPECT_FALSE(filter.matches());
}

// Positions count from 1. A missing operand after "PAC:Inactivo = " is reported at 16, one past
// its 15 characters, and pac:nada at 22, where it starts. Bad function arguments report 1. Code
// 800 has an empty name; 801 gives the unknown name as written.
TEST_F(Expressions, BrokenExpressionsMatchNothingAndSayWhy) {
  struct Case {
    const char* expression;
    int code;
    std::size_t position;
    const char* name;
  };
  const Case cases[] = {
      {"PAC:Inactivo = ", 800, 16, ""},
      {"PAC:Inactivo == 0", 800, 15, ""},
      {"(PAC:Inactivo = 0", 800, 18, ""},
      {"PAC:Inactivo = 0)", 800, 17, ""},
      {"PAC:Nombre = 'abc", 800, 14, ""},
      {"MATCH(PAC:Nombre)", 800, 1, ""},
      {"MATCH(PAC:Nombre,'a*',2)", 800, 1, ""},
      {"LEFT(PAC:Nombre) = 'a'", 800, 1, ""},
      {"PAC:Inactivo = 0 AND", 800, 21, ""},
      {"PAC:Inactivo = 0 # 1", 800, 18, ""},
      {"PAC:Inactivo = 0 AND pac:nada = 1", 801, 22, "pac:nada"},
      {"CON:Fecha >= 82000", 801, 1, "CON:Fecha"},
  };
  for (const Case& c : cases) {
    rt::FilterExpression e(c.expression, names);
    EXPECT_FALSE(e.compiled()) << c.expression;
    EXPECT_FALSE(e.matches()) << c.expression;
    EXPECT_EQ(e.error().code, c.code) << c.expression;
    EXPECT_EQ(e.error().position, c.position) << c.expression;
    EXPECT_EQ(e.error().name, c.name) << c.expression;
    EXPECT_EQ(e.error().text, rt::expressionErrorText(c.code)) << c.expression;
  }
  EXPECT_EQ(rt::cp1252ToUtf8(rt::expressionErrorText(800)),
            "La expresi\u00f3n no es sint\u00e1cticamente correcta");
  EXPECT_EQ(rt::cp1252ToUtf8(rt::expressionErrorText(801)), "No se encontr\u00f3 la variable");
}

// Nesting 5000 deep, by parentheses or by NOT, is refused with 800. A flat chain of 20000 ORs
// still compiles, and it matches through its term for 7.
TEST_F(Expressions, DeepNestingIsRefusedAndLongRunsStayFlat) {
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  rt::FilterExpression nested(deep, names);
  EXPECT_EQ(nested.error().code, 800);
  std::string nots;
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  EXPECT_EQ(rt::FilterExpression(nots + "1", names).error().code, 800);
  std::string run = "PAC:Cod_Paciente = 0";
  for (int i = 1; i < 20000; ++i) run += " OR PAC:Cod_Paciente = " + std::to_string(i);
  rt::FilterExpression longRun(run, names);
  ASSERT_TRUE(longRun.compiled());
  EXPECT_TRUE(longRun.matches());
  EXPECT_TRUE(eval("((((PAC:Cod_Paciente = 7))))"));
}

// Only blanks: the expression compiles and lets every record through.
TEST_F(Expressions, BlankExpressionSetsNoCondition) {
  rt::FilterExpression blank("   ", names);
  EXPECT_TRUE(blank.compiled());
  EXPECT_TRUE(blank.matches());
}

// The stretch of whole numbers a numeric name is held to: only comparisons
// with a number joined by AND at the top count. Every record outside the
// stretch is one the expression refuses (the other conditions held true).
TEST_F(Expressions, RangeOfANumericNameFromTheTopLevelComparisons) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  struct RangeCase {
    const char* expression;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
  };
  // A bound on a fraction moves inward to a whole number: > 99.5 gives 100 and < 201.5 gives 201.
  // = 7.5 gives low 8 above high 7, which no value fills. An open side stays at the int64 extreme.
  // OR, NOT, <>, a name or text opposite, or a blank or broken expression give no range.
  const RangeCase cases[] = {
      {"PAC:Fecha_Nacim >= 100 AND PAC:Fecha_Nacim <= 200", std::pair{100, 200}},
      {"(pac:fecha_nacim > 99.5) AND (PAC:Inactivo = 0 AND 200 >= PAC:Fecha_Nacim)",
       std::pair{100, 200}},
      {"PAC:Fecha_Nacim > 99 AND PAC:Fecha_Nacim < 201.5", std::pair{100, 201}},
      {"10 < PAC:Fecha_Nacim AND PAC:Inactivo = 0", std::pair{11, kMost}},
      {"PAC:Fecha_Nacim = 7", std::pair{7, 7}},
      {"PAC:Fecha_Nacim = 7.5", std::pair{8, 7}},
      {"PAC:Fecha_Nacim >= 9 AND PAC:Fecha_Nacim <= 3", std::pair{9, 3}},
      {"PAC:Fecha_Nacim <= 3", std::pair{kLeast, 3}},
      {"PAC:Fecha_Nacim < 10 OR PAC:Fecha_Nacim > 20", std::nullopt},
      {"NOT PAC:Fecha_Nacim < 10", std::nullopt},
      {"PAC:Fecha_Nacim <> 10", std::nullopt},
      {"PAC:Fecha_Nacim >= PAC:Cod_Paciente", std::nullopt},
      {"PAC:Fecha_Nacim >= '100'", std::nullopt},
      {"PAC:Cod_Paciente = 7", std::nullopt},
      {"PAC:NroDoc = 5", std::nullopt},
      {"", std::nullopt},
      {"PAC:Fecha_Nacim >=", std::nullopt},
  };
  for (const RangeCase& c : cases) {
    const rt::FilterExpression e(c.expression, names);
    const std::optional<rt::WholeRange> range = e.rangeOf("PAC:Fecha_Nacim");
    ASSERT_EQ(range.has_value(), c.range.has_value()) << c.expression;
    if (!range) continue;
    EXPECT_EQ(range->low, c.range->first) << c.expression;
    EXPECT_EQ(range->high, c.range->second) << c.expression;
    std::vector<std::int64_t> outside;
    // The extremes are skipped so that low - 1 and high + 1 cannot overflow.
    if (range->low != kLeast) outside.push_back(range->low - 1);
    if (range->high != kMost) outside.push_back(range->high + 1);
    for (std::int64_t value : outside) {
      // Code 7 and an active record keep the other conditions true, so only the birth value can
      // fail the match; every value tried fits in an int.
      fill("Ana", 7, 0, static_cast<int>(value), "1");
      EXPECT_FALSE(e.matches()) << c.expression << " with " << value;
    }
  }
}

}  // namespace
