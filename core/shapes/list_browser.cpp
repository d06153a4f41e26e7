/*
 * Drives a table view over an rt::View of a primary table, which may carry joins, a range,
 * combined filters and several sort orders. ListModel holds only the rows loaded so far. loadFrom
 * resets it and reads a first page. appendPage and prependPage extend it at either end when the
 * scroll bar reaches an edge, through events that want posts at most once per kind and TakeEvent
 * handles on the window's thread. Each row is built by SetQueueRecord from the table records the
 * view has just read, resolved per column into sources. Typed keys are filtered into a locator
 * queue, and edits run askProcedure and then reload around the stored record.
 */
#include "core/shapes/list_browser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/frame/navigation_toolbar.h"
#include "core/shapes/list_cells.h"
#include "core/shapes/list_thumb.h"
#include "core/shapes/query_by_example.h"
#include "core/shapes/record_form.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "platform/base/picture.h"
#include "platform/base/runtime_errors.h"
#include "platform/base/text_order.h"
#include "platform/data/record_buffer.h"
#include "platform/data/record_names.h"
#include "platform/data/table.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/text_box_paste.h"

namespace core {
namespace {

// The list's own events, handled on the window's thread.
constexpr int kMoreRows = rt::event::User + 0x41;
constexpr int kEarlierRows = rt::event::User + 0x42;

std::string trimmedRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace

int ListModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: no index has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : browser_.shownColumns();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ListRow& row = rows_.at(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      // A cell with a positive icon number shows its icon only, with an empty text.
      if (column < static_cast<int>(row.icons.size()) && row.icons[column] > 0) return QString();
      return row.cells.at(column);
    case Qt::DecorationRole: {
      const int icon = column < static_cast<int>(row.icons.size()) ? row.icons[column] : 0;
      // Icon numbers count from 1 into browser_.icons. A number out of range gives no decoration.
      if (icon <= 0 || icon > static_cast<int>(browser_.icons.size())) return {};
      return browser_.icons[static_cast<std::size_t>(icon - 1)];
    }
    case Qt::TextAlignmentRole: {
      // Model columns count shown columns only; shownIndex_ maps each one to its entry in
      // columns_.
      const ListColumn& c = browser_.columns_.at(browser_.shownIndex_.at(column));
      const Qt::Alignment horizontal = c.align == ColumnAlign::Right    ? Qt::AlignRight
                                       : c.align == ColumnAlign::Center ? Qt::AlignHCenter
                                                                        : Qt::AlignLeft;
      return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    default:
      break;
  }
  // A negative colour number means none, so Qt's default is used.
  if (column >= static_cast<int>(row.colours.size())) return {};
  const CellColours& colours = row.colours[column];
  switch (role) {
    case Qt::ForegroundRole:
      return colours.text >= 0 ? QVariant(colourOf(colours.text)) : QVariant();
    case Qt::BackgroundRole:
      return colours.back >= 0 ? QVariant(colourOf(colours.back)) : QVariant();
    case kSelectedTextRole:
      return colours.selectedText >= 0 ? QVariant(colourOf(colours.selectedText)) : QVariant();
    case kSelectedBackRole:
      return colours.selectedBack >= 0 ? QVariant(colourOf(colours.selectedBack)) : QVariant();
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= static_cast<int>(browser_.shownIndex_.size())) return {};
  return rt::toQString(browser_.columns_[browser_.shownIndex_[section]].title);
}

bool ListModel::canFetchMore(const QModelIndex& parent) const {
  // While end_ says reading stops there, the view asks for nothing more on its own.
  return !parent.isValid() && end_.readsOnByItself();
}

// This only posts an event, so the read happens later on the window's thread. Repeated calls post
// it once.
void ListModel::fetchMore(const QModelIndex&) { browser_.want(kMoreRows); }

ListBrowser::ListBrowser(rt::WindowDriver& window, QTableView* list, const rt::TableDef& primary)
    : searchTables{&primary}, window_(window), list_(list), def_(primary), model_(*this) {
  // The model must be set before the connections below, because the selection model exists only
  // after setModel.
  list->setModel(&model_);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->verticalHeader()->hide();
  list->setWordWrap(false);
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
  list->horizontalHeader()->setStretchLastSection(true);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setItemDelegate(new CellColourDelegate(list));
  list->installEventFilter(this);
  QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    // A move made by the locator itself keeps the typed text; any other move restarts it.
    if (!locating_) startLocatorAfresh();
  });
  QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Scrolling to the very top reads earlier rows until the start of the view is reached.
    if (value == list_->verticalScrollBar()->minimum() && !model_.start_.reached())
      want(kEarlierRows);
  });
  model_.end_.readAgainWhenScrolledTo(list->verticalScrollBar(), this, [this] { want(kMoreRows); });
  QObject::connect(list, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { showPopup(at); });
}

void ListBrowser::RunQuery(std::string name) {
  // The query window is built on the first call, so a later name is ignored. Columns without a
  // title are not offered for searching.
  if (!query_) {
    std::vector<SearchColumn> columns;
    for (const ListColumn& c : columns_) {
      if (!c.title.empty()) columns.push_back({c.title, c.picture, c.field});
    }
    query_ = std::make_unique<QueryByExample>(std::move(columns), std::move(name));
  }
  const std::optional<std::string> condition = query_->Ask();
  // A cancelled query leaves the filter and the rows as they were.
  if (!condition) return;
  SetFilter(*condition, kQueryFilterId);
  ApplyFilter();
  ResetView();
  // What the window shows of the selected row follows the new list, an
  // empty one included.
  PostNewSelection();
}

