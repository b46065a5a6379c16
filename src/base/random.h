#pragma once

#include <cstdint>

// The process-wide 15-bit random generator. It is never seeded, so a run repeats its
// draws from one start to the next; where drawing code documents the order of its draws,
// that order is part of its behaviour. Range 0..32767, the classic runtime sequence
// (41, 18467, 6334, ... from a fresh state).
constexpr int kRandMax = 0x7FFF;

// For the show (its preparation and its frame move), never for a view: asserts that no
// view is being laid out or rendered (base/render_phase.h).
int ds_rand();

// How many numbers the generator has handed out since the process started (or since
// ResetRandomForTests). Tests pin with it who draws: the frame move does, rendering never.
uint64_t RandomDrawCount();

// Puts the generator back to its state at process start. For tests only.
void ResetRandomForTests();
