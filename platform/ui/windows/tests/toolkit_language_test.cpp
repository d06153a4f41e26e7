/*
 * Checks that applying the application look makes the non-native file dialog show file types and
 * modification times in Spanish, while leaving the program's own entries as they were. The dialog
 * test stamps a subfolder, a text file and a binary file in a scratch folder with one time. It
 * waits for the dialog's model to read them, then compares each detail row. The entries test
 * records what picture-validated entries and a spin box show before and after the look is applied.
 */
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/testing/test_deadline.h"
#include "platform/ui/windows/application_look.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/picture_validator.h"

namespace rt {
namespace {

// Column numbers of the file system model: type, then date modified.
constexpr int kTypeColumn = 2;
constexpr int kModifiedColumn = 3;

struct Row {
  QString type;
  QString modified;
};

// What the dialog's detail view shows for a name of its folder, once read.
Row rowOf(QFileDialog& dialog, const QString& folder, const QString& name) {
  // The file model is indexed by path, but the tree view may show it through a proxy. The index is
  // mapped into the model the view shows before its columns are read.
  auto* files = dialog.findChild<QFileSystemModel*>();
  QModelIndex index = files->index(folder + '/' + name);
  const QAbstractItemModel* shown = dialog.findChild<QTreeView*>("treeView")->model();
  if (auto* proxy = qobject_cast<const QAbstractProxyModel*>(shown)) {
    index = proxy->mapFromSource(index);
  }
  return {index.siblingAtColumn(kTypeColumn).data().toString(),
          index.siblingAtColumn(kModifiedColumn).data().toString()};
}

TEST(ToolkitLanguage, FileDialogNamesTypesAndWritesDatesInArgentineSpanish) {
  applyApplicationLook();
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::filesystem::path root = scratch.path().toStdString();
  std::filesystem::create_directory(root / "Cartas");
  std::ofstream(root / "notas.txt") << "hola";
  std::ofstream(root / "datos.bin") << std::string("\x01\x02\x00\xff", 4);
  // All three entries get this one time, so every row must show the same modified text.
  const QDateTime stamp(QDate(2026, 12, 11), QTime(13, 45));
  // Goes from the stamp's seconds since the epoch through the system clock to the filesystem clock
  // that last_write_time takes.
  const auto written = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::system_clock::from_time_t(stamp.toSecsSinceEpoch()));
  for (const char* name : {"Cartas", "notas.txt", "datos.bin"}) {
    std::filesystem::last_write_time(root / name, written);
  }

  FileRequest request;
  request.current = root.string() + "/";
  std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  const QString folder = QString::fromStdString(root.string());
  // The model reads the folder in the background. A non-empty type for the binary file shows that
  // its rows are filled in.
  QTRY_VERIFY_WITH_TIMEOUT(!rowOf(*dialog, folder, "datos.bin").type.isEmpty(),
                           testing::scaledMs(std::chrono::seconds(10)));

  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"Cartas", "Carpeta"},
               {"notas.txt", "documento de texto sencillo"},
               {"datos.bin", "desconocido"}};
  for (const auto& c : cases) {
    const Row row = rowOf(*dialog, folder, c.name);
    EXPECT_EQ(row.type.toStdString(), c.type) << c.name;
    EXPECT_EQ(row.modified.toStdString(), "11/12/26 13:45") << c.name;
  }
}

// What the program's own entries show for what the user typed and for a
// value given them, each with whether it reads by its picture.
std::vector<std::string> entriesShown() {
  std::vector<std::string> shown;
  const struct {
    const char* picture;
    const char* typed;
  } typings[] = {
      {"@n$12.2", "1234.50"}, {"@n-12.2", "-3.5"}, {"@d6", "11/12/2026"}, {"@t1", "13:45"}};
  for (const auto& t : typings) {
    QLineEdit edit;
    PictureValidator* validator = PictureValidator::forEntry(&edit, t.picture);
    edit.setValidator(validator);
    QTest::keyClicks(&edit, t.typed);
    // The entry's text alone could look right while being rejected, so whether the validator
    // accepts it is recorded alongside.
    const bool readable = validator->classify(edit.text()) == QValidator::Acceptable;
    shown.push_back(edit.text().toStdString() + (readable ? " readable" : " refused"));
  }
  QSpinBox year;
  year.setRange(1900, 9999);
  year.setValue(2026);
  shown.push_back(year.text().toStdString());
  return shown;
}

TEST(ToolkitLanguage, LeavesTheProgramsEntriesAsTheirPicturesShowThem) {
  // Taken before the look is applied, so any change the look makes to typed or shown values fails
  // the comparison.
  const std::vector<std::string> before = entriesShown();
  applyApplicationLook();
  EXPECT_EQ(entriesShown(), before);
  EXPECT_EQ(before.front(), "1234.50 readable");
}

}  // namespace
}  // namespace rt