ListBrowser::~ListBrowser() {
  // A list already destroyed leaves nothing to detach.
  if (!list_) return;
  // The rows gone move the scroll bar: nothing is asked of a list that goes.
  list_->verticalScrollBar()->disconnect(this);
  // Disconnecting before the model goes keeps the emptied list from calling want and posting for a
  // browser that is going away.
  list_->setModel(nullptr);
}

// Example: "-Fecha, +Codigo" appends two components, the first descending. Blank items are
// skipped, and an unknown field throws invalid_argument.
void ListBrowser::AddSortOrder(std::string title, int key, std::string_view appended) {
  SortOrder order{std::move(title), key, {}};
  while (!appended.empty()) {
    const std::size_t comma = appended.find(',');
    std::string_view item = appended.substr(0, comma);
    appended = comma == std::string_view::npos ? std::string_view() : appended.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty()) continue;
    rt::KeyComponent component;
    if (item.front() == '+' || item.front() == '-') {
      component.descending = item.front() == '-';
      item.remove_prefix(1);
    }
    component.field = def_.fieldIndex(item);
    if (component.field < 0) {
      throw std::invalid_argument("no field " + std::string(item) + " to order by");
    }
    order.appended.push_back(component);
  }
  orders_.push_back(std::move(order));
  // Only the first order builds the view; later orders are only listed.
  if (orders_.size() == 1) rebuildView();
}

void ListBrowser::rebuildView() {
  // The whole view is rebuilt from the current order, the joins, the range and the filter text.
  const SortOrder& order = orders_.at(order_);
  view_ = std::make_unique<rt::View>(def_, order.key, order.appended);
  for (const JoinSpec& j : joins_) {
    // Links name fields of the primary table or of a table joined before.
    const rt::TableDef* from = &def_;
    // Only the first link decides where the links come from. When the primary table lacks it, the
    // last earlier join that has it is used for every link.
    if (!j.links.empty() && def_.fieldIndex(j.links[0]) < 0) {
      for (const JoinSpec& earlier : joins_) {
        if (&earlier == &j) break;
        if (earlier.def->fieldIndex(j.links[0]) >= 0) from = earlier.def;
      }
    }
    std::vector<int> links;
    for (const std::string& name : j.links) links.push_back(from->fieldIndex(name));
    if (from == &def_) {
      view_->join(*j.def, j.key, std::move(links));
    } else {
      view_->joinThrough(*from, *j.def, j.key, std::move(links));
    }
  }
  if (range_) view_->setRange(1);
  if (!filterText_.empty()) view_->setFilter(filterText_);
  const rt::KeyDef& key = def_.keys.at(order.key);
  // With a visible locator control, the locator searches the order's first key field. Without a
  // control, it keeps the field given to SetLocator.
  if (locatorControl_ && !key.components.empty()) locatorField_ = key.components[0].field;
}

void ListBrowser::SetLocator(QLineEdit* control, std::string_view field, int limit) {
  // Example: a limit of 0 becomes 1, and one above kLocatorLimit becomes kLocatorLimit.
  locatorLimit_ = static_cast<std::size_t>(std::clamp(limit, 1, kLocatorLimit));
  locatorControl_ = control;
  locatorField_ = def_.fieldIndex(field);
  const auto typePasted = [this](const QString& text) { typePastedText(text); };
  // Text pasted onto the list is typed into the locator even when no control shows it.
  rt::pasteAsTyping(list_, typePasted);
  if (control == nullptr) return;  // a locator the user types without seeing it
  // The user types into the list, and the control only shows the text; it can neither take focus
  // nor be edited.
  control->setReadOnly(true);
  control->setFocusPolicy(Qt::NoFocus);
  rt::pasteAsTyping(control, typePasted);
}

void ListBrowser::AddJoin(const rt::TableDef& joined, int key, std::vector<std::string> links) {
  joins_.push_back({&joined, key, std::move(links)});
  // Columns also look for their fields in the joined table, after the tables added before it.
  searchTables.push_back(&joined);
  if (view_) rebuildView();
}

void ListBrowser::SetRange(std::function<std::int64_t()> value) {
  range_ = std::move(value);
  if (view_) rebuildView();
}

// Writes the range value into the primary record's first key field of the current order. It is
// called before every read from the start or from a position.
void ListBrowser::primeRange() {
  if (!range_ || orders_.empty()) return;
  const rt::KeyDef& key = def_.keys.at(orders_.at(order_).key);
  if (key.components.empty()) return;
  rt::setFieldNumber(def_.fields[key.components[0].field], rt::table(def_).record(), range_());
}

void ListBrowser::AddColumn(std::string_view field, std::string title, int characters) {
  ListColumn column;
  column.field = std::string(field);
  column.title = std::move(title);
  column.characters = characters;
  AddColumn(std::move(column));
}

