/*
 * Builds one physician's day in a function-local static queue of rows and reports it through
 * dayField. ArmarPlanillaDia resets the shared state, lays out free slots for one or two sessions
 * with a break row between them, merges the day's appointments and colours the rows;
 * CalcularHorariosPlanilla then re-times the rows in number order and adds separators around the
 * break. Slots are numbered in steps of 1000, which leaves the numbers in between for
 * over-bookings, found by ProximoSobreturno. The queue and the GLO planner globals are shared by
 * the build steps, so those steps must run in the order ArmarPlanillaDia calls them.
 * RefrescarPlanilla decides whether to rebuild and feeds ArmarPlanillaDia with what its read
 * callback returns.
 */
#include "practice/planner_day.h"

#include <algorithm>
#include <cstdio>

#include "core/aids/main_services.h"
#include "core/frame/globals.h"
#include "platform/base/cp_literal.h"
#include "platform/base/picture.h"

namespace practice {
namespace {

// One minute in the runtime's hundredths of a second. A one-minute duration is one more, matching
// durations counted as end minus start plus one; a break needs two of them for its separators.
constexpr std::int32_t kMinute = 6000;
constexpr std::int32_t kOneMinuteDuration = kMinute + 1;
constexpr std::int32_t kSeparatorsNeed = 2 * kOneMinuteDuration;

// Cell colours in CellColours' 24-bit blue-green-red form; 0, used for text and for the break's
// background, is black.
constexpr std::int32_t kBookedBg = 16764108;  // light blue
constexpr std::int32_t kWhite = 16777215;
constexpr std::int32_t kOverBookingBg = 13421823;  // light red
constexpr std::int32_t kGrey = 12632256;
constexpr std::int32_t kMeetingBg = 10079487;  // light orange
constexpr std::int32_t kOtherBg = 13421772;    // light grey
constexpr std::int32_t kSeenBg = 65280;        // green
constexpr std::int32_t kNextBg = 65535;        // yellow

// Created on first use and shared by every build step and QTU(); pointers and references into it
// go stale when a row is appended.
std::vector<DayRow>& queue() {
  static std::vector<DayRow> rows;
  return rows;
}

// Drops trailing spaces before cutting to width, so "Ana   " with width 40 gives "Ana", and
// padding never uses up the width.
std::string clipped(std::string text, std::size_t width) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > width) text.resize(width);
  return text;
}

// Trims both ends; an empty or all-space text gives an empty string.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The sort is stable, so rows with equal numbers keep their relative order.
void sortByNumber() {
  std::stable_sort(queue().begin(), queue().end(), [](const DayRow& a, const DayRow& b) {
    return a.NRO_ABSOLUTO < b.NRO_ABSOLUTO;
  });
}

// Linear search that returns the first match, or null; the pointer is invalid once the queue
// grows.
DayRow* findByNumber(std::uint32_t number) {
  for (DayRow& row : queue())
    if (row.NRO_ABSOLUTO == number) return &row;
  return nullptr;
}

// Every cell gets the same colours, selected or not.
void paintRow(DayRow& row, std::int32_t background, std::int32_t text) {
  for (CellColours& cell : row.colours) cell = {text, background, text, background};
}

}  // namespace

std::vector<DayRow>& QTU() { return queue(); }

