/*
 * Draws from one global linear congruential state and counts each draw, so tests can check that
 * rendering never draws.
 */
#include "base/random.h"

#include <cassert>
#include <cstdint>

#include "base/render_phase.h"

namespace {
uint32_t g_state = 1;
uint64_t g_draws = 0;
}

int ds_rand() {
  assert(!base::InRenderPhase() && "random numbers are the frame move's: a view drew one");
  ++g_draws;
  g_state = g_state * 214013u + 2531011u;
  // Bits 16 to 30 of the new state give the 0..32767 result.
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

uint64_t RandomDrawCount() {
  return g_draws;
}

void ResetRandomForTests() {
  g_state = 1;
  g_draws = 0;
}