void ListBrowser::AddColumn(ListColumn column) {
  // The picture comes from the first searched table that has the field. A text field without a
  // picture gets "@s" and its size; a size of 30 gives "@s30".
  if (column.picture.empty()) {
    for (const rt::TableDef* t : searchTables) {
      const int index = t->fieldIndex(column.field);
      if (index < 0) continue;
      column.picture = t->fields[index].picture;
      if (column.picture.empty() && rt::isTextField(t->fields[index])) {
        column.picture = "@s" + std::to_string(t->fields[index].size);
      }
      break;
    }
  }
  // A column without a title is never shown; its value goes to the row's extras instead.
  if (!column.title.empty()) shownIndex_.push_back(static_cast<int>(columns_.size()));
  // A heading over columns needs a header that draws it; it is put in place
  // while the window is built, before anything watches the list.
  if (!column.group.empty() && dynamic_cast<GroupedHeader*>(list_->horizontalHeader()) == nullptr) {
    auto* header = new GroupedHeader(list_);
    list_->setHorizontalHeader(header);
    header->setStretchLastSection(true);
  }
  columns_.push_back(std::move(column));
  // Clearing the sources makes the next row read resolve every column again.
  sources_.clear();
}

int ListBrowser::firstShown() const {
  // A hidden column made current would scroll the list sideways to it.
  for (int column = 0; column < shownColumns(); ++column) {
    if (!list_->isColumnHidden(column)) return column;
  }
  // When every column is hidden, column 0 is returned.
  return 0;
}

int ListBrowser::shownColumns() const { return static_cast<int>(shownIndex_.size()); }

// Columns count from 1. The result is -1 out of range, 0 for a hidden column, and otherwise the
// width in dialog units.
int ListBrowser::columnWidth(int column) const {
  if (column < 1 || column > shownColumns()) return -1;
  if (list_->isColumnHidden(column - 1)) return 0;
  return rt::DialogUnits::of(list_).unitsX(list_->columnWidth(column - 1));
}

void ListBrowser::resolveColumns() {
  sources_.clear();
  for (const ListColumn& c : columns_) {
    Source source;
    const std::string_view name = c.field;
    const std::size_t colon = name.find(':');
    for (const rt::TableDef* t : searchTables) {
      // A field named with a prefix, such as "PRE:Name", is looked for only in the table with that
      // prefix. Without one, the first table holding the field or memo wins.
      if (colon != std::string_view::npos && !rt::sameName(name.substr(0, colon), t->prefix)) {
        continue;
      }
      source.field = t->fieldIndex(name);
      source.memo = source.field < 0 ? t->memoIndex(name) : -1;
      if (source.field >= 0 || source.memo >= 0) {
        source.table = &rt::table(*t);
        break;
      }
    }
    // A column found nowhere keeps a null table, and storedValue gives it an empty value.
    sources_.push_back(source);
  }
}

void ListBrowser::SetFilter(std::string expression, std::string id) {
  // Filters are kept by id: a blank expression removes that id's filter and any other replaces it.
  // Nothing changes until ApplyFilter runs.
  if (trimmedRight(expression).empty()) {
    filters_.erase(id);
  } else {
    filters_[id] = std::move(expression);
  }
}

void ListBrowser::ApplyFilter() {
  std::string joined;
  // Filters are joined in id order. Example: {"a":"X=1","b":"Y=2"} gives "(X=1) AND (Y=2)". With
  // no filters the text is empty and the view is unfiltered.
  for (const auto& [id, text] : filters_) {
    if (!joined.empty()) joined += " AND ";
    joined += "(" + trimmedRight(text) + ")";
  }
  filterText_ = joined;
  rebuildView();
}

// Reads the records the view has just read into the tables, so it must follow a successful step or
// reset.
ListRow ListBrowser::SetQueueRecord(std::int64_t position) {
  if (sources_.size() != columns_.size()) resolveColumns();
  ListRow row;
  row.position = position;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const ListColumn& c = columns_[i];
    std::string value = storedValue(i);
    // shownAs changes the value before it is both stored and formatted.
    if (c.shownAs) value = c.shownAs(std::move(value));
    if (c.title.empty()) {
      row.extras.push_back(std::move(value));
      continue;
    }
    // The formatted texts are skipped while NextViewRow reads for an export.
    if (shownTexts_) {
      row.cells.push_back(rt::toQString(trimmedRight(
          c.picture.empty() ? value : rt::format(value, rt::parsePicture(c.picture)))));
    }
    row.values.push_back(std::move(value));
  }
  // Colours and icons get one slot per shown column, and colourRow may then fill them.
  row.colours.resize(row.values.size());
  row.icons.resize(row.values.size());
  // The thumb step comes from the primary record's first key field of the current order.
  if (alphabeticThumb()) {
    const rt::KeyDef& key = def_.keys.at(orders_.at(order_).key);
    row.step = alphabeticStep(
        rt::fieldText(def_.fields[key.components[0].field], rt::table(def_).record()));
  }
  if (colourRow) colourRow(row);
  return row;
}

// Example: "+PRE:Fecha,-PRE:Codigo". The text follows the view's whole order, appended components
// included, and is empty while no order exists.
std::string ListBrowser::orderText() const {
  std::string text;
  if (orders_.empty()) return text;
  for (const rt::KeyComponent& c : view_->order().components) {
    if (!text.empty()) text += ",";
    text += (c.descending ? "-" : "+") + def_.prefix + ":" + def_.fields[c.field].name;
  }
  return text;
}

