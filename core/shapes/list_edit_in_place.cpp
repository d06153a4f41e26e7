// Edit in place: the rows of a list edited in the list itself, cell by cell,
// each through its column's editor (an entry by the column's picture or a
// drop-down of fixed texts), and stored whole when the user leaves the row.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/frame/session_rights.h"
#include "core/shapes/list_browser.h"
#include "core/shapes/list_cells.h"
#include "core/shapes/record_form.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/picture.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/qt_text.h"

namespace core {

// The list's delegate once a column is edited in place: it creates the
// column's editor and hands the keys that move between cells and rows to the
// list, on the window's thread; the cell's value is taken by the list itself.
class CellEditDelegate : public CellColourDelegate {
 public:
  // Searches forward from the item after the current one and wraps around, ending on the current
  // item. With 4 items and index 1, the rows tried are 2, 3, 0, 1. An empty combo tries nothing.
  static void stepToText(QComboBox* combo, QChar letter) {
    const int count = combo->count();
    auto folded = [](QChar c) {
      // Decomposing to NFD and case-folding the first char makes "É" and "e" compare equal.
      const QString d = QString(c).normalized(QString::NormalizationForm_D);
      return d.isEmpty() ? c : d[0].toCaseFolded();
    };
    for (int step = 1; step <= count; ++step) {
      const int row = (std::max(combo->currentIndex(), -1) + step + count) % count;
      const QString text = combo->itemText(row);
      if (!text.isEmpty() && folded(text[0]) == folded(letter)) {
        combo->setCurrentIndex(row);
        return;
      }
    }
  }

  CellEditDelegate(ListBrowser& browser, QObject* parent)
      : CellColourDelegate(parent), browser_(browser) {}

  // Returns null when the column has no editor or no row is in edit, so no editor opens.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    return browser_.createEditor(parent, index.column());
  }
  // Both are empty: commitCell reads the editor's text and writes the record itself.
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  // NoHint closes the editor without moving to another cell.
  void close(QWidget* editor) { emit closeEditor(editor, QAbstractItemDelegate::NoHint); }

 protected:
  // Focus-out always returns false, so the editor still handles it. Keys are taken only from the
  // editor currently open.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      // A click elsewhere leaves the row; a message box or the drop-down's
      // own list taking the focus does not.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        queue(ListBrowser::EditKey::Leave);
      }
      return false;
    }
    if (event->type() != QEvent::KeyPress || watched != browser_.edit_.editor) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is ignored, so keypad Enter counts as plain.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A letter steps through the texts that start with it, as in a list:
    // "m" again goes from Martes on to Miércoles.
    if (auto* combo = qobject_cast<QComboBox*>(browser_.edit_.editor);
        combo != nullptr && plain && key->text().size() == 1 && key->text()[0].isLetterOrNumber()) {
      stepToText(combo, key->text()[0]);
      return true;
    }
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
        if (!plain) return false;
        queue(ListBrowser::EditKey::Next);
        return true;
      // Shift+Tab arrives as Backtab with Shift held, so no plain check applies.
      case Qt::Key_Backtab:
        queue(ListBrowser::EditKey::Previous);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!plain) return false;  // Alt+Down opens a drop-down
        queue(key->key() == Qt::Key_Up ? ListBrowser::EditKey::Up : ListBrowser::EditKey::Down);
        return true;
      case Qt::Key_Escape:
        queue(ListBrowser::EditKey::Abandon);
        return true;
      default:
        return false;
    }
  }

 private:
  // Keys wait in pendingEditKeys_ and are acted on when the window handles kEditKeys, outside the
  // editor's own key handling.
  void queue(ListBrowser::EditKey key) {
    browser_.pendingEditKeys_.push_back(key);
    browser_.window_.post(ListBrowser::kEditKeys, browser_.list_);
  }
  ListBrowser& browser_;
};

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Only the row in edit, in columns with an editor, is editable; with no row in edit (row -1),
  // nothing is.
  if (index.isValid() && index.row() == browser_.edit_.row &&
      browser_.editors_.count(index.column()) != 0) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

