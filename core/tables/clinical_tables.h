/*
 * Declares the clinical tables in two steps: each table's columns and keys are written as a list
 * macro with four macro parameters, then VARNETA_DECLARE_TABLE takes that list with the table's
 * name and prefix inside namespace core. Second cursors follow, each naming a table already
 * declared. The tables meet through same-named code columns: Cod_Paciente, Cod_Medico,
 * Cod_Consulta, Cod_Turno and CodPlanilla are keyed columns in the tables that carry them. The
 * lists must come before the declarations, since each declaration names its list. In every list
 * the first key row is Primary, and it is the only key row whose last argument is 1.
 */
#pragma once
// The clinical tables: patients, consultations and their attachments and
// access log, physicians with their schedule sheets, appointments, and the
// second cursors on them.
#include "core/tables/table_declarations.h"
#include "platform/base/cp_literal.h"

// Each row of a list gives a type and a column name. Key rows give the key's name, its columns as
// one comma-separated string, its kind (Primary, Duplicates or Unique), a case option, a
// description and a 0 or 1. The last rows give a name and a number. Pacientes is the only list
// with three rows of that last kind, all with 1000. Every key here except PAS_001 allows
// duplicates. PAS_005 is one of only two keys in these lists with kOpenCase rather than
// kNoCaseSkipsEmpty.
#define VARNETA_PACIENTES(F, C, K, M)                                                      \
  F(rt::UShort, Cod_Paciente)                                                              \
  F(rt::String<90>, Nombre)                                                                \
  F(rt::String<20>, TipoDoc)                                                               \
  F(rt::ULong, NroDoc)                                                                     \
  F(rt::DateField, Fecha_Nacim)                                                            \
  F(rt::String<90>, Direccion)                                                             \
  F(rt::ULong, Cod_Postal)                                                                 \
  F(rt::String<90>, Telefono)                                                              \
  F(rt::String<20>, Telefono2)                                                             \
  F(rt::String<20>, Telefono3)                                                             \
  F(rt::String<90>, Email)                                                                 \
  F(rt::UShort, Cod_Cobertura)                                                             \
  F(rt::String<4>, Grupo_San)                                                              \
  F(rt::DateField, Fecha_Consulta)                                                         \
  F(rt::String<90>, Motivo_Consulta)                                                       \
  F(rt::Byte, Inactivo)                                                                    \
  F(rt::String<30>, NroCarnetObraSocial)                                                   \
  F(rt::DateField, Fecha_Primer_Consulta)                                                  \
  F(rt::UShort, Cod_Ocupacion)                                                             \
  F(rt::String<20>, AuxImportacion)                                                        \
  K(PAS_001, "Cod_Paciente", Primary, kNoCaseSkipsEmpty, "Por código de paciente"_cp, 1)   \
  K(PAS_002, "Nombre", Duplicates, kNoCaseSkipsEmpty, "Por nombre", 0)                     \
  K(PAS_003, "Cod_Postal", Duplicates, kNoCaseSkipsEmpty, "Por Código Postal"_cp, 0)       \
  K(PAS_004, "Cod_Cobertura", Duplicates, kNoCaseSkipsEmpty, "Por Cobertura Médica"_cp, 0) \
  K(PAS_005, "Cod_Ocupacion", Duplicates, kOpenCase, "Ocupación"_cp, 0)                    \
  K(PAS_006, "AuxImportacion", Duplicates, kNoCaseSkipsEmpty, "AuxImportacion", 0)         \
  M(Ant_Personales, 1000)                                                                  \
  M(Ant_Familiares, 1000)                                                                  \
  M(Notas, 1000)

