/*
 * Runs slow print-service calls on detached workers while the calling logical thread waits, first
 * quietly, then behind a WaitWindow that can be cancelled. askPrinters and printOnPaper are built
 * on that wait, and choosePrinter shows a PrinterChooser. printOnPaper finds the printer and its
 * paper, draws the pages into a private temporary PDF and hands the job over on a worker. Whatever
 * the caller and a worker share lives in shared_ptrs, so a worker that outlives a cancelled wait
 * still writes into live objects.
 */
#include "platform/ui/printing/printing.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/private_temp.h"
#include "platform/base/procedures.h"
#include "platform/base/thread_timer.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

// How long a wait goes without a window: a service that answers at once
// shows nothing.
constexpr int kQuietWaitMs = 300;
// With 300 and 20, the quiet wait polls at most 15 times before a window is shown.
constexpr int kQuietStepMs = 20;

// The object name is what TakeAccepted compares and what scripts click by.
QPushButton* addButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  row->addWidget(b);
  return b;
}

// A timer polls the shared flag: once the work is done the window closes with kCompleted. Escape
// or Cancelar close it without that.
class WaitWindow : public WindowDriver {
 public:
  WaitWindow(QString caption, QString text, std::shared_ptr<std::atomic<bool>> done)
      : caption_(std::move(caption)), text_(std::move(text)), done_(std::move(done)) {}

  bool hostable() const override { return false; }

  int Init() override {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(caption_);
    auto* outer = new QVBoxLayout(window);
    auto* label = new QLabel(text_, window);
    label->setObjectName("?TEXT");
    label->setWordWrap(true);
    // About 48 average characters wide, so the wrapped text keeps a readable width.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 48);
    outer->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addButton(window, row, "?CANCEL", QStringLiteral("&Cancelar"));
    row->addStretch(1);
    outer->addLayout(row);
    Open(window);
    alertKey(Qt::Key_Escape);
    setTimer(5);
    return level::Benign;
  }

  int TakeWindowEvent() override {
    if (event() == event::Timer && done_->load()) {
      Response = kCompleted;
      post(event::CloseWindow);
    }
    if (event() == event::AlertKey && keyCode() == Qt::Key_Escape) post(event::CloseWindow);
    return WindowDriver::TakeWindowEvent();
  }

  int TakeAccepted() override {
    if (field() != nullptr && field()->objectName() == "?CANCEL") post(event::CloseWindow);
    return level::Benign;
  }

 private:
  QString caption_;
  QString text_;
  std::shared_ptr<std::atomic<bool>> done_;
};

// Holds a reference to the query, so the PrinterQuery must outlive the window; choosePrinter keeps
// it alive because Run blocks.
class PrinterChooser : public WindowDriver {
 public:
  PrinterChooser(const PrinterQuery& printers, const QString& current, QString caption,
                 QString acceptText)
      : printers_(printers),
        current_(current),
        caption_(std::move(caption)),
        acceptText_(std::move(acceptText)) {}

  bool hostable() const override { return false; }