void ListBrowser::SetCellEditor(int column, CellEditor editor) {
  // The column number given is 1-based and stored 0-based.
  editors_[column - 1] = std::move(editor);
  // One delegate is made, on the first editor, and installed on the list.
  if (delegate_ == nullptr) {
    delegate_ = new CellEditDelegate(*this, list_);
    list_->setItemDelegate(delegate_);
  }
}

QWidget* ListBrowser::createEditor(QWidget* parent, int column) {
  const auto found = editors_.find(column);
  if (found == editors_.end() || edit_.row < 0) return nullptr;
  const CellEditor& e = found->second;
  const QString text = model_.rows_.at(edit_.row).cells.at(column);
  QWidget* editor = nullptr;
  if (!e.choices.empty()) {
    auto* combo = new QComboBox(parent);
    for (const std::string& choice : e.choices) combo->addItem(rt::toQString(choice));
    // Shows every choice without scrolling.
    combo->setMaxVisibleItems(static_cast<int>(e.choices.size()));
    // dropWidth is in dialog units, converted to pixels for the list.
    if (e.dropWidth > 0) combo->view()->setMinimumWidth(rt::DialogUnits::of(list_).x(e.dropWidth));
    // The row's own text chosen; none when it is not one of the texts.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    editor = combo;
  } else {
    auto* entry = new QLineEdit(parent);
    const std::string& picture = columns_[shownIndex_[column]].picture;
    if (!picture.empty()) rt::setPicture(entry, rt::toQString(picture));
    entry->setText(text);
    entry->selectAll();
    editor = entry;
  }
  // The object name carries the 1-based column number.
  editor->setObjectName(QStringLiteral("?EDIT:%1").arg(column + 1));
  // A refusal names the cell by its column's title.
  editor->setAccessibleName(rt::toQString(columns_[shownIndex_[column]].title));
  // Kept so commitCell, closeEditor and the key filter reach the open editor.
  edit_.editor = editor;
  return editor;
}

void ListBrowser::editInPlace(int request) {
  // An open row is stored first; if it cannot be stored, the request is dropped.
  if (editing() && !FinishEdit()) return;
  if (request == request::Insert) {
    rt::Table& t = rt::table(def_);
    // A fresh record is primed and marked read at position 0, version 0. It is appended as a new
    // last row and edited from the first column.
    relate(def_).access().primeRecord();
    primeRange();
    t.recordWasRead(0, 0);
    const int row = RecordsInView();
    model_.beginInsertRows({}, row, row);
    model_.rows_.push_back(SetQueueRecord(0));
    model_.endInsertRows();
    beginEdit(row, 0, true);
    return;
  }
  const QModelIndex current = list_->currentIndex();
  if (!current.isValid() || !ReadForAction()) return;
  if (request == request::Delete) {
    // The neighbour is picked before removal: the next row, else the previous one. Deleting the
    // only row leaves next at -1 and neighbour at 0, so the whole view is reset.
    const int next = current.row() + 1 < RecordsInView() ? current.row() + 1 : current.row() - 1;
    const std::int64_t neighbour = next >= 0 ? model_.rows_[next].position : 0;
    // Removal needs the session's leave and a Benign result; otherwise focus returns to the list.
    if (!sessionLetsSave() || relate(def_).remove(true) != level::Benign) {
      list_->setFocus();
      return;
    }
    RetainRow = 1;
    if (neighbour != 0 && ReadViewAt(neighbour) == rt::Step::Record) {
      ResetFromView();
    } else {
      ResetView();
    }
    PostNewSelection();
    return;
  }
  // Change starts at the current cell; any other request starts at column 0.
  beginEdit(current.row(), request == request::Change ? std::max(current.column(), 0) : 0, false);
}

void ListBrowser::beginEdit(int row, int column, bool fresh) {
  rt::Table& t = rt::table(def_);
  edit_.row = row;
  edit_.column = column;
  edit_.fresh = fresh;
  // Snapshots the version, the record bytes and the row's cells, so commitCell and storeRow can
  // put the record back and AbandonEdit can restore the row.
  edit_.version = t.version();
  edit_.record.assign(t.record(), t.record() + def_.recordSize);
  edit_.original = model_.rows_.at(row);
  // A column without an editor moves to the first column in editors_ order.
  if (editors_.count(edit_.column) == 0) edit_.column = editors_.begin()->first;
  openEditor();
}