std::string ListBrowser::storedValue(std::size_t column) {
  if (sources_.size() != columns_.size()) resolveColumns();
  const Source& source = sources_[column];
  if (source.table == nullptr) return {};
  if (source.field < 0) return trimmedRight(source.table->buffer().memo(source.memo));
  const rt::FieldDef& f = source.table->def().fields[source.field];
  // Text fields and memos are trimmed on the right; numbers go through numberText.
  return rt::isTextField(f) ? trimmedRight(rt::fieldText(f, source.table->record()))
                            : rt::numberText(f, rt::fieldNumber(f, source.table->record()));
}

namespace {

// The list's tables by name, but a column with its own way of showing is
// matched as shown.
class ShownNames : public rt::NameResolver {
 public:
  ShownNames(std::vector<const rt::TableDef*> tables, std::vector<std::string> names,
             std::vector<std::function<std::string()>> values)
      : tables_(std::move(tables)),
        names_(std::move(names)),
        values_(std::move(values)),
        cache_(names_.size()) {}
  // A column with its own way of showing matches before any table field of the same name.
  std::optional<rt::Binding> resolve(std::string_view name) const override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!rt::sameName(names_[i], name)) continue;
      return rt::Binding::text([this, i]() -> std::string_view {
        // The value is computed again at each read and cached per name, so the returned view stays
        // valid until that name is read again.
        cache_[i] = values_[i]();
        return cache_[i];
      });
    }
    return tables_.resolve(name);
  }

 private:
  rt::RecordNames tables_;
  std::vector<std::string> names_;
  std::vector<std::function<std::string()>> values_;
  mutable std::vector<std::string> cache_;
};

}  // namespace

// Each shown column gives "title|picture|name|", where the name is the search name if the column
// has one.
std::string ListBrowser::searchColumns() const {
  std::string text;
  for (int i : shownIndex_) {
    const ListColumn& c = columns_[i];
    text += c.title + "|" + c.picture + "|" + (c.searchName.empty() ? c.field : c.searchName) + "|";
  }
  return text;
}

std::unique_ptr<rt::NameResolver> ListBrowser::searchNames() {
  std::vector<std::string> names;
  std::vector<std::function<std::string()>> values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].shownAs) continue;
    names.push_back(columns_[i].searchName.empty() ? columns_[i].field : columns_[i].searchName);
    // The values capture this browser, so the resolver must not outlive it.
    values.push_back([this, i] { return columns_[i].shownAs(storedValue(i)); });
  }
  return std::make_unique<ShownNames>(searchTables, std::move(names), std::move(values));
}

bool ListBrowser::SetSearchTest(std::string_view name, std::string_view pattern, int mode,
                                const std::function<void()>& between) {
  // A column shown through shownAs cannot be tested by the view on stored values, so false is
  // returned without asking the view.
  for (const ListColumn& c : columns_) {
    if (c.shownAs && rt::sameName(c.searchName.empty() ? c.field : c.searchName, name))
      return false;
  }
  return view_->setMatchTest(name, pattern, mode, between);
}

std::string ListBrowser::field(std::size_t row, int number) const {
  // A row number beyond the loaded rows gives an empty text.
  if (row >= model_.rows_.size()) return {};
  return field(model_.rows_[row], number);
}

void ListBrowser::RewindView() {
  primeRange();
  view_->setToStart();
}

rt::Count ListBrowser::TakeViewNumbers() {
  primeRange();
  // Reads wait out files held elsewhere, under the table's label.
  return countWaitingOut(def_.label, [&] { return view_->takeNumbers(); });
}

rt::Step ListBrowser::StepView(bool forward) {
  return stepWaitingOut(def_.label, [&] { return forward ? view_->next() : view_->previous(); });
}

rt::Step ListBrowser::SeekSearchMatch() {
  return stepWaitingOut(def_.label, [&] { return view_->seekMatchInStoredOrder(); });
}

rt::Step ListBrowser::ReadViewAt(std::int64_t position) {
  return stepWaitingOut(def_.label, [&] {
    const int reset = view_->reset(position);
    // The reset places the view on the record, and next then reads it.
    return reset != rt::error::NoError ? rt::stepOf(reset) : view_->next();
  });
}

rt::Step ListBrowser::NextViewRow(ListRow& row) {
  const rt::Step step = StepView(true);
  if (step != rt::Step::Record) return step;
  // What reads the whole view (an export) takes the values, colours and
  // icons, never the texts shown: they are not formatted.
  struct Unformatted {
    bool& shown;
    explicit Unformatted(bool& s) : shown(s) { shown = false; }
    // The destructor turns formatting back on even if SetQueueRecord throws.
    ~Unformatted() { shown = true; }
  } unformatted(shownTexts_);
  row = SetQueueRecord(view_->position());
  return step;
}

rt::Step ListBrowser::SkipViewRow() { return StepView(true); }

rt::Count ListBrowser::ViewStretchRecords(std::int64_t most, const std::function<void()>& between) {
  primeRange();
  return countWaitingOut(def_.label, [&] { return view_->recordsToRead(most, between); });
}

bool ListBrowser::ViewFilterIsItsStretch() const { return view_->filterIsItsStretch(); }

rt::Count ListBrowser::ViewRecordsCounted(std::int64_t most, const std::function<void()>& between) {
  primeRange();
  return countWaitingOut(def_.label, [&] { return view_->recordsCounted(most, between); });
}

