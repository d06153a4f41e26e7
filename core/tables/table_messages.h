#pragma once
// The messages the table managers show, with their titles, texts, icons and
// buttons in one place. Texts are runtime text (CP1252) with the placeholders
// %File (the table's label), %ErrorText (the error as messages quote it),
// %Message (a detail) and %Field (a field's description).
#include <string>
#include <string_view>
#include <utility>

namespace core {

enum class TableMessage {
  AccessFailed,
  UsedBeforeOpen,
  TransactionCancelled,
  DuplicateKey,
  NumberingFailed,
  AddFailed,
  ChangedRedisplayed,
  ChangedNotRedisplayed,
  UpdateFailed,
  ConfirmDelete,
  DeleteFailed,
  DeleteRetry,
  RecordNotRead,
  OutOfRange,
  DeleteReferenced,
  CreateFailed,
  InvalidKey,
  KeyNotRebuilt,
  // A value another record holds on a key that keeps stored repeats readable
  // but takes no new ones (%Field the key, %Message the value).
  ValueTaken,
  // A delete refused where the record may be kept out of use instead.
  DeleteReferencedMarkInactive,
  // The data files held by another workstation for longer than a read or
  // an open waits (%Message: what could not be done, and what now).
  FilesHeld,
  // A table whose stored structure a newer version of the program wrote
  // (%File the table, %Message its data file).
  NewerStructure,
};

struct MessageFill {
  std::string file;
  std::string errorText;
  std::string message;
  std::string field;

  MessageFill& File(std::string v) {
    file = std::move(v);
    return *this;
  }
  MessageFill& ErrorText(std::string v) {
    errorText = std::move(v);
    return *this;
  }
  MessageFill& Message(std::string v) {
    message = std::move(v);
    return *this;
  }
  MessageFill& Field(std::string v) {
    field = std::move(v);
    return *this;
  }
};

// Why a write or a read met a held lock, as the messages' error text gives
// it: another workstation making a backup (its copy of the data files holds
// every commit), or holding the data files itself. Runtime text.
std::string heldFilesReason();

// When the thread's last error is a read of a data file the disk could not
// serve: the text that names the file, says it could not be read and advises
// checking it with datcheck (runtime text); empty after any other error.
std::string unreadableFileText();
// Shows that text (and `after`, a paragraph of its own, when given) with
// the error icon and an OK button; false, and nothing shown, after any
// other error.
bool showUnreadableFile(const std::string& after = {});

// The title and the text with the placeholders filled in.
std::string tableMessageTitle(TableMessage m);
std::string tableMessageText(TableMessage m, const MessageFill& fill);

// Shows the message and returns the button pressed. A message never opens
// while a transaction is open (it would keep other workstations waiting while
// the user reads): callers roll back first; should one not, the message is
// written to the debug output instead and the default answer is returned.
int showTableMessage(TableMessage m, const MessageFill& fill);

// While alive, a message of the table layer met inside a transaction on this
// thread is held, answered as a question declined (no retry: the transaction
// is the holder's, whose work ends with it), and shown once the holder's
// transaction has ended, by show() or at the latest when it goes. The work a
// form weighs under its own rule in one transaction reports so.
class HeldTableMessages {
 public:
  HeldTableMessages();
  ~HeldTableMessages();
  HeldTableMessages(const HeldTableMessages&) = delete;
  HeldTableMessages& operator=(const HeldTableMessages&) = delete;
  // Shows the messages held so far, in their order; call it with no
  // transaction open.
  void show();

 private:
  HeldTableMessages* outer_;
};

// Whether the answer to a question asks to try again.
bool asksToRetry(TableMessage m, int answer);

}  // namespace core
