#pragma once
// A VFS over the default one that shows SQLite a header of our own in place
// of the first 100 bytes of the database file it opens, until SQLite writes
// that page itself. It lets SQLite lock, read and rewrite a file whose own
// header is damaged (see file_header.h) while nothing on disk changes until
// SQLite writes: every other read, the locks and the journal are the
// default VFS's own.
#include <memory>
#include <string>

namespace rt {

class HeaderOverlayVfs {
 public:
  // Registered under a name of its own for as long as it lives: every
  // connection opened through it must be closed first.
  explicit HeaderOverlayVfs(const std::string& header);
  ~HeaderOverlayVfs();
  HeaderOverlayVfs(const HeaderOverlayVfs&) = delete;
  HeaderOverlayVfs& operator=(const HeaderOverlayVfs&) = delete;

  const char* name() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace rt
