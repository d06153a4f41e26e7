// The code a record form writes into its activity lines: the record's own
// code, for the table of every form, whatever key the table declares first.
#include <gtest/gtest.h>

#include "core/shapes/record_form.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"

namespace core {
namespace {

struct FormTable {
  const char* form;
  const rt::TableDef& (*table)();
  const char* code;  // the field the activity lines quote
};

const FormTable kForms[] = {
    {"FormularioPacientes", &Pacientes::def, "Cod_Paciente"},
    {"FormularioConsultas", &Consultas::def, "Cod_Consulta"},
    {"FormularioAdjuntos", &Adjuntos::def, "CodAdjunto"},
    {"FormularioMedico", &Medicos::def, "Cod_Medico"},
    {"FormularioPLanilla", &Planilla::def, "CodPlanilla"},
    {"FormularioTurnos", &Turnos::def, "Cod_Turno"},
    {"FormularioEspecialidades", &Especialidades::def, "Cod_Especialidad"},
    {"FormularioFeriados", &Feriados::def, "Cod_Feriado"},
    {"FormularioOcupaciones", &Ocupaciones::def, "Cod_Ocupacion"},
    {"FormularioTiposConsulta", &TiposConsultas::def, "Cod_TipoConsulta"},
    {"FormularioCobertura", &Coberturas_Medicas::def, "Cod_Cobertura"},
    {"FormularioProvincia", &Provincias::def, "Cod_Provincia"},
    // Not numbered: the primary key's postal code.
    {"FormularioLocalidades", &Localidades::def, "Cod_Postal"},
    {"FormularioAgendaDirecciones", &Agenda::def, "Cod_Agenda"},
    {"FormularioRubrosAgenda", &RubrosAgenda::def, "Cod_RubroAgenda"},
    // Its first key is the date and time; the numbered one comes after.
    {"FormularioAgenda", &AgendaRecordatoria::def, "CodigoInterno"},
    {"FormularioAgendaAlarma", &AgendaRecordatoria::def, "CodigoInterno"},
    {"FormularioTemas", &Temas::def, "NroInternoTema"},
    // No primary key: the numbered one.
    {"FormularioNotas", &Notas::def, "CodigoInterno"},
    {"FormularioNotasConMacros", &NotasMacros::def, "Cod_NotaMacro"},
    {"FormularioUsuario", &Usuarios::def, "Cod_Usuario"},
};

TEST(RecordCode, EveryFormQuotesItsRecordsOwnCode) {
  for (const FormTable& f : kForms) {
    const rt::TableDef& def = f.table();
    const int field = recordCodeField(def);
    ASSERT_GE(field, 0) << f.form;
    EXPECT_EQ(def.fields[field].name, f.code) << f.form;
  }
}

TEST(RecordCode, ATableWithoutNumberedOrPrimaryKeyHasNone) {
  rt::DataFile file{"x.dat", ""};
  const rt::TableDef def = rt::TableBuilder("X", "X", "X", file, 1)
                               .field("Nombre", rt::FieldType::String, 10)
                               .key("X01", "Nombre", rt::KeyKind::Duplicates, false, "Nombre")
                               .build();
  EXPECT_EQ(recordCodeField(def), -1);
}

}  // namespace
}  // namespace core