std::string dayField(const DayRow& row, int number) {
  // The seven displayed cells start at these numbers; their colours follow.
  static constexpr int kCellStart[kDayCells] = {3, 8, 13, 18, 23, 28, 33};
  // Number 4 falls in the first cell (start 3, offset 1) and gives its NORMALFG; number 7 gives
  // SELECTEDBG. Offset 0 is the cell's own field, which the switch handles.
  for (int cell = 0; cell < kDayCells; ++cell) {
    const int offset = number - kCellStart[cell];
    if (offset < 1 || offset > 4) continue;
    const CellColours& c = row.colours[static_cast<std::size_t>(cell)];
    const std::int32_t colours[] = {c.NORMALFG, c.NORMALBG, c.SELECTEDFG, c.SELECTEDBG};
    return std::to_string(colours[offset - 1]);
  }
  switch (number) {
    case 1:
      return std::to_string(row.CONFIRMADO);
    case 2:
      return std::to_string(row.CONFIRMADO_ICONO);
    case 3:
      return std::to_string(row.HORA);
    case 8:
      return std::to_string(row.DURACION);
    case 13:
      return std::to_string(row.NRO_ORDEN_ATENCION);
    case 18:
      return row.TIPOTURNO;
    case 23:
      return row.MOTIVO;
    case 28:
      return row.NOMBRE;
    case 33:
      return row.TELEFONO;
    case 38:
      return std::to_string(row.NRO_ABSOLUTO);
    case 39: {
      // Division truncates toward zero, so -150 gives whole -1 and cents -50, printed as "-1.50";
      // -5 gives "-0.05" only because the sign is taken from COSEGURO itself.
      const std::int64_t whole = row.COSEGURO / 100, cents = row.COSEGURO % 100;
      const bool negative = row.COSEGURO < 0;
      char text[32];
      std::snprintf(text, sizeof text, "%s%lld.%02lld", negative ? "-" : "",
                    static_cast<long long>(negative ? -whole : whole),
                    static_cast<long long>(negative ? -cents : cents));
      return text;
    }
    case 40:
      return std::to_string(row.INDICE);
    case 41:
      return std::to_string(row.COD_TURNO);
    case 42:
      return std::to_string(row.COD_CONSULTA);
    case 43:
      return std::to_string(row.NRO_ORDEN);
    case 44:
      return std::to_string(row.ORDENTIPO);
    case 45:
      return std::to_string(row.NOVARIAR);
    default:
      return {};
  }
}

void FreeDayQueue() {
  queue().clear();
  // Also asks the vector to give back its capacity; clear() alone would keep it.
  queue().shrink_to_fit();
}

// The rank breaks ties between rows at the same time in ColorearPlanilla: TUR and REU first, then
// STU, then LIB, then any other type.
std::uint8_t TipoOrdenTurno(const std::string& type) {
  if (type == "TUR" || type == "REU") return 1;
  if (type == "STU") return 2;
  if (type == "LIB") return 3;
  return 4;
}

void GenerarTurnosLibres(std::int32_t duration, std::int64_t& remaining, std::int32_t& clock,
                         std::uint32_t& slot) {
  // A slot is still made when up to one minute is missing at the end. A
  // duration under one minute would never end the day: it makes no slots.
  if (duration < kOneMinuteDuration) return;
  // With one hour of room (360001) and 15-minute slots (90000), four slots fit and 1 is left over.
  // With 354001 of room the fourth slot still fits, since 84001 + 6000 >= 90000, and remaining
  // ends negative. clock and slot carry over to the caller's next session.
  while (remaining + kMinute >= duration) {
    DayRow row;
    row.HORA = clock;
    row.DURACION = duration;
    row.TIPOTURNO = "TUR";
    // Thousands leave room for over-bookings numbered 1001, 1002 and so on after slot 1000.
    row.NRO_ABSOLUTO = slot * 1000;
    row.ORDENTIPO = 1;
    queue().push_back(std::move(row));
    clock += duration;
    ++slot;
    remaining -= duration;
  }
}

void CopiarTurnoAPlanilla(const DayAppointment& a, DayRow& row) {
  row.COD_TURNO = a.Cod_Turno;
  row.DURACION = a.Duracion;
  // Cleared first, so a patient whose record was not found ends up with an empty name and
  // telephone.
  row.NOMBRE.clear();
  row.TELEFONO.clear();
  row.HORA = a.Hora;
  row.NRO_ORDEN_ATENCION = a.Nro_Orden_Atencion;
  // Tracks the highest attention number over every appointment, seen or not; ArmarPlanillaDia
  // resets it to zero.
  GLO::MaxOrdenAtencion = std::max(GLO::MaxOrdenAtencion, a.Nro_Orden_Atencion);
  if (a.Cod_Paciente != 0) {
    if (a.patientName) {
      row.NOMBRE = clipped(*a.patientName, 40);
      row.TELEFONO = clipped(a.patientPhone, 90);
    }
    row.COD_CONSULTA = a.consultation;
  } else {
    // Without a patient the row keeps its own consultation code (0 for a
    // free slot or a new row): a walk-in never counts as seen.
    row.NOMBRE = clipped(a.Nombre, 40);
    row.TELEFONO = clipped(a.Telefono, 90);
  }
  // Only appointments whose row carries a consultation raise the next-turn mark.
  if (row.COD_CONSULTA != 0) GLO::ProximoTurno = std::max(GLO::ProximoTurno, a.Nro_Orden_Atencion);
  row.COSEGURO = a.Coseguro;
  row.NRO_ORDEN = a.Nro_Orden;
  row.CONFIRMADO = a.Confirmado;
  row.MOTIVO = clipped(a.Motivo, 80);
  row.TIPOTURNO = clipped(a.Tipo, 3);
  row.NRO_ABSOLUTO = a.Nro_Absoluto;
  // Taken from the clipped type, so a type padded with spaces still ranks correctly.
  row.ORDENTIPO = TipoOrdenTurno(row.TIPOTURNO);
}

