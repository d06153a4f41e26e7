/*
 * The export window: the person moves a list's columns between available and selected, orders
 * them, retitles them, marks them totalled, and then prints them or writes a spreadsheet,
 * document, text, HTML or XML file. Its state is four containers. paired_ maps a listed column
 * number to its index in the hand-over's columns; available_, selected_ and order_ hold what the
 * three widgets show, and refresh rebuilds the widgets from them after each change. An export
 * reads the hand-over's rows in batches into spilled rows, sorts them when an order is set, writes
 * the file on a worker, and then mails or opens the file. Layouts are saved to and loaded from the
 * KovSaveC and KovSaveD tables, which Init opens and Kill closes.
 */
#include "output/export_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "core/aids/control_colouring.h"
#include "core/aids/designed_font.h"
#include "core/aids/main_services.h"
#include "core/aids/window_parts.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/table_managers.h"
#include "output/export_layouts.h"
#include "output/export_listing.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/number_text.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/text_order.h"
#include "platform/base/thread_timer.h"
#include "platform/base/worker.h"
#include "platform/data/uncached_reads.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

namespace fs = std::filesystem;

// A hand-over column with this clipped name is paired to its number but is never put among the
// selected columns.
constexpr char kNoExport[] = "ECNOEXPORT";
// Length limit of a column title and of a layout name, both cut to this many bytes.
constexpr int kTitleWidth = 50;

// The first `width` bytes of the text, or all of it when shorter.
std::string cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

// The selected list's mark for each column: a filled green circle with a white letter when
// totalled, an empty grey ring when not.
QIcon totalIcon(bool totalled) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (totalled) {
    painter.setBrush(QColor(0x2e, 0x7d, 0x32));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(Qt::white);
    QFont font("DejaVu Sans", 8, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(0x03A3)));
  } else {
    painter.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1.5));
    painter.drawEllipse(3, 3, 10, 10);
  }
  return QIcon(pixmap);
}

// Shows the wait cursor for its lifetime; the destructor restores the cursor on every way out,
// early returns included.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Columns whose picture is a number, scientific, date or time are sorted by value; every other
// picture sorts as text.
bool numericPicture(std::string_view picture) {
  switch (rt::parsePicture(picture).kind) {
    case rt::PictureKind::Number:
    case rt::PictureKind::Scientific:
    case rt::PictureKind::Date:
    case rt::PictureKind::Time:
      return true;
    default:
      return false;
  }
}

struct OutputButton {
  const char* name;
  int option;
  bool openDocument;
  // Removing these first means a file left by an earlier export cannot be taken for this one's.
  std::vector<std::string> deleted;  // extensions removed before the export
  // Example: ?EXCEL takes the .xlsx when it exists and otherwise the .xls.
  std::vector<std::string> taken;    // the first that exists afterwards is the file
};

// Built once, on first use; exportAs finds a button here by its object name.
const std::vector<OutputButton>& outputButtons() {
  static const std::vector<OutputButton> buttons = {
      {"?PRINT", option::Print, false, {}, {}},
      {"?OFFICE", option::Spreadsheet, true, {".ods"}, {".ods"}},
      {"?EXCEL", option::Spreadsheet, false, {".xlsx", ".xls"}, {".xlsx", ".xls"}},
      {"?WORD", option::Document, false, {".doc", ".docx"}, {".docx", ".doc"}},
      {"?ASCII", option::Text, false, {".txt"}, {".txt"}},
      {"?HTML", option::Html, false, {".html"}, {".html"}},
      {"?XML", option::Xml, false, {".xml"}, {".xml"}},
  };
  return buttons;
}

}  // namespace

// Reads comma-ended numbers up to the first space or NUL, skipping any other character. "1,2,15, "
// gives {1, 2, 15}; "4,7" gives {4}, because a number with no comma after it is dropped; "1234,"
// gives {123}, because digits past the third are ignored.
std::vector<int> listedColumnNumbers(std::string_view row) {
  std::vector<int> numbers;
  int building = 0;
  int digits = 0;
  for (char c : row) {
    if (c == ' ' || c == '\0') break;
    if (c >= '0' && c <= '9') {
      if (digits < 3) building = building * 10 + (c - '0');
      ++digits;
    } else if (c == ',') {
      numbers.push_back(building);
      building = 0;
      digits = 0;
    }
  }
  return numbers;
}

// Holds the hand-over by reference, so the hand-over must outlive the window.
ExportWindow::ExportWindow(core::ExportHandOver& handOver)
    : AidedWindow(core::kExportWindow), handOver_(handOver) {}

ExportWindow::~ExportWindow() = default;