void ListBrowser::openEditor() {
  const QModelIndex index = model_.index(edit_.row, edit_.column);
  // The current index is set first, since flags makes only the edit row editable.
  list_->setCurrentIndex(index);
  list_->scrollTo(index);
  // edit calls createEditor through the delegate, which sets edit_.editor before the focus is
  // given.
  list_->edit(index);
  if (edit_.editor) edit_.editor->setFocus();
}

void ListBrowser::closeEditor() {
  if (QWidget* editor = edit_.editor) {
    // Cleared before closing, so nothing reaches the editor being closed.
    edit_.editor = nullptr;
    delegate_->close(editor);
  }
}

// Returns true when no editor is open, and false while the editor's text is refused.
bool ListBrowser::commitCell() {
  if (!edit_.editor || edit_.row < 0) return true;
  // A text the cell cannot store as typed stays in its editor, refused by
  // name, as in any entry.
  if (rt::refuseEntry(edit_.editor)) return false;
  std::string text;
  if (auto* combo = qobject_cast<QComboBox*>(edit_.editor)) {
    text = rt::fromQString(combo->currentText());
  } else if (auto* entry = qobject_cast<QLineEdit*>(edit_.editor)) {
    text = rt::fromQString(entry->text());
  }
  // Recomputed when sources_ no longer matches columns_ in count.
  if (sources_.size() != columns_.size()) resolveColumns();
  const int index = shownIndex_[edit_.column];
  const ListColumn& c = columns_[index];
  const Source& source = sources_[index];
  rt::Table& t = rt::table(def_);
  // The buffer may have served the list meanwhile (a page read as it
  // scrolled): the row's record is put back first.
  std::copy(edit_.record.begin(), edit_.record.end(), t.record());
  // A fresh row has no stored position yet, so it is marked read at 0.
  const std::int64_t position = edit_.fresh ? 0 : edit_.original.position;
  t.recordWasRead(position, edit_.version);
  // Only a column drawn from a field of this table writes the record; any other column only
  // reaches the changed callback.
  if (source.table == &t && source.field >= 0) {
    const rt::FieldDef& f = def_.fields[source.field];
    // A picture is removed first. A non-text field takes the rounded number: "12.6" stores 13, and
    // a text that is not a number stores 0.
    const std::string value = c.picture.empty() ? text : rt::deformat(text, c.picture);
    if (rt::isTextField(f)) {
      rt::setFieldText(f, t.record(), value);
    } else {
      rt::setFieldNumber(f, t.record(), std::llround(std::strtod(value.c_str(), nullptr)));
    }
  }
  // The callback gets the text as shown, not the deformatted value.
  if (const CellEditor& e = editors_[edit_.column]; e.changed) e.changed(text);
  // Snapshot taken again and the row rebuilt from the record, so every column drawn from it shows
  // the new value.
  edit_.record.assign(t.record(), t.record() + def_.recordSize);
  model_.rows_[edit_.row] = SetQueueRecord(position);
  emit model_.dataChanged(model_.index(edit_.row, 0), model_.index(edit_.row, shownColumns() - 1));
  return true;
}

bool ListBrowser::storeRow() {
  rt::Table& t = rt::table(def_);
  std::copy(edit_.record.begin(), edit_.record.end(), t.record());
  t.recordWasRead(edit_.fresh ? 0 : edit_.original.position, edit_.version);
  TableRelations& relations = relate(def_);
  // Without the session's leave the result is Notify and nothing is stored. A fresh row is added,
  // and an existing one updated.
  const int result = !sessionLetsSave() ? level::Notify
                     : edit_.fresh      ? relations.access().addNumbered()
                                        : relations.update();
  if (result == level::Benign) return true;
  // A record another workstation changed is in the buffer as now stored.
  edit_.version = t.version();
  edit_.record.assign(t.record(), t.record() + def_.recordSize);
  model_.rows_[edit_.row] = SetQueueRecord(edit_.fresh ? 0 : edit_.original.position);
  emit model_.dataChanged(model_.index(edit_.row, 0), model_.index(edit_.row, shownColumns() - 1));
  return false;
}

