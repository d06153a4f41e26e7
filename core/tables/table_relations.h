#pragma once
// The relation object of one table on one logical thread: owns the table's
// access object, opens the related tables together with it, and applies the
// integrity rules when a record is changed or deleted, inside one transaction
// over the table and its related tables, committed or rolled back whole.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/tables/table_access.h"

namespace core {

enum class Rule { None = 0, Clear = 1, Restrict = 2, Cascade = 3 };

// A relation as its parent declares it. A lookup has no key, no links and no
// rules: it only opens, closes and joins transactions with the table.
struct Relation {
  const rt::TableDef* child = nullptr;
  int childKey = -1;                       // -1 for a lookup
  std::vector<std::pair<int, int>> links;  // parent field, child field
  Rule onUpdate = Rule::None;
  Rule onDelete = Rule::None;
  // The child names this record by its numbered code: a relation declared
  // the other way round, turned into a guard on the delete.
  bool namesByNumber = false;
  bool lookup() const { return childKey < 0; }
};

// Every relation the table declares, in declared order. A relation declared
// against the usual direction (its child linked by the child's numbered code,
// so the "child" is the record referred to) also guards the record referred
// to: numbering hands a deleted code to the next record, which would take over
// whatever still names the old one, so that record is not deleted while a
// record names it. The guard takes the place of the lookup the referred table
// declares on the other, or follows its declared relations.
std::vector<Relation> declaredRelations(const rt::TableDef& def);

class TableRelations {
 public:
  explicit TableRelations(std::unique_ptr<TableAccess> access);
  ~TableRelations();
  TableRelations(const TableRelations&) = delete;
  TableRelations& operator=(const TableRelations&) = delete;

  TableAccess& access() { return *access_; }
  const rt::TableDef& def() const { return access_->def(); }
  // The relation object of the table a second cursor names.
  TableRelations* alias() const { return alias_; }
  void setAlias(TableRelations* base);

  // Declared on first need; they stay for the life of the object.
  const std::vector<Relation>& relations();

  // Opens the table and, through their own relation objects, every table of
  // its relations, each once per pass; Close releases the same uses.
  int open();
  void close();
  // The opens not closed yet.
  std::size_t openPasses() const { return passes_.size(); }

  // Adds the record (no parent is looked up).
  int insert(bool messages = true) { return access_->insert(messages); }
  // Writes the changed record and carries the change to the children. A
  // record another workstation changed since it was read is refused and the
  // stored record is loaded again; `redisplayed` chooses the message. Cancel
  // when the person gave up waiting for another workstation's hold (the
  // buffer keeps what was typed).
  int update(bool redisplayed = true);
  // Deletes the record after its children's rules; `ask` confirms first
  // (Cancel when declined, or when the person gave up on a hold).
  int remove(bool ask);
  // Removes the record numbering added when its insert is abandoned (see
  // removeReserved); the buffer keeps what was typed. Benign when it is gone
  // (or was written since), Fatal when it could not be removed (the message
  // was shown).
  int cancelNumbered();

  // A record numbering reserved and nobody stored, as it was reserved.
  struct Reserved {
    std::int64_t position = 0;
    std::int64_t version = 0;
    std::optional<std::uint64_t> digest;  // of its values, when known (storedDigest)
  };
  enum class Removal {
    Removed,  // removed, or already gone
    Kept,     // written since, or no longer as reserved: left alone
    Refused,  // a record names its code
    Failed,   // could not be read or removed
  };
  // Removes a reservation while it is stored as it was reserved, in one
  // transaction. Nothing but its numbered code can name a record nobody
  // stored (what it holds besides is blank, or what a form typed over it):
  // only the rules of the relations that link by that code apply, so the
  // attachments added to a new consultation go with it, and a record that
  // names the new code keeps it. The buffer and position are left as they
  // were.
  Removal removeReserved(const Reserved& reserved, bool messages);

  // What went wrong inside a transaction, shown once it has been rolled back.
  struct Failure;

 private:
  // Work inside the caller's transaction; an empty failure means success.
  std::unique_ptr<Failure> updateInside();
  std::unique_ptr<Failure> removeInside();
  std::unique_ptr<Failure> applyToChildren(const char* oldRecord, bool deleting);
  // Runs `work` in a new transaction; a commit that fails is reported as
  // `commitFailed`. A hold of another workstation met at any step is waited
  // out and the whole transaction run again from its begin; past the
  // lock-recovery time the person is asked (with messages), and Cancel,
  // with no failure, when he gives up. Inside a transaction the caller
  // holds, `work` is a part of it that is undone alone when it fails.
  int inTransaction(const std::function<std::unique_ptr<Failure>()>& work,
                    TableMessage commitFailed, std::unique_ptr<Failure>& failure,
                    bool messages = true);
  void openPass(std::set<TableRelations*>& visited, std::vector<TableAccess*>& opened, int& result);

  std::unique_ptr<TableAccess> access_;
  TableRelations* alias_ = nullptr;
  bool declared_ = false;
  bool abandoning_ = false;  // removing a record numbering reserved, never stored
  std::vector<Relation> relations_;
  std::vector<std::vector<TableAccess*>> passes_;  // the uses each open took
};

}  // namespace core