int ExportWindow::Init() {
  AidedWindow::Init();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  // Makes sure every exportRow index used below exists, even when the caller passed fewer
  // parameter rows.
  handOver_.parameters.resize(
      std::max<std::size_t>(handOver_.parameters.size(), core::kExportParameterRows));
  // When the second table fails to open, the first is closed again, so a failed Init leaves
  // neither open.
  if (core::relate(core::KovSaveC::def()).open() != core::level::Benign) return rt::level::Notify;
  if (core::access(core::KovSaveD::def()).open() != core::level::Benign) {
    core::relate(core::KovSaveC::def()).close();
    return rt::level::Notify;
  }
  // Tells Kill that both tables are open and must be closed.
  tablesOpened_ = true;
  core::MakeDirectory(GLO::DirectorioExportacion);

  const std::string procedure = handOver_.group != nullptr
                                    ? std::string(rt::clip(handOver_.group->procedure))
                                    : std::string();
  // The procedure name stands as the file name, and base_ below is the export path without an
  // extension, to which each export adds its own.
  handOver_.parameters[core::exportRow::FileName] = procedure;
  std::error_code error;
  fs::path folder = fs::absolute(rt::resolvePath(GLO::DirectorioExportacion), error);
  // When the folder cannot be made absolute, the resolved relative path is used as it stands.
  if (error) folder = rt::resolvePath(GLO::DirectorioExportacion);
  base_ = folder / rt::cp1252ToUtf8(procedure);

  // Runs before the widgets are built, so the first refresh already shows the preselected columns.
  preselect();
  QWidget* window = buildWindow();
  Open(window);
  core::ColorearControles(window);
  scaleFont(window);
  refresh();
  if (!selected_.empty()) selectedList_->setCurrentRow(0);
  enableLayoutGroup();
  // The hidden title editor is left out of key navigation; it gets focus only from editTitle.
  keyNavigator().Exclude(control("?LOC:ENTRY"));
  markAndNavigate(window);
  return rt::level::Benign;
}

// Pairs listed numbers, in ascending order, with the hand-over's columns in sequence. Example:
// "2,5,9," with three columns gives paired_ {2→0, 5→1, 9→2}. Only numbers up to the last one in
// the row are reached, so "9,2," pairs 2 alone.
void ExportWindow::preselect() {
  const std::vector<int> numbers =
      listedColumnNumbers(handOver_.parameters[core::exportRow::ListedColumns]);
  const std::set<int> listed(numbers.begin(), numbers.end());
  const int bound = numbers.empty() ? 0 : numbers.back();
  std::size_t next = 0;
  for (int n = 1; n <= bound; ++n) {
    if (listed.count(n) == 0) continue;
    // A listed number with no column left to pair stops the pairing.
    if (next >= handOver_.columns.size()) break;  // more numbers than columns
    const core::ExportColumn& column = handOver_.columns[next];
    paired_[n] = next++;
    if (rt::clip(column.name) == kNoExport) continue;
    // The mark is the column's total plus one: 1 plain, 2 totalled.
    selected_.push_back({std::string(rt::clip(column.name)), column.total + 1, n});
  }
}

