#pragma once
// A lookup field: a code entry of a record form whose value is the code of a
// record of a catalogue. The form may hold the code as a number or as the
// digits of a text field (the locality's province). A code of 0 needs
// nothing, unless the lookup is required: then a blank code is looked up as
// well (the list opens), and a chosen code the form's field cannot hold is
// refused with the range message. A code larger than the
// catalogue's key holds is refused with a message (it would find another
// record); a known code shows its record; an unknown one opens the
// catalogue's list to choose from, and a list closed without a choice leaves
// the typed code and the cursor where they were; a choice puts the cursor in
// the entry after the code. The lookup button opens the
// list whatever the code. The form binds its lookup fields (bindLookup): at
// OK it takes each one again, so a code without a record opens the list once
// more and, left without a choice, keeps the form open with nothing stored.
#include "platform/data/table_dictionary.h"

namespace core {

class RecordForm;

struct LookupField {
  const char* entry;   // the code's entry
  const char* button;  // its lookup button
  const char* field;   // the form's code field, "CON:Cod_Medico"
  const rt::TableDef& (*catalogue)();
  const char* catalogueField;
  int key;
  const char* list;       // the catalogue's list, run with request 4
  bool required = false;  // a code of 0 is looked up too
};

// What reading the form's code in its catalogue found.
enum class LookupRead {
  Found,    // the code is 0, or names a record (read into the thread's buffer)
  Missing,  // no record has the code (or a required code is 0)
  Held,     // another workstation holds the files: the code was not read
  Unread,   // the catalogue could not be read (said): the code was not read
};

// Reads the form's code in the catalogue. While another workstation holds
// the files past the wait for them, the user is told so and may try again;
// declined, the answer is Held: nothing is known of the code, and nothing
// of the form changes (the names shown stay). A read made for a save into
// `savingInto` is told as that save held, not as a read of a catalogue the
// person never opened. A read that fails (the disk could not read the
// catalogue's page) is said, and answers Unread, which the form takes as
// Held: never as a code without a record.
LookupRead readLookup(RecordForm& form, const LookupField& lookup,
                      const rt::TableDef* savingInto = nullptr);

// Benign, or Notify when the list was closed without a choice from the
// entry (the rest of the event is skipped), or Cancel when the catalogue
// could not be read (held, or failed): no list opened, the entry kept. The caller shows
// the catalogue's record after a Benign or a Notify: a code without a record
// shows none.
int runLookup(RecordForm& form, const LookupField& lookup, bool fromButton);

}  // namespace core