// Example: two shown columns, the first coloured and the second with an icon. Number 1 is the
// first value, 2 to 5 are its four colours, 6 is the second value, 7 is its icon, and 8 is the
// first extra.
std::string ListBrowser::field(const ListRow& r, int number) const {
  if (number < 1) return {};
  int n = 0;
  for (std::size_t column = 0; column < shownIndex_.size(); ++column) {
    if (++n == number) return column < r.values.size() ? r.values[column] : std::string();
    const ListColumn& shown = columns_[shownIndex_[column]];
    if (shown.colored) {
      const CellColours c = column < r.colours.size() ? r.colours[column] : CellColours{};
      for (std::int32_t colour : {c.text, c.back, c.selectedText, c.selectedBack}) {
        if (++n == number) return std::to_string(colour);
      }
    }
    if (shown.iconed && ++n == number) {
      return std::to_string(column < r.icons.size() ? r.icons[column] : 0);
    }
  }
  const std::size_t extra = static_cast<std::size_t>(number - n - 1);
  return extra < r.extras.size() ? r.extras[extra] : std::string();
}

rt::Step ListBrowser::readRowAt(std::int64_t position, bool forward) {
  return stepWaitingOut(def_.label, [&] {
    const int reset = view_->reset(position);
    // A record gone from the file counts as the end of the list in that direction.
    if (reset == rt::error::RecordNotFound) return rt::Step::End;
    if (reset != rt::error::NoError) return rt::stepOf(reset);
    return forward ? view_->next() : view_->previous();
  });
}

bool ListBrowser::appendPage(int count) {
  std::vector<ListRow> page;
  primeRange();
  rt::Step stop = rt::Step::Record;
  // The view may have moved since the last page, so reading starts again from the last row loaded.
  if (!model_.rows_.empty()) stop = readRowAt(model_.rows_.back().position, true);
  while (stop == rt::Step::Record && static_cast<int>(page.size()) < count) {
    stop = StepView(true);
    if (stop == rt::Step::Record) page.push_back(SetQueueRecord(view_->position()));
  }
  if (!page.empty()) {
    const int first = static_cast<int>(model_.rows_.size());
    model_.beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (ListRow& r : page) model_.rows_.push_back(std::move(r));
    model_.endInsertRows();
    fetched();
  }
  // The rows read show before a read that failed is said. Rows the user
  // gave up waiting for, or that could not be read, are not the end of the
  // list: a later scroll reads on from the last row loaded.
  model_.end_.stoppedBy(stop, def_.label);
  // False only when the files were held or the read failed; a plain end of the list returns true.
  return stop != rt::Step::Held && stop != rt::Step::Failed;
}

void ListBrowser::fetched() {
  if (!colourQueue || model_.rows_.empty()) return;
  // colourQueue recolours every loaded row, so the whole table is reported changed.
  colourQueue(model_.rows_);
  emit model_.dataChanged(
      model_.index(0, 0),
      model_.index(static_cast<int>(model_.rows_.size()) - 1, std::max(shownColumns() - 1, 0)));
}

void ListBrowser::prependPage(int count) {
  if (model_.rows_.empty() || model_.start_.reached()) return;
  std::vector<ListRow> page;
  primeRange();
  rt::Step stop = readRowAt(model_.rows_.front().position, false);
  // A whole view reads every earlier row.
  if (whole_) count = INT_MAX;
  while (stop == rt::Step::Record && static_cast<int>(page.size()) < count) {
    stop = StepView(false);
    if (stop == rt::Step::Record) page.push_back(SetQueueRecord(view_->position()));
  }
  if (!page.empty()) {
    const int n = static_cast<int>(page.size());
    model_.beginInsertRows({}, 0, n - 1);
    // Rows are read backwards, so they are inserted in reverse to keep the view's order.
    model_.rows_.insert(model_.rows_.begin(), std::make_move_iterator(page.rbegin()),
                        std::make_move_iterator(page.rend()));
    model_.endInsertRows();
    fetched();
    // The row that was first before stays at the top. With n rows inserted, it now stands at index
    // n.
    list_->scrollTo(model_.index(n, 0), QAbstractItemView::PositionAtTop);
  }
  model_.start_.stoppedBy(stop, def_.label);
}

void ListBrowser::loadFrom(bool fromCurrent) {
  // Position 0, or a failed reset, falls back to loading from the start.
  const std::int64_t position = fromCurrent ? view_->position() : 0;
  model_.beginResetModel();
  model_.rows_.clear();
  model_.end_.reopen();
  if (fromCurrent) {
    model_.start_.reopen();
  } else {
    model_.start_.reach();
  }
  model_.endResetModel();
  applyColumnLayout();
  primeRange();
  if (fromCurrent && (position == 0 || view_->reset(position) != 0)) {
    loadFrom(false);
    return;
  }
  if (!fromCurrent) view_->setToStart();
  if (fromCurrent) {
    // Around the record only the rows a page shows on either side of it
    // (every row for a whole view): the record stands in the middle with
    // rows to scroll back to, and a page moves either way; further rows load
    // as the list scrolls to them.
    const int around = whole_ ? INT_MAX : rowsAround();
    // The page includes the record itself. Example: with rowsAround at 20, the record and 20 rows
    // after it are read, then 20 rows before it.
    appendPage(whole_ ? INT_MAX : around + 1);
    prependPage(around);
  } else {
    appendPage(whole_ ? INT_MAX : kPage);
  }
  updateControls();
  if (fromCurrent) {
    for (std::size_t i = 0; i < model_.rows_.size(); ++i) {
      if (model_.rows_[i].position == position) {
        list_->setCurrentIndex(model_.index(static_cast<int>(i), firstShown()));
        list_->scrollTo(model_.index(static_cast<int>(i), firstShown()),
                        QAbstractItemView::PositionAtCenter);
        break;
      }
    }
  } else if (!model_.rows_.empty()) {
    list_->setCurrentIndex(model_.index(0, firstShown()));
  }
  showThumb();
}

