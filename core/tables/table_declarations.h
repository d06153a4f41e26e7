#pragma once
// Generates a table's C++ face from one compact description: the record
// struct (fields packed at their offsets), the buffer with its memos and the
// class naming its keys. The definition the table layer works from is
// generated in the tables' source files only (table_macros.h).
//
// A description is a macro taking four macros:
//   F(Type, Name)                a field
//   C(Type, Name, "Column")      a field stored under another column name
//   K(Name, "comp,-comp", Kind, caseAndEmpty, "Description", autoNumbered)
//   M(Name, maxLength)           a memo
#include <string>

#include "platform/data/field_types.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table_instance.h"

namespace core {

// The key columns "no case, skips empty" and "(open)".
constexpr bool kNoCaseSkipsEmpty = true;
constexpr bool kOpenCase = false;

using Decimal5_2 = rt::Decimal<5, 2>;

}  // namespace core

#define VARNETA_NOTHING_2(a, b)
#define VARNETA_NOTHING_3(a, b, c)
#define VARNETA_NOTHING_6(a, b, c, d, e, f)

#define VARNETA_MEMBER(Type, Name) Type Name;
#define VARNETA_MEMBER_AS(Type, Name, Column) Type Name;
#define VARNETA_MEMO_MEMBER(Name, Max) std::string Name;
#define VARNETA_MEMO_ADDRESS(Name, Max) &Name,
#define VARNETA_KEY_ENUM(Name, Components, Kind, Case, Description, Auto) Name,

// The declarations, in a header: `Record`, `Buffer`, the key class `Table`
// (also the handle of the thread's instance) and the buffer function `Prefix`.
#define VARNETA_DECLARE_TABLE(Tbl, Prefix, Layout)                                            \
  struct Tbl##Record {                                                                        \
    Layout(VARNETA_MEMBER, VARNETA_MEMBER_AS, VARNETA_NOTHING_6, VARNETA_NOTHING_2)           \
  };                                                                                          \
  static_assert(alignof(Tbl##Record) == 1);                                                   \
  struct Tbl##Buffer final : rt::RecordBuffer, Tbl##Record {                                  \
    Layout(VARNETA_NOTHING_2, VARNETA_NOTHING_3, VARNETA_NOTHING_6,                           \
           VARNETA_MEMO_MEMBER) char* record() override {                                     \
      return reinterpret_cast<char*>(static_cast<Tbl##Record*>(this));                        \
    }                                                                                         \
    std::string& memo(int index) override {                                                   \
      std::string* memos[] = {Layout(VARNETA_NOTHING_2, VARNETA_NOTHING_3, VARNETA_NOTHING_6, \
                                     VARNETA_MEMO_ADDRESS) nullptr};                          \
      return *memos[index];                                                                   \
    }                                                                                         \
  };                                                                                          \
  struct Tbl {                                                                                \
    enum Key : int {                                                                          \
      Layout(VARNETA_NOTHING_2, VARNETA_NOTHING_3, VARNETA_KEY_ENUM, VARNETA_NOTHING_2)       \
    };                                                                                        \
    static const rt::TableDef& def();                                                         \
    static rt::Table& table() { return rt::table(def()); }                                    \
  };                                                                                          \
  Tbl##Buffer& Prefix();

// A second cursor on the storage of `Base`, with its own buffer function.
#define VARNETA_DECLARE_SECOND_CURSOR(Tbl, Prefix, Base)   \
  struct Tbl : Base {                                      \
    static const rt::TableDef& def();                      \
    static rt::Table& table() { return rt::table(def()); } \
  };                                                       \
  Base##Buffer& Prefix();
