// Every table's record layout, keys, memos and file, as the program's
// records have always been laid out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"

namespace core {
namespace {

// One row per table in its own definition's terms; the tests below compare each row with the
// table's definition, so a row changes only together with the definition it describes.
struct Layout {
  const rt::TableDef* def;
  int recordSize;
  std::size_t keys;
  std::size_t memos;
  const rt::DataFile* file;
  // Every field must be named, in definition order: the k-th name has to resolve to field index k,
  // and the last field's offset plus its size must give recordSize.
  const char* offsets;  // "Field=offset ..." in field order
  // The structure version, and the digest of the stored layout written under
  // it (storedLayout() below): a data folder brings a table up to date only
  // when its version rises.
  int version;
  // digestOf(storedLayout(def)) as 16 lowercase hexadecimal digits, recorded together with
  // version.
  const char* layoutDigest;
};

// Twenty-five rows; with the five second cursors checked in SecondCursorsShareTheirTablesStorage
// they make the 30 registered tables counted there.
const Layout kLayouts[] = {
    {&Pacientes::def(), 591, 6, 3, &mainDataFile(),
     "Cod_Paciente=0 Nombre=2 TipoDoc=92 NroDoc=112 Fecha_Nacim=116 Direccion=120 Cod_Postal=210 "
     "Telefono=214 Telefono2=304 Telefono3=324 Email=344 Cod_Cobertura=434 Grupo_San=436 "
     "Fecha_Consulta=440 Motivo_Consulta=444 Inactivo=534 NroCarnetObraSocial=535 "
     "Fecha_Primer_Consulta=565 Cod_Ocupacion=569 AuxImportacion=571",
     6, "e42f1f32f2ae2a67"},
    {&Consultas::def(), 138, 7, 1, &mainDataFile(),
     "Cod_Consulta=0 Cod_Paciente=4 Cod_Medico=6 Cod_Turno=8 Fecha=12 Motivo=16 "
     "Cod_TipoConsulta=136",
     10, "1b15878c484c2016"},
    {&Adjuntos::def(), 383, 3, 1, &mainDataFile(),
     "CodAdjunto=0 Cod_Consulta=4 Archivo_Adjunto=8 Comentario=263", 2, "5d9c66beb2b46151"},
    {&LogConsultas::def(), 19, 4, 0, &clinicalDataFile(),
     "Cod_LogConsulta=0 Cod_Consulta=4 Cod_Usuario=8 Fecha=10 Hora=14 Operacion=18", 0,
     "16666bcd981b6e02"},
    {&Medicos::def(), 329, 4, 1, &mainDataFile(),
     "Cod_Medico=0 Nombre=2 Domicilio=82 Cod_Postal=162 Telefono_1=166 Telefono_2=186 "
     "Telefono_3=206 Matricula=226 Email=246 Cod_Especialidad=326 Inactivo=328",
     3, "ddeb39d1dd29ec46"},
    {&Planilla::def(), 64, 4, 0, &clinicalDataFile(),
     "CodPlanilla=0 DscPlanilla=4 Cod_Medico=44 FecVigenciaDesde=46 FecVigenciaHasta=50 "
     "DurConsulta=54 DurSobreturno=58 PorHorario=62 Generada=63",
     22, "f077ff96b5036d05"},
    {&PlanillaHorarios::def(), 48, 3, 0, &clinicalDataFile(),
     "CodInterno=0 CodPlanilla=4 DiaSemanaNro=8 DiaSemanaDsc=10 HrEntrada1=20 HrSalida1=24 "
     "HrEntrada2=28 HrSalida2=32 HrEntrada3=36 HrSalida3=40 HorasTrabajo=44",
     27, "9a0a0edb20cf6a79"},
    {&Turnos::def(), 304, 9, 1, &mainDataFile(),
     "Cod_Turno=0 Cod_Medico=4 Cod_Paciente=6 Cod_Consulta=10 Fecha=14 Hora=18 Duracion=22 "
     "Nro_Orden=26 Cod_Cobertura=27 NoDisponible=29 Confirmado=30 Motivo=31 Nro_Absoluto=111 "
     "Tipo=115 Nombre=118 Telefono=208 Nro_Orden_Atencion=298 Coseguro=299",
     16, "f1339c79f0af6546"},
    {&Feriados::def(), 86, 3, 0, &mainDataFile(), "Cod_Feriado=0 Fecha=2 Descripcion=6", 0,
     "48c10446d05642df"},
    {&Ocupaciones::def(), 63, 2, 1, &mainDataFile(), "Cod_Ocupacion=0 Descripcion=2 Inactivo=62", 0,
     "7c45c2bb26989f11"},
    {&TiposConsultas::def(), 56, 2, 0, &mainDataFile(), "Cod_TipoConsulta=0 Descripcion=2 Color=52",
     2, "71497203a147a261"},
    {&Especialidades::def(), 43, 2, 1, &mainDataFile(),
     "Cod_Especialidad=0 Descripcion=2 Inactiva=42", 1, "11fc8af6ba3efaf6"},
    {&Provincias::def(), 32, 2, 0, &mainDataFile(), "Cod_Provincia=0 Provincia=2", 1,
     "53a4bfb0172c44e7"},
    {&Localidades::def(), 56, 3, 0, &mainDataFile(),
     "Cod_Postal=0 NombreLocalidad=4 Cod_Provincia=54", 2, "39bf6c3fe6cd364d"},
    {&Coberturas_Medicas::def(), 93, 2, 1, &mainDataFile(),
     "Cod_Cobertura=0 Descripcion=2 Inactivo=92", 0, "ca3a6827445a43c9"},
    {&Agenda::def(), 269, 4, 1, &agendaDataFile(),
     "Cod_Agenda=0 Nombre=2 Domicilio=42 Cod_Postal=82 Telefono1=86 Telefono2=106 Telefono3=126 "
     "NombreContacto=146 Email=206 Inactivo=266 Cod_RubroAgenda=267",
     0, "743ba55fa92ad023"},
    {&RubrosAgenda::def(), 62, 2, 1, &agendaDataFile(), "Cod_RubroAgenda=0 Descripcion=2", 0,
     "f324d52e44c2f939"},
    {&AgendaRecordatoria::def(), 75, 7, 1, &agendaDataFile(),
     "Asunto=0 CodigoInterno=60 Prioridad=62 Completa=63 Fecha=64 Hora=68 Alarma=72 "
     "Cod_Usuario=73",
     2, "0082335f3410e7c0"},
    {&Temas::def(), 388, 3, 1, &mainDataFile(),
     "NroInternoTema=0 Fecha=4 Archivo_Adjunto=8 Inactivo=263 Hora=264 Asunto=268", 1,
     "97eea53cdb4f7f1f"},
    {&Notas::def(), 317, 2, 1, &mainDataFile(), "Descripcion=0 CodigoInterno=60 ArchivoAdjunto=62",
     1, "6d9fd22128c8861d"},
    {&Macros::def(), 359, 4, 0, &mainDataFile(),
     "Cod_Macro=0 Interna=2 Descripcion=3 Identificador=83 Valor=103 ConservarValor=358", 3,
     "f224f5726373c1a0"},
    {&NotasMacros::def(), 10127, 4, 0, &mainDataFile(),
     "Cod_NotaMacro=0 Descripcion=2 Texto=122 Cod_Paciente=10122 Cod_Medico=10124 Inactivo=10126",
     2, "c8912868384d0c31"},
    // The password field holds its digest (password_digest.h), not the text.
    {&Usuarios::def(), 184, 3, 1, &mainDataFile(),
     "Cod_Usuario=0 Nombre_Usuario=2 Login_Usuario=62 Password_Usuario=82 NivelAcceso=182 "
     "Inactivo=183",
     2, "8b52d96548cf0f70"},
    {&KovSaveC::def(), 154, 2, 0, &mainDataFile(), "ID=0 EPROCEDURE=4 EAPLICATION=54 ENAME=104", 0,
     "b02e00d7f18aed32"},
    {&KovSaveD::def(), 65, 2, 0, &mainDataFile(),
     "ID=0 ITEM=4 FIELDNAME=6 FIELDORDER=56 FIELDORDERNRO=57 FIELDTOTALING=59 FIELDID=61", 0,
     "63bc3fc763670646"},
};

// What a data file holds of a table: its name and file, each field's column,
// kind, size and places, each memo, and each key with its components and
// rules. Former names and pictures are left out: they change nothing stored.
std::string storedLayout(const rt::TableDef& def) {
  std::ostringstream out;
  // The storage and file names lead the text, so renaming either changes the digest just as a
  // field change does.
  out << def.storageName << " in " << def.file->fileName << "\n";
  for (const rt::FieldDef& f : def.fields) {
    // The kind is printed as its number, so renumbering the enumeration changes every digest even
    // though no stored byte moves.
    out << "field " << f.column << " kind " << static_cast<int>(f.type) << " size " << f.size
        << " places " << f.places << "\n";
  }
  for (const rt::MemoDef& m : def.memos) out << "memo " << m.name << " " << m.maxLength << "\n";
  for (const rt::KeyDef& k : def.keys) {
    // Without std::boolalpha the flags print as 0 and 1; autoNumbered prints as its plain integer
    // value.
    out << "key " << k.name << " kind " << static_cast<int>(k.kind) << " nocase "
        << k.caseInsensitive << " skipsempty " << k.skipEmpty << " numbered " << k.autoNumbered
        << ":";
    for (const rt::KeyComponent& c : k.components) {
      // A component prints its field's column, not its index, so a key follows a renamed column.
      // "desc" marks a descending component.
      out << " " << def.fields[c.field].column << (c.descending ? " desc" : "");
    }
    out << "\n";
  }
  return out.str();
}

// FNV-1a, 64 bits, as 16 hexadecimal digits: short enough to keep in the
// table of cases, and any change of the layout's text changes it.
std::string digestOf(const std::string& text) {
  // The FNV-1a offset basis; with the prime below, the unsigned product wraps modulo 2^64 on every
  // byte.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    // XOR comes before the multiply in each step: this is FNV-1a, not FNV-1, and the other order
    // gives other digests.
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen digits plus the terminating null.
  char hex[17];
  // Zero-padded so every digest has 16 characters: a hash of 0x1f prints as "000000000000001f".
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// A stored layout changes only with a new structure version: an older data
// folder brings a table up to date when, and only when, its version rises, so
// a field added under the same version would open and then refuse every add.
TEST(TableLayouts, EachStoredLayoutKeepsItsStructureVersion) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.def->label);
    const std::string layout = storedLayout(*l.def);
    const std::string digest = digestOf(layout);
    // A row passes only when both the digest and the version match what is recorded.
    if (digest == l.layoutDigest && l.def->version == l.version) continue;
    // Same version but a different digest: the layout moved without a version rise, which is what
    // the test exists to catch.
    if (l.def->version == l.version) {
      ADD_FAILURE() << "the stored layout changed under structure version " << l.version
                    << ": raise the table's version (core/README.md, \"Changing a table\"), then "
                    << "record the new version and the digest " << digest << " here. Layout:\n"
                    << layout;
    } else {
      // The version differs, whether or not the layout did: only the recorded row needs updating,
      // and the message prints the new digest to record.
      ADD_FAILURE() << "structure version " << l.def->version << " (recorded " << l.version
                    << "): record it here with its layout's digest " << digest << ". Layout:\n"
                    << layout;
    }
  }
}