// The result is always between 1 and kPage.
int ListBrowser::rowsAround() const {
  // Before the list is laid out its height says nothing: as many rows as
  // the screen could show.
  int shown = pageRows() + 1;
  if (!list_->isVisible()) {
    const int rowHeight = std::max(1, list_->verticalHeader()->defaultSectionSize());
    const QScreen* screen = list_->screen();
    shown = screen ? screen->availableGeometry().height() / rowHeight : kPage;
  }
  return std::clamp(shown, 1, kPage);
}

void ListBrowser::applyColumnLayout() {
  // Once: later reloads keep the widths the user gave the columns.
  if (layoutApplied_ || shownIndex_.empty()) return;
  layoutApplied_ = true;
  std::vector<QString> groups;
  bool grouped = false;
  for (int i : shownIndex_) {
    groups.push_back(rt::toQString(columns_[i].group));
    grouped = grouped || !columns_[i].group.empty();
  }
  if (grouped) {
    if (auto* header = dynamic_cast<GroupedHeader*>(list_->horizontalHeader())) {
      header->setGroups(std::move(groups));
    }
  }
  QHeaderView* header = list_->horizontalHeader();
  for (int shown = 0; shown < static_cast<int>(shownIndex_.size()); ++shown) {
    const ListColumn& c = columns_[shownIndex_[shown]];
    // A width of 0 hides the column.
    if (c.width == 0) list_->setColumnHidden(shown, true);
    if (c.fixed) header->setSectionResizeMode(shown, QHeaderView::Fixed);
  }
  shareColumnWidths(true);
  // The list is laid out before its window takes its final size: the shares
  // follow the list's width until the user sets a width by hand.
  list_->viewport()->installEventFilter(this);
  QObject::connect(header, &QHeaderView::sectionResized, this, [this] {
    // A drag on the header, not the last column stretched with the list.
    if (!sharingWidths_ && QGuiApplication::mouseButtons() != Qt::NoButton) {
      userSizedColumns_ = true;
    }
  });
}

void ListBrowser::shareColumnWidths(bool givenToo) {
  // sharingWidths_ stays true for this call, so its own resizes are not taken for the user's
  // drags.
  const QScopedValueRollback<bool> sharing(sharingWidths_, true);
  const rt::DialogUnits units = rt::DialogUnits::of(list_);
  // Columns without a width share what the others leave by their characters.
  int characters = 0;
  int given = 0;
  for (int i : shownIndex_) {
    const ListColumn& c = columns_[i];
    if (c.width < 0) characters += std::max(c.characters, 1);
    if (c.width > 0) given += units.x(c.width);
  }
  // Example: 600 spare pixels shared by columns of 10 and 20 characters give them 200 and 400. No
  // shared column gets less than 40.
  const int spare = std::max(list_->viewport()->width() - given, 0);
  QHeaderView* header = list_->horizontalHeader();
  for (int shown = 0; shown < static_cast<int>(shownIndex_.size()); ++shown) {
    const ListColumn& c = columns_[shownIndex_[shown]];
    // On a resize (givenToo false) only the sharing columns change; given widths stay as first
    // applied.
    if (c.width == 0 || (c.width > 0 && !givenToo)) continue;
    // A given width still shows the whole heading.
    int width = c.width > 0
                    ? std::max(units.x(c.width), header->sectionSizeHint(shown))
                    : std::max(spare * std::max(c.characters, 1) / std::max(characters, 1), 40);
    // A date or a time is never cut: its column is at least as wide as one.
    const std::string picture = rt::upper(c.picture);
    if (picture.rfind("@D", 0) == 0 || picture.rfind("@T", 0) == 0) {
      const QString sample =
          picture[1] == 'D' ? QStringLiteral("00/00/0000") : QStringLiteral("00:00");
      width = std::max(width, list_->fontMetrics().horizontalAdvance(sample) + 12);
    }
    list_->setColumnWidth(shown, width);
  }
}

void ListBrowser::ResetView() { loadFrom(false); }

void ListBrowser::ResetFromView() {
  const int keep = RetainRow;
  // RetainRow survives the reload unchanged.
  loadFrom(true);
  RetainRow = keep;
}

void ListBrowser::PostNewSelection() {
  list_->setFocus();
  window_.post(rt::event::NewSelection, list_);
}

const ListRow* ListBrowser::selectedRow() const {
  const QModelIndex current = list_->currentIndex();
  if (!current.isValid() || current.row() >= static_cast<int>(model_.rows_.size())) return nullptr;
  return &model_.rows_[current.row()];
}

// Only loaded rows can be selected, and the current column is kept.
bool ListBrowser::SelectLoadedRow(std::int64_t position) {
  const auto& rows = model_.rows_;
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [position](const ListRow& r) { return r.position == position; });
  if (row == rows.end()) return false;
  list_->setCurrentIndex(
      model_.index(static_cast<int>(row - rows.begin()), list_->currentIndex().column()));
  return true;
}

