/*
 * Covers how file masks become dialog filters, chooseFile driving the real desktop file dialog
 * from a logical thread, and RtfControl's Open, Save, New and Print tools. FileDialogTest answers
 * the modal dialog from a main-context timer and records the caller window's enabled state and
 * queued timer events around it. RtfFileToolsTest swaps in a file chooser that serves queued
 * answers and a print service that draws into an A4 PDF. TearDown restores both services. Printed
 * output is checked with the poppler command-line tools.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/cp_literal.h"
#include "platform/base/paths.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/ui/printing/print_service.h"
#include "platform/ui/rich_text/rtf_control.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"
#include "rich_text_describe.h"

namespace rt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file in binary mode. If the file cannot be opened, the iterator range is empty
// and the result is an empty string.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  // The temporary stream truncates the file and flushes on destruction. Binary mode keeps "\r\n"
  // as written.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The output of a poppler tool run on a file.
QString popplerOutput(const QString& tool, const QStringList& arguments) {
  // Answers an empty QString when the tool fails to finish within the scaled 30 s or exits
  // non-zero, so a missing tool makes the later text checks fail instead of hanging.
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(testing::scaledMs(30s)) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Masks come in "label|patterns" pairs. Lowercase extensions gain an uppercase twin, "*.*" and "*"
// become "(*)", a pair with no patterns is dropped, a trailing '|' adds nothing, and an empty mask
// gives an empty filter.
TEST(FileDialogFilters, RuntimeMasksBecomeDialogFilters) {
  const struct {
    const char* masks;
    const char* filters;
  } cases[] = {
      {"Archivos RTF|*.rtf|Todos los archivos|*.*",
       "Archivos RTF (*.rtf *.RTF);;Todos los archivos (*)"},
      {"Texto|*.TXT;*.log|", "Texto (*.txt *.TXT *.log *.LOG)"},
      {"Imágenes|*.bmp"_cp, "Imágenes (*.bmp *.BMP)"_cp},
      {"Sin patrones||Todo|*", "Todo (*)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileDialogFilters(c.masks), toQString(c.filters)) << c.masks;
  }
}

// The desktop's dialog itself, answered from the main context while the
// calling thread waits with its windows disabled.
class FileDialogTest : public ::testing::Test {
 protected:
  // Answers the next file dialog with `name` (empty: cancels it) and notes
  // whether the caller's window was disabled while it was open.
  void answerDialog(const QString& name) {
    // Parented to qApp, the timer runs in the main context and polls every 10 ms for the active
    // modal file dialog.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, name] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // Left open for a few polls, so that the caller's timer ticks meanwhile.
      if (dialog == nullptr || ++polls < 5) return;
      poll->stop();
      poll->deleteLater();
      dialogEnabled = dialog->isEnabled();
      // `caller` is a QPointer, so a destroyed caller reads as null and counts as not enabled.
      callerEnabled = caller && caller->isEnabled();
      // Typed as a user would: the name entry decides what the dialog answers.
      auto* entry = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (name.isEmpty() || entry == nullptr) {
        EXPECT_TRUE(name.isEmpty()) << "the dialog has no name entry";
        dialog->reject();
      } else {
        entry->setText(name);
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
      }
    });
    poll->start(10);
  }

  // Opens a caller window on a logical thread and starts a timer, then blocks in chooseFile until
  // the dialog is answered. Afterwards it records whether the window was enabled again and whether
  // any Timer event was left queued.
  std::optional<std::string> chooseOnThread(const FileRequest& request) {
    std::optional<std::string> answer;
    EXPECT_TRUE(testing::runOnThread([&] {
      WindowDriver window;
      auto* widget = new QWidget;
      widget->setWindowTitle("Llamador");
      window.Open(widget);
      caller = widget;
      window.setTimer(1);
      answer = chooseFile(request);
      callerEnabledAfter = widget->isEnabled();
      tickQueued = window.hasQueued(event::Timer);
      window.Kill();
    }));
    return answer;
  }

  testing::Watchdog watchdog;
  QPointer<QWidget> caller;
  bool dialogEnabled = false;
  bool callerEnabled = true;
  bool callerEnabledAfter = false;
  bool tickQueued = false;
  // Counts timer polls; the dialog is answered on the fifth poll that finds it.
  int polls = 0;
};

TEST_F(FileDialogTest, ChosenFileComesBackAsARuntimeName) {
  // An absolute name containing ñ as UTF-8 bytes, to check the conversion into runtime text.
  const fs::path existing = fs::absolute(
      "nota-\xC3\xB1"
      ".rtf");
  writeBytes(existing, "{\\rtf1 x}");
  answerDialog(QString::fromStdString(existing.string()));
  const auto chosen =
      chooseOnThread({FileRequest::Purpose::Open, "Abrir", "", "Archivos RTF|*.rtf"});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, runtimeName(existing));
  EXPECT_NE(chosen->find("nota-ñ"_cp), std::string::npos) << "CP1252 runtime text";
  EXPECT_TRUE(dialogEnabled);
  EXPECT_FALSE(callerEnabled) << "the caller's windows wait under the dialog";
  EXPECT_TRUE(callerEnabledAfter);
  EXPECT_FALSE(tickQueued) << "timer ticks under the dialog are dropped";
}

TEST_F(FileDialogTest, CancellingAnswersNothing) {
  answerDialog({});
  // A Save request with "x.rtf" as its default name and no masks. Cancelling the dialog yields no
  // value.
  EXPECT_FALSE(chooseOnThread({FileRequest::Purpose::Save, "Guardar como", "x.rtf", ""}));
  EXPECT_TRUE(callerEnabledAfter);
}

// The file tools of a control given no services of its own: files come from
// scripted answers, printing goes to a PDF file.
class RtfFileToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor = new QTextEdit(&window);
    fileName = new QLabel(&window);
    modified = new QLabel(&window);
    // The labels set as options 1 and 4 are read later as the file-name display and the modified
    // display.
    control.setOption(1, fileName);
    control.setOption(4, modified);
    control.attachControl(editor, 1, "");
    // Each request is recorded. Queued answers are served first in, first out; a nullopt entry, or
    // an empty queue, answers as a cancel.
    previousChooser = setFileChooser([this](const FileRequest& request) {
      requests.push_back(request);
      std::optional<std::string> answer;
      if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
      }
      return answer;
    });
    // Draws into an A4 PDF at 300 dpi and returns draw's own result, so a failed draw reaches the
    // control.
    previousPrinter = setPrintService([this](const std::string& title, const PageDrawing& draw) {
      printedTitle = title;
      QPdfWriter writer(QString::fromStdString(pdf.string()));
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setResolution(300);
      return draw(writer);
    });
  }
  // Restores the previous services so that later tests do not inherit the scripted ones.
  void TearDown() override {
    setFileChooser(previousChooser);
    setPrintService(previousPrinter);
  }

  QWidget window;
  QTextEdit* editor = nullptr;
  QLabel* fileName = nullptr;
  QLabel* modified = nullptr;
  RtfControl control;
  std::vector<std::optional<std::string>> answers;
  std::vector<FileRequest> requests;
  std::string printedTitle;
  // A fixed path in the temp folder; the print test removes it first, so its existence proves a
  // fresh write.
  const fs::path pdf = tempFolder() / "varneta-rtf-print-test.pdf";
  FileChooser previousChooser;
  PrintService previousPrinter;
};

TEST_F(RtfFileToolsTest, OpenReadsMarkupOrPlainTextAndCancelKeepsTheText) {
  writeBytes("carta.rtf", testing::readTestData("wordpad_note.rtf"));
  writeBytes("apunte.txt", "Señor Peña\r\nsegunda línea"_cp);
  // The three Open calls below use these answers in order: load the RTF file, cancel, then load
  // the plain-text file.
  answers = {"carta.rtf", std::nullopt, "apunte.txt"};

  control.takeToolAccepted(static_cast<int>(RtfTool::Open));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].purpose, FileRequest::Purpose::Open);
  EXPECT_NE(requests[0].masks.find("*.rtf"), std::string::npos);
  EXPECT_TRUE(editor->toPlainText().startsWith("Informe de consulta"));
  EXPECT_EQ(fileName->text(), "carta.rtf");
  EXPECT_EQ(modified->text(), "");

  control.takeToolAccepted(static_cast<int>(RtfTool::Open));  // cancelled
  EXPECT_TRUE(editor->toPlainText().startsWith("Informe de consulta"));
  // A cancelled Open keeps both the loaded text and the file name.
  EXPECT_EQ(control.fileName(), "carta.rtf");

  control.takeToolAccepted(static_cast<int>(RtfTool::Open));
  // The CP1252 bytes are read as text, and "\r\n" becomes a single line break.
  EXPECT_EQ(editor->toPlainText(), QString::fromUtf8("Señor Peña\nsegunda línea"));
  EXPECT_EQ(control.fileName(), "apunte.txt");
}

TEST_F(RtfFileToolsTest, SaveAsWritesAtomicallyAndAFailureKeepsTheDocumentModified) {
  editor->insertPlainText(QString::fromUtf8("Diagnóstico: gripe"));
  // The first answer points into a folder that does not exist, so that write fails. The second
  // answer succeeds.
  answers = {"sin-carpeta/nota.rtf", "nota.rtf"};
  testing::ScriptedMessages messages;

  control.takeToolAccepted(static_cast<int>(RtfTool::Save));
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "No se pudo guardar el archivo sin-carpeta/nota.rtf.");
  EXPECT_TRUE(editor->document()->isModified());
  EXPECT_EQ(control.fileName(), "") << "a failed save names no file";

  control.takeToolAccepted(static_cast<int>(RtfTool::Save));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].purpose, FileRequest::Purpose::Save);
  EXPECT_EQ(fileBytes("nota.rtf"), control.markup());
  // Non-ASCII text is stored as RTF hex escapes; ó is \'f3.
  EXPECT_NE(control.markup().find("Diagn\\'f3stico"), std::string::npos);
  // No leftover "nota.rtf.tmp" may remain once the save finishes.
  EXPECT_FALSE(fs::exists("nota.rtf.tmp"));
  EXPECT_FALSE(editor->document()->isModified());
  EXPECT_EQ(fileName->text(), "nota.rtf");

  editor->insertPlainText("!");
  control.takeToolAccepted(static_cast<int>(RtfTool::Save));  // to the named file, no question
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(fileBytes("nota.rtf"), control.markup());

  // New empties the editor and drops the file name, but leaves the saved file on disk.
  control.takeToolAccepted(static_cast<int>(RtfTool::New));
  EXPECT_TRUE(editor->document()->isEmpty());
  EXPECT_EQ(control.fileName(), "");
  EXPECT_NE(fileBytes("nota.rtf").find("gripe!"), std::string::npos) << "the file stays";
}

TEST_F(RtfFileToolsTest, PrintDrawsEveryPageOfTheNote) {
  // A header line plus 90 numbered lines overflow one A4 page; the check below accepts 2 or 3
  // pages.
  std::string markup = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 ";
  markup += "{\\b Paciente:} Jos\\'e9 Pe\\'f1a\\par ";
  for (int i = 1; i <= 90; ++i) markup += "Rengl\\'f3n " + std::to_string(i) + " de la nota\\par ";
  markup += "Fin de la nota}";
  control.setMarkup(markup);
  fs::remove(pdf);

  control.takeToolAccepted(static_cast<int>(RtfTool::Print));
  EXPECT_EQ(printedTitle, "Documento");
  ASSERT_TRUE(fs::exists(pdf));
  const QString info = popplerOutput("pdfinfo", {QString::fromStdString(pdf.string())});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+[23]\\n"))) << info.toStdString();
  const QString text =
      popplerOutput("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  EXPECT_TRUE(text.contains(QString::fromUtf8("Paciente: José Peña"))) << text.toStdString();
  for (const char* line : {"Renglón 1 de", "Renglón 45 de", "Renglón 90 de", "Fin de la nota"}) {
    // Each line must appear exactly once, so page breaks neither drop nor repeat a line.
    EXPECT_EQ(text.count(QString::fromUtf8(line)), 1) << line << " printed once";
  }
}

TEST_F(RtfFileToolsTest, APrintThatCannotDrawIsReported) {
  // The writer's path lies under a folder that does not exist, so drawing fails and the control
  // must report it with one message.
  setPrintService([](const std::string&, const PageDrawing& draw) {
    QPdfWriter writer(QString::fromStdString((tempFolder() / "no-such-folder/x.pdf").string()));
    return draw(writer);
  });
  testing::ScriptedMessages messages;
  control.setMarkup("{\\rtf1 Nota}");
  control.takeToolAccepted(static_cast<int>(RtfTool::Print));
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "No se pudo imprimir el documento.");
}

}  // namespace
}  // namespace rt
