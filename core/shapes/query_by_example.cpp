/*
 * Builds a query-by-example dialog with one entry per search column, turns the typed values into
 * an AND-joined condition, and stores named queries in the settings store. Ask hands QueryWindow a
 * copy of the kept values. Only on OK are they copied back and passed to queryCondition. The
 * window's Save and Load buttons call saveQuery and savedQuery on the same object. Those read and
 * write, under the object's name_, a list of query names plus one entry per column per query. With
 * an empty name_, no query is listed and saving fails.
 */
#include "core/shapes/query_by_example.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/aids/control_colouring.h"
#include "core/aids/designed_font.h"
#include "core/frame/settings_store.h"
#include "core/shapes/aided_window.h"
#include "platform/base/message_hook.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// Entry that holds every saved query name, each followed by '|', e.g. "a|b|".
constexpr char kSavedList[] = "QBE Consultas";
constexpr char kNoName[] = "Escriba el nombre con el que se guarda la consulta.";

// Separators are dropped anywhere in the text, then outer spaces are cut: " a|b " gives "ab". A
// name made only of spaces or separators gives empty, which callers take as no name.
std::string trimmedName(std::string_view text) {
  std::string name;
  for (char c : text) {
    // The separators of the saved list and of INI entries cannot be part of a name.
    if (c != '|' && c != '=' && c != '[' && c != ']') name.push_back(c);
  }
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // A non-space exists here, so find_last_not_of cannot return npos.
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Column numbers in the entry are 1-based: column 0 of query "x" is "QBE x 1".
std::string valueEntry(std::string_view queryName, std::size_t column) {
  return "QBE " + std::string(queryName) + " " + std::to_string(column + 1);
}

class QueryWindow : public AidedWindow {
 public:
  QueryWindow(const QueryByExample& query, const std::vector<SearchColumn>& columns,
              std::vector<std::string>& values)
      : query_(query), columns_(columns), values_(values) {}

  int Init() override {
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setFont(designedWindowFont());
    window->setWindowTitle("Consulta");
    auto* form = new QFormLayout;
    // The kept values may be shorter than the columns (empty on the first opening), so they are
    // resized before values_[i] is read below.
    values_.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      auto* entry = new QLineEdit(window);
      entry->setObjectName(QString("?QUERYVALUE%1").arg(i + 1));
      rt::setPicture(entry, rt::toQString(columns_[i].picture));
      const rt::Picture p = rt::parsePicture(columns_[i].picture);
      // A length limit is set only for string pictures with a positive size.
      if (p.kind == rt::PictureKind::String && p.size > 0) entry->setMaxLength(p.size);
      entry->setText(rt::toQString(values_[i]));
      form->addRow(rt::toQString(columns_[i].title + ":"), entry);
      entries_.push_back(entry);
    }
    auto* names = new QComboBox(window);
    names->setObjectName("?QUERYNAME");
    names->setEditable(true);
    // Typing a name does not add it to the list; only a successful save does.
    names->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& n : query_.savedQueries()) names->addItem(rt::toQString(n));
    // The window opens with no saved query chosen.
    names->setCurrentIndex(-1);
    names->setMinimumContentsLength(20);
    auto* save = new QPushButton("&Guardar", window);
    save->setObjectName("?SAVEQUERY");
    // Not auto-default, so focusing Save or Load does not make it the Enter button.
    save->setAutoDefault(false);
    auto* load = new QPushButton("Ca&rgar", window);
    load->setObjectName("?LOADQUERY");
    load->setAutoDefault(false);
    auto* saved = new QHBoxLayout;
    saved->addWidget(new QLabel("Consulta guardada:", window));
    saved->addWidget(names, 1);
    saved->addWidget(load);
    saved->addWidget(save);
    auto* ok = new QPushButton("&Aceptar", window);
    ok->setObjectName("?OK");
    auto* cancel = new QPushButton("&Cancelar", window);
    cancel->setObjectName("?CANCEL");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(form);
    layout->addLayout(saved);
    layout->addLayout(buttons);
    Open(window);
    ColorearControles(window);
    setUpAids(window);
    if (!entries_.empty()) entries_.front()->setFocus();
    return rt::level::Benign;
  }

  // OK copies every entry into values_ and returns Fatal to end the loop as completed. Cancel ends
  // without copying. Save and Load return Benign, so the window stays open.
  int TakeAccepted() override {
    const QString name = field()->objectName();
    if (name == "?OK") {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        values_[i] = rt::fromQString(entries_[i]->text());
      }
      Response = rt::kCompleted;
      return rt::level::Fatal;
    }
    if (name == "?CANCEL") {
      Response = rt::kCancelled;
      return rt::level::Fatal;
    }
    auto* names = control<QComboBox>("?QUERYNAME");
    // Trimmed as saveQuery trims it, so findText below compares the same name that was stored.
    const std::string chosen = trimmedName(rt::fromQString(names->currentText()));
    if (name == "?SAVEQUERY") {
      std::vector<std::string> typed;
      for (QLineEdit* e : entries_) typed.push_back(rt::fromQString(e->text()));
      if (chosen.empty()) {
        rt::showMessage({kNoName, "Consulta", rt::MessageIcon::Warning, rt::button::Ok, {}, 0});
        names->setFocus();
      } else if (query_.saveQuery(chosen, typed) && names->findText(rt::toQString(chosen)) < 0) {
        names->addItem(rt::toQString(chosen));
      }
    } else if (name == "?LOADQUERY" && !chosen.empty()) {
      const std::vector<std::string> saved = query_.savedQuery(chosen);
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        entries_[i]->setText(rt::toQString(i < saved.size() ? saved[i] : std::string()));
      }
    }
    return rt::level::Benign;
  }

 private:
  const QueryByExample& query_;
  const std::vector<SearchColumn>& columns_;
  std::vector<std::string>& values_;
  std::vector<QLineEdit*> entries_;
};