// TakeAccepted and exportAs dispatch on the object names given here, so renaming a control also
// changes how its press is handled.
QWidget* ExportWindow::buildWindow() {
  auto* window = new QWidget(nullptr, Qt::Dialog);
  window->setFont(core::designedWindowFont());
  window->setWindowTitle(rt::toQString(rt::clip(handOver_.title)));
  const rt::DialogUnits units = rt::DialogUnits::of(window);

  auto* columnsBox = new QGroupBox("Columnas &Disponibles", window);
  columnsBox->setObjectName("?GROUP1");
  availableList_ = new QListWidget(columnsBox);
  availableList_->setObjectName("?AVAILABLE");
  availableList_->setMinimumSize(units.size(100, 110));
  (new QVBoxLayout(columnsBox))->addWidget(availableList_);

  auto* moves = new QVBoxLayout;
  moves->addStretch();
  moves->addWidget(
      core::namedButton(window, "?INSERT", ">", "Pasar la columna a las seleccionadas"));
  moves->addWidget(
      core::namedButton(window, "?DELETE", "<", "Quitar la columna de las seleccionadas"));
  moves->addWidget(core::namedButton(window, "?INSERTALL", ">>", "Pasar todas las columnas"));
  moves->addWidget(core::namedButton(window, "?DELETEALL", "<<", "Quitar todas las columnas"));
  moves->addStretch();

  auto* selectedBox = new QGroupBox("Columnas &Seleccionadas", window);
  selectedBox->setObjectName("?GROUP2");
  selectedList_ = new QListWidget(selectedBox);
  selectedList_->setObjectName("?SELECTED");
  selectedList_->setMinimumSize(units.size(120, 110));
  // Over the list, not inside it: an entry of its own for the window.
  auto* editor = new QLineEdit(selectedBox);
  editor->setObjectName("?LOC:ENTRY");
  editor->setMaxLength(kTitleWidth);
  editor->hide();
  (new QVBoxLayout(selectedBox))->addWidget(selectedList_);

  auto* columnTools = new QVBoxLayout;
  columnTools->addStretch();
  auto* down = core::namedButton(window, "?MOVEDOWN", "", "Mover Abajo");
  down->setIcon(window->style()->standardIcon(QStyle::SP_ArrowDown));
  auto* up = core::namedButton(window, "?MOVEUP", "", "Mover Arriba");
  up->setIcon(window->style()->standardIcon(QStyle::SP_ArrowUp));
  auto* total = core::namedButton(window, "?TOTALIZAR", "", "Totalizar Campo");
  total->setIcon(totalIcon(true));
  auto* edit = core::namedButton(window, "?EDITARTITULO", "", "Editar Titulo Columna");
  edit->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  for (QPushButton* b : {up, down, total, edit}) columnTools->addWidget(b);
  columnTools->addStretch();

  auto* orderBox = new QGroupBox("Ordenamiento", window);
  orderBox->setObjectName("?GROUP3");
  orderList_ = new QTreeWidget(orderBox);
  orderList_->setObjectName("?LIST_ORDER");
  orderList_->setColumnCount(2);
  orderList_->setHeaderLabels({"+/-", "Columna"});
  orderList_->setRootIsDecorated(false);
  orderList_->header()->setStretchLastSection(true);
  orderList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  orderList_->setColumnWidth(0, units.x(16));
  orderList_->setMinimumSize(units.size(110, 110));
  auto* orderButtons = new QHBoxLayout;
  orderButtons->addWidget(
      core::namedButton(window, "?ORDERADD", "Agregar", "Ordenar por la columna seleccionada"));
  orderButtons->addWidget(
      core::namedButton(window, "?ORDERDELETE", "Quitar", "Quitar del ordenamiento"));
  orderButtons->addWidget(
      core::namedButton(window, "?ORDERCHANGE", "+/-", "Ascendente / Descendente"));
  auto* orderLayout = new QVBoxLayout(orderBox);
  orderLayout->addWidget(orderList_);
  orderLayout->addLayout(orderButtons);

  auto* top = new QHBoxLayout;
  top->addWidget(columnsBox, 1);
  top->addLayout(moves);
  top->addWidget(selectedBox, 1);
  top->addLayout(columnTools);
  top->addWidget(orderBox, 1);

  auto* outputs = new QHBoxLayout;
  outputs->addWidget(core::namedButton(window, "?PRINT", "Imprimir", "Imprimir"));
  outputs->addWidget(core::namedButton(window, "?OFFICE", "Planilla ODS",
                                       "Exportar a Planilla de Cálculo (ODS)"_cp));
  outputs->addWidget(core::namedButton(window, "?EXCEL", "Excel", "Exportar a Excel"));
  outputs->addWidget(core::namedButton(window, "?WORD", "Word", "Exportar a Word"));
  outputs->addWidget(core::namedButton(window, "?ASCII", "Texto", "Exportar a ASCII (Texto)"));
  outputs->addWidget(core::namedButton(window, "?HTML", "HTML", "Exportar a HTML"));
  outputs->addWidget(core::namedButton(window, "?XML", "XML", "Exportar a XML"));
  outputs->addStretch();
  auto* preview = new QCheckBox("Visualiza Archivo Exportacion", window);
  preview->setObjectName("?L:PREVIEW");
  preview->setChecked(true);
  auto* mail = new QCheckBox("Enviar Por Mail:", window);
  mail->setObjectName("?ENVIARPORMAIL");
  auto* checks = new QHBoxLayout;
  checks->addWidget(preview);
  checks->addWidget(mail);
  checks->addStretch();

  auto* layoutRow = new QHBoxLayout;
  auto* saveBox = new QCheckBox("Salvar", window);
  saveBox->setObjectName("?L:SAVEEXP");
  layoutRow->addWidget(saveBox);
  auto* group = new QWidget(window);
  group->setObjectName("?LAYOUTGROUP");
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  auto* prompt = new QLabel("Archivo:", group);
  prompt->setObjectName("?L:SAVE:PROMPT");
  auto* name = new QLineEdit(group);
  name->setObjectName("?L:SAVE");
  name->setMaxLength(kTitleWidth);
  name->setMinimumWidth(units.x(110));
  groupLayout->addWidget(prompt);
  groupLayout->addWidget(name, 1);
  groupLayout->addWidget(core::namedButton(group, "?SALVAR", "Salvar",
                                           "Guardar las columnas elegidas con ese nombre"));
  layoutRow->addWidget(group, 1);
  layoutRow->addWidget(
      core::namedButton(window, "?SELECCIONAR", "&Seleccionar", "Cargar una lista guardada"));
  layoutRow->addStretch();
  layoutRow->addWidget(core::namedButton(window, "?SALIR", "Salir"));

  auto* outer = new QVBoxLayout(window);
  outer->addLayout(top, 1);
  outer->addLayout(outputs);
  outer->addLayout(checks);
  outer->addLayout(layoutRow);

  // The kinds the list offers; the office file is always there.
  const std::string& offered = handOver_.parameters[core::exportRow::OfferedKinds];
  const std::pair<const char*, const char*> kinds[] = {{"HTML", "?HTML"}, {"EXCEL", "?EXCEL"},
                                                       {"WORD", "?WORD"}, {"ASCII", "?ASCII"},
                                                       {"XML", "?XML"},   {"PRT", "?PRINT"}};
  for (const auto& [word, name] : kinds) {
    if (offered.find(word) == std::string::npos) window->findChild<QWidget*>(name)->hide();
  }
  return window;
}

// Rebuilds all three widgets and puts back each current row, clamped to the new count.
void ExportWindow::refresh() {
  const int a = availableList_->currentRow();
  const int s = selectedList_->currentRow();
  const int o = orderRow();
  {
    // Blocks the selection signals so that clearing and refilling the widgets does not report
    // selection changes in the middle of the rebuild.
    const QSignalBlocker b1(availableList_->selectionModel());
    const QSignalBlocker b2(selectedList_->selectionModel());
    const QSignalBlocker b3(orderList_->selectionModel());
    availableList_->clear();
    for (const Available& c : available_) availableList_->addItem(rt::toQString(c.title));
    selectedList_->clear();
    for (const Selected& c : selected_) {
      selectedList_->addItem(new QListWidgetItem(totalIcon(c.icon == 2), rt::toQString(c.title)));
    }
    orderList_->clear();
    for (const Order& e : order_) {
      orderList_->addTopLevelItem(
          new QTreeWidgetItem(QStringList{QString(QChar(e.sign)), rt::toQString(e.description)}));
    }
  }
  // Example: row 5 in a list now 3 long becomes 2; row -1 with 3 entries becomes 0; an empty list
  // gets -1.
  auto keep = [](int row, int count) { return count == 0 ? -1 : std::clamp(row, 0, count - 1); };
  availableList_->setCurrentRow(keep(a, availableList_->count()));
  selectedList_->setCurrentRow(keep(s, selectedList_->count()));
  const int orderCurrent = keep(o, orderList_->topLevelItemCount());
  if (orderCurrent >= 0) orderList_->setCurrentItem(orderList_->topLevelItem(orderCurrent));
}