// Each consultation carries the codes of its patient, physician and appointment. CON03 is keyed on
// Cod_Paciente then Fecha, so a walk on it gives one patient's consultations together and in date
// order; CON02 only groups them. CON05 orders every patient's consultations by date alone. Its
// Notas row gives 25000, the largest number in these lists; the other such rows give 1000. CON08
// is the second kOpenCase key.
#define VARNETA_CONSULTAS(F, C, K, M)                                                  \
  F(rt::ULong, Cod_Consulta)                                                           \
  F(rt::UShort, Cod_Paciente)                                                          \
  F(rt::UShort, Cod_Medico)                                                            \
  F(rt::ULong, Cod_Turno)                                                              \
  F(rt::DateField, Fecha)                                                              \
  F(rt::String<120>, Motivo)                                                           \
  F(rt::UShort, Cod_TipoConsulta)                                                      \
  K(CON01, "Cod_Consulta", Primary, kNoCaseSkipsEmpty, "Codigo", 1)                    \
  K(CON02, "Cod_Paciente", Duplicates, kNoCaseSkipsEmpty, "Paciente", 0)               \
  K(CON03, "Cod_Paciente,Fecha", Duplicates, kNoCaseSkipsEmpty, "Paciente y Fecha", 0) \
  K(CON05, "Fecha", Duplicates, kNoCaseSkipsEmpty, "Fecha", 0)                         \
  K(CON06, "Cod_Medico", Duplicates, kNoCaseSkipsEmpty, "Cod. Medico", 0)              \
  K(CON07, "Cod_Turno", Duplicates, kNoCaseSkipsEmpty, "Turno", 0)                     \
  K(CON08, "Cod_TipoConsulta", Duplicates, kOpenCase, "Tipo de Consulta", 0)           \
  M(Notas, 25000)

// Archivo_Adjunto, at 255 characters, is the widest text column in these lists. ADJ02 lets many
// attachments share one Cod_Consulta, and ADJ03 lets the same file name appear in more than one
// row.
#define VARNETA_ADJUNTOS(F, C, K, M)                                       \
  F(rt::ULong, CodAdjunto)                                                 \
  F(rt::ULong, Cod_Consulta)                                               \
  F(rt::String<255>, Archivo_Adjunto)                                      \
  F(rt::String<120>, Comentario)                                           \
  K(ADJ01, "CodAdjunto", Primary, kNoCaseSkipsEmpty, "Codigo Interno", 1)  \
  K(ADJ02, "Cod_Consulta", Duplicates, kNoCaseSkipsEmpty, "Tema", 0)       \
  K(ADJ03, "Archivo_Adjunto", Duplicates, kNoCaseSkipsEmpty, "Archivo", 0) \
  M(Notas, 1000)

// Cod_LogConsulta is the only code column typed rt::Long rather than unsigned. LCN04 puts a '-'
// before Fecha and Hora, the same mark PLA05 uses, and PLA05's description ends in DSC. The list
// has no rows of the last kind.
#define VARNETA_LOG_CONSULTAS(F, C, K, M)                                    \
  F(rt::Long, Cod_LogConsulta)                                               \
  F(rt::ULong, Cod_Consulta)                                                 \
  F(rt::UShort, Cod_Usuario)                                                 \
  F(rt::DateField, Fecha)                                                    \
  F(rt::TimeField, Hora)                                                     \
  F(rt::String<1>, Operacion)                                                \
  K(LCN01, "Cod_LogConsulta", Primary, kNoCaseSkipsEmpty, "Cod. Interno", 1) \
  K(LCN02, "Cod_Consulta", Duplicates, kNoCaseSkipsEmpty, "Consulta", 0)     \
  K(LCN03, "Cod_Usuario", Duplicates, kNoCaseSkipsEmpty, "Usuario", 0)       \
  K(LCN04, "Cod_Consulta,-Fecha,-Hora", Duplicates, kNoCaseSkipsEmpty, "Vista", 0)