void MezclarTurnoEnPlanilla(const DayAppointment& appointment) {
  DayRow* found = findByNumber(appointment.Nro_Absoluto);
  // A row that already holds an appointment (two workstations booked one
  // free slot, a type changed back) is never taken over: the newcomer gets
  // a row of its own from a cleared buffer, so neither is hidden and no row
  // carries another patient's consultation.
  if (found && found->COD_TURNO == 0) {
    // The copy keeps the free slot untouched when the appointment is an over-booking: the filled
    // copy is appended and the slot stays on offer.
    DayRow row = *found;
    CopiarTurnoAPlanilla(appointment, row);
    if (row.TIPOTURNO == "STU")
      queue().push_back(std::move(row));
    else
      *found = std::move(row);
    return;
  }
  DayRow row;
  CopiarTurnoAPlanilla(appointment, row);
  queue().push_back(std::move(row));
}

void CargarTurnosDelDia(const std::vector<DayAppointment>& appointments) {
  GLO::ProximoTurno = 0;
  for (const DayAppointment& appointment : appointments) MezclarTurnoEnPlanilla(appointment);
  // The next turn is one past the highest seen attention number, for example 3 gives 4, and is 1
  // when none was seen.
  GLO::ProximoTurno = GLO::ProximoTurno != 0 ? static_cast<std::uint8_t>(GLO::ProximoTurno + 1) : 1;
}

void ColorFilaPlanilla(DayRow& row) {
  const std::string& type = row.TIPOTURNO;
  // Only TUR and STU set this, and only those two types use it below; types not listed keep their
  // colours unchanged.
  std::int32_t ownBackground = 0;
  if (type == "TUR") {
    ownBackground = row.COD_TURNO != 0 ? kBookedBg : kWhite;
    paintRow(row, ownBackground, 0);
  } else if (type == "STU") {
    ownBackground = kOverBookingBg;
    paintRow(row, ownBackground, 0);
  } else if (type == "LIB") {
    paintRow(row, 0, 0);
  } else if (type == "XXX") {
    paintRow(row, kGrey, kGrey);
  } else if (type == "REU") {
    paintRow(row, kMeetingBg, 0);
  } else if (type == "OTR") {
    paintRow(row, kOtherBg, 0);
  }
  if ((type == "TUR" || type == "STU") && row.NRO_ORDEN_ATENCION != 0) {
    // With ProximoTurno at 4, attention number 2 shows the seen colour, 4 the next colour, and 6
    // keeps the row's own background.
    const std::int32_t background = row.NRO_ORDEN_ATENCION < GLO::ProximoTurno    ? kSeenBg
                                    : row.NRO_ORDEN_ATENCION == GLO::ProximoTurno ? kNextBg
                                                                                  : ownBackground;
    row.colours[kCellNroOrdenAtencion].NORMALBG = background;
    row.colours[kCellNroOrdenAtencion].SELECTEDBG = background;
  }
}

void ColorearPlanilla() {
  std::stable_sort(queue().begin(), queue().end(), [](const DayRow& a, const DayRow& b) {
    // Ties in time fall to the type rank, so a free slot sorts before an over-booking at the same
    // time, and equal rows keep their order.
    return a.HORA != b.HORA ? a.HORA < b.HORA : a.ORDENTIPO < b.ORDENTIPO;
  });
  std::uint16_t index = 0;
  for (DayRow& row : queue()) {
    // INDICE runs from 1 in display order and is recomputed every time the queue is coloured.
    row.INDICE = ++index;
    ColorFilaPlanilla(row);
  }
}

