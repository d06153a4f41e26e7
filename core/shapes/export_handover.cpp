#include "core/shapes/export_handover.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "core/aids/designed_font.h"
#include "core/frame/globals.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_access.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/logical_threads.h"
#include "platform/base/memory_release.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/thread_timer.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

std::map<rt::ThreadNumber, ExportHandOver*>& handOvers() {
  static std::map<rt::ThreadNumber, ExportHandOver*> running;
  return running;
}

// The folder the export writes in, whole: the current folder is shared by
// every thread and never changes, so a relative name would not do.
std::string exportFolder() {
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::absolute(rt::resolvePath(GLO::DirectorioExportacion), error);
  return error ? GLO::DirectorioExportacion : folder.string();
}

}  // namespace

ExportWait::ExportWait(QWidget* over)
    : window_(new QWidget(over, Qt::Tool | Qt::FramelessWindowHint)) {
  window_->setFont(designedWindowFont());
  auto* icon = new QLabel(window_);
  icon->setPixmap(window_->style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
  auto* layout = new QVBoxLayout(window_);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel("Preparando datos para Exportacion", window_), 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel("Aguarde un instante por Favor...", window_), 0, Qt::AlignHCenter);
  window_->setObjectName("?ExportWait");
  window_->adjustSize();
  if (over != nullptr) {
    window_->move(over->geometry().center() - window_->rect().center());
  }
  window_->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

ExportWait::~ExportWait() { close(); }

void ExportWait::close() {
  if (!window_) return;
  QApplication::restoreOverrideCursor();
  window_->hide();
  window_->deleteLater();
  window_ = nullptr;
}

namespace {

void handOver(ExportRows& rows, const std::vector<int>& widths, const ExportSpec& spec,
              QWidget* window) {
  ExportGroup group{rt::currentProcedure() + std::to_string(spec.number), "varneta", 0};
  ExportHandOver handOver;
  handOver.columns = exportColumns(widths, spec);
  handOver.rows = &rows;
  handOver.parameters = exportParameters(spec.fields);
  handOver.mode = spec.mode;
  handOver.title = !spec.fixedTitle.empty() || window == nullptr
                       ? spec.fixedTitle
                       : rt::fromQString(window->windowTitle());
  if (handOver.title.size() > 100) handOver.title.resize(100);
  handOver.group = &group;
  ExportHandOver*& slot = handOvers()[rt::currentThreadNumber()];
  ExportHandOver* outer = slot;
  slot = &handOver;
  struct Restore {
    ExportHandOver*& slot;
    ExportHandOver* outer;
    ~Restore() { slot = outer; }
  } restore{slot, outer};
  rt::callProcedure(kExportWindow);
  // The export's copies of the rows are freed by now: give their memory back.
  rt::returnFreedMemory();
}

// The rows of a list's view in its order and filter, a batch at a time:
// the records whose numbers the view took as the reading began (each once,
// whatever another workstation saves meanwhile); the list's own loaded rows
// are left as they are.
class ViewExportRows : public ExportRows {
 public:
  static constexpr std::chrono::milliseconds kCountBudget{20};
  explicit ViewExportRows(ListBrowser& browser) : browser_(browser) {}
  // The view takes its records' numbers, and the rows that follow are read
  // from those, so the answer holds for them: no more numbers than the
  // limit, or a filter that asks only the stretch they are of, answers then.
  // A filter that asks only stretches of the table's own whole-number fields
  // is counted in the database too, a run of records at a time: more than
  // the limit answers. Otherwise the numbers taken are walked through the
  // filter up to the limit, and only those that passed are read after. Both
  // go a tick's time at a time, the windows served between ticks.
  LimitCheck moreThan(std::size_t limit) override {
    auto until = std::chrono::steady_clock::now() + kCountBudget;
    rewind();
    const auto most = static_cast<std::int64_t>(limit) + 1;
    const auto pause = [&until] {
      if (std::chrono::steady_clock::now() < until) return;
      rt::waitOnTimer(1);
      until = std::chrono::steady_clock::now() + kCountBudget;
    };
    const auto beyond = [this, limit](std::int64_t records) {
      checked_ = true;
      return LimitCheck{
          static_cast<std::size_t>(records) > limit ? RowsBeyond::Yes : RowsBeyond::No, {}};
    };
    // Numbers the user gave up waiting for, or that could not be read, are
    // no answer: the list is not known to fit.
    std::optional<std::int64_t> taken;
    if (const std::optional<LimitCheck> failed = takeNumbers(taken)) return *failed;
    if (static_cast<std::size_t>(*taken) <= limit || browser_.ViewFilterIsItsStretch())
      return beyond(*taken);
    const rt::Count counted = browser_.ViewRecordsCounted(most, pause);
    if (counted.held()) return uncounted(rt::Step::Held);
    if (counted.number() && static_cast<std::size_t>(*counted.number()) > limit) {
      // The count let the numbers go: a walk after it takes them afresh.
      rewind();
      return {RowsBeyond::Yes, {}};
    }
    if (const std::optional<LimitCheck> failed = takeNumbers(taken)) return *failed;
    std::vector<std::int64_t> passed;
    rt::Step step = rt::Step::Record;
    while (passed.size() <= limit && (step = browser_.SkipViewRow()) == rt::Step::Record) {
      passed.push_back(browser_.view().position());
      pause();
    }
    if (step == rt::Step::Held || step == rt::Step::Failed) return uncounted(step);
    const auto records = static_cast<std::int64_t>(passed.size());
    browser_.view().keepNumbers(std::move(passed));
    return beyond(records);
  }
  // Back before the first row: the numbers a limit was checked on are kept,
  // any other walk takes them afresh at its first row.
  void rewind() override {
    if (checked_) {
      browser_.view().toFirstNumber();
    } else {
      browser_.RewindView();
      taken_ = false;
    }
    ended_ = false;
  }
  RowBatch next(std::size_t most, const std::vector<int>& fields) override {
    RowBatch batch;
    checked_ = false;
    if (!ended_ && !taken_) {
      std::optional<std::int64_t> taken;
      if (const std::optional<LimitCheck> failed = takeNumbers(taken)) {
        batch.end = BatchEnd::Unread;
        batch.why = failed->why;
        return batch;
      }
    }
    if (ended_) batch.end = BatchEnd::Last;
    while (!ended_ && batch.rows.size() < most) {
      ListRow row;
      const rt::Step step = browser_.NextViewRow(row);
      if (step == rt::Step::End) {
        ended_ = true;
        batch.end = BatchEnd::Last;
        break;
      }
      if (step != rt::Step::Record) {
        batch.end = BatchEnd::Unread;
        batch.why = unreadWhy(step);
        break;
      }
      std::vector<std::string> values;
      values.reserve(fields.size());
      for (int field : fields) values.push_back(browser_.field(row, field));
      batch.rows.push_back(std::move(values));
    }
    return batch;
  }

 private:
  // Why the rows could not be read: held (the user gave up) or failed.
  std::string unreadWhy(rt::Step step) const {
    if (step == rt::Step::Held) return heldFilesReason();
    if (std::string unreadable = unreadableFileText(); !unreadable.empty()) return unreadable;
    return "No se pudo leer la tabla "_cp + shownTableName(browser_.tableDef().label) + ": " +
           currentErrorText();
  }
  LimitCheck uncounted(rt::Step step) {
    checked_ = false;
    rewind();
    return {RowsBeyond::Uncounted, unreadWhy(step)};
  }
  // The view's numbers taken from its start, their count in `taken`; why
  // not when they could not be.
  std::optional<LimitCheck> takeNumbers(std::optional<std::int64_t>& taken) {
    checked_ = false;
    const rt::Count count = browser_.TakeViewNumbers();
    taken = count.number();
    if (taken) {
      taken_ = true;
      return std::nullopt;
    }
    return uncounted(count.held() ? rt::Step::Held : rt::Step::Failed);
  }

  ListBrowser& browser_;
  bool ended_ = false;
  bool taken_ = false;    // the walk in progress reads the numbers the view took
  bool checked_ = false;  // a limit was checked on them: the next walk reads them again
};

}  // namespace

RowBatch HeldExportRows::next(std::size_t most, const std::vector<int>& fields) {
  RowBatch batch;
  for (; next_ < rows_.rowCount() && batch.rows.size() < most; ++next_) {
    std::vector<std::string> row;
    row.reserve(fields.size());
    for (int field : fields) row.push_back(rows_.field(next_, field));
    batch.rows.push_back(std::move(row));
  }
  if (next_ >= rows_.rowCount()) batch.end = BatchEnd::Last;
  return batch;
}

RowBatch allExportRows(ExportRows& rows, int lastField) {
  std::vector<int> fields;
  for (int f = 1; f <= lastField; ++f) fields.push_back(f);
  rows.rewind();
  return rows.next(std::numeric_limits<std::size_t>::max(), fields);
}

std::vector<std::string> exportParameters(std::string_view fields) {
  std::vector<std::string> rows = {
      std::string(fields),
      ";",
      "Spanish",
      exportFolder(),
      "1",
      "",
      "1",
      "HTML|EXCEL|WORD|ASCII|XML|PRT|",
      "All",
      " 0",
      "0",
      "1",
      "",
      "",
      "",
      "16",
      "1",
      "2",
      "2",
      "12",
      "0",
      "0",  // the page number of the export group, which nothing sets
      "",
      std::to_string(GLO::OpcionExportacion),
  };
  rows.resize(kExportParameterRows);  // rows 25 to 29: nothing the writer here needs
  for (std::string& row : rows) {
    if (row.size() > 800) row.resize(800);
  }
  return rows;
}

std::vector<int> columnWidths(const ListBrowser& browser) {
  std::vector<int> widths;
  for (int column = 1; column <= browser.shownColumns(); ++column) {
    widths.push_back(browser.columnWidth(column));
  }
  return widths;
}

std::vector<ExportColumn> exportColumns(const std::vector<int>& widths, const ExportSpec& spec) {
  std::vector<ExportColumn> columns;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const ExportColumnDefinition definition =
        i < spec.columns.size() ? spec.columns[i] : ExportColumnDefinition{};
    ExportColumn column;
    column.id = static_cast<std::int16_t>(i + 1);
    column.name = definition.title.substr(0, 100);
    column.width = static_cast<std::int16_t>(std::max(widths[i], 0) / 2);
    column.picture = definition.picture.substr(0, 50);
    column.total = definition.total;
    columns.push_back(std::move(column));
  }
  return columns;
}

ExportHandOver* currentExportHandOver() {
  const auto found = handOvers().find(rt::currentThreadNumber());
  return found == handOvers().end() ? nullptr : found->second;
}

void PrepararExportacion(ListBrowser& browser, const ExportSpec& spec, QWidget* window) {
  ViewExportRows rows(browser);
  handOver(rows, columnWidths(browser), spec, window);
  // The export walked the view: the selected row's record comes back into
  // the buffers and the view stands on it again.
  browser.UpdateViewRecord();
}

void PrepararExportacion(const RowFields& rows, const std::vector<int>& widths,
                         const ExportSpec& spec, QWidget* window) {
  HeldExportRows held(rows);
  handOver(held, widths, spec, window);
}

}  // namespace core
