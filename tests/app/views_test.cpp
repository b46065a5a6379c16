// One show, several views: each view's frame is the frame a player with that one view
// renders, a size change renders as a start at the new size, and the random sequence is
// the frame move's alone, over the built-in scene and every showcase.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "base/random.h"
#include "effects/layers/glass_ball.h"
#include "effects/objects3d/clock.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"
#include "golden.h"

namespace {

struct Size {
  uint32_t width, height;
};

std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(QUENLOW_TEST_DATA_DIR) + "/documents/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Showcase(const char* name) {
  std::ifstream in(std::string(QUENLOW_SCENES_DIR) + "/showcase-" + name + ".scene",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> BuiltInScene() {
  const auto embedded = EmbeddedDefaultDocument();
  return {embedded.begin(), embedded.end()};
}

// The colour channels of a frame (alpha is not written by frames, and the back buffer and
// a view's own target may keep it differently).
std::vector<uint8_t> Colours(const gfx::Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(image.rgba.size() / 4 * 3);
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
               image.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  return rgb;
}

bool TenPastTen(ClockTime& out) {
  out = {10, 10, 30};
  return true;
}

// A player on a headless device whose first view has `first`'s size, with further views
// of `more` sizes. Play() moves and renders frames and notes the random draws.
class Player {
 public:
  Player(Size first, const std::vector<Size>& more, const std::vector<uint8_t>& document) {
    context_ = gfx::EglHeadlessContext::Create();
    if (!context_)
      return;
    device_ = gfx::GlDevice::Create(*context_, first.width, first.height);
    if (!device_)
      return;
    player_.InitRenderHost(device_.get(), nullptr);
    for (const Size& size : more)
      player_.AddView(size.width, size.height);
    InstallEmbeddedLibraries();
    ResetRandomForTests();
    DS_GlassBallLight::ResetSharedPhaseForTests();  // every ball's, from the first frame
    SetLocalTimeSource(&TenPastTen);  // the clock's hands, the same in every player
    player_.SetPicturePosition(1);
    player_.StartPlayer(document);
  }
  bool ok() const { return device_ != nullptr; }

  // One frame at `seconds`: the show moves once, then every view renders. Returns the
  // random numbers drawn by the move; rendering must draw none.
  uint64_t Frame(double seconds) {
    const uint64_t before = RandomDrawCount();
    player_.OnFrameMove(seconds);
    const uint64_t moved = RandomDrawCount();
    player_.OnFrameRender();
    EXPECT_EQ(RandomDrawCount(), moved) << "rendering drew random numbers at " << seconds;
    return moved - before;
  }
  std::vector<uint64_t> Play(const std::vector<double>& times) {
    std::vector<uint64_t> draws;
    for (double t : times)
      draws.push_back(Frame(t));
    return draws;
  }
  // The first view's back buffer takes a new size, as the render loop carries it out.
  void ResizeFirstView(Size size) {
    player_.OnLostDevice();
    ASSERT_TRUE(device_->Reset(size.width, size.height));
    player_.OnResetDevice();
  }
  gfx::Image ViewImage(size_t index) {
    gfx::Image image;
    EXPECT_TRUE(device_->ReadSurface(*player_.ViewSurface(index), &image));
    return image;
  }

  WallpaperPlayer& player() { return player_; }

 private:
  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  WallpaperPlayer player_{false};
};

const std::vector<double> kTimes = {0, 0.4, 0.8, 1.7};

// What a player with views of all `sizes` shows in each view after kTimes, and the random
// numbers each frame drew. Players live one at a time: each has its own context.
struct Played {
  std::vector<gfx::Image> views;
  std::vector<uint64_t> draws;
};
Played Play(const std::vector<uint8_t>& document, const std::vector<Size>& sizes) {
  Played played;
  Player player(sizes.front(), {sizes.begin() + 1, sizes.end()}, document);
  EXPECT_TRUE(player.ok()) << "no headless EGL context";
  if (!player.ok())
    return played;
  played.draws = player.Play(kTimes);
  for (size_t i = 0; i < sizes.size(); ++i)
    played.views.push_back(player.ViewImage(i));
  return played;
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  return largest;
}

// Each view of a player with views of all `sizes` shows what a one-view player shows (to
// within `tolerance` per channel), and the random sequence is the same.
void ExpectViewsMatchOneViewPlayers(const std::vector<uint8_t>& document,
                                    const std::vector<Size>& sizes, int tolerance = 0) {
  const Played many = Play(document, sizes);
  ASSERT_EQ(many.views.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const Played one = Play(document, {sizes[i]});
    ASSERT_EQ(one.views.size(), 1u);
    EXPECT_EQ(one.draws, many.draws) << "the random sequence differs from one view's";
    EXPECT_EQ(many.views[i].width, sizes[i].width);
    EXPECT_EQ(many.views[i].height, sizes[i].height);
    EXPECT_LE(LargestDifference(Colours(many.views[i]), Colours(one.views[0])), tolerance)
        << "view " << i;
  }
}

// --- The show moves once, whatever the views ----------------------------------------------

// What the show is after a frame: how far the random sequence went, the slide, its fade
// and the layer's camera. Views never change it.
struct ShowState {
  uint64_t draws = 0;
  size_t slide = 0;
  double slideStart = 0;
  float fade = 0, zoom = 1, panX = 0, panY = 0;
  bool operator==(const ShowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShowState& s) {
  return out << "{draws " << s.draws << ", slide " << s.slide << " from " << s.slideStart
             << " s, fade " << s.fade << ", camera " << s.zoom << " (" << s.panX << ", " << s.panY
             << ")}";
}

ShowState StateOf(const WallpaperPlayer& player) {
  ShowState state;
  state.draws = RandomDrawCount();
  const DS_SlideShow_Light* show = player.show();
  if (!show || !show->currentSlide)
    return state;
  const DS_2D_Light& layer = *show->currentSlide->layer;
  state.slide = show->currentIndex();
  state.slideStart = show->slideStart();
  state.fade = show->fadeAlpha();
  state.zoom = layer.cameraZoom();
  state.panX = layer.cameraPanX();
  state.panY = layer.cameraPanY();
  return state;
}

constexpr Size kFirstView{160, 120}, kSecondView{96, 128};
constexpr double kFrameStep = 0.25;  // player seconds
constexpr int kFramesPerSlide = 6;
constexpr size_t kLeastFrames = 20;  // five seconds, for a show of one slide
constexpr size_t kMostFrames = 200;

// A one-view player's frames: their times, the show after each, and each frame's colours.
struct OneViewRun {
  std::vector<double> times;
  std::vector<ShowState> states;
  std::vector<std::vector<uint8_t>> frames;
};

// Plays `document` in one view of `size`. Without `times`, it chooses them: kFramesPerSlide
// frames of every slide, then on to the end of its fade-out and over the switch, until
// the show came round to its first slide again (slides are minutes long: their middles
// are skipped), and at least kLeastFrames frames.
OneViewRun PlayOneView(const std::vector<uint8_t>& document, Size size,
                       const std::vector<double>* times = nullptr) {
  OneViewRun run;
  Player player(size, {}, document);
  EXPECT_TRUE(player.ok()) << "no headless EGL context";
  if (!player.ok())
    return run;
  double seconds = 0;
  int framesOfSlide = 0;
  size_t activations = 0;
  ShowState before;
  for (size_t frame = 0; times ? frame < times->size() : frame < kMostFrames; ++frame) {
    if (times)
      seconds = (*times)[frame];
    player.Frame(seconds);
    const ShowState state = StateOf(player.player());
    run.times.push_back(seconds);
    run.states.push_back(state);
    run.frames.push_back(Colours(player.ViewImage(0)));
    if (times)
      continue;
    if (frame == 0 || state.slide != before.slide || state.slideStart != before.slideStart) {
      ++activations;
      framesOfSlide = 0;
    }
    before = state;
    const DS_SlideShow_Light& show = *player.player().show();
    const size_t slides = show.slides.size();
    // Every slide, then the first again, which is made current anew.
    if (++framesOfSlide >= kFramesPerSlide && activations >= slides + (slides >= 2 ? 1 : 0) &&
        run.times.size() >= kLeastFrames)
      break;
    seconds += kFrameStep;
    if (framesOfSlide == kFramesPerSlide) {
      // Half a step before the switch: a frame of the fade-out, then the next slide's
      // first frame.
      seconds = state.slideStart + show.currentSlide->TotalDuration() - kFrameStep / 2;
    }
  }
  return run;
}

struct ShowCase {
  const char* showcase;  // showcase-<name>.scene; null: the built-in scene
  // The second view draws into a target of its own, without a depth buffer: the software
  // rasteriser rounds a few channels of 3D draws (objects, the glass ball) differently, by
  // one.
  int secondViewTolerance = 0;
};

std::string NameOf(const ShowCase& show) {
  return show.showcase ? show.showcase : "builtIn";
}

void PrintTo(const ShowCase& show, std::ostream* out) {
  *out << NameOf(show);
}

const ShowCase kShows[] = {
    {nullptr},
    {"brushes"},
    {"particles"},
    {"objects3d", 1},
    {"layers"},       // the falling code steps its rain and camera
    {"layers3d", 1},  // the water surface's grid and drops
};

TEST(Views, EveryShowcaseIsPlayedInTwoViews) {
  std::set<std::string> listed;
  for (const ShowCase& show : kShows)
    listed.insert(NameOf(show));
  for (const auto& entry : std::filesystem::directory_iterator(QUENLOW_SCENES_DIR)) {
    const std::string file = entry.path().filename().string();
    const std::string prefix = "showcase-", suffix = ".scene";
    if (!file.starts_with(prefix) || !file.ends_with(suffix))
      continue;
    const std::string name =
        file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(listed.contains(name)) << file << " is not in kShows";
  }
}

class ViewsOfAShow : public testing::TestWithParam<ShowCase> {};

TEST_P(ViewsOfAShow, TwoViewsMoveTheShowAsOneViewDoes) {
  const ShowCase& show = GetParam();
  const std::vector<uint8_t> document = show.showcase ? Showcase(show.showcase) : BuiltInScene();
  ASSERT_FALSE(document.empty());
  const OneViewRun first = PlayOneView(document, kFirstView);
  const OneViewRun second = PlayOneView(document, kSecondView, &first.times);
  ASSERT_EQ(second.times.size(), first.times.size());
  Player both(kFirstView, {kSecondView}, document);
  ASSERT_TRUE(both.ok());
  for (size_t frame = 0; frame < first.times.size(); ++frame) {
    const double seconds = first.times[frame];
    SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << seconds << " s");
    ASSERT_EQ(second.states[frame], first.states[frame]) << "the show moved with the size";
    both.Frame(seconds);
    ASSERT_EQ(StateOf(both.player()), first.states[frame]) << "two views moved it otherwise";
    ASSERT_TRUE(Colours(both.ViewImage(0)) == first.frames[frame]) << "the first view";
    ASSERT_LE(LargestDifference(Colours(both.ViewImage(1)), second.frames[frame]),
              show.secondViewTolerance)
        << "the second view";
  }
}

INSTANTIATE_TEST_SUITE_P(Shows, ViewsOfAShow, testing::ValuesIn(kShows),
                         [](const testing::TestParamInfo<ShowCase>& param) {
                           return NameOf(param.param);
                         });

TEST(Views, EachViewOfTheBuiltInSceneIsAOneViewRenderAtItsSize) {
  // Brushes chained through each view's own render targets; a wide and a square view.
  ExpectViewsMatchOneViewPlayers(BuiltInScene(), {{64, 36}, {40, 40}});
}

TEST(Views, ViewsOfACameraAndParticlesShareOneRandomSequence) {
  const Played probe = Play(Fixture("views.scene"), {{32, 32}});
  uint64_t total = 0;
  for (uint64_t draws : probe.draws)
    total += draws;
  ASSERT_GT(total, 0u) << "the fixture should draw random numbers";
  ExpectViewsMatchOneViewPlayers(Fixture("views.scene"), {{48, 30}, {30, 48}, {24, 24}});
}

TEST(Views, ViewsOfThe3dShowcaseShareOneRandomSequence) {
  // Butterflies, a clock and falling leaves: 3D objects draw in every view, move once.
  const std::vector<uint8_t> document = Showcase("objects3d");
  ASSERT_FALSE(document.empty());
  // A view of its own draws them without a depth buffer, the back buffer with one; the
  // software rasteriser then rounds a few channels differently, by one.
  ExpectViewsMatchOneViewPlayers(document, {{64, 36}, {36, 36}}, 1);
}

TEST(Views, ASizeChangeRendersAsAStartAtTheNewSize) {
  const std::vector<uint8_t> document = BuiltInScene();
  const Played fresh = Play(document, {{40, 48}});
  ASSERT_EQ(fresh.views.size(), 1u);
  {
    Player resized({64, 36}, {}, document);
    ASSERT_TRUE(resized.ok());
    resized.Play({kTimes[0], kTimes[1]});
    resized.ResizeFirstView({40, 48});
    resized.Play({kTimes[2], kTimes[3]});
    EXPECT_TRUE(Colours(resized.ViewImage(0)) == Colours(fresh.views[0]));
  }
  // A view of its own that changes size does the same.
  Player added({16, 16}, {{64, 36}}, document);
  ASSERT_TRUE(added.ok());
  added.Play({kTimes[0], kTimes[1]});
  added.player().ResizeView(1, 40, 48);
  added.Play({kTimes[2], kTimes[3]});
  EXPECT_TRUE(Colours(added.ViewImage(1)) == Colours(fresh.views[0]));
}

TEST(Views, ShowDamageOutlinesWhatTheObjectsMayChangeInMagenta) {
  const std::vector<uint8_t> document = BuiltInScene();
  gfx::Image plain, outlined;
  {
    Player player({96, 54}, {}, document);
    ASSERT_TRUE(player.ok());
    player.Play({0});
    plain = player.ViewImage(0);
  }
  {
    Player player({96, 54}, {}, document);
    player.player().SetShowDamage(true);
    player.Play({0});
    outlined = player.ViewImage(0);
  }
  size_t outline = 0;
  for (uint32_t y = 0; y < plain.height; ++y) {
    for (uint32_t x = 0; x < plain.width; ++x) {
      if ((plain.Pixel(x, y) & 0xFFFFFF) == (outlined.Pixel(x, y) & 0xFFFFFF))
        continue;
      EXPECT_EQ(outlined.Pixel(x, y) & 0xFFFFFF, 0xFF00FFu) << x << "," << y;
      ++outline;
    }
  }
  EXPECT_GT(outline, 0u);
}

TEST(Views, TheStillDocumentInFitAt120By90MatchesItsReference) {
  // The reference is also what a --window player resized to 120 x 90 must show (shell
  // end-to-end tests).
  const Played played = Play(Fixture("still.scene"), {{120, 90}});
  ASSERT_EQ(played.views.size(), 1u);
  const std::string message = golden::CompareWithReference("app/still_120x90", played.views[0]);
  EXPECT_TRUE(message.empty()) << message;
}

}  // namespace

TEST(Views, AViewAddedWhilePlayingAndTallerThanTheFirstIsWhole) {
  // Outputs come and go while the show plays: a new view is laid out at its first frame,
  // over all of its target even where the first view's back buffer is smaller.
  const std::vector<uint8_t> document = BuiltInScene();
  const Played fresh = Play(document, {{30, 48}});
  ASSERT_EQ(fresh.views.size(), 1u);
  Player player({48, 30}, {}, document);
  ASSERT_TRUE(player.ok());
  player.Play({kTimes[0], kTimes[1]});
  const size_t index = player.player().AddView(30, 48);
  player.Play({kTimes[2], kTimes[3]});
  const gfx::Image added = player.ViewImage(index);
  EXPECT_TRUE(Colours(added) == Colours(fresh.views[0]));
}
