#pragma once
// How much freed memory the allocator keeps for the process, and giving it
// back to the system after a large piece of work.
namespace rt {

// Gives the memory freed after a large piece of work (an export's copy of a
// list, freed on a worker's heap or between live blocks) back to the system;
// otherwise the allocator keeps it for the process until it ends.
void returnFreedMemory();

// Set once at the program's start, before anything else: blocks up to
// 32 MiB come from the heap and up to 64 MiB freed at its top stay with the
// process. Without it the allocator adapts as it goes, from where a fresh
// process starts: Qt's PDF writer takes two 16 MiB buffers for every page it
// compresses, and the heap then grew by them and was cut back at every page
// of a listing, each page costing the system calls and the fresh pages
// again. These are the largest values the allocator reaches on its own after
// a large block, so a fresh start behaves as a long-running one.
void setAllocatorThresholds();

}  // namespace rt
