#pragma once
// The record form: the window that shows and saves one record of one table
// under the request its caller left in ThreadRequest (insert, change, delete,
// view, apply), and answers "completed" or "cancelled" in ThreadResponse.
// A concrete form builds its window, binds its controls to fields and adds its
// own set-up; opening, priming, saving, cancelling, the history key, the
// activity lines and the protection against closing are the shape's.
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shapes/aided_window.h"
#include "core/shapes/field_controls.h"
#include "core/shapes/lookup_field.h"
#include "core/tables/table_relations.h"
#include "platform/base/message_hook.h"

namespace core {

// The requests a caller leaves in ThreadRequest.
namespace request {
constexpr int Insert = 1;
constexpr int Change = 2;
constexpr int Delete = 3;
constexpr int Select = 4;
constexpr int View = 6;
constexpr int Apply = 7;
}  // namespace request

// The history (ditto) key: Ctrl with the apostrophe key; some forms use Ctrl+H.
constexpr int kHistoryKey = Qt::Key_Apostrophe | static_cast<int>(Qt::ControlModifier);
constexpr int kHistoryKeyH = Qt::Key_H | static_cast<int>(Qt::ControlModifier);

// What closing a changed record asks (CANCELACTION).
namespace cancel {
constexpr int None = 0;       // closes without asking
constexpr int AskCancel = 2;  // "¿Desea Ud.cancelar?": Yes closes without storing
constexpr int AskSave = 3;    // "¿ Desea guardar los cambios?": Yes, No, Cancel
}  // namespace cancel

// The word of a request in the activity lines, and of a response.
std::string requestWord(int request);
std::string responseWord(int response);

// The form that cannot be closed from its system menu: greys the Close
// command on the first call and enables it again on the next. While it is
// greyed the window manager's close requests (its close box, Alt+F4) leave
// the form open and as it was. Always false.
class CloseMenuToggle {
 public:
  bool AlternarMenuCerrar(rt::WindowDriver& window);
  int toggle() const { return toggle_; }

 private:
  int toggle_ = 1;
};

// The field whose value names a record in a form's activity lines: the
// numbered component of the table's auto-numbered key (the record's own
// code, whatever key comes first), else the first component of its primary
// key; -1 when the table has neither.
int recordCodeField(const rt::TableDef& def);

// A table's record as the thread's buffer holds it now (fields, memos,
// position and the version read), to put back later.
class RecordSnapshot {
 public:
  explicit RecordSnapshot(rt::Table& table);
  void restore();

 private:
  rt::Table& table_;
  std::vector<char> record_;
  std::vector<std::string> memos_;
  std::int64_t position_;
  std::int64_t version_;
};

class RecordForm : public AidedWindow {
 public:
  RecordForm(std::string procedureName, const rt::TableDef& primary, bool protectedForm);
  ~RecordForm() override;

  int Run() override;
  int Init() override;
  int Kill() override;
  int TakeEvent() override;
  int TakeAccepted() override;
  int TakeCloseEvent() override;
  // A new record left unstored gives up its reserved record as the form
  // closes; when that cannot be done the form stays open.
  int TakeEnding() override;

  // Primes the record by the request: a numbered new record for an insert,
  // the stored record again for a change or a delete; a delete asks first and
  // deletes at once. Non-zero: the form does not open.
  virtual int PrimeUpdate();
  // Every control's value into the record buffer.
  void Update();
  void Display();
  // Whether the record differs from what was primed (a form with a value
  // kept outside the record, such as rich-text notes, adds it).
  virtual bool recordChanged();
  // Runs a procedure the form calls (a lookup, a nested form, a list) and
  // gives the form its record back as it was before: fields, memos, position
  // and the version it read. A nested window that saved this same record
  // meanwhile makes the form's save meet the change refusal.
  int callKeepingRecord(const std::function<int()>& call);

  // Window-manager settings of the shape.
  int REQUEST = 0;
  int ORIGINALREQUEST = 0;
  std::string OKCONTROL;
  QPointer<QWidget> FIRSTFIELD;
  int HISTORYKEY = 0;
  int FILESOPENED = 0;
  TableRelations* PRIMARY = nullptr;
  int BATCHPROCESSING = 0;
  int INSERTACTION = 0;
  int CHANGEACTION = 0;
  int DELETEACTION = 0;
  // What a close request (Cancel, Esc, the close box) over a changed record
  // asks (cancel::); None closes at once.
  int CANCELACTION = cancel::AskSave;
  int VCRREQUEST = 0;

  // Locals of the activity lines.
  std::string ProcedureName;
  std::string RequestWord;
  std::string RecordCode;