// True for an empty string or one of only spaces.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Only the shorter of the two vectors is walked, and blank values are skipped. Values {"", "x",
// "y"} give the matches of columns 2 and 3 joined by " AND ". With nothing typed, the result is
// empty.
std::string queryCondition(const std::vector<SearchColumn>& columns,
                           const std::vector<std::string>& values) {
  std::string condition;
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    if (blank(values[i])) continue;
    if (!condition.empty()) condition += " AND ";
    condition += matchExpression(columns[i].field, searchValue(values[i], columns[i].picture));
  }
  return condition;
}

// Working on a copy leaves values_ as it was when the window is cancelled.
std::optional<std::string> QueryByExample::Ask() {
  std::vector<std::string> typed = values_;
  QueryWindow window(*this, columns_, typed);
  if (window.Run() != rt::kCompleted) return std::nullopt;
  values_ = typed;
  return queryCondition(columns_, values_);
}

}  // namespace core

namespace core {

// Only pieces ended by '|' count: "a||b" yields just "a". The empty piece is skipped, and the
// trailing "b" with no bar is dropped.
std::vector<std::string> QueryByExample::savedQueries() const {
  std::vector<std::string> names;
  if (name_.empty()) return names;
  const std::string list = settingsStore().fetch(name_, kSavedList);
  std::size_t start = 0;
  for (std::size_t bar; (bar = list.find('|', start)) != std::string::npos; start = bar + 1) {
    if (bar > start) names.push_back(list.substr(start, bar - start));
  }
  return names;
}

std::vector<std::string> QueryByExample::savedQuery(std::string_view queryName) const {
  std::vector<std::string> values;
  const std::string name = trimmedName(queryName);
  const std::vector<std::string> names = savedQueries();
  // A name that is not listed gives an empty result; a listed one gives exactly one value per
  // column.
  if (std::find(names.begin(), names.end(), name) == names.end()) return values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    values.push_back(settingsStore().fetch(name_, valueEntry(name, i)));
  }
  return values;
}

bool QueryByExample::saveQuery(std::string_view queryName,
                               const std::vector<std::string>& values) const {
  const std::string name = trimmedName(queryName);
  if (name_.empty() || name.empty()) return false;
  // Missing values are written as empty. The name list is touched only after every column entry
  // was written.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!settingsStore().update(name_, valueEntry(name, i),
                                i < values.size() ? values[i] : std::string())) {
      return false;
    }
  }
  std::vector<std::string> names = savedQueries();
  // The name is already listed: its values were replaced, and the list stays as it is.
  if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  std::string list;
  for (const std::string& n : names) list += n + "|";
  return settingsStore().update(name_, kSavedList, list + name + "|");
}

}  // namespace core
