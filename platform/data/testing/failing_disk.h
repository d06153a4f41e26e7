#pragma once
// For tests of what the program says when the disk cannot read a stretch of
// a data file: a folder mounted through a user-space file system (the
// script failing_reads_fs.py beside the data layer's tests, run by the
// system's Python with python3-fusepy over /dev/fuse) whose files are those
// of another folder, but for the reads of one file over a stretch the test
// names, which fail as a failing disk's do (EIO) or come back short.
//
// Mounting needs root, /dev/fuse and python3-fusepy: where one is missing,
// mounted() is false and whyNot() says which, for the test's skip. The
// mount is undone when the object goes, however the test ends, and the file
// system ends with the thread that mounted it (and the process), unmounting
// itself. Tests that include this define VARNETA_FAILING_READS_FS, the
// script's path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/testing/test_deadline.h"

extern char** environ;

namespace rt::testing {

class FailingDisk {
 public:
  // How the reads of the stretch answer: an error (EIO), or fewer bytes
  // than asked, as if the file ended where the stretch begins.
  enum class Reads { Fail, Short };

  // Mounts at `mountpoint` (an empty folder) the files of `backing`. With
  // `directIo` every read goes to the file system as the program asks it;
  // without it the kernel's page cache stands between, and asks for whole
  // pages. A short read needs `directIo`: through the page cache the kernel
  // takes it for the file's end and shortens the file.
  FailingDisk(const std::filesystem::path& backing, const std::filesystem::path& mountpoint,
              bool directIo = false)
      : mountpoint_(mountpoint) {
    if (::geteuid() != 0) {
      whyNot_ = "mounting a user-space file system needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      whyNot_ = "no /dev/fuse here";
      return;
    }
    char made[] = "/tmp/varneta-failing-disk-XXXXXX";
    if (::mkdtemp(made) == nullptr) {
      whyNot_ = "no folder for the file system's control";
      return;
    }
    own_ = made;
    control_ = own_ / "control";
    std::ofstream(control_).flush();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      whyNot_ = "no pipe";
      return;
    }
    ready_ = ends[0];
    const std::string log = (own_ / "log").string();
    std::vector<std::string> args = {
        "/usr/bin/python3", VARNETA_FAILING_READS_FS,  backing.string(), mountpoint.string(),
        "--control",        control_.string(),         "--ready-fd",     "3",
        "--parent",         std::to_string(::getpid())};
    if (directIo) args.push_back("--direct-io");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      pid_ = -1;
      whyNot_ = "/usr/bin/python3 cannot be started";
      return;
    }
    // One byte once the mount answers; the end of the pipe when the file
    // system ended without mounting.
    char byte = 0;
    const Deadline mounting(std::chrono::seconds(30));
    if (!readableBefore(ready_, mounting)) {
      // Not a missing tool but a slow or stuck one: the test fails rather
      // than skips, so that it is not left out unnoticed.
      ADD_FAILURE() << "the failing disk's file system did not mount within "
                    << mounting.bound().count() << " ms";
    } else if (::read(ready_, &byte, 1) == 1) {
      mounted_ = true;
      return;
    }
    std::ifstream said(log);
    std::string line, last;
    while (std::getline(said, line)) {
      if (!line.empty()) last = line;
    }
    whyNot_ = "the failing disk's file system could not be mounted (python3-fusepy, FUSE): " + last;
    end();
  }
  ~FailingDisk() {
    end();
    if (ready_ >= 0) ::close(ready_);
    std::error_code ignored;
    if (!own_.empty()) std::filesystem::remove_all(own_, ignored);
  }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

  // From now on the reads of the file `name` of the folder that touch the
  // `length` bytes at `offset` answer as `how` says. What the kernel's page
  // cache holds of the file is dropped, so that the next read of the
  // stretch meets the disk.
  void spoil(const std::string& name, std::int64_t offset, std::int64_t length,
             Reads how = Reads::Fail) const {
    setControl(name + " " + std::to_string(offset) + " " + std::to_string(length) +
               (how == Reads::Fail ? " eio" : " short") + "\n");
    dropCachedPages(mountpoint_ / name);
  }
  // Every read as usual again.
  void mend() const { setControl(""); }

 private:
  // The control file changes at once for the file system, which reads it
  // again at each read it serves.
  void setControl(const std::string& text) const {
    const std::filesystem::path next = own_ / "control.next";
    std::ofstream(next) << text;
    std::filesystem::rename(next, control_);
  }

  // Through a descriptor of a child process: closing one of this process's
  // own descriptors of a data file would drop the locks the process holds
  // on it.
  static void dropCachedPages(const std::filesystem::path& file) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::_exit(0);
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
  }

  // Unmounts (lazily when a file is still open there), then waits for the
  // file system to end: its end of the pipe closes with it.
  void end() {
    if (pid_ < 0) return;
    if (::umount2(mountpoint_.c_str(), 0) != 0) ::umount2(mountpoint_.c_str(), MNT_DETACH);
    mounted_ = false;
    char byte = 0;
    const bool ended = ready_ >= 0 && readableBefore(ready_, Deadline(std::chrono::seconds(30))) &&
                       ::read(ready_, &byte, 1) == 0;
    if (!ended) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::filesystem::path mountpoint_;
  std::filesystem::path own_;
  std::filesystem::path control_;
  std::string whyNot_;
  pid_t pid_ = -1;
  int ready_ = -1;
  bool mounted_ = false;
};

}  // namespace rt::testing