void CalcularHorariosPlanilla(PlannerDay& day) {
  std::int32_t clock = day.sheet.HrEntrada1;
  // Times are assigned in number order, so an over-booking such as 2001 follows slot 2000, and
  // every later row moves on by its duration.
  sortByNumber();
  std::ptrdiff_t breakAt = -1;
  for (std::size_t i = 0; i < queue().size(); ++i) {
    DayRow& row = queue()[i];
    // Only a LIB row keeps its stored start; if several exist, breakAt ends on the last one.
    if (row.TIPOTURNO == "LIB") {
      breakAt = static_cast<std::ptrdiff_t>(i);
      if (clock >= row.HORA) {
        // The clock never runs back: a morning that ran past the break's end
        // leaves a break of no length starting at the clock.
        row.DURACION = std::max(0, row.DURACION - (clock - row.HORA));
        row.HORA = clock;
      } else {
        clock = row.HORA;
      }
      clock = row.HORA + row.DURACION;
    } else {
      row.HORA = clock;
      clock += row.DURACION;
    }
    // Co-payments are split by session: rows starting at or after the second entry time count in
    // the second subtotal.
    if (row.COSEGURO != 0) {
      if (row.HORA >= day.sheet.HrEntrada2)
        day.SubTotal2Coseguro += row.COSEGURO;
      else
        day.SubTotal1Coseguro += row.COSEGURO;
    }
  }
  day.TotalCoseguro = day.SubTotal1Coseguro + day.SubTotal2Coseguro;
  if (breakAt < 0) return;

  // The reference is used only before the separators are appended, because push_back may move the
  // queue's storage.
  DayRow& pause = queue()[static_cast<std::size_t>(breakAt)];
  // Separators stand only around a break that leaves room for both; the
  // rows are still put in time order and numbered again.
  if (pause.DURACION < kSeparatorsNeed) {
    ColorearPlanilla();
    return;
  }
  const std::int32_t start = pause.HORA;
  const std::int32_t end = pause.HORA + pause.DURACION;
  const std::uint32_t number = pause.NRO_ABSOLUTO;
  const std::uint16_t index = pause.INDICE;
  // A break at S lasting 60 minutes (360000) becomes a separator at S, the break from S + 6001 for
  // 347998, and a separator at S + 353999, so the break ends where the second separator starts.
  pause.HORA = start + kOneMinuteDuration;
  pause.DURACION -= kSeparatorsNeed;
  for (const auto& [at, separatorNumber] :
       {std::pair{start, number - 1}, std::pair{end - kOneMinuteDuration, number + 1}}) {
    DayRow separator;
    separator.TIPOTURNO = "XXX";
    separator.HORA = at;
    separator.DURACION = kOneMinuteDuration;
    separator.ORDENTIPO = 4;
    separator.INDICE = index;
    separator.NRO_ABSOLUTO = separatorNumber;
    ColorFilaPlanilla(separator);
    queue().push_back(std::move(separator));
  }
  ColorearPlanilla();
}

