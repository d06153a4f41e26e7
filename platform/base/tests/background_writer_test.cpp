// Bytes handed to the writing thread reach the file whole and in order, each
// stretch's follow-up after its bytes; a failed write is told, not lost.
#include "platform/base/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/testing/test_environment.h"

namespace rt {
namespace {

TEST(BackgroundWriter, StretchesReachTheFileInOrderEachFollowUpAfterItsBytes) {
  const std::filesystem::path folder = testing::freshFolder("background-writer");
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "out";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected;
  std::vector<std::size_t> sizesSeen;
  {
    BackgroundWriter writer(fd);
    for (int i = 0; i < 200; ++i) {
      std::string stretch(1 + (i * 7919) % 70000, static_cast<char>('a' + i % 26));
      expected += stretch;
      const std::size_t upTo = expected.size();
      writer.hand(std::move(stretch), [&sizesSeen, &path, upTo] {
        // On the writing thread: the file holds at least these bytes now.
        sizesSeen.push_back(std::filesystem::file_size(path) >= upTo ? upTo : 0);
      });
    }
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(writer.settled());
    EXPECT_EQ(writer.error(), 0);
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, expected);
  ASSERT_EQ(sizesSeen.size(), 200u);
  for (std::size_t i = 1; i < sizesSeen.size(); ++i) EXPECT_LT(sizesSeen[i - 1], sizesSeen[i]);
}

TEST(BackgroundWriter, AFullDiskIsToldAndTheFollowUpsStillRun) {
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  int followUps = 0;
  BackgroundWriter writer(fd);
  writer.hand(std::string(4096, 'x'), [&followUps] { ++followUps; });
  writer.hand("more", [&followUps] { ++followUps; });
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(writer.error(), ENOSPC);
  EXPECT_EQ(followUps, 2);
  EXPECT_FALSE(writer.backlogged(0));  // nothing more will be written: no reason to wait
  writer.stop();
  ::close(fd);
}

}  // namespace
}  // namespace rt