// Looks at the model's cells, not the editors. Returns the first required column, in editors_
// order, whose text is blank after trimming, or -1.
int ListBrowser::blankRequiredCell() const {
  for (const auto& [column, editor] : editors_) {
    if (!editor.required) continue;
    if (model_.rows_.at(edit_.row).cells.at(column).trimmed().isEmpty()) return column;
  }
  return -1;
}

// Runs in order: commit the open cell, check required cells, then store. The editor reopens on a
// refused text, a blank required cell, or a failed store.
bool ListBrowser::FinishEdit() {
  if (!editing()) return true;
  if (!commitCell()) return false;
  if (const int blank = blankRequiredCell(); blank >= 0) {
    // Nothing is stored: the row waits for the cell.
    const std::string title = columns_[shownIndex_[blank]].title;
    rt::showMessage({title + ": es un dato requerido para guardar la fila."_cp,
                     "Dato requerido",
                     rt::MessageIcon::Warning,
                     rt::button::Ok,
                     {},
                     0});
    closeEditor();
    edit_.column = blank;
    openEditor();
    return false;
  }
  closeEditor();
  if (!storeRow()) {
    openEditor();
    return false;
  }
  // The stored record's position is read before edit_ is reset. The list is rebuilt there, or
  // reset when the position is 0 or cannot be read.
  const std::int64_t stored = rt::table(def_).position();
  edit_ = EditState{};
  RetainRow = 1;
  if (stored != 0 && ReadViewAt(stored) == rt::Step::Record) {
    ResetFromView();
  } else {
    ResetView();
  }
  return true;
}

void ListBrowser::AbandonEdit() {
  if (!editing()) return;
  closeEditor();
  const int row = edit_.row;
  // A fresh row was never stored, so it is only removed from the model; an existing row gets its
  // original cells back.
  if (edit_.fresh) {
    model_.beginRemoveRows({}, row, row);
    model_.rows_.erase(model_.rows_.begin() + row);
    model_.endRemoveRows();
  } else {
    model_.rows_[row] = edit_.original;
    emit model_.dataChanged(model_.index(row, 0), model_.index(row, shownColumns() - 1));
  }
  edit_ = EditState{};
  updateControls();
  list_->setFocus();
}

void ListBrowser::editorKey(EditKey key) {
  if (!editing()) return;
  switch (key) {
    case EditKey::Abandon:
      AbandonEdit();
      return;
    case EditKey::Next:
    case EditKey::Previous: {
      if (!commitCell()) return;
      auto at = editors_.find(edit_.column);
      if (key == EditKey::Previous) {
        if (at == editors_.begin()) return;
        --at;
      } else if (++at == editors_.end()) {
        if (FinishEdit()) PostNewSelection();
        return;
      }
      closeEditor();
      edit_.column = at->first;
      openEditor();
      return;
    }
    case EditKey::Up:
    case EditKey::Down: {
      // The column is kept before FinishEdit resets edit_.
      const int column = edit_.column;
      if (!FinishEdit()) return;
      const QModelIndex current = list_->currentIndex();
      const int target = (current.isValid() ? current.row() : 0) + (key == EditKey::Up ? -1 : 1);
      // Down below the last loaded row loads the next page first. If the target is still outside
      // the rows, for example Up from row 0, only the selection is redone.
      if (key == EditKey::Down && target >= RecordsInView()) NextPage();
      if (target < 0 || target >= RecordsInView()) {
        PostNewSelection();
        return;
      }
      list_->setCurrentIndex(model_.index(target, column));
      // The target row is read and edited in the same column.
      if (ReadForAction()) beginEdit(target, column, false);
      return;
    }
    case EditKey::Leave:
      if (FinishEdit()) PostNewSelection();
      return;
  }
}

void ListBrowser::takeEditKeys() {
  std::vector<EditKey> keys;
  // The swap means keys queued while these run go to the next post, not into the vector being
  // walked.
  keys.swap(pendingEditKeys_);
  for (EditKey key : keys) editorKey(key);
}

}  // namespace core
