#pragma once
// A disk that cannot read a stretch of one file, for a process of the tests:
// the read system calls of SQLite's own VFS (the one under the data files'
// VFS) replaced, so that a read touching the stretch fails as a failing
// disk's does (EIO) or comes back short, as if the file ended where the
// stretch begins. SQLite's VFS answers them as it answers the disk's, and
// every reader of the file above it (the judges of a journal, SQLite's
// rollback, the repair) meets them through its own code. Cheaper than a
// user-space file system per case; reads made outside SQLite's VFS (an
// ifstream) are not touched.
#include <cstdint>
#include <filesystem>

namespace rt::failing_reads {

enum class Reads { Fail, Short };

// From now on in this process. The file is known by its identity on disk,
// whatever name opens it. False when SQLite's VFS lets no read be replaced.
bool spoil(const std::filesystem::path& file, std::int64_t offset, std::int64_t length, Reads how);

// How many reads met the stretch.
int readsSpoiled();

}  // namespace rt::failing_reads