TEST(TableLayouts, FieldsSitAtTheirOffsetsAndRecordsHaveTheirSizes) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.def->label);
    EXPECT_EQ(l.def->recordSize, l.recordSize);
    EXPECT_EQ(l.def->keys.size(), l.keys);
    EXPECT_EQ(l.def->memos.size(), l.memos);
    EXPECT_EQ(l.def->file, l.file);
    std::istringstream in(l.offsets);
    std::string item;
    std::size_t count = 0;
    // Tokens are separated by spaces. Each one is split at '=' into a field name and a decimal
    // offset, e.g. "Nombre=2" names field 1 at byte 2.
    while (in >> item) {
      const auto eq = item.find('=');
      const int f = l.def->fieldIndex(item.substr(0, eq));
      // ASSERT leaves the whole test at the first misplaced name, because later offsets would be
      // compared against the wrong fields.
      ASSERT_EQ(f, static_cast<int>(count)) << item;
      EXPECT_EQ(l.def->fields[f].offset, std::stoi(item.substr(eq + 1))) << item;
      ++count;
    }
    // Fails when the string leaves out any of the definition's fields.
    EXPECT_EQ(count, l.def->fields.size());
    const int last = static_cast<int>(count) - 1;
    // Fields are laid out with no trailing gap: Pacientes' AuxImportacion at 571 with record size
    // 591 must be 20 long.
    EXPECT_EQ(l.def->fields[last].offset + l.def->fields[last].size, l.recordSize);
  }
}