// Like Pacientes, a physician row keeps an Inactivo byte beside its data. Cod_Medico is rt::UShort
// here, the same type used for it in Consultas, Planilla and Turnos. MDC03 keys Cod_Postal under
// the description Localidad.
#define VARNETA_MEDICOS(F, C, K, M)                                              \
  F(rt::UShort, Cod_Medico)                                                      \
  F(rt::String<80>, Nombre)                                                      \
  F(rt::String<80>, Domicilio)                                                   \
  F(rt::ULong, Cod_Postal)                                                       \
  F(rt::String<20>, Telefono_1)                                                  \
  F(rt::String<20>, Telefono_2)                                                  \
  F(rt::String<20>, Telefono_3)                                                  \
  F(rt::String<20>, Matricula)                                                   \
  F(rt::String<80>, Email)                                                       \
  F(rt::UShort, Cod_Especialidad)                                                \
  F(rt::Byte, Inactivo)                                                          \
  K(MDC01, "Cod_Medico", Primary, kNoCaseSkipsEmpty, "Codigo", 1)                \
  K(MDC02, "Nombre", Duplicates, kNoCaseSkipsEmpty, "Nombre", 0)                 \
  K(MDC03, "Cod_Postal", Duplicates, kNoCaseSkipsEmpty, "Localidad", 0)          \
  K(MDC05, "Cod_Especialidad", Duplicates, kNoCaseSkipsEmpty, "Especialidad", 0) \
  M(Notas, 1000)

// A sheet belongs to one physician through Cod_Medico. FecVigenciaDesde and FecVigenciaHasta are
// stored as rt::Long, not rt::DateField. PLA04 and PLA05 are both Unique on Cod_Medico with
// FecVigenciaDesde, so no physician has two sheets with the same FecVigenciaDesde. The two keys
// differ only by the '-' before that column.
#define VARNETA_PLANILLA(F, C, K, M)                                                             \
  F(rt::ULong, CodPlanilla)                                                                      \
  F(rt::String<40>, DscPlanilla)                                                                 \
  F(rt::UShort, Cod_Medico)                                                                      \
  F(rt::Long, FecVigenciaDesde)                                                                  \
  F(rt::Long, FecVigenciaHasta)                                                                  \
  F(rt::TimeField, DurConsulta)                                                                  \
  F(rt::TimeField, DurSobreturno)                                                                \
  F(rt::Byte, PorHorario)                                                                        \
  F(rt::Byte, Generada)                                                                          \
  K(PLA01, "CodPlanilla", Primary, kNoCaseSkipsEmpty, "CodPlanilla", 1)                          \
  K(PLA02, "Cod_Medico", Duplicates, kNoCaseSkipsEmpty, "CodPersona", 0)                         \
  K(PLA04, "Cod_Medico,FecVigenciaDesde", Unique, kNoCaseSkipsEmpty, "CodPersona - Vigencia", 0) \
  K(PLA05, "Cod_Medico,-FecVigenciaDesde", Unique, kNoCaseSkipsEmpty, "CodPers-Vigencia DSC", 0)

// PLH03 is Unique on CodPlanilla with DiaSemanaNro, so a sheet holds at most one row per day
// number, and PLH02 gathers all of a sheet's rows. Each row has three HrEntrada/HrSalida pairs
// plus HorasTrabajo, all rt::Long.
#define VARNETA_PLANILLA_HORARIOS(F, C, K, M)                               \
  F(rt::ULong, CodInterno)                                                  \
  F(rt::ULong, CodPlanilla)                                                 \
  F(rt::UShort, DiaSemanaNro)                                               \
  F(rt::String<10>, DiaSemanaDsc)                                           \
  F(rt::Long, HrEntrada1)                                                   \
  F(rt::Long, HrSalida1)                                                    \
  F(rt::Long, HrEntrada2)                                                   \
  F(rt::Long, HrSalida2)                                                    \
  F(rt::Long, HrEntrada3)                                                   \
  F(rt::Long, HrSalida3)                                                    \
  F(rt::Long, HorasTrabajo)                                                 \
  K(PLH01, "CodInterno", Primary, kNoCaseSkipsEmpty, "CodInterno", 1)       \
  K(PLH02, "CodPlanilla", Duplicates, kNoCaseSkipsEmpty, "Cod Planilla", 0) \
  K(PLH03, "CodPlanilla,DiaSemanaNro", Unique, kNoCaseSkipsEmpty, "CodPlanilla - Nrodia", 0)