// Answers -1 when no row is current, or when the widget's row has no match in available_.
int ExportWindow::availableRow() const {
  const int row = availableList_->currentRow();
  return row >= 0 && row < static_cast<int>(available_.size()) ? row : -1;
}

int ExportWindow::selectedRow() const {
  const int row = selectedList_->currentRow();
  return row >= 0 && row < static_cast<int>(selected_.size()) ? row : -1;
}

int ExportWindow::orderRow() const {
  const int row = orderList_->indexOfTopLevelItem(orderList_->currentItem());
  return row >= 0 && row < static_cast<int>(order_.size()) ? row : -1;
}

// Runs before every other action, so a title still being typed is kept when another button is
// pressed.
void ExportWindow::writeBack() { commitTitle(); }

void ExportWindow::commitTitle() {
  auto* editor = control<QLineEdit>("?LOC:ENTRY");
  // Without a visible editor nothing is being edited, and nothing changes.
  if (editor == nullptr || !editor->isVisible()) return;
  // The row is checked again because the selected list may have changed since editing began.
  if (editing_ >= 0 && editing_ < static_cast<int>(selected_.size())) {
    selected_[editing_].title = cut(rt::fromQString(editor->text()), kTitleWidth);
    // Trailing spaces are dropped, so a title padded to the field width is stored without them.
    while (!selected_[editing_].title.empty() && selected_[editing_].title.back() == ' ') {
      selected_[editing_].title.pop_back();
    }
  }
  editing_ = -1;
  editor->hide();
  refresh();
  selectedList_->setFocus();
}

// The moved column goes to the end of the selected list and becomes the current row there.
void ExportWindow::moveRight() {
  const int row = availableRow();
  if (row < 0) return;
  const Available moved = available_[row];
  available_.erase(available_.begin() + row);
  const auto paired = paired_.find(moved.id);
  // The mark comes from the paired column's total, which totalize keeps up to date; a column with
  // no pairing comes in plain.
  const int icon = paired == paired_.end() ? 1 : handOver_.columns[paired->second].total + 1;
  selected_.push_back({moved.title, icon == 2 ? 2 : 1, moved.id});
  refresh();
  selectedList_->setCurrentRow(static_cast<int>(selected_.size()) - 1);
}

void ExportWindow::moveLeft() {
  const int row = selectedRow();
  if (row < 0) return;
  // The column goes back with the title it has now, edited or not, at the end of the available
  // list.
  available_.push_back({selected_[row].title, selected_[row].id});
  selected_.erase(selected_.begin() + row);
  refresh();
  availableList_->setCurrentRow(static_cast<int>(available_.size()) - 1);
}

// Moving right goes one column at a time through moveRight, so each column gets its total mark;
// moving left keeps the selected order.
void ExportWindow::moveAll(bool right) {
  if (right) {
    while (!available_.empty()) {
      availableList_->setCurrentRow(0);
      moveRight();
    }
  } else {
    for (const Selected& c : selected_) available_.push_back({c.title, c.id});
    selected_.clear();
  }
  refresh();
}

// Takes +1 for down and -1 for up; nothing happens at either end. The current row follows the
// moved column.
void ExportWindow::swap(int by) {
  const int row = selectedRow();
  const int other = row + by;
  if (row < 0 || other < 0 || other >= static_cast<int>(selected_.size())) return;
  std::swap(selected_[row], selected_[other]);
  refresh();
  selectedList_->setCurrentRow(other);
}

void ExportWindow::totalize() {
  const int row = selectedRow();
  if (row < 0) return;
  Selected& column = selected_[row];
  // Toggles between 1 and 2.
  column.icon = column.icon == 2 ? 1 : 2;
  const auto paired = paired_.find(column.id);
  if (paired != paired_.end()) {
    // Writing the total back to the hand-over column means a column moved out and back in keeps
    // its mark.
    handOver_.columns[paired->second].total = static_cast<std::uint8_t>(column.icon - 1);
  }
  refresh();
}

// Lays the hidden editor over the row. It is committed by accepting it, or by writeBack when any
// other control acts.
void ExportWindow::editTitle() {
  const int row = selectedRow();
  if (row < 0) return;
  auto* editor = control<QLineEdit>("?LOC:ENTRY");
  editing_ = row;
  selectedList_->scrollToItem(selectedList_->item(row));
  const QRect item = selectedList_->visualItemRect(selectedList_->item(row));
  // The item's rectangle is mapped from the list's viewport into the group box, the editor's
  // parent, so the editor lands on the row.
  QRect at(selectedList_->viewport()->mapTo(editor->parentWidget(), item.topLeft()), item.size());
  at.setLeft(at.left() + 18);  // the total mark stays in sight
  // At least the editor's preferred height, so its text is not clipped on a short row.
  at.setHeight(std::max(at.height(), editor->sizeHint().height()));
  editor->setGeometry(at);
  editor->setText(rt::toQString(selected_[row].title));
  editor->setModified(false);
  editor->show();
  editor->raise();
  editor->setFocus();
  editor->selectAll();
}

