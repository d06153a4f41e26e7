#pragma once
// Every write a repair makes on the disk passes here first, named: a part
// of the kept copy, a page of the file, a sync, a renaming, a removal.
namespace rt {

void beforeDiskWrite(const char* what);

namespace testing {
// Called before each of them (null: none). Tests stop a repair there, as a
// kill or a full disk would.
using DiskWriteHook = void (*)(const char* what);
void setDiskWriteHook(DiskWriteHook hook);
}  // namespace testing

}  // namespace rt
