// Gathers a day's holiday, sheet and appointments through the calling
// thread's buffers. A read another workstation holds is waited out; one the
// person gave up on, or that failed (said at once), leaves the day unread
// (never a day without a sheet or with fewer appointments); a patient's name
// or a consultation that could not be read is left out of its row.
#include <string>

#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "platform/data/table.h"
#include "practice/planner_day.h"

namespace practice {
namespace {

// The sheet serving the day, none when there is none; `unread` when it could
// not be told.
std::optional<DaySheet> readSheet(std::uint16_t medico, std::int32_t fecha, bool& unread) {
  rt::Table& sheets = core::Planilla::table();
  bool serving = false;
  const rt::Step step = core::walkWaitingOut(
      sheets,
      [&] {
        sheets.clear();
        core::PLA().Cod_Medico = medico;
        core::PLA().FecVigenciaDesde = 0;
        sheets.setFromBuffer(core::Planilla::PLA04);
        serving = false;
      },
      [&] {
        if (core::PLA().Cod_Medico != medico) return false;
        // A blank end of validity never serves a day.
        serving = core::PLA().FecVigenciaDesde <= fecha && core::PLA().FecVigenciaHasta >= fecha;
        return !serving;
      });
  if (!serving) {
    unread = core::isHeld(step) || core::toldIfFailed(step, sheets.def().label);
    return std::nullopt;
  }
  rt::Table& rows = core::PlanillaHorarios::table();
  rows.clear();
  core::PLH().CodPlanilla = core::PLA().CodPlanilla;
  core::PLH().DiaSemanaNro = static_cast<std::uint16_t>(fecha % 7 + 1);
  const rt::Fetch row = core::fetchWaitingOut(rows, core::PlanillaHorarios::PLH03);
  unread = core::isHeld(row) || core::toldIfFailed(row, rows.def().label);
  if (row != rt::Fetch::Found) return std::nullopt;
  return DaySheet{core::PLA().CodPlanilla, core::PLA().DurConsulta, core::PLH().HrEntrada1,
                  core::PLH().HrSalida1,   core::PLH().HrEntrada2,  core::PLH().HrSalida2};
}

DayAppointment appointmentInBuffer() {
  const core::TurnosBuffer& t = core::TUR();
  DayAppointment a;
  a.Cod_Turno = t.Cod_Turno;
  a.Cod_Paciente = t.Cod_Paciente;
  a.Hora = t.Hora;
  a.Duracion = t.Duracion;
  a.Nro_Orden = t.Nro_Orden;
  a.Nro_Orden_Atencion = t.Nro_Orden_Atencion;
  a.Confirmado = t.Confirmado;
  a.Tipo = t.Tipo.clipped();
  a.Motivo = t.Motivo.clipped();
  a.Nombre = t.Nombre.clipped();
  a.Telefono = t.Telefono.clipped();
  a.Nro_Absoluto = t.Nro_Absoluto;
  a.Coseguro = t.Coseguro.scaled();
  return a;
}

// The appointment's patient and consultation, looked up once the day's walk
// has ended: a lookup that waited a hold out inside the walk would let go of
// the file between its steps.
void lookUpRelated(DayAppointment& a) {
  if (a.Cod_Paciente == 0) return;
  rt::Table& patients = core::Pacientes::table();
  patients.clear();
  core::PAC().Cod_Paciente = static_cast<std::uint16_t>(a.Cod_Paciente);
  if (a.Cod_Paciente <= 0xFFFF &&
      core::fetchWaitingOut(patients, core::Pacientes::PAS_001) == rt::Fetch::Found) {
    a.patientName = std::string(core::PAC().Nombre.clipped());
    a.patientPhone = core::PAC().Telefono.clipped();
  }
  rt::Table& consultations = core::Consultas::table();
  consultations.clear();
  core::CON().Cod_Turno = a.Cod_Turno;
  if (core::fetchWaitingOut(consultations, core::Consultas::CON07) == rt::Fetch::Found)
    a.consultation = core::CON().Cod_Consulta;
}

}  // namespace

DayInput readPlannerDay(std::uint16_t medico, std::int32_t fecha) {
  DayInput input;
  rt::Table& holidays = core::Feriados::table();
  holidays.clear();
  core::FER().Fecha = fecha;
  const rt::Fetch holiday = core::fetchWaitingOut(holidays, core::Feriados::FER03);
  if (holiday == rt::Fetch::Found) {
    input.holiday = std::string(core::FER().Descripcion.clipped());
    return input;
  }
  input.unread = core::isHeld(holiday) || core::toldIfFailed(holiday, holidays.def().label);
  if (input.unread) return input;
  input.sheet = readSheet(medico, fecha, input.unread);
  if (!input.sheet) return input;
  rt::Table& appointments = core::Turnos::table();
  const rt::Step step = core::walkWaitingOut(
      appointments,
      [&] {
        appointments.clear();
        core::TUR().Cod_Medico = medico;
        core::TUR().Fecha = fecha;
        appointments.setFromBuffer(core::Turnos::TUR08);
        appointments.setRange(2);
        input.appointments.clear();
      },
      [&] {
        input.appointments.push_back(appointmentInBuffer());
        return true;
      });
  input.unread = core::isHeld(step) || core::toldIfFailed(step, appointments.def().label);
  for (DayAppointment& a : input.appointments) lookUpRelated(a);
  return input;
}

}  // namespace practice