// A column already in the order is not added twice; the existing entry is highlighted instead.
void ExportWindow::addOrder() {
  const int row = selectedRow();
  if (row < 0) return;
  const Selected& column = selected_[row];
  const auto found = std::find_if(order_.begin(), order_.end(),
                                  [&](const Order& e) { return e.field == column.id; });
  // For a new entry this index is the old size, which becomes the index of the pushed entry.
  const int highlighted = static_cast<int>(found - order_.begin());
  if (found == order_.end()) order_.push_back({'+', column.title, column.id});
  refresh();
  orderList_->setCurrentItem(orderList_->topLevelItem(highlighted));
}

void ExportWindow::removeOrder() {
  const int row = orderRow();
  if (row < 0) return;
  order_.erase(order_.begin() + row);
  refresh();
}

void ExportWindow::flipOrder() {
  const int row = orderRow();
  if (row < 0) return;
  order_[row].sign = order_[row].sign == '-' ? '+' : '-';
  refresh();
}

// Each row read holds the selected columns' values first and the sort keys after them. With 3
// selected columns and 1 order entry a row has 4 values, and the key sits at index 3; sortRows
// relies on this.
std::vector<int> ExportWindow::fieldsRead() const {
  std::vector<int> fields;
  for (const Selected& c : selected_) fields.push_back(c.id);
  for (const Order& e : order_) fields.push_back(e.field);
  return fields;
}

// Answers true only when every row was read and kept with no error; any failure has already been
// passed to rows.finish.
bool ExportWindow::readRows(rt::SpilledRows& rows) {
  // However the reading ends (a halt unwinds through it too), a writer
  // reading along stops waiting for more rows.
  struct Finish {
    rt::SpilledRows& rows;
    bool done = false;
    ~Finish() {
      if (!done) rows.finish("La exportación se interrumpió"_cp);
    }
  } finish{rows};
  // An error already raised by the rows ends the reading before the source is touched.
  if (!rows.error().empty()) {
    rows.finish(rows.error());
    finish.done = true;
    return false;
  }
  const std::vector<int> fields = fieldsRead();
  core::ExportWait wait(window());
  handOver_.rows->rewind();
  // A batch at a time, for about a tick's time, then the other windows are
  // served: the list's rows are never all held.
  auto until = std::chrono::steady_clock::now() + kReadBudget;
  for (;;) {
    core::RowBatch batch;
    {
      // A page missing from the file cache is read in by a worker while the
      // windows are served, not waited for here.
      rt::ReadsWithoutDiskWaits reads;
      batch = handOver_.rows->next(kReadBatch, fields);
    }
    // Rows that could not all be read make no file: one cut short would
    // look whole.
    if (batch.end == core::BatchEnd::Unread) {
      rows.finish(batch.why);
      finish.done = true;
      return false;
    }
    // Rich text is turned to plain text only in the selected columns' values; the sort keys after
    // them stay as they were read.
    for (std::vector<std::string>& row : batch.rows) {
      // A notes or template column holds rich text: its plain text goes out.
      for (std::size_t c = 0; c < selected_.size() && c < row.size(); ++c) {
        if (row[c].rfind("{\\rtf", 0) == 0) row[c] = rt::rtfPlainText(row[c]);
      }
      if (!rows.append(row)) {
        rows.finish(rows.error());
        finish.done = true;
        return false;
      }
    }
    // A batch marked Last ends the reading once its rows are kept.
    if (batch.end == core::BatchEnd::Last) break;
    // The rows' own thread writes them out; the list is read no further
    // ahead of it than a few megabytes.
    rt::waitOnTimerWhile([&rows] { return rows.backlogged(); });
    // At most every kReadBudget the other windows are served once before reading goes on.
    if (std::chrono::steady_clock::now() >= until) {
      rt::waitOnTimer(0);
      until = std::chrono::steady_clock::now() + kReadBudget;
    }
  }
  rows.finish();
  finish.done = true;
  // Sorting needs every row settled in the rows' store, so it waits here after finishing.
  rt::waitOnTimerWhile([&rows] { return !rows.settled(); });
  sortRows(rows);
  return rows.error().empty();
}

// Each key's values are gathered once in row order; then an index order is stable-sorted and
// handed to the rows. Rows equal on every key keep their reading order.
void ExportWindow::sortRows(rt::SpilledRows& rows) const {
  if (order_.empty() || rows.size() == 0) return;
  // The sort's values follow the selected columns in each kept row: read
  // once, numbers, dates and times by value, text in the Spanish collation.
  struct Key {
    bool numeric = false;
    bool descending = false;
    std::vector<double> numbers;
    std::vector<std::string> texts;
  };
  std::vector<Key> keys;
  for (const Order& e : order_) {
    Key key;
    const auto paired = paired_.find(e.field);
    // A key whose column has no pairing is compared as text.
    key.numeric =
        paired != paired_.end() && numericPicture(handOver_.columns[paired->second].picture);
    key.descending = e.sign == '-';
    keys.push_back(std::move(key));
  }
  rows.rewind();
  while (const std::vector<std::string>* row = rows.next()) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // Keys follow the selected values in each row, as fieldsRead lays them out; a short row
      // contributes an empty value.
      const std::size_t at = selected_.size() + k;
      std::string value = at < row->size() ? (*row)[at] : std::string();
      if (keys[k].numeric) {
        keys[k].numbers.push_back(rt::numericValue(value));
      } else {
        keys[k].texts.push_back(std::move(value));
      }
    }
  }
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
    for (const Key& key : keys) {
      int c = 0;
      if (key.numeric) {
        c = key.numbers[a] < key.numbers[b] ? -1 : key.numbers[b] < key.numbers[a] ? 1 : 0;
      } else {
        c = rt::compareText(key.texts[a], key.texts[b]);
      }
      // The first key that differs decides; a '-' key reverses the comparison.
      if (c != 0) return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
  rows.setOrder(std::move(order));
}