  int Init() override {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(caption_);
    auto* outer = new QVBoxLayout(window);
    auto* label = new QLabel(QStringLiteral("&Impresora:"), window);
    outer->addWidget(label);
    list_ = new QListWidget(window);
    list_->setObjectName("?PRINTERS");
    label->setBuddy(list_);
    const PrinterInfo* start = printers_.find(current_);
    // A current name that is not installed, such as "Sala 2", falls back to the default printer,
    // found by the empty name.
    if (start == nullptr) start = printers_.find(QString());
    for (const PrinterInfo& p : printers_.printers) {
      auto* item = new QListWidgetItem(
          p.isDefault ? p.name + QString::fromUtf8(" (predeterminada)") : p.name, list_);
      // The bare name is stored apart from the label, because the default's label carries "
      // (predeterminada)".
      item->setData(Qt::UserRole, p.name);
      if (start != nullptr && start->name == p.name) list_->setCurrentItem(item);
    }
    // One printer gives 3 rows and a minimum height of 4 text lines; 25 printers are held to 10
    // rows.
    const int rows = std::clamp(static_cast<int>(printers_.printers.size()), 3, 10);
    list_->setMinimumHeight(list_->fontMetrics().height() * (rows + 1));
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 40);
    outer->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    addButton(window, row, "?OK", acceptText_);
    addButton(window, row, "?CANCEL", QStringLiteral("Cancelar"));
    outer->addLayout(row);
    Open(window);
    alertKey(Qt::Key_Escape);
    // A double click or Enter on an item goes through TakeAccepted as if Aceptar had been pressed.
    QObject::connect(list_, &QListWidget::itemActivated, window,
                     [this] { post(event::Accepted, control("?OK")); });
    list_->setFocus();
    return level::Benign;
  }

  int TakeWindowEvent() override {
    if (event() == event::AlertKey && keyCode() == Qt::Key_Escape) post(event::CloseWindow);
    return WindowDriver::TakeWindowEvent();
  }

  int TakeAccepted() override {
    const QString name = field() != nullptr ? field()->objectName() : QString();
    // Pressing OK with nothing selected does nothing, and the window stays open.
    if (name == "?OK" && list_->currentItem() != nullptr) {
      chosen_ = list_->currentItem()->data(Qt::UserRole).toString();
      Response = kCompleted;
      post(event::CloseWindow);
    }
    if (name == "?CANCEL") post(event::CloseWindow);
    return level::Benign;
  }

  std::optional<QString> chosen() const { return chosen_; }

 private:
  const PrinterQuery& printers_;
  QString current_;
  QString caption_;
  QString acceptText_;
  QListWidget* list_ = nullptr;
  std::optional<QString> chosen_;
};

void tell(const QString& text, MessageIcon icon = MessageIcon::Error) {
  MessageRequest message;
  message.caption = "Imprimir";
  message.icon = icon;
  message.text = fromQString(text);
  showMessage(message);
}

QString quoted(const QString& text) {
  return QString::fromUtf8("«") + text + QString::fromUtf8("»");
}

// Paper sizes are in thousandths of an inch, so 8268 by 11693 gives 8.268 by 11.693 inches.
// ExactMatch keeps that size instead of snapping to a near standard one.
QPageSize pageSizeOf(const PaperSize& paper) {
  return QPageSize(QSizeF(paper.width / 1000.0, paper.height / 1000.0), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
}

}  // namespace