// A second cursor is a separate definition over the same stored table, with its own prefix for
// field and key names.
TEST(TableLayouts, SecondCursorsShareTheirTablesStorage) {
  const struct {
    const rt::TableDef* copy;
    const rt::TableDef* base;
    const char* prefix;
  } kCopies[] = {{&Copia_Turnos::def(), &Turnos::def(), "C_TUR"},
                 {&Copia_Consultas::def(), &Consultas::def(), "C_CON"},
                 {&Copia_Medicos::def(), &Medicos::def(), "C_MDC"},
                 {&Copia_Planillas::def(), &Planilla::def(), "C_PLA"},
                 {&Copia_TiposConsultas::def(), &TiposConsultas::def(), "C_TIC"}};
  for (const auto& c : kCopies) {
    SCOPED_TRACE(c.copy->label);
    // storage() must give back the base definition itself, not an equal copy.
    EXPECT_EQ(&c.copy->storage(), c.base);
    EXPECT_EQ(c.copy->prefix, c.prefix);
    // Disk name, version, size and counts must all match, or the two cursors would read one file
    // two ways.
    EXPECT_EQ(c.copy->diskName(), c.base->diskName());
    EXPECT_EQ(c.copy->version, c.base->version);
    EXPECT_EQ(c.copy->recordSize, c.base->recordSize);
    EXPECT_EQ(c.copy->keys.size(), c.base->keys.size());
    EXPECT_EQ(c.copy->memos.size(), c.base->memos.size());
  }
  // A key named with the copy's prefix resolves to the same index constant as the base table's.
  EXPECT_EQ(Copia_Consultas::def().keyIndex("C_CON:CON08"), Copia_Consultas::CON08);
  EXPECT_EQ(registeredTables().size(), 30u);
}