bool ListBrowser::NextPage() {
  if (model_.end_.reached()) return false;
  return appendPage(kPage);
}

void ListBrowser::LocateTo(std::string text) {
  locator_ = std::move(text);
  // A text longer than the locator limit is cut to it.
  if (locator_.size() > locatorLimit_) locator_.resize(locatorLimit_);
  locate();
}

void ListBrowser::LoadWhole(bool on) {
  // Turning the whole view off does not reload; only turning it on does.
  whole_ = on;
  if (on) ResetFromView();
}

void ListBrowser::updateControls() {
  // Row actions are enabled only while at least one row is loaded.
  const bool rows = !model_.rows_.empty();
  if (CHANGECONTROL) CHANGECONTROL->setEnabled(rows);
  if (DELETECONTROL) DELETECONTROL->setEnabled(rows);
  if (VIEWCONTROL) VIEWCONTROL->setEnabled(rows);
  if (EXPORTCONTROL) EXPORTCONTROL->setEnabled(rows);
  for (const QPointer<QWidget>& control : ROWCONTROLS) {
    if (control) control->setEnabled(rows);
  }
  if (SELECTCONTROL) {
    SELECTCONTROL->setVisible(!HIDESELECT || selecting);
    SELECTCONTROL->setEnabled(rows);
  }
}

void ListBrowser::edit(int request) {
  if (inPlace()) {
    editInPlace(request);
    return;
  }
  if (!askProcedure) return;
  std::int64_t neighbour = 0;
  // For a delete, the row to show afterwards is the next one, or the previous one when the last
  // row goes. It stays 0 when the only row goes, which then reloads from the start.
  if (request != request::Insert) {
    if (!ReadForAction()) return;
    if (request == request::Delete) {
      const QModelIndex current = list_->currentIndex();
      const int next = current.row() + 1 < static_cast<int>(model_.rows_.size())
                           ? current.row() + 1
                           : current.row() - 1;
      if (next >= 0) neighbour = model_.rows_[next].position;
    }
  } else {
    // An insert starts from a cleared record primed with the range value.
    rt::clearRecord(def_, rt::table(def_).buffer());
    rt::table(def_).recordWasRead(0, 0);
    primeRange();
  }
  // A new record of a ranged list belongs to the range, however the form primes it.
  TableAccess& access = relate(def_).access();
  if (request == request::Insert && range_) {
    const rt::KeyDef& key = def_.keys.at(orders_.at(order_).key);
    access.holdOnPrime(key.components.at(0).field, range_());
  }
  // The range field is held only while the form runs.
  const int answer = askProcedure(request);
  access.releaseHeld();
  if (answer != rt::kCompleted) {
    // Whatever the form did not store, the row shows its record as stored.
    ShowStoredRows();
    list_->setFocus();
    return;
  }
  RetainRow = 1;
  // After a change or insert the list reloads around the stored record, and after a delete around
  // its neighbour.
  const std::int64_t position = request == request::Delete ? neighbour : rt::table(def_).position();
  if (position != 0 && ReadViewAt(position) == rt::Step::Record) {
    ResetFromView();
  } else {
    ResetView();
  }
  leftSinceShown_ = false;  // the reload read the rows the form left
  PostNewSelection();
}

bool ListBrowser::TakeAccepted(QWidget* control) {
  if (control == nullptr) return false;
  // With selecting on, a row is chosen; otherwise it is changed, but only while the change control
  // is enabled.
  if (control == list_) {  // Enter or a double click on a row
    if (selecting) {
      if (choose) choose();
    } else if (CHANGECONTROL && CHANGECONTROL->isEnabled()) {
      edit(request::Change);
    }
    return true;
  }
  if (control == INSERTCONTROL) {
    edit(request::Insert);
  } else if (control == CHANGECONTROL) {
    edit(request::Change);
  } else if (control == DELETECONTROL) {
    edit(request::Delete);
  } else if (control == VIEWCONTROL) {
    edit(request::View);
  } else if (control == SELECTCONTROL) {
    if (choose) choose();
  } else if (control == QUERYCONTROL) {
    if (query) query();
  } else {
    return false;
  }
  return true;
}

// Insert and Delete return 0 even when their controls are disabled; any other key returns 1.
int ListBrowser::TakeKey(int key) {
  switch (key) {
    case Qt::Key_Insert:
      if (INSERTCONTROL && INSERTCONTROL->isEnabled()) edit(request::Insert);
      return 0;
    case Qt::Key_Delete:
      if (DELETECONTROL && DELETECONTROL->isEnabled()) edit(request::Delete);
      return 0;
    default:
      return 1;
  }
}

void ListBrowser::want(int event) {
  // One pending event per kind: the flag is cleared when TakeEvent handles it, so a burst of
  // requests posts once.
  bool& flag = wanted_[event == kMoreRows ? 0 : 1];
  if (flag) return;
  flag = true;
  window_.post(event, list_);
}