// Physician, date and hour are keyed several ways. TUR07 orders by Cod_Medico, Fecha, then Hora,
// so one physician's day reads in hour order. TUR05 and TUR08 hold the same two columns in
// opposite order, and TUR06 adds Nro_Absoluto to TUR05. TUR09 is Unique on Cod_Consulta, while
// Consultas keeps Cod_Turno under the Duplicates key CON07. Cod_Cobertura is the only row passed
// to the list's second macro parameter, with "CodObrSoc" as an extra argument. Coseguro's type,
// Decimal5_2, is the only type without the rt:: prefix.
#define VARNETA_TURNOS(F, C, K, M)                                                           \
  F(rt::ULong, Cod_Turno)                                                                    \
  F(rt::UShort, Cod_Medico)                                                                  \
  F(rt::ULong, Cod_Paciente)                                                                 \
  F(rt::ULong, Cod_Consulta)                                                                 \
  F(rt::Long, Fecha)                                                                         \
  F(rt::Long, Hora)                                                                          \
  F(rt::TimeField, Duracion)                                                                 \
  F(rt::Byte, Nro_Orden)                                                                     \
  C(rt::UShort, Cod_Cobertura, "CodObrSoc")                                                  \
  F(rt::Byte, NoDisponible)                                                                  \
  F(rt::Byte, Confirmado)                                                                    \
  F(rt::String<80>, Motivo)                                                                  \
  F(rt::ULong, Nro_Absoluto)                                                                 \
  F(rt::String<3>, Tipo)                                                                     \
  F(rt::String<90>, Nombre)                                                                  \
  F(rt::String<90>, Telefono)                                                                \
  F(rt::Byte, Nro_Orden_Atencion)                                                            \
  F(Decimal5_2, Coseguro)                                                                    \
  K(TUR01, "Cod_Turno", Primary, kNoCaseSkipsEmpty, "Codigo Interno", 1)                     \
  K(TUR02, "Cod_Paciente", Duplicates, kNoCaseSkipsEmpty, "Paciente", 0)                     \
  K(TUR03, "Cod_Medico", Duplicates, kNoCaseSkipsEmpty, "Medico", 0)                         \
  K(TUR04, "Cod_Cobertura", Duplicates, kNoCaseSkipsEmpty, "Obra Social", 0)                 \
  K(TUR05, "Fecha,Cod_Medico", Duplicates, kNoCaseSkipsEmpty, "Filtro y Browse", 0)          \
  K(TUR06, "Fecha,Cod_Medico,Nro_Absoluto", Duplicates, kNoCaseSkipsEmpty, "Orden Ficha", 0) \
  K(TUR07, "Cod_Medico,Fecha,Hora", Duplicates, kNoCaseSkipsEmpty, "Med-Fecha-Hora", 0)      \
  K(TUR08, "Cod_Medico,Fecha", Duplicates, kNoCaseSkipsEmpty, "Medico - Fecha", 0)           \
  K(TUR09, "Cod_Consulta", Unique, kNoCaseSkipsEmpty, "Cod.Consulta", 0)                     \
  M(Notas, 1000)

namespace core {

// The second cursors below name tables declared here, so these declarations must come first.
VARNETA_DECLARE_TABLE(Pacientes, PAC, VARNETA_PACIENTES)
VARNETA_DECLARE_TABLE(Consultas, CON, VARNETA_CONSULTAS)
VARNETA_DECLARE_TABLE(Adjuntos, ADJ, VARNETA_ADJUNTOS)
VARNETA_DECLARE_TABLE(LogConsultas, LCN, VARNETA_LOG_CONSULTAS)
VARNETA_DECLARE_TABLE(Medicos, MDC, VARNETA_MEDICOS)
VARNETA_DECLARE_TABLE(Planilla, PLA, VARNETA_PLANILLA)
VARNETA_DECLARE_TABLE(PlanillaHorarios, PLH, VARNETA_PLANILLA_HORARIOS)
VARNETA_DECLARE_TABLE(Turnos, TUR, VARNETA_TURNOS)

VARNETA_DECLARE_SECOND_CURSOR(Copia_Turnos, C_TUR, Turnos)
VARNETA_DECLARE_SECOND_CURSOR(Copia_Consultas, C_CON, Consultas)
VARNETA_DECLARE_SECOND_CURSOR(Copia_Medicos, C_MDC, Medicos)
VARNETA_DECLARE_SECOND_CURSOR(Copia_Planillas, C_PLA, Planilla)

}  // namespace core
