#pragma once
// One end of a list read page by page as the person scrolls (a list
// window's rows, a combo's drop list of names), as the step that stopped
// the last page read there left it: the end of the records; open (a page
// that filled up, or a hold of another workstation the person gave up
// waiting for: a later scroll reads on from there); or unread, a read that
// failed (the disk could not read a page of the data file). An unread end
// is said at once, as any record not read is (toldIfFailed: the disk's
// sentence naming the data file), so that a list read in part never stands
// for the whole; the list then reads on there only when the person asks
// again (scrolls to that end, moves past its last row, loads it anew), not
// by itself, which would say it again and again.
#include <functional>
#include <string_view>

#include "platform/data/key_values.h"

class QObject;
class QScrollBar;

namespace core {

class ListEnd {
 public:
  // Reached: a list with nothing to read (no view yet).
  ListEnd() = default;

  // The list loaded anew from a place: nothing is known of this end yet.
  void reopen() { state_ = State::Open; }
  // Nothing lies past the rows loaded (the list starts at its first record).
  void reach() { state_ = State::Reached; }
  // The step that stopped a page's reads at this end, of the table `label`
  // names; a failed one is said.
  void stoppedBy(rt::Step step, std::string_view label);

  bool reached() const { return state_ == State::Reached; }
  bool unread() const { return state_ == State::Unread; }
  // Whether the list may read on there by itself (its view asks for more
  // rows as they come into sight).
  bool readsOnByItself() const { return state_ == State::Open; }

  // The list's `bar` scrolled to its end while this end is unread: the end
  // opens again and `readOn` asks for the next page. The watch lasts while
  // `owner` does; an owner that goes before its scroll bar ends it first.
  void readAgainWhenScrolledTo(QScrollBar* bar, QObject* owner, std::function<void()> readOn);

 private:
  enum class State { Open, Reached, Unread };
  State state_ = State::Reached;
};

}  // namespace core