DayNotice ArmarPlanillaDia(PlannerDay& day, const DayInput& input) {
  // Everything the previous build left is reset before any branch, so a holiday, unread or
  // sheetless day shows an empty queue.
  day.SubTotal1Coseguro = day.SubTotal2Coseguro = day.TotalCoseguro = 0;
  queue().clear();
  GLO::MaxOrdenAtencion = 0;
  day.CadenaAdvertencia.clear();
  day.advertenciaColour = 0;

  DayNotice notice;
  if (input.unread) {
    // No free row is offered where an appointment may stand unread.
    day.CadenaAdvertencia = "No se pudo leer la planilla del día: vuelva a mostrarla."_cp;
    day.advertenciaColour = kWarningRed;
  } else if (input.holiday) {
    const std::string description = trimmed(*input.holiday);
    day.CadenaAdvertencia = "Feriado / No Laborable: " + description;
    day.advertenciaColour = kWarningRed;
    // The holiday message is shown only for a date other than the last built one, so refreshing
    // the same holiday does not repeat it.
    if (day.FechaTurno != day.lastBuildDate) {
      notice.holidayMessage = true;
      notice.message = "La fecha " + rt::format(day.FechaTurno, "@d17") +
                       "||corresponde al siguiente feriado (o dia no laborable):" + "||" +
                       description;
    }
  } else if (!input.sheet) {
    day.CadenaAdvertencia = "Planilla de horarios no definida para médico y fecha"_cp;
    day.advertenciaColour = kWarningBlue;
  } else {
    const DaySheet& sheet = *input.sheet;
    day.sheet = sheet;
    // The count is held in 64 bits because GenerarTurnosLibres drives it below zero.
    std::int64_t remaining = std::int64_t{sheet.HrSalida1} - sheet.HrEntrada1 + 1;
    std::int32_t clock = sheet.HrEntrada1;
    std::uint32_t slot = 1;
    GenerarTurnosLibres(sheet.DurConsulta, remaining, clock, slot);
    if (sheet.HrEntrada2 != 0 && sheet.HrSalida2 != 0) {
      DayRow pause;
      pause.HORA = sheet.HrSalida1;
      // Numbered in sequence with the slots: if the morning ends at slot 4000, the break is 5000
      // and the afternoon starts at 6000.
      pause.DURACION = sheet.HrEntrada2 - sheet.HrSalida1 + 1;
      pause.TIPOTURNO = "LIB";
      pause.NRO_ABSOLUTO = slot * 1000;
      queue().push_back(std::move(pause));
      ++slot;
      // The afternoon gets 600 extra hundredths of room where the morning gets 1.
      remaining = std::int64_t{sheet.HrSalida2} - sheet.HrEntrada2 + 600;
      clock = sheet.HrEntrada2;
      GenerarTurnosLibres(sheet.DurConsulta, remaining, clock, slot);
    }
    CargarTurnosDelDia(input.appointments);
    ColorearPlanilla();
    CalcularHorariosPlanilla(day);
    GLO::CodPlanilla = sheet.CodPlanilla;
    core::DebugTrace("Glo:CodPlanilla -> " + std::to_string(sheet.CodPlanilla));
    // The warning is set after the build, which still loads the break and the appointments even
    // though no free slots were made.
    if (sheet.DurConsulta < kOneMinuteDuration) {
      day.CadenaAdvertencia = "Duración de consulta no definida en la planilla de horarios"_cp;
      day.advertenciaColour = kWarningBlue;
    }
  }
  // An unread build leaves the date unrecorded, so the holiday message can still appear once the
  // day is read.
  if (!input.unread) day.lastBuildDate = day.FechaTurno;
  return notice;
}

RefreshResult RefrescarPlanilla(PlannerDay& day,
                                const std::function<DayInput(std::uint16_t, std::int32_t)>& read) {
  RefreshResult result;
  if (day.Cod_Medico != day.builtMedico || day.FechaTurno != day.builtFecha ||
      day.forceRebuild == 1) {
    // With no physician chosen nothing is read, built stays false, and the remembered physician
    // and date are left as they were.
    if (day.Cod_Medico != 0) {
      const DayInput input = read(day.Cod_Medico, day.FechaTurno);
      result.notice = ArmarPlanillaDia(day, input);
      result.built = true;
      // A day not read is read again at the next refresh.
      day.builtMedico = input.unread ? 0 : day.Cod_Medico;
      day.builtFecha = input.unread ? 0 : day.FechaTurno;
    }
  }
  // The force flag is used up by every call, including one that did not build.
  day.forceRebuild = 0;
  return result;
}

std::uint32_t ProximoSobreturno(std::int32_t slot) {
  sortByNumber();
  std::uint32_t next = 0;
  // Slot 3000 or any of its over-bookings gives thousand 3; with rows 3000 and 3001 the answer is
  // 3002, the last match in number order plus one.
  const std::int64_t thousand = slot / 1000;
  for (const DayRow& row : queue())
    if (row.NRO_ABSOLUTO / 1000 == thousand) next = row.NRO_ABSOLUTO + 1;
  return next;
}

std::string TraeTipoTurno(const std::string& type) {
  // substr on a shorter text returns it whole, so "TU" falls through to "Indeterminado", as does a
  // separator's "XXX".
  const std::string code = type.substr(0, 3);
  if (code == "TUR") return "Turno";
  if (code == "STU") return "SobreTurno";
  if (code == "REU") return "Reunion";
  if (code == "LIB") return "Tiempo Libre";
  if (code == "OTR") return "Otros";
  return "Indeterminado";
}

std::string RecuperaDscDia(std::int32_t date) {
  static constexpr const char* kNames[] = {"Domingo", "Lunes",   "Martes",   "Miércoles"_cp,
                                           "Jueves",  "Viernes", "Sábado"_cp};
  // The second modulo brings negative dates into 0..6, so -1 maps to 6, "Sábado".
  const int weekday = ((date % 7) + 7) % 7;
  return kNames[weekday];
}

}  // namespace practice
