/*
 * Tests RenderView and CurrentViewScope. A view owns a screen layout, a published picture size, an
 * optional target and typed states keyed by owner. The global lookups answer for whichever view a
 * scope has made current. Views and scopes that end out of order fall back to the view that was
 * current before.
 */
#include "render/render_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/picture_size.h"
#include "render/render_target.h"
#include "render_fixture.h"

namespace {

using RenderViewTest = RecordingRenderTest;

TEST_F(RenderViewTest, LayoutPictureSizeAndBackBufferAnswerForTheCurrentView) {
  PublishPictureSize(400, 300);
  const auto target = device_.CreateTexture(64, 32, 1, gfx::USAGE_RENDERTARGET,
                                            gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
  RenderView other(ScreenLayout::kFill);
  other.SetTarget(target->GetSurfaceLevel(0));
  {
    // Inside the scope every lookup follows the other view: its fill layout, its picture size
    // still 0, and the 64 x 32 of its target in place of the back buffer's size.
    CurrentViewScope scope(other);
    EXPECT_EQ(&ScreenLayout::Get(), &other.layout());
    EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kFill);
    EXPECT_EQ(PublishedPictureSize().width, 0);
    EXPECT_EQ(GetBackBufferDesc().width, 64u);
    EXPECT_EQ(GetBackBufferDesc().height, 32u);
    PublishPictureSize(10, 20);
  }
  // After the scope the fixture's view answers again, with its 400 and its fit mode, while the 10
  // x 20 stayed with the other view.
  EXPECT_EQ(&ScreenLayout::Get(), &globals_->view().layout());
  EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kFit);
  EXPECT_EQ(PublishedPictureSize().width, 400);
  EXPECT_EQ(GetBackBufferDesc().width, 1920u);
  EXPECT_EQ(other.publishedPictureSize().height, 20);
}

TEST_F(RenderViewTest, StatesAreMadeOnFirstUseAndForgottenWithTheirOwner) {
  RenderView a, b;
  // These are two distinct ints of equal value, because states are keyed by address, not by value.
  const int owner = 0, other = 0;
  a.State<int>(&owner) = 5;
  EXPECT_EQ(a.State<int>(&owner), 5);
  EXPECT_EQ(a.FindState<float>(&owner), nullptr);  // another type is another state
  EXPECT_EQ(b.FindState<int>(&owner), nullptr);    // another view keeps its own
  b.State<int>(&owner) = 6;
  a.State<int>(&other) = 7;

  int sum = 0;
  // Visits the int state of this owner in every view, a's 5 and b's 6, and leaves out a's 7 under
  // the other owner.
  ForEachViewState<int>(&owner, [&](int& value) { sum += value; });
  EXPECT_EQ(sum, 11);

  // Removes the owner's states from all views at once.
  ForgetViewState(&owner);
  EXPECT_EQ(a.FindState<int>(&owner), nullptr);
  EXPECT_EQ(b.FindState<int>(&owner), nullptr);
  ASSERT_NE(a.FindState<int>(&other), nullptr);
  EXPECT_EQ(*a.FindState<int>(&other), 7);
}

TEST_F(RenderViewTest, StatesDieWithTheirView) {
  struct Counted {
    int* alive = nullptr;
    ~Counted() {
      if (alive)
        --*alive;
    }
  };
  int alive = 0;
  const int owner = 0;
  {
    RenderView view;
    view.State<Counted>(&owner).alive = &alive;
    ++alive;
  }
  // The view destroyed its state, and the destructor took the count back to 0.
  EXPECT_EQ(alive, 0);
}

TEST_F(RenderViewTest, ADestroyedCurrentViewHandsBackToTheViewBeforeItWhenItsScopeEnds) {
  RenderView& fixtureView = CurrentView();
  {
    auto view = std::make_unique<RenderView>();
    CurrentViewScope scope(*view);
    EXPECT_EQ(&CurrentView(), view.get());
    // The view dies while its scope is still open, and closing the scope has to hand the turn back
    // to the fixture's view.
    view.reset();
  }
  EXPECT_EQ(&CurrentView(), &fixtureView);
}

#ifndef NDEBUG
// Once a host has views, the default view no longer stands in: drawing code that asks with
// none current would draw a view nobody shows.
TEST(RenderViewDeathTest, AskingForTheViewWithNoneCurrentWhileViewsExistIsAFault) {
  // A view exists but none is current, so asking for the layout aborts.
  EXPECT_DEATH(
      {
        RenderView hostView;
        ScreenLayout::Get();
      },
      "outside a view's turn");
  EXPECT_DEATH(
      {
        RenderView fixtureView;
        CurrentViewScope fixture(fixtureView);
        {
          auto view = std::make_unique<RenderView>();
          CurrentViewScope scope(*view);
          view.reset();
          CurrentView();
        }
      },
      "outside a view's turn");
}
#endif

TEST(RenderViewWithoutHost, TheDefaultViewAnswersUntilAViewExists) {
  RenderView& before = CurrentView();
  // No view exists in a plain test, so the default view answers.
  EXPECT_EQ(&ScreenLayout::Get(), &before.layout());
  {
    RenderView view;
    CurrentViewScope scope(view);
    EXPECT_EQ(&CurrentView(), &view);
  }
  EXPECT_EQ(&CurrentView(), &before);  // the host's views are gone: the default again
}

}  // namespace
