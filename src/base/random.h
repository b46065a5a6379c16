#pragma once

// The process-wide 15-bit random generator. It is never seeded, so a run repeats its
// draws from one start to the next; where drawing code documents the order of its draws,
// that order is part of its behaviour. Range 0..32767, the classic runtime sequence
// (41, 18467, 6334, ... from a fresh state).
constexpr int kRandMax = 0x7FFF;

int ds_rand();

// Puts the generator back to its state at process start. For tests only.
void ResetRandomForTests();