// Checks run in order: Escape during an in-place edit, the edit keys, then an accept with no
// field, which is a navigation request.
bool ListBrowser::TakeEvent() {
  if (editing() && window_.event() == rt::event::AlertKey && window_.keyCode() == Qt::Key_Escape) {
    AbandonEdit();
    return true;
  }
  if (window_.event() == kEditKeys) {
    takeEditKeys();
    return true;
  }
  if (window_.event() == rt::event::Accepted && window_.field() == nullptr)
    return TakeNavigation(window_.currentEvent().controlNumber);
  switch (window_.event()) {
    case kMoreRows:
      wanted_[0] = false;
      // Asked before a read there failed: not read again unasked.
      if (model_.end_.readsOnByItself()) appendPage(kPage);
      return true;
    case kEarlierRows:
      wanted_[1] = false;
      prependPage();
      return true;
    case kThumbMoves:
      takeThumbMoves();
      return true;
    case kShowStoredRows:
      if (leftSinceShown_) ShowStoredRows();
      return true;
    case kLocatorKeys: {
      std::vector<int> keys;
      keys.swap(pendingKeys_);
      // The text typed so far is located once, before another key's work and
      // at the end: a burst of keys (a paste) is one search.
      bool typed = false;
      // Example: typing "ab" then Ctrl+End locates "ab" once, then goes to the last record.
      const auto locateTyped = [&] {
        if (typed) locate();
        typed = false;
      };
      for (int key : keys) {
        if (key == kRestartLocator) {
          locator_.clear();
          continue;
        }
        if (key == kToFirstRecord || key == kToLastRecord) {
          locateTyped();
          TakeNavigation(key == kToFirstRecord ? navigation::First : navigation::Last);
          continue;
        }
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
          locateTyped();
          TakeKey(key);
          continue;
        }
        if (key == Qt::Key_Backspace) {
          if (!locator_.empty()) locator_.pop_back();
        } else if (locator_.size() < locatorLimit_) {
          // Characters beyond the locator limit are dropped.
          locator_.push_back(static_cast<char>(key));
        }
        typed = true;
      }
      locateTyped();
      return true;
    }
    default:
      return false;
  }
}

void ListBrowser::ResetFromBuffer() {
  primeRange();
  view_->setFromBuffer();
  // Files held elsewhere, or a read that failed (said), say nothing of
  // where the record stands: the list keeps the rows it shows.
  const rt::Step at = StepView(true);
  if (at == rt::Step::Held || toldIfFailed(at, def_.label)) return;
  // A step past the end falls back to the last record; an empty view reloads from the start.
  if (at != rt::Step::Record) {  // past the last record: the last one
    view_->setToStart();
    const rt::Step last = StepView(false);
    if (last == rt::Step::Held || toldIfFailed(last, def_.label)) return;
    if (last != rt::Step::Record) {
      ResetView();
      return;
    }
  }
  RetainRow = 1;
  ResetFromView();
}

void ListBrowser::showPopup(const QPoint& at) {
  if (!USEPOPUP) return;
  auto* menu = new QMenu(list_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Only visible buttons are offered, each enabled as its control is.
  auto add = [&](QWidget* control, QString text = {}) {
    if (!control || !control->isVisible()) return;
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button) return;
    QAction* item = menu->addAction(text.isEmpty() ? button->text() : text);
    item->setEnabled(control->isEnabled());
    QPointer<QWidget> target = control;
    QObject::connect(
        item, &QAction::triggered, this,
        [this, target] {
          if (target) window_.post(rt::event::Accepted, target);
        },
        Qt::QueuedConnection);
  };
  // Choosing a row is the menu's own word, whatever the button reads.
  add(SELECTCONTROL, QStringLiteral("&Elegir"));
  add(VIEWCONTROL);
  add(INSERTCONTROL);
  add(CHANGECONTROL);
  add(DELETECONTROL);
  add(QUERYCONTROL);
  add(EXPORTCONTROL, QStringLiteral("Exportar"));
  for (const QPointer<QWidget>& control : ROWCONTROLS) add(control);
  menu->popup(list_->viewport()->mapToGlobal(at));
}

bool ListBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport()) {
    // Until the user sizes a column by hand, every viewport resize shares the widths again.
    if (event->type() == QEvent::Resize && !userSizedColumns_) shareColumnWidths(false);
    return false;
  }
  if (watched == list_ && event->type() == QEvent::FocusIn) startLocatorAfresh();
  if (watched == list_) watchActivation(event->type());
  if (watched != list_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The view's own Ctrl+Home and Ctrl+End reach only the rows loaded so far:
  // these go to the first and last record of the order, as the toolbar does.
  if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
      (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
    pendingKeys_.push_back(key->key() == Qt::Key_Home ? kToFirstRecord : kToLastRecord);
    window_.post(kLocatorKeys, list_);
    return true;
  }
  // Any other Ctrl or Alt key is left to the view.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  int code = 0;
  if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Insert ||
      key->key() == Qt::Key_Delete) {
    code = key->key();
  } else {
    const std::string typed = rt::fromQString(key->text());
    // Only a single printable byte is taken as a locator character.
    if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= 0x20 && typed[0] != 0x7F) {
      code = static_cast<unsigned char>(typed[0]);
    }
  }
  if (code == 0 || locatorField_ < 0) {
    // Without a locator field, printable keys go to the view, but Insert and Delete are still
    // queued.
    if (code == Qt::Key_Insert || code == Qt::Key_Delete) {
      pendingKeys_.push_back(code);
      window_.post(kLocatorKeys, list_);
      return true;
    }
    return false;
  }
  // The key's time is passed on with it.
  queueLocatorKey(code, key->timestamp());
  return true;
}

}  // namespace core