  bool viewing() const { return REQUEST == request::View && BATCHPROCESSING == 0; }
  // The table whose record the form edits, as this thread sees it.
  rt::Table& primaryTable() const { return table(); }
  const CloseMenuToggle& closeMenu() const { return closeMenu_; }

 protected:
  // The form's window, its controls named as in the design; bind them to
  // fields with fields().bind.
  virtual QWidget* buildWindow() = 0;
  // The form's own set-up, after the alerts.
  virtual void OwnSetup() {}
  // The history key in `control`: its field's value from `from` (the record
  // as this thread's form of the table last tried to save it, refused or
  // not) shown again. A form whose
  // control shows a field in its own way overrides it; true when restored.
  virtual bool RestoreField(QWidget* control, rt::RecordBuffer& from);
  // The record's code in the activity lines (recordCodeField), as a plain
  // number; "0" when the table has none.
  virtual std::string recordCode();
  FieldControls& fields() { return fields_; }
  rt::Table& table() const;
  // Called from the constructor: the form's history key.
  void setHistoryKey(int key) { historyKey_ = key; }
  // The accept-all pass: every entry marked required must hold a value; the
  // first empty one is selected and false answered.
  bool requiredFilled();
  // A code entry looked up in its catalogue (lookup_field.h), taken again at
  // OK; bound once, in buildWindow, for the form's life.
  void bindLookup(const LookupField& lookup) { lookups_.push_back(&lookup); }
  bool requiredLookup(const QWidget* entry);
  // The code entry's Enter (or its button): the lookup, then what the form
  // shows of the catalogues. A form that does more with the looked-up record
  // overrides it and calls it. Answers as runLookup (Cancel: the catalogue
  // could not be read, and nothing is shown anew).
  virtual int lookUp(const LookupField& lookup, bool fromButton);
  // Shows what the form reads from its catalogues beside their codes; a code
  // without a record shows nothing there.
  virtual void showLookedUp() {}
  // A rule of the form's own over the stored records that its request's
  // write (storing the record in the buffer, or removing it) must keep: why
  // it refuses (a message to show), nothing when it allows. It is weighed
  // inside the write's own transaction, so no other workstation's write
  // comes between its reading and the write (a delete's also before the
  // question); a refusal is shown once that transaction is undone, the
  // stored record stays as it was and the form open (a delete's form does
  // not open).
  using WriteRule = std::function<std::optional<rt::MessageRequest>()>;
  void setWriteRule(WriteRule rule) { writeRule_ = std::move(rule); }
  // The key the form's list shows its records by. Where that key leaves
  // out records whose values in it are all empty, OK refuses a record
  // without one, naming the field, then saying `unlisted` (runtime text):
  // what storing it would mean, the list it would leave and where else, if
  // anywhere, it could still be opened. Called from the constructor.
  void listedBy(int key, std::string unlisted) { listKeys_.push_back({key, std::move(unlisted)}); }
  // Focus back on the window's first field: its first entry from there on.
  void toFirstField();

  void RegistrarActividad(bool entry);

  // Opens the relations of these tables for the form's life (its OwnSetup):
  // each one opened is closed again when the form closes, so no opening
  // outlives the form on its thread.
  void openRelations(std::initializer_list<const rt::TableDef*> defs);

 private:
  int save();
  // Whether the form's rule allows the write; a refusal is shown.
  bool mayWrite();
  // Runs `write` (level::) with the form's rule in one write transaction:
  // Benign when the rule allowed it and it was stored. `failed` names a
  // transaction that cannot begin or commit.
  int writeUnderRule(const std::function<int()>& write, TableMessage failed);
  // The accept-all pass over the lookup fields: false when a code without a
  // record was left so (the form stays on its entry).
  bool lookupsFound();
  // The pass of listedBy: false (the field named, the focus on it) when
  // the record would be left out of the form's list.
  bool listedRecord();
  void snapshot();
  // Whether the record numbering reserved for a new record is still there,
  // neither stored nor given up.
  bool reservationLeft();
  void abandonInsert();

  const rt::TableDef& def_;
  bool protected_;
  FieldControls fields_;
  CloseMenuToggle closeMenu_;
  std::vector<const rt::TableDef*> openedRelations_;  // closed again at Kill
  std::vector<const LookupField*> lookups_;
  struct ListKey {
    int key;
    std::string unlisted;
  };
  std::vector<ListKey> listKeys_;
  std::vector<char> primedRecord_;
  std::vector<std::string> primedMemos_;
  bool saved_ = false;
  int historyKey_ = kHistoryKey;
  WriteRule writeRule_;
};

}  // namespace core
