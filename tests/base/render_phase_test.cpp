/*
 * Checks that RenderPhase scopes nest and that InRenderPhase holds while any of them lives. In
 * debug builds, a ds_rand call inside a phase aborts.
 */
#include "base/render_phase.h"

#include <gtest/gtest.h>

#include "base/random.h"

TEST(RenderPhase, ScopesNestAndTheOutermostEndsThePhase) {
  EXPECT_FALSE(base::InRenderPhase());
  {
    const base::RenderPhase view;
    EXPECT_TRUE(base::InRenderPhase());
    {
      const base::RenderPhase nested;
      EXPECT_TRUE(base::InRenderPhase());
    }
    EXPECT_TRUE(base::InRenderPhase());
  }
  EXPECT_FALSE(base::InRenderPhase());
  // Outside a phase a draw succeeds, and the freshly reset sequence starts at its first value.
  ResetRandomForTests();
  EXPECT_EQ(ds_rand(), 41);  // the show draws outside it
}

#ifndef NDEBUG
TEST(RenderPhaseDeathTest, ARandomNumberDrawnWhileAViewRendersIsAFault) {
  EXPECT_DEATH(
      {
        const base::RenderPhase phase;
        ds_rand();
      },
      "a view drew one");
}
#endif