// Spot checks of key details that a layout digest alone would not pin down to a specific table.
TEST(TableLayouts, KeysKeepTheirComponentsKindsAndNumbering) {
  // LCN04 is ascending on its first component and descending on the other two.
  const rt::KeyDef& vista = LogConsultas::def().keys[LogConsultas::LCN04];
  ASSERT_EQ(vista.components.size(), 3u);
  EXPECT_FALSE(vista.components[0].descending);
  EXPECT_TRUE(vista.components[1].descending);
  EXPECT_TRUE(vista.components[2].descending);
  const rt::KeyDef& items = KovSaveD::def().keys[KovSaveD::KOVD_PORID];
  // autoNumbered is compared as an integer: 2 here, 1 for Temas and 0 for Localidades below.
  EXPECT_EQ(items.autoNumbered, 2);
  EXPECT_EQ(AgendaRecordatoria::def().keys[AgendaRecordatoria::AGG00].kind, rt::KeyKind::Primary);
  // The primary key of AgendaRecordatoria sits at index 1, not 0.
  EXPECT_EQ(AgendaRecordatoria::AGG00, 1);
  // PAS_005 compares case and keeps empty values, unlike PAS_002, which ignores case.
  const rt::KeyDef& ocupacion = Pacientes::def().keys[Pacientes::PAS_005];
  EXPECT_FALSE(ocupacion.caseInsensitive);
  EXPECT_FALSE(ocupacion.skipEmpty);
  EXPECT_TRUE(Pacientes::def().keys[Pacientes::PAS_002].caseInsensitive);
  // The field named Cod_Cobertura is stored under the column CodObrSoc; storedLayout prints the
  // column, so the digest follows that name.
  EXPECT_EQ(Turnos::def().fields[Turnos::def().fieldIndex("TUR:Cod_Cobertura")].column,
            "CodObrSoc");
  EXPECT_EQ(Temas::def().keys[Temas::TEM_001].autoNumbered, 1);
  EXPECT_EQ(Localidades::def().keys[Localidades::LOC01].autoNumbered, 0);
  // A memo's name and maximum length both enter storedLayout, so changing either one also changes
  // the digest.
  EXPECT_EQ(Notas::def().memos[0].name, "Nota");
  EXPECT_EQ(Notas::def().memos[0].maxLength, 10000);
}

}  // namespace
}  // namespace core
