#pragma once

#include <cstdint>

// Counts calls of the global operator new in this test program, to prove that a code
// path allocates nothing.
std::uint64_t AllocationCount();