bool awaitWithWaitWindow(const QString& caption, const QString& text, std::function<void()> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The worker captures the flag and the work by value and is detached, so it may outlive this
  // call without touching the caller's frame.
  std::thread([done, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      // The work reports through what it owns; a throw only ends it.
    }
    done->store(true);
  }).detach();
  // Off a logical thread the wait cannot be cancelled: it sleeps in 2 ms steps until the work
  // ends, and always returns true.
  if (!onLogicalThread()) {
    // Tools and tests without windows simply wait.
    while (!done->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
  for (int waited = 0; waited < kQuietWaitMs && !done->load(); waited += kQuietStepMs) {
    waitOnTimer(kQuietStepMs);
  }
  // Work that ended within the quiet wait never shows a window.
  if (done->load()) return true;
  WaitWindow window(caption, text, done);
  window.Run();
  // After the window closes, the flag decides the result: work that ended just as the user
  // cancelled still counts as ended.
  return done->load();
}

std::optional<PrinterQuery> askPrinters() {
  // The worker fills a shared answer, because after a cancel it may still write once this function
  // has returned.
  auto answer = std::make_shared<PrinterQuery>();
  const bool ended = awaitWithWaitWindow(
      QStringLiteral("Impresoras"), QString::fromUtf8("Consultando las impresoras del equipo..."),
      [answer] { *answer = queryPrinters(); });
  if (!ended) return std::nullopt;
  return *answer;
}

std::optional<QString> choosePrinter(const PrinterQuery& printers, const QString& current,
                                     const QString& caption, const QString& acceptText) {
  PrinterChooser chooser(printers, current, caption, acceptText);
  chooser.Run();
  return chooser.chosen();
}

bool printOnPaper(const QString& title, const QString& printer, int copies,
                  const PaperDrawing& draw, const PrinterQuery* known, const PaperSize* ownPaper) {
  // Holds the query so that known can point into it for the rest of the call.
  std::optional<PrinterQuery> asked;
  if (known == nullptr) {
    asked = askPrinters();
    if (!asked) return false;
    known = &*asked;
  }
  const QString shownTitle = title.isEmpty() ? QStringLiteral("Documento") : title;
  const QString failed = QString::fromUtf8("No se pudo imprimir %1").arg(quoted(shownTitle));
  if (!known->error.isEmpty()) {
    tell(failed + ".|" + known->error);
    return false;
  }
  // An empty name finds the default. A null result means no printer is installed or the named one
  // is gone, and the message says which.
  const PrinterInfo* target = known->find(printer);
  if (target == nullptr) {
    tell(failed + (printer.isEmpty()
                       ? QString::fromUtf8(": no hay ninguna impresora instalada en este equipo.")
                       : QString::fromUtf8(": la impresora %1 no está instalada en este equipo.")
                             .arg(quoted(printer))));
    return false;
  }
  const QString on = QString::fromUtf8(" en la impresora %1").arg(quoted(target->name));
  // The document's own paper comes first, then the paper the printer reports, then the locale's.
  const PaperSize paper = ownPaper != nullptr     ? *ownPaper
                          : target->paper.known() ? target->paper
                                                  : localePaper();

  // The pages hold patient data: staged in the account's own temp folder.
  const std::filesystem::path folder = privateTempFolder();
  QTemporaryFile staging(QString::fromStdString((folder / "impresion-XXXXXX.pdf").string()));
  // The file must outlive staging, which would otherwise delete it. The worker removes it after
  // submitting, and a failed drawing removes it here.
  staging.setAutoRemove(false);
  // An empty folder is rejected before opening, since the template would otherwise name a file in
  // the working folder.
  if (folder.empty() || !staging.open()) {
    tell(failed + on +
         QString::fromUtf8(": no se pudo preparar el trabajo en la carpeta temporal."));
    return false;
  }
  const QString file = staging.fileName();
  // Closed so the PDF writer can open the file by its name.
  staging.close();
  bool drawn = false;
  {
    QPdfWriter writer(file);
    writer.setTitle(shownTitle);
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(pageSizeOf(paper), QPageLayout::Portrait, QMarginsF()));
    drawn = draw(writer, paper);
  }
  if (!drawn) {
    QFile::remove(file);
    return false;  // the drawing says what went wrong
  }

  // Copies below 1 are sent as 1.
  PrintJob job{target->name, shownTitle, file, std::max(copies, 1), paper.media};
  auto result = std::make_shared<JobResult>();
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  const bool ended = awaitWithWaitWindow(QStringLiteral("Imprimir"),
                                         QString::fromUtf8("Enviando %1 a la impresora %2...")
                                             .arg(quoted(shownTitle), quoted(target->name)),
                                         [job, result, stopped] {
                                           *result = submitPrintJob(job);
                                           // The user stopped waiting: a late acceptance must not
                                           // print after all.
                                           if (stopped->load() && result->accepted())
                                             cancelPrintJob(job.printer, result->jobId);
                                           QFile::remove(job.file);
                                         });
  if (!ended) {
    // A cancelled wait tells nothing to the user. The flag lets the still-running worker take back
    // a late acceptance.
    stopped->store(true);
    return false;
  }
  if (!result->accepted()) {
    tell(failed + on + ".|" + result->error);
    return false;
  }
  return true;
}

}  // namespace rt
