// The tables as the letter reads them: the `Macros` records of the value
// list and the system values of the chosen patient and physician.
#include "core/aids/patient_services.h"
#include "core/aids/proper_case_name.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "letters/macro_substitution.h"
#include "platform/base/cp_literal.h"
#include "platform/base/picture.h"
#include "platform/data/table.h"

namespace letters {
namespace {

// The width the letter keeps of the age text.
constexpr int kAgeWidth = 40;

// Strips only spaces; empty or all-space text gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// A name-like value: proper-cased, then trimmed.
std::string proper(std::string_view text) { return trimmed(core::ProperCaseName(text)); }

// A catalogue record by its code; cleared when there is none, so a missing
// locality, plan or speciality gives an empty value.
template <class Set>
void readOrClear(const rt::TableDef& def, int key, Set setCode) {
  // Cleared first so the key set by setCode is the only field the fetch sees. The fetch result is
  // ignored, since callers read the buffer either way.
  rt::table(def).clear();
  setCode();
  core::access(def).fetchOrClear(key);
}

}  // namespace

// Looks the record up by identifier through MAC03 on the shared MAC buffer, so whatever that
// buffer held before is replaced. Any result other than rt::Fetch::Found gives std::nullopt. A
// found record comes back as clipped string copies plus its two flags.
std::optional<MacroRecord> findMacroRecord(const std::string& identifier) {
  rt::Table& macros = core::Macros::table();
  macros.clear();
  core::MAC().Identificador = identifier;
  if (core::fetchWaitingOut(macros, core::Macros::MAC03) != rt::Fetch::Found) return std::nullopt;
  const core::MacrosBuffer& m = core::MAC();
  return MacroRecord{std::string(m.Identificador.clipped()), std::string(m.Descripcion.clipped()),
                     std::string(m.Valor.clipped()), m.Interna, m.ConservarValor};
}

void ValoresPaciente(SystemMacroValues& values, std::uint16_t patient) {
  // The patient references are emptied first, so an early return for a patient that is not found
  // also leaves them empty.
  for (std::string_view reference : kPatientReferences) values[std::string(reference)].clear();
  // No patient chosen: every patient value is empty, whatever the thread's
  // buffer still holds from an earlier lookup.
  if (patient == 0) return;
  rt::table(core::Pacientes::def()).clear();
  core::PAC().Cod_Paciente = patient;
  if (core::access(core::Pacientes::def()).fetchOrClear(core::Pacientes::PAS_001) !=
      core::level::Benign) {
    return;
  }
  const core::PacientesBuffer& p = core::PAC();
  values["***PACNOMBRE***"] = proper(p.Nombre.view());
  values["***PACDOMICILIO***"] = proper(p.Direccion.view());
  values["***PACDOCUMENTO***"] = trimmed(p.TipoDoc.view()) + " Nº "_cp +
                                 trimmed(rt::format(static_cast<double>(p.NroDoc), "@n13"));
  values["***PACCARNET***"] = proper(p.NroCarnetObraSocial.view());
  // The age is computed from the birth date at kAgeWidth characters, then proper-cased and trimmed
  // like the names.
  values["***PACEDAD***"] = proper(core::CalcularEdad(p.Fecha_Nacim, kAgeWidth));
  const std::uint32_t postalCode = p.Cod_Postal;
  const std::uint16_t plan = p.Cod_Cobertura;
  readOrClear(core::Localidades::def(), core::Localidades::LOC01,
              [&] { core::LOC().Cod_Postal = postalCode; });
  // readOrClear leaves a cleared buffer when the postal code has no locality, so the value is then
  // empty; the same holds for the plan below.
  values["***PACLOCALIDAD***"] = proper(core::LOC().NombreLocalidad.view());
  readOrClear(core::Coberturas_Medicas::def(), core::Coberturas_Medicas::COB_001,
              [&] { core::COB().Cod_Cobertura = plan; });
  values["***PACCOBERTURA***"] = proper(core::COB().Descripcion.view());
}

void ValoresMedico(SystemMacroValues& values, std::uint16_t physician) {
  // Same pattern as for the patient: every physician reference is emptied, then filled only when
  // the physician is found.
  for (std::string_view reference : kPhysicianReferences) values[std::string(reference)].clear();
  if (physician == 0) return;
  rt::table(core::Medicos::def()).clear();
  core::MDC().Cod_Medico = physician;
  if (core::access(core::Medicos::def()).fetchOrClear(core::Medicos::MDC01) !=
      core::level::Benign) {
    return;
  }
  const core::MedicosBuffer& m = core::MDC();
  values["***MEDNOMBRE***"] = proper(m.Nombre.view());
  values["***MEDDOMICILIO***"] = proper(m.Domicilio.view());
  // The registration number is only trimmed and keeps its case, unlike the proper-cased names.
  values["***MEDMATRICULA***"] = trimmed(m.Matricula.view());
  const std::uint32_t postalCode = m.Cod_Postal;
  const std::uint16_t speciality = m.Cod_Especialidad;
  readOrClear(core::Localidades::def(), core::Localidades::LOC01,
              [&] { core::LOC().Cod_Postal = postalCode; });
  values["***MEDLOCALIDAD***"] = proper(core::LOC().NombreLocalidad.view());
  readOrClear(core::Especialidades::def(), core::Especialidades::ESP01,
              [&] { core::ESP().Cod_Especialidad = speciality; });
  values["***MEDESPECIALIDAD***"] = proper(core::ESP().Descripcion.view());
}

// The date goes in first, then the patient and the physician. Both read the shared locality
// buffer, but each stores its locality value before the next read replaces it.
SystemMacroValues valoresDelSistema(std::uint16_t patient, std::uint16_t physician,
                                    rt::Date today) {
  SystemMacroValues values;
  values["***FECHA***"] = ReemplazarMacroFecha(today);
  ValoresPaciente(values, patient);
  ValoresMedico(values, physician);
  return values;
}

// The date is taken once, at the call, through rt::today().
SubstitutionResult ReemplazarMacros(std::string& letter, const MacroList& qma,
                                    std::uint16_t patient, std::uint16_t physician) {
  return ReemplazarMacros(letter, qma, valoresDelSistema(patient, physician, rt::today()));
}

}  // namespace letters