// The export's header only: the title and, for each selected column, its title, its picture and
// whether it is totalled. Rows are added elsewhere.
rt::ExportFileTable ExportWindow::table() const {
  rt::ExportFileTable t;
  t.title = std::string(rt::clip(handOver_.title));
  for (const Selected& c : selected_) {
    const auto paired = paired_.find(c.id);
    const std::string picture =
        paired == paired_.end() ? std::string()
                                : std::string(rt::clip(handOver_.columns[paired->second].picture));
    t.columns.push_back({c.title, picture, c.icon == 2});
  }
  return t;
}

bool ExportWindow::fitsASpreadsheet() {
  // The heading and the totals take a row each.
  const std::size_t most = rt::kSpreadsheetRows - 2;
  // Without a row source there is nothing to count, and the export goes ahead.
  if (handOver_.rows == nullptr) return true;
  core::LimitCheck check;
  {
    rt::ReadsWithoutDiskWaits reads;
    check = handOver_.rows->moreThan(most);
  }
  // When the source cannot tell whether there are more rows, the reason is shown and nothing is
  // exported.
  if (check.beyond == core::RowsBeyond::No) return true;
  if (check.beyond == core::RowsBeyond::Uncounted) {
    showExportFailure(check.why);
    return false;
  }
  // The limit is formatted and its leading padding removed, so the number sits directly in the
  // message text.
  std::string shown = rt::format(static_cast<double>(most), "@n13");
  shown.erase(0, shown.find_first_not_of(' '));
  rt::showMessage(
      {"La lista tiene más de "_cp + shown +
           " filas, las que una planilla admite como máximo: no se exportó nada.|Limite la lista con sus filtros, o exporte a otro tipo de archivo."_cp,
       "Exportar",
       rt::MessageIcon::Warning,
       rt::button::Ok,
       {},
       rt::button::Ok});
  return false;
}

// The path base_ plus the first extension that names an existing regular file; an empty path when
// none does.
fs::path ExportWindow::takenFile(const std::vector<std::string>& extensions) const {
  for (const std::string& extension : extensions) {
    fs::path file = base_;
    file += extension;
    std::error_code error;
    if (fs::is_regular_file(file, error)) return file;
  }
  return {};
}

