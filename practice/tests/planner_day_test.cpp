// The planner's day built from a sheet and appointments, without windows or
// tables: slot counts and numbers, the break with its separators, merging,
// over-bookings, the attention orders, colours and the warning line.
#include "practice/planner_day.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame/globals.h"
#include "platform/base/cp_literal.h"

namespace practice {
namespace {

// Times of day in the tables' units: 6000 per minute, 360000 per hour, plus one, so at(8, 0) is
// 2880001.
constexpr std::int32_t at(int hour, int minute) { return hour * 360000 + minute * 6000 + 1; }
// A length in the same units, also plus one: minutes(20) is 120001, the slot length used by the
// sheet and the bookings below.
constexpr std::int32_t minutes(int m) { return m * 6000 + 1; }
// A row's start as the planner shows it ("@t7": hours and minutes).
std::string shown(std::int32_t time) {
  // Drops the one and divides by a minute: at(11, 40) = 4200001 gives 700 minutes, shown as 11:40.
  // The extra one that each added length carries is lost in the division.
  const int m = (time - 1) / 6000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", m / 60, m % 60);
  return text;
}

// A sheet with code 7; afternoon times of 0 mean the day has no afternoon.
DaySheet sheet(std::int32_t in1, std::int32_t out1, std::int32_t in2 = 0, std::int32_t out2 = 0,
               int slotMinutes = 20) {
  return DaySheet{7, minutes(slotMinutes), in1, out1, in2, out2};
}

// A booked appointment of 20 minutes for patient 100 + code, named after its code. Its number
// picks the row: n * 1000 is slot n of the day, and a number in between is an over-booking after
// the slot below it.
DayAppointment booked(std::uint32_t code, std::uint32_t number, std::string type = "TUR") {
  DayAppointment a;
  a.Cod_Turno = code;
  a.Cod_Paciente = 100 + code;
  a.patientName = "Paciente " + std::to_string(code);
  a.Nro_Absoluto = number;
  a.Tipo = std::move(type);
  a.Duracion = minutes(20);
  return a;
}

// Builds the day for physician 3 and keeps its own copy of the queue QTU() holds afterwards, so
// later builds in the same test leave rows unchanged.
struct Day {
  PlannerDay state;
  DayNotice notice;
  std::vector<DayRow> rows;
  explicit Day(const DayInput& input, std::int32_t date = 90000) {
    state.Cod_Medico = 3;
    state.FechaTurno = date;
    notice = ArmarPlanillaDia(state, input);
    rows = QTU();
  }
  std::vector<std::uint32_t> numbers() const {
    std::vector<std::uint32_t> out;
    for (const DayRow& r : rows) out.push_back(r.NRO_ABSOLUTO);
    return out;
  }
  int count(const std::string& type) const {
    int n = 0;
    for (const DayRow& r : rows) n += r.TIPOTURNO == type;
    return n;
  }
  // Returns the first row with that number. The throw turns a missing row into a test failure
  // instead of a bad reference.
  const DayRow& number(std::uint32_t n) const {
    for (const DayRow& r : rows)
      if (r.NRO_ABSOLUTO == n) return r;
    throw std::runtime_error("no row " + std::to_string(n));
  }
};

// Slots of 20 minutes fit while they end by the shift's exit. 08:00 to 12:00 holds 12, the last at
// 11:40. With an exit at 11:59, a slot at 11:40 would end at 12:00, so 11 remain. An afternoon of
// 14:00 to 17:59 adds 11 more, for 23; an afternoon with no exit adds none.
TEST(PlannerDay, SlotCountsFollowTheSheet) {
  struct Case {
    const char* name;
    DaySheet sheet;
    int slotCount;
    const char* lastSlot;
  } cases[] = {
      {"morning 08:00-12:00", sheet(at(8, 0), at(12, 0)), 12, "11:40"},
      {"morning ending 11:59", sheet(at(8, 0), at(11, 59)), 11, "11:20"},
      // The afternoon adds 600 to its time where the morning adds 1.
      {"plus afternoon 14:00-17:59", sheet(at(8, 0), at(11, 59), at(14, 0), at(17, 59)), 23,
       "17:40"},
      {"afternoon entry without exit", sheet(at(8, 0), at(12, 0), at(14, 0), 0), 12, "11:40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No holiday and no appointments, so every TUR row is a free slot.
    Day day({{}, c.sheet, {}});
    EXPECT_EQ(day.count("TUR"), c.slotCount);
    std::int32_t last = 0;
    for (const DayRow& r : day.rows)
      if (r.TIPOTURNO == "TUR") last = std::max(last, r.HORA);
    EXPECT_EQ(shown(last), c.lastSlot);
    EXPECT_EQ(GLO::CodPlanilla, 7u);
  }
}

// Slot numbers run from 1000 to 12000 by thousands. The one appointment's co-payment lands in the
// second subtotal, not the first, even on a day without an afternoon.
TEST(PlannerDay, MorningOnlyNumbersSlotsAndCountsCoPaymentsInTheSecondSubtotal) {
  DayAppointment a = booked(1, 2000);
  a.Coseguro = 1250;
  Day day({{}, sheet(at(8, 0), at(12, 0)), {a}});
  std::vector<std::uint32_t> expected;
  for (std::uint32_t n = 1; n <= 12; ++n) expected.push_back(n * 1000);
  EXPECT_EQ(day.numbers(), expected);
  // Separators and the break appear only when there is an afternoon.
  EXPECT_EQ(day.count("LIB") + day.count("XXX"), 0);
  EXPECT_EQ(day.state.SubTotal1Coseguro, 0);
  EXPECT_EQ(day.state.SubTotal2Coseguro, 1250);
  EXPECT_EQ(day.state.TotalCoseguro, 1250);
}

TEST(PlannerDay, TheBreakShowsBetweenTwoSeparators) {
  DayAppointment morning = booked(1, 1000), afternoon = booked(2, 14000);
  morning.Coseguro = 500;
  afternoon.Coseguro = 700;
  Day day({{}, sheet(at(8, 0), at(12, 0), at(14, 0), at(18, 0)), {morning, afternoon}});
  // 12 morning slots, then separator, break and separator, then 12 afternoon slots.
  ASSERT_EQ(day.rows.size(), 12u + 3u + 12u);
  // Time order: ... 11:40 slot, separator, break, separator, 14:00 slot.
  const DayRow& first = day.rows[12];
  const DayRow& pause = day.rows[13];
  const DayRow& second = day.rows[14];
  EXPECT_EQ(first.TIPOTURNO, "XXX");
  // The three rows take numbers between the last morning slot 12000 and the first afternoon slot
  // 14000, so ordering by number keeps time order. Each separator lasts one minute: 12:00 to
  // 12:01, then the break from 12:01 to 13:59, then the second separator from 13:59 to 14:00.
  EXPECT_EQ(first.NRO_ABSOLUTO, 12999u);
  EXPECT_EQ(shown(first.HORA), "12:00");
  EXPECT_EQ(pause.TIPOTURNO, "LIB");
  EXPECT_EQ(pause.NRO_ABSOLUTO, 13000u);
  EXPECT_EQ(shown(pause.HORA), "12:01");
  EXPECT_EQ(second.TIPOTURNO, "XXX");
  EXPECT_EQ(second.NRO_ABSOLUTO, 13001u);
  EXPECT_EQ(shown(second.HORA), "13:59");
  EXPECT_EQ(day.rows[15].NRO_ABSOLUTO, 14000u);
  EXPECT_EQ(shown(day.rows[15].HORA), "14:00");
  EXPECT_EQ(day.rows.back().NRO_ABSOLUTO, 25000u);
  // Separator, break and separator cover the break exactly.
  EXPECT_EQ(first.HORA + first.DURACION + pause.DURACION + second.DURACION, day.rows[15].HORA);
  // INDICE is the row's position counted from 1.
  for (std::size_t i = 0; i < day.rows.size(); ++i) EXPECT_EQ(day.rows[i].INDICE, i + 1);
  EXPECT_EQ(day.state.SubTotal1Coseguro, 500);
  EXPECT_EQ(day.state.SubTotal2Coseguro, 700);
  // 12632256 is 0xC0C0C0, the grey of the separators; the break's cell background is 0.
  EXPECT_EQ(first.colours[kCellHora].NORMALBG, 12632256);
  EXPECT_EQ(pause.colours[kCellHora].NORMALBG, 0);
}

// Slot 3000 runs from 08:40 to 09:00, so the 30-minute over-booking 3001 starts at 09:00. Every
// later morning slot moves by 30 minutes: 4000 at 09:30 instead of 09:00, and the morning's
// separator at 12:30. The break absorbs the shift, because the afternoon keeps its 14:00 start.
TEST(PlannerDay, AnOverBookingPushesTheRestOfTheMorningIntoTheBreak) {
  DayAppointment extra = booked(1, 3001, "STU");
  extra.Duracion = minutes(30);
  Day day({{}, sheet(at(8, 0), at(12, 0), at(14, 0), at(18, 0)), {extra}});
  EXPECT_EQ(shown(day.number(3001).HORA), "09:00");  // where row 3000 ends
  EXPECT_EQ(shown(day.number(4000).HORA), "09:30");
  EXPECT_EQ(shown(day.number(12999).HORA), "12:30");  // the break starts later ...
  EXPECT_EQ(shown(day.number(13001).HORA), "13:59");  // ... and still ends at 14:00
  EXPECT_EQ(shown(day.number(14000).HORA), "14:00");
}

// Eight 20-minute over-bookings after slot 12000 end the morning at 12:00 + 160 = 14:40, past the
// 13:00 afternoon start. The separators are dropped, the break keeps its row with length 0 at
// 14:40, and the afternoon starts there instead of at 13:00.
TEST(PlannerDay, OverBookingsPastTheBreakNeverTurnTheClockBack) {
  std::vector<DayAppointment> extras;
  for (std::uint32_t i = 1; i <= 8; ++i) {
    DayAppointment a = booked(i, 12000 + i, "STU");
    a.Duracion = minutes(20);
    extras.push_back(a);
  }
  // A one-hour break overrun by 160 minutes of over-bookings.
  Day day({{}, sheet(at(8, 0), at(12, 0), at(13, 0), at(15, 0)), extras});
  EXPECT_EQ(day.count("XXX"), 0);
  const DayRow& pause = day.number(13000);
  EXPECT_EQ(pause.DURACION, 0);
  EXPECT_EQ(shown(pause.HORA), "14:40");
  EXPECT_EQ(shown(day.number(14000).HORA), "14:40");
  std::int32_t previous = 0;
  for (const DayRow& row : day.rows) {
    // Times never decrease down the rows.
    EXPECT_GE(row.HORA, previous);
    previous = row.HORA;
  }
}

TEST(PlannerDay, AppointmentsMergeIntoTheirSlots) {
  DayAppointment walkIn = booked(1, 2000);
  // A walk-in has no patient code, so its row shows the appointment's own name and phone.
  walkIn.Cod_Paciente = 0;
  walkIn.patientName.reset();
  walkIn.Nombre = "Sin ficha";
  walkIn.Telefono = "4444";
  DayAppointment lost = booked(2, 77000);  // the sheet changed: no such slot
  DayAppointment gone = booked(3, 4000);
  gone.patientName.reset();  // the patient record no longer exists
  gone.consultation = 55;
  // Two workstations booked one free slot: both show.
  DayAppointment twiceA = booked(4, 5000), twiceB = booked(5, 5000);
  twiceA.consultation = 91;
  Day day({{}, sheet(at(8, 0), at(12, 0)), {walkIn, lost, gone, twiceA, twiceB}});
  // 12 slots plus two extra rows: 77000, which matches no slot, and the second booking on 5000.
  // The other bookings merge into their slots.
  EXPECT_EQ(day.rows.size(), 12u + 2u);
  EXPECT_EQ(day.number(2000).NOMBRE, "Sin ficha");
  EXPECT_EQ(day.number(2000).TELEFONO, "4444");
  EXPECT_EQ(day.number(77000).COD_TURNO, 2u);
  // A patient that is not found leaves the name blank but keeps the consultation.
  EXPECT_EQ(day.number(4000).NOMBRE, "");
  EXPECT_EQ(day.number(4000).COD_CONSULTA, 55u);
  int atFive = 0;
  for (const DayRow& r : day.rows) {
    if (r.NRO_ABSOLUTO != 5000) continue;
    ++atFive;
    // The consultation belongs to appointment 4's row only; the other row on 5000 shows none.
    EXPECT_EQ(r.COD_CONSULTA, r.COD_TURNO == 4 ? 91u : 0u) << "row of appointment " << r.COD_TURNO;
  }
  EXPECT_EQ(atFive, 2);
}

// next is GLO::ProximoTurno and highest is GLO::MaxOrdenAtencion. Order 0 with a consultation
// leaves next at 1. Orders 1 and 2 with consultations give next 3, and 3 is the highest. A
// walk-in's order 4 counts toward the highest, but next stays at 1.
TEST(PlannerDay, AttentionOrdersAndTheirColours) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> orders;  // attention order, consultation
    bool walkIn;
    int next;
    int highest;
  } cases[] = {
      {"none seen", {{0, 0}}, false, 1, 0},
      {"seen with order 0", {{0, 9}}, false, 1, 0},
      {"seen 1 and 2, 3 waiting", {{1, 9}, {2, 8}, {3, 0}}, false, 3, 3},
      {"a walk-in never counts as seen", {{4, 0}}, true, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DayAppointment> list;
    std::uint32_t code = 0;
    for (auto [order, consultation] : c.orders) {
      ++code;
      DayAppointment a = booked(code, code * 1000);
      a.Nro_Orden_Atencion = order;
      a.consultation = consultation;
      if (c.walkIn) {
        a.Cod_Paciente = 0;
        a.patientName.reset();
      }
      list.push_back(a);
    }
    Day day({{}, sheet(at(8, 0), at(12, 0)), list});
    EXPECT_EQ(GLO::ProximoTurno, c.next);
    EXPECT_EQ(GLO::MaxOrdenAtencion, c.highest);
  }
  // Order 1 has a consultation, order 2 is next, and order 3 is later; 4001 is an over-booking
  // after slot 4000.
  std::vector<DayAppointment> list;
  for (std::uint8_t order = 1; order <= 3; ++order) {
    DayAppointment a = booked(order, order * 1000);
    a.Nro_Orden_Atencion = order;
    a.consultation = order == 1 ? 70 : 0;
    list.push_back(a);
  }
  list.push_back(booked(9, 4001, "STU"));
  Day day({{}, sheet(at(8, 0), at(12, 0)), list});
  // Colour values keep blue in the high byte. 16764108 (0xFFCCCC) is the list's (0xCC, 0xCC,
  // 0xFF), and 13421823 (0xCCCCFF) is its (0xFF, 0xCC, 0xCC). The next order's colour is checked
  // on SELECTEDBG.
  EXPECT_EQ(day.number(1000).colours[kCellNroOrdenAtencion].NORMALBG, 65280);     // seen
  EXPECT_EQ(day.number(2000).colours[kCellNroOrdenAtencion].SELECTEDBG, 65535);   // next
  EXPECT_EQ(day.number(3000).colours[kCellNroOrdenAtencion].NORMALBG, 16764108);  // later
  EXPECT_EQ(day.number(3000).colours[kCellNombre].NORMALBG, 16764108);            // booked
  EXPECT_EQ(day.number(5000).colours[kCellNombre].NORMALBG, 16777215);            // free
  EXPECT_EQ(day.number(4001).colours[kCellNombre].NORMALBG, 13421823);            // over-booking
}

TEST(PlannerDay, HolidaysAndMissingSheetsLeaveTheDayEmpty) {
  // The first build sets GLO::CodPlanilla to 7; the holiday builds below leave it there.
  Day built({{}, sheet(at(8, 0), at(12, 0)), {}});
  ASSERT_EQ(GLO::CodPlanilla, 7u);
  PlannerDay state;
  state.Cod_Medico = 3;
  state.FechaTurno = 90001;
  // A holiday with a sheet and a booking gives no rows at all, and the holiday's name, trimmed,
  // goes into a red warning.
  DayInput holiday{std::string("  Navidad  "), sheet(at(8, 0), at(12, 0)), {booked(1, 1000)}};
  DayNotice notice = ArmarPlanillaDia(state, holiday);
  EXPECT_TRUE(QTU().empty());
  EXPECT_EQ(state.CadenaAdvertencia, "Feriado / No Laborable: Navidad");
  EXPECT_EQ(state.advertenciaColour, kWarningRed);
  ASSERT_TRUE(notice.holidayMessage);
  EXPECT_NE(
      notice.message.find("||corresponde al siguiente feriado (o dia no laborable):||Navidad"),
      std::string::npos);
  // The same date again (another physician): no second message.
  state.Cod_Medico = 4;
  EXPECT_FALSE(ArmarPlanillaDia(state, holiday).holidayMessage);
  EXPECT_EQ(GLO::CodPlanilla, 7u);

  state.FechaTurno = 90002;
  // No holiday and no sheet gives an empty day with a blue warning.
  ArmarPlanillaDia(state, DayInput{});
  EXPECT_TRUE(QTU().empty());
  EXPECT_EQ(state.CadenaAdvertencia, "Planilla de horarios no definida para médico y fecha"_cp);
  EXPECT_EQ(state.advertenciaColour, kWarningBlue);
}

TEST(PlannerDay, ASheetWithoutAConsultationLengthStillEnds) {
  // Every length here is under one minute (minutes(1) is 6001). The build still ends and makes no
  // free slots, so the rows are only the booking and the break, with a blue warning.
  for (int length : {0, 1, 5999}) {
    SCOPED_TRACE(length);
    DaySheet s = sheet(at(8, 0), at(12, 0), at(14, 0), at(18, 0));
    s.DurConsulta = length;
    Day day({{}, s, {booked(1, 5000)}});
    EXPECT_EQ(day.count("TUR"), 1);  // the appointment
    EXPECT_EQ(day.count("LIB"), 1);
    EXPECT_EQ(day.state.CadenaAdvertencia,
              "Duración de consulta no definida en la planilla de horarios"_cp);
    EXPECT_EQ(day.state.advertenciaColour, kWarningBlue);
  }
}

TEST(PlannerDay, NextOverBookingNumbers) {
  Day day({{}, sheet(at(8, 0), at(12, 0), at(14, 0), at(18, 0)), {}});
  // ProximoSobreturno reads the queue of the latest build. With 5000 free the next number is 5001;
  // once day again holds 5001, it is 5002. A number with no row gives 0.
  EXPECT_EQ(ProximoSobreturno(5000), 5001u);
  DayAppointment first = booked(1, 5001, "STU");
  Day again({{}, sheet(at(8, 0), at(12, 0), at(14, 0), at(18, 0)), {first}});
  EXPECT_EQ(ProximoSobreturno(5000), 5002u);
  // The last row before the break shares its thousand with the separator.
  EXPECT_EQ(ProximoSobreturno(12000), 13000u);
  EXPECT_EQ(ProximoSobreturno(99000), 0u);
  // The queue is kept in slot-number order.
  for (std::size_t i = 1; i < QTU().size(); ++i)
    EXPECT_LE(QTU()[i - 1].NRO_ABSOLUTO, QTU()[i].NRO_ABSOLUTO);
}

TEST(PlannerDay, RefreshBuildsOnlyWhenSomethingChanged) {
  PlannerDay state;
  int reads = 0;
  auto read = [&](std::uint16_t, std::int32_t) {
    ++reads;
    return DayInput{{}, sheet(at(8, 0), at(12, 0)), {}};
  };
  // The day is built the first time, not again for the same physician and date, again when
  // forceRebuild is set (which is then cleared), and again when the date changes: three reads.
  // With no physician, nothing is read or built.
  EXPECT_FALSE(RefrescarPlanilla(state, read).built);  // no physician chosen
  state.Cod_Medico = 2;
  state.FechaTurno = 90000;
  EXPECT_TRUE(RefrescarPlanilla(state, read).built);
  EXPECT_FALSE(RefrescarPlanilla(state, read).built);
  state.forceRebuild = 1;
  EXPECT_TRUE(RefrescarPlanilla(state, read).built);
  EXPECT_EQ(state.forceRebuild, 0);
  state.FechaTurno = 90001;
  EXPECT_TRUE(RefrescarPlanilla(state, read).built);
  EXPECT_EQ(reads, 3);
  // FreeDayQueue empties the shared queue.
  FreeDayQueue();
  EXPECT_TRUE(QTU().empty());
}

TEST(PlannerDay, ABreakTooShortForSeparatorsStillShowsInTimeOrder) {
  // A break of one minute and a half: no separators, the rows numbered in
  // time order all the same.
  DayAppointment late = booked(1, 12001, "STU");
  // The afternoon starts at 12:01 plus 3000 units (30 seconds), leaving a 90-second break, too
  // short for two one-minute separators. The over-booking 12001 after slot 12000 still comes
  // before the break row 13000, as rows 13 and 14.
  Day day({{}, sheet(at(8, 0), at(12, 0), at(12, 1) + 3000, at(14, 0)), {late}});
  EXPECT_EQ(day.count("XXX"), 0);
  ASSERT_EQ(day.count("LIB"), 1);
  for (std::size_t i = 0; i < day.rows.size(); ++i) {
    EXPECT_EQ(day.rows[i].INDICE, i + 1);
    if (i > 0) {
      EXPECT_LE(day.rows[i - 1].HORA, day.rows[i].HORA);
    }
  }
  EXPECT_EQ(day.number(12001).INDICE, 13);
  EXPECT_EQ(day.number(13000).INDICE, 14);
}

// dayField returns a row's field, chosen by its number, as text. Field 3 is the row's computed
// start, 08:00 plus one slot length, which is one unit more than the booking's own Hora of at(8,
// 20). Field 39 gives the co-payment 1205 with two decimals, and number 0 gives an empty text.
TEST(PlannerDay, FieldsByTheirNumbers) {
  DayAppointment a = booked(4, 2000);
  a.Nro_Orden_Atencion = 1;
  a.Confirmado = 1;
  a.Motivo = "Control";
  a.Coseguro = 1205;
  a.Hora = at(8, 20);
  Day day({{}, sheet(at(8, 0), at(12, 0)), {a}});
  const DayRow& row = day.number(2000);
  const std::pair<int, std::string> fields[] = {{1, "1"},
                                                {2, "0"},
                                                {3, std::to_string(at(8, 0) + minutes(20))},
                                                {5, "16764108"},
                                                {8, std::to_string(minutes(20))},
                                                {13, "1"},
                                                {16, "0"},
                                                {17, "65535"},
                                                {18, "TUR"},
                                                {23, "Control"},
                                                {28, "Paciente 4"},
                                                {33, ""},
                                                {38, "2000"},
                                                {39, "12.05"},
                                                {40, "2"},
                                                {41, "4"},
                                                {42, "0"},
                                                {44, "1"},
                                                {45, "0"},
                                                {46, ""},
                                                {0, ""}};
  for (const auto& [number, value] : fields) EXPECT_EQ(dayField(row, number), value) << number;
  DayRow owed;
  owed.COSEGURO = -50;
  // A negative co-payment keeps its sign: -50 becomes -0.50.
  EXPECT_EQ(dayField(owed, 39), "-0.50");
}

TEST(PlannerDay, TypeTextsAndWeekdayNames) {
  const std::pair<const char*, const char*> types[] = {
      {"TUR", "Turno"},      {"STU", "SobreTurno"},   {"STUX", "SobreTurno"},
      {"REU", "Reunion"},    {"LIB", "Tiempo Libre"}, {"OTR", "Otros"},
      {"", "Indeterminado"}, {"XXX", "Indeterminado"}};
  // STU and STUX share the over-booking text; an empty code and the separator's XXX give
  // Indeterminado.
  for (auto [code, text] : types) EXPECT_EQ(TraeTipoTurno(code), text) << code;
  // 61,730 is Thursday 1 January 1970.
  EXPECT_EQ(RecuperaDscDia(61730), "Jueves");
  EXPECT_EQ(RecuperaDscDia(61733), "Domingo");
  EXPECT_EQ(RecuperaDscDia(61729), "Miércoles"_cp);
  EXPECT_EQ(RecuperaDscDia(61732), "Sábado"_cp);
}

}  // namespace
}  // namespace practice
