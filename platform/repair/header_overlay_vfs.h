#pragma once
// A VFS over another (the default one, or the encrypting one of the sealed
// files) that shows SQLite a header of our own in place of the first 100
// bytes of the database file it opens, until SQLite writes that page
// itself. It lets SQLite lock, read and rewrite a file whose own header is
// damaged (see file_header.h) while nothing on disk changes until SQLite
// writes: every other read, the locks and the journal are the VFS's below.
// A page that VFS refuses (a sealed page failing its check) reads as zeros,
// a damaged page like any other, so that a repair can read past it and
// write over it.
#include <memory>
#include <string>

namespace rt {

class HeaderOverlayVfs {
 public:
  // Registered under a name of its own for as long as it lives: every
  // connection opened through it must be closed first.
  // Over the VFS named `below`; the default one when null.
  explicit HeaderOverlayVfs(const std::string& header, const char* below = nullptr);
  ~HeaderOverlayVfs();
  HeaderOverlayVfs(const HeaderOverlayVfs&) = delete;
  HeaderOverlayVfs& operator=(const HeaderOverlayVfs&) = delete;

  const char* name() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace rt