// Runs the export of the pressed button; a control with no entry in outputButtons does nothing.
void ExportWindow::exportAs(QWidget* pressed) {
  const std::string name = rt::fromQString(pressed->objectName());
  const auto found = std::find_if(outputButtons().begin(), outputButtons().end(),
                                  [&](const OutputButton& b) { return name == b.name; });
  if (found == outputButtons().end()) return;
  const OutputButton& out = *found;
  // Kept for showExportFailure, which names the intended file by this kind.
  option_ = out.option;
  // The windows are served before the list is counted and read: a window
  // just opened (this one) is drawn first.
  rt::waitOnTimer(0);
  // The ODS and Excel buttons share the spreadsheet option; this flag tells them apart for the
  // writer and for the failure message, and it stays as the last of the two buttons left it.
  if (name == "?OFFICE") handOver_.parameters[core::exportRow::OpenDocument] = "1";
  if (name == "?EXCEL") {
    handOver_.parameters[core::exportRow::FileName] = rt::runtimeName(base_);
    handOver_.parameters[core::exportRow::OpenDocument] = "0";
  }
  // The size check comes before the old files are removed, so a refused export leaves the previous
  // file in place.
  if (option_ == option::Spreadsheet && !fitsASpreadsheet()) return;
  for (const std::string& extension : out.deleted) {
    fs::path file = base_;
    file += extension;
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  // Its temporary folder is made on a worker: with the disk slowed by other
  // programs' writes, making a folder can take seconds.
  std::unique_ptr<rt::SpilledRows> spilled;
  rt::awaitWorker([&spilled] { spilled = std::make_unique<rt::SpilledRows>(); }, {}, 1);
  rt::SpilledRows& rows = *spilled;
  rt::ExportFileResult result;
  const auto kind = static_cast<rt::ExportKind>(option_);
  const bool openDocument = option_ == option::Spreadsheet &&
                            rt::clip(handOver_.parameters[core::exportRow::OpenDocument]) == "1";
  // Rows in the list's own order go to the writer while they are read, so
  // the file is written meanwhile; a sort or a print needs every row first.
  if (option_ != option::Print && handOver_.rows != nullptr && order_.empty() &&
      rt::onLogicalThread()) {
    BusyCursor busy;
    const rt::ExportFileTable header = table();
    rows.keepComing();
    bool read = true, reading = true;
    rt::awaitWorker([&] { result = rt::writeExportFile(header, rows, kind, openDocument, base_); },
                    [&] {
                      if (!reading) return;
                      reading = false;
                      read = readRows(rows);
                    },
                    kReadBudget.count());
    // Why the reading stopped short (a failed read, files held elsewhere).
    if (!read) result.error = rows.failure();
  } else {
    // Without a row source the file is written with its header only, unless the rows already hold
    // an error.
    const bool read = handOver_.rows != nullptr ? readRows(rows) : rows.error().empty();
    // A print copies every kept row into the table, frees the spill, and shows the preview; it
    // returns before afterExport, so no file is mailed or opened.
    if (option_ == option::Print && read) {
      rt::ExportFileTable printed = table();
      rows.rewind();
      while (const std::vector<std::string>* row = rows.next()) printed.rows.push_back(*row);
      rt::awaitWorker([&rows] { rows.discard(); });
      printExportListing(printed);
      return;
    }
    if (!read) {
      result.error = rows.failure();
    } else {
      BusyCursor busy;
      const rt::ExportFileTable header = table();
      // Written on a worker from the kept rows: the windows go on meanwhile.
      rt::awaitWorker(
          [&] { result = rt::writeExportFile(header, rows, kind, openDocument, base_); });
    }
  }
  // A long list's kept rows make a large file: a worker removes it.
  rt::awaitWorker([&rows] { rows.discard(); });
  // A failure is reported, and afterExport still looks for a file under the taken extensions.
  if (!result.ok()) showExportFailure(result.error);
  afterExport(takenFile(out.taken));
}

// The file is named by base_ and the extension the current kind and open-document flag give.
void ExportWindow::showExportFailure(const std::string& why) const {
  fs::path meant = base_;
  meant +=
      rt::exportExtension(static_cast<rt::ExportKind>(option_),
                          rt::clip(handOver_.parameters[core::exportRow::OpenDocument]) == "1");
  rt::showMessage({"No se pudo exportar el archivo "_cp + rt::runtimeName(meant) + "|" + why,
                   "Exportar",
                   rt::MessageIcon::Error,
                   rt::button::Ok,
                   {},
                   rt::button::Ok});
}

// Mail takes precedence over preview; with neither box checked, or with no file found, nothing
// more happens after the trace.
void ExportWindow::afterExport(const fs::path& file) {
  const bool exists = !file.empty();
  if (exists) lastFile_ = file;
  const std::string name = exists ? rt::runtimeName(file) : std::string();
  core::DebugTrace("ArchivoEnviar -> " + std::string(exists ? "1" : "0") + " - " + name);
  if (!exists) return;
  auto* mail = control<QCheckBox>("?ENVIARPORMAIL");
  auto* preview = control<QCheckBox>("?L:PREVIEW");
  if (mail != nullptr && mail->isChecked()) {
    // The recipient comes from the program's ini file, key Listados in section Email. Show "1"
    // opens the mail window for editing instead of sending at once.
    const std::string to = rt::getIni("Email", "Listados", "", GLO::ArchivoIni);
    rt::callProcedure("EnvioEmailTLFull", {to, "", "Archivo Exportado", name,
                                           "Archivo Enviado Automáticamente"_cp, "1"});
  } else if (preview != nullptr && preview->isChecked()) {
    // A result of 32 or less is looked up as an error text, and only a non-empty text is shown.
    const int code = rt::shellOpen(name);
    const std::string_view text = code <= 32 ? rt::shellOpenErrorText(code) : std::string_view();
    if (!text.empty()) {
      rt::showMessage(
          {std::string(text), "ERROR", rt::MessageIcon::Error, rt::button::Ok, {}, rt::button::Ok});
    }
  }
}

// After one save both controls stay disabled; before it, the name group follows the Salvar check
// box.
void ExportWindow::enableLayoutGroup() {
  auto* box = control<QCheckBox>("?L:SAVEEXP");
  QWidget* group = control("?LAYOUTGROUP");
  if (box == nullptr || group == nullptr) return;
  box->setEnabled(!saved_);
  group->setEnabled(!saved_ && box->isChecked());
}

void ExportWindow::saveLayout() {
  // Nothing is saved when no column is selected or a layout has already been saved during this
  // opening.
  if (selected_.empty() || saved_) return;
  auto* name = control<QLineEdit>("?L:SAVE");
  const std::string typed = cut(rt::fromQString(name->text()), kTitleWidth);
  if (rt::clip(typed).empty()) {
    rt::showMessage({"Escriba el nombre con el que se guardan las columnas."_cp,
                     "Exportar",
                     rt::MessageIcon::Warning,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    name->setFocus();
    return;
  }
  std::vector<LayoutColumn> columns;
  for (const Selected& c : selected_) {
    // The mark is saved as the total: 1 plain, 2 totalled.
    LayoutColumn saved{c.title, c.icon, c.id, 0, 0};
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (order_[i].field != c.id) continue;
      saved.order = order_[i].sign;
      // orderNumber is the 1-based place in the order. Example: order_ [7 '-', 3 '+'] gives column
      // 7 '-' and 1, and column 3 '+' and 2.
      saved.orderNumber = static_cast<int>(i + 1);
    }
    columns.push_back(std::move(saved));
  }
  const std::string app = handOver_.group != nullptr ? handOver_.group->app : std::string();
  const std::string procedure =
      handOver_.group != nullptr ? handOver_.group->procedure : std::string();
  // A failed save keeps the typed name and leaves saving possible.
  if (saveExportLayout(rt::clip(app), rt::clip(procedure), typed, columns) == 0) return;
  name->clear();
  saved_ = true;  // one layout per opening of the window
  enableLayoutGroup();
}

void ExportWindow::chooseLayout() {
  const std::string app =
      handOver_.group != nullptr ? std::string(rt::clip(handOver_.group->app)) : "";
  const std::string procedure =
      handOver_.group != nullptr ? std::string(rt::clip(handOver_.group->procedure)) : "";
  rt::ThreadRequest() = 4;  // select
  if (rt::callProcedure("Kov_SelectGeneracion",
                        {procedure, app, std::string(rt::clip(handOver_.title))}) !=
      rt::kCompleted) {
    return;
  }
  BusyCursor busy;
  // When the chooser completes, the chosen KovSaveC record is in the buffer, and its number picks
  // the rows to load.
  const std::int32_t id = core::KOV_C().ID;
  std::optional<std::vector<LayoutColumn>> saved = loadExportLayout(id);
  if (!saved) {
    // Part of a layout would pass for the whole of it: the columns stay.
    rt::showMessage({"No se pudo leer la lista guardada: las columnas quedan como estaban.",
                     "Exportar",
                     rt::MessageIcon::Error,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    return;
  }
  // All selected columns go back to the available list, and the order is cleared, before the
  // layout's columns are taken out again.
  for (const Selected& c : selected_) available_.push_back({c.title, c.id});
  selected_.clear();
  order_.clear();
  std::vector<LayoutColumn> loaded;
  for (LayoutColumn& c : *saved) {
    // A column is known by its number (its title may have been edited); a
    // number this list does not export now is left out.
    const auto paired = paired_.find(c.id);
    if (paired == paired_.end() || rt::clip(handOver_.columns[paired->second].name) == kNoExport)
      continue;
    const auto offered = std::find_if(available_.begin(), available_.end(),
                                      [&](const Available& a) { return a.id == c.id; });
    if (offered != available_.end()) available_.erase(offered);
    // The saved total becomes the column's mark; the hand-over column's total is left as it was.
    selected_.push_back({c.title, c.totaling, c.id});
    loaded.push_back(std::move(c));
  }
  // The sort order by its saved sequence.
  std::stable_sort(loaded.begin(), loaded.end(), [](const LayoutColumn& a, const LayoutColumn& b) {
    return a.orderNumber < b.orderNumber;
  });
  // Columns with orderNumber 0 are not part of the order; any sign other than '-' loads as '+'.
  for (const LayoutColumn& c : loaded) {
    if (c.orderNumber == 0) continue;
    order_.push_back({c.order == '-' ? '-' : '+', c.title, c.id});
  }
  refresh();
  if (!selected_.empty()) selectedList_->setCurrentRow(0);
}

// Runs after every event, so the layout controls keep up with the Salvar check box.
int ExportWindow::TakeEvent() {
  const int answer = WindowDriver::TakeEvent();
  enableLayoutGroup();
  return answer;
}

int ExportWindow::TakeAccepted() {
  QWidget* accepted = field();
  if (accepted == nullptr) return rt::level::Benign;
  const std::string name = rt::fromQString(accepted->objectName());
  // Accepting the title editor only commits it.
  if (name == "?LOC:ENTRY") {
    commitTitle();
    return rt::level::Benign;
  }
  // These controls only change what is enabled; they must not fall through to exportAs below.
  if (name == "?L:SAVE" || name == "?L:SAVEEXP" || name == "?L:PREVIEW" ||
      name == "?ENVIARPORMAIL") {
    enableLayoutGroup();
    return rt::level::Benign;
  }
  // Any other control first commits a pending title, so the action sees the edited title.
  writeBack();
  if (accepted == availableList_ || name == "?INSERT") {
    moveRight();
  } else if (accepted == selectedList_ || name == "?DELETE") {
    moveLeft();
  } else if (name == "?INSERTALL") {
    moveAll(true);
  } else if (name == "?DELETEALL") {
    moveAll(false);
  } else if (name == "?MOVEDOWN") {
    swap(1);
  } else if (name == "?MOVEUP") {
    swap(-1);
  } else if (name == "?TOTALIZAR") {
    totalize();
  } else if (name == "?EDITARTITULO") {
    editTitle();
  } else if (name == "?ORDERADD") {
    addOrder();
  } else if (name == "?ORDERDELETE") {
    removeOrder();
  } else if (name == "?ORDERCHANGE") {
    flipOrder();
  } else if (name == "?SALVAR") {
    saveLayout();
  } else if (name == "?SELECCIONAR") {
    chooseLayout();
  } else if (name == "?SALIR") {
    // Salir answers Fatal; every other action answers Benign.
    return rt::level::Fatal;
  } else {
    // Every name not matched above is tried as an output button; exportAs ignores names it does
    // not know.
    exportAs(accepted);
  }
  return rt::level::Benign;
}

// The base Kill runs first. The tables are then closed in the reverse of their opening order, and
// only when Init opened them both.
int ExportWindow::Kill() {
  const int result = AidedWindow::Kill();
  if (tablesOpened_) {
    core::access(core::KovSaveD::def()).close();
    core::relate(core::KovSaveC::def()).close();
    tablesOpened_ = false;
  }
  return result;
}

int runKovExportSourceV2() {
  core::ExportHandOver* handOver = core::currentExportHandOver();
  // Without a current hand-over no window opens; otherwise the window runs until it closes, and
  // the answer is Completed.
  if (handOver == nullptr) return rt::kCancelled;
  ExportWindow window(*handOver);
  window.Run();
  return rt::kCompleted;
}

}  // namespace output
