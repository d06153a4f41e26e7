/*
 * Builds a table's definition from its description. A builder receives each field, key and memo in
 * the order the description lists them and learns how to make the table's buffers; the built
 * definition's field offsets are then compared with where the record struct holds each member. The
 * definition is a function-local static built on the first call of def(), so a mismatch throws
 * std::logic_error there, while a wrong record size stops compilation. A second cursor's
 * definition is derived from its base table's, and it shares that table's buffer type.
 */
#pragma once
// Generates the definition the table layer works from out of a table's
// description (table_declarations.h): its fields, keys and memos, checked
// against the record struct. Only the tables' source files include it.
#include <cstddef>
#include <memory>
#include <stdexcept>

#include "core/tables/table_declarations.h"
#include "platform/data/table.h"
#include "platform/data/table_dictionary.h"

// Registers the field under its stringized member name, so the name the table layer knows and the
// struct member are the same word.
#define VARNETA_ADD_FIELD(Type, Name) b.field<Type>(#Name);
// The field keeps its member name for lookups and the offset check, but is stored under the given
// column name.
#define VARNETA_ADD_FIELD_AS(Type, Name, Column) b.field<Type>(#Name).column(Column);
#define VARNETA_ADD_KEY(Name, Components, Kind, Case, Description, Auto) \
  b.key(#Name, Components, rt::KeyKind::Kind, Case, Description, Auto);
#define VARNETA_ADD_MEMO(Name, Max) b.memo(#Name, Max);
// The builder places fields itself. Comparing its offset with offsetof catches a description whose
// order or types disagree with the packed struct, for example a field the builder puts at 4 that
// the struct holds at 8.
#define VARNETA_CHECK_OFFSET(Type, Name)                                                          \
  if (static_cast<std::size_t>(d.fields[d.fieldIndex(#Name)].offset) != offsetof(Record, Name)) { \
    throw std::logic_error("field " #Name " is not where its record holds it");                   \
  }
// Checked by member name; the column name plays no part here.
#define VARNETA_CHECK_OFFSET_AS(Type, Name, Column) VARNETA_CHECK_OFFSET(Type, Name)

// The definition, in a source file. `Adjust` may add former names.
#define VARNETA_DEFINE_TABLE(Tbl, Prefix, Layout, Label, Storage, File, Version, Size,   \
                             Description, Adjust)                                        \
  static_assert(sizeof(Tbl##Record) == (Size), "record size of " Label);                 \
  const rt::TableDef& Tbl::def() {                                                       \
    static const rt::TableDef d = [] {                                                   \
      using Record = Tbl##Record;                                                        \
      rt::TableBuilder b(Label, #Prefix, Storage, File, Version, Description);           \
      Layout(VARNETA_ADD_FIELD, VARNETA_ADD_FIELD_AS, VARNETA_ADD_KEY, VARNETA_ADD_MEMO) \
          Adjust(b);                                                                     \
      b.buffers([] { return std::make_unique<Tbl##Buffer>(); });                         \
      rt::TableDef d = b.build();                                                        \
      Layout(VARNETA_CHECK_OFFSET, VARNETA_CHECK_OFFSET_AS, VARNETA_NOTHING_6,           \
             VARNETA_NOTHING_2) return d;                                                \
    }();                                                                                 \
    return d;                                                                            \
  }                                                                                      \
  Tbl##Buffer& Prefix() { return static_cast<Tbl##Buffer&>(Tbl::table().buffer()); }

// Derived from Base's definition on the first call. The buffer function casts to Base's buffer
// type, the layout this cursor shares.
#define VARNETA_DEFINE_SECOND_CURSOR(Tbl, Prefix, Base, Label)                     \
  const rt::TableDef& Tbl::def() {                                                 \
    static const rt::TableDef d = rt::secondCursorOf(Base::def(), Label, #Prefix); \
    return d;                                                                      \
  }                                                                                \
  Base##Buffer& Prefix() { return static_cast<Base##Buffer&>(Tbl::table().buffer()); }

// No former names.
#define VARNETA_AS_DECLARED(builder)
