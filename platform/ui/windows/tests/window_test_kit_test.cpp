#include "platform/ui/testing/window_test_kit.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

using namespace std::chrono_literals;

TEST(WindowTestKit, TheWatchdogFailsAHangingTestInsteadOfWaitingForever) {
  EXPECT_NONFATAL_FAILURE(
      {
        testing::Watchdog dog(50ms);
        const ThreadNumber stuck = start([] {
          for (;;) suspendCurrentThread();
        });
        testing::waitUntil([stuck] { return !threadAlive(stuck); }, "the watchdog", 10s);
      },
      "watchdog");
}

// A check on what an outside tool prints must not pass because the tool is
// not there to print anything.
TEST(WindowTestKit, AMissingOutsideToolFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(testing::commandOutput("varneta-no-such-tool --version 2>&1"),
                          "a tool this test needs is missing");
  EXPECT_EQ(testing::commandOutput("printf 'ok\\n'"), "ok\n");
}

// Offscreen, the tests run on the program's screen, which the test main hands
// the display platform whatever TMPDIR holds (ctest runs this test with an
// accented one too); a program a test starts gets the plain platform.
TEST(WindowTestKit, OffscreenTheTestsRunOnTheProgramsScreen) {
  if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "another display platform";
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

// A window with one button that the test disables or hides.
class OneButton : public WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Boton");
    auto* b = new QPushButton("OK", w);
    b->setObjectName("?OK");
    (new QVBoxLayout(w))->addWidget(b);
    Open(w);
    return level::Benign;
  }
  int TakeAccepted() override {
    ++presses;
    return level::Benign;
  }
  int presses = 0;
};

OneButton* g_window = nullptr;

TEST(WindowTestKit, ClicksOnlyVisibleEnabledControls) {
  testing::Watchdog dog;
  OneButton window;
  const ThreadNumber n = start([&window] { window.Run(); });
  ASSERT_TRUE(testing::waitUntil([&] { return window.isOpen(); }, "the window"));
  g_window = &window;
  QWidget* button = window.control("?OK");
  button->setEnabled(false);
  EXPECT_NONFATAL_FAILURE(testing::click(*g_window, "?OK"), "disabled");
  button->setEnabled(true);
  button->hide();
  EXPECT_NONFATAL_FAILURE(testing::click(*g_window, "?OK"), "hidden");
  EXPECT_NONFATAL_FAILURE(testing::click(*g_window, "?Nada"), "no control");
  button->show();
  EXPECT_TRUE(testing::click(window, "?OK"));
  testing::waitIdle();
  EXPECT_EQ(window.presses, 1);
  window.window()->close();
  ASSERT_TRUE(testing::waitUntil([&] { return !threadAlive(n); }, "the thread to end"));
  g_window = nullptr;
}

// Text in the wrong encoding is found wherever it lies in a text; a text
// whose accents are what they read is left alone.
TEST(WindowTestKit, TellsTextInTheWrongEncoding) {
  const struct {
    const char* utf8;
    qsizetype at;
  } cases[] = {
      {"Archivo de configuración dañado", -1},
      {"Archivo de configuraciÃ³n", 22},  // "ó" in UTF-8 read as CP1252
      {"Â¿Está seguro?", 0},              // "¿"
      {"Ã±", 0},                          // "ñ"
      {"AÃ\u0081B", 1},                   // Á (0xC1) ends in a C1 control
      {"Mensaje \uFFFD", 8},              // CP1252 read as UTF-8
      {"SÃO PAULO, Ã", -1},               // Ã before a letter, and at the end
      {"ÂA ÃÉ", -1},                      // neither is followed by 0x80-0xBF
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing::misencodedAt(QString::fromUtf8(c.utf8)), c.at) << c.utf8;
}

class TitledWindow : public WindowDriver {
 public:
  explicit TitledWindow(QString title) : title_(std::move(title)) {}
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle(title_);
    new QPushButton("Aceptar", w);
    Open(w);
    return level::Benign;
  }

 private:
  QString title_;
};

void openAndClose(const QString& title) {
  TitledWindow window(title);
  const ThreadNumber n = start([&window] { window.Run(); });
  if (!testing::waitUntil([&] { return window.isOpen(); }, "the window")) return;
  window.window()->close();
  testing::waitUntil([&] { return !threadAlive(n); }, "the thread to end");
}

// Every window test program checks the texts of the windows it opens and of
// the messages it answers (ui_test_main.cpp): the check fails on a planted
// wrong text.
TEST(WindowTestKit, AWindowOrMessageInTheWrongEncodingFailsTheTest) {
  testing::Watchdog dog;
  const QString planted = toQString(cp1252ToUtf8("Configuración"_cp));
  EXPECT_NONFATAL_FAILURE(openAndClose(planted), "wrong encoding");
  openAndClose(QString::fromUtf8("Configuración"));

  testing::ScriptedMessages messages;
  EXPECT_NONFATAL_FAILURE(
      showMessage({cp1252ToUtf8("¿Borrar?"_cp), "Aviso", MessageIcon::None, button::Ok, {}, 0}),
      "wrong encoding");
  showMessage({"¿Borrar?"_cp, "Aviso", MessageIcon::None, button::Ok, {}, 0});
  EXPECT_EQ(messages.asked().size(), 2u);
}

}  // namespace
}  // namespace rt
