#pragma once
// Why a system call failed, as the program tells it: a Spanish sentence for
// what a person can mend (a full disk, a read-only disk, no permission), the
// system's own text otherwise.
#include <string>

namespace rt {

// The reason of a failed system call from its errno, CP1252.
std::string systemReason(int errorNumber);

}  // namespace rt
