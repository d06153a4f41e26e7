#pragma once
// A report test's practice (core/testing/report_practice.h) whose data
// folder, once the test has filled it, is read through a failing disk
// (platform/data/testing/failing_disk.h): a user-space file system mounted
// over it, whose reads of a stretch of a data file the test chooses fail as
// a failing disk's do. TearDown closes the files before the disk goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"
#include "core/testing/report_practice.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/database.h"
#include "platform/data/testing/failing_disk.h"

namespace app::testing {

class FailingDiskPractice : public core::testing::ReportPractice {
 protected:
  using ReportPractice::ReportPractice;

  // Closes the practice's files and opens them again, every table, through
  // a failing disk mounted over their folder at a fresh folder named from
  // `prefix`. Where no disk can be mounted (no root, no /dev/fuse) the test
  // is skipped, saying why: the caller's SetUp returns when IsSkipped().
  void reopenThroughAFailingDisk(const std::string& prefix) {
    core::closeAllTables();
    rt::closeDatabase();
    mounted_ = rt::testing::freshFolder(prefix);
    std::filesystem::create_directories(mounted_);
    disk_.emplace(folder_, mounted_);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->whyNot();
    ASSERT_EQ(core::openPracticeDatabase(mounted_), 0);
    ASSERT_EQ(core::openAllTables(), 0);
  }
  void TearDown() override {
    ReportPractice::TearDown();
    disk_.reset();
  }

  std::filesystem::path mounted_;
  std::optional<rt::testing::FailingDisk> disk_;
};

}  // namespace app::testing
