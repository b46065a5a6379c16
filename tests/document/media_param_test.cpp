/*
 * Tests media parameters: values that keep an ordered list of attached MediaControl objects and
 * notify them when a call stores a new value, skipping the controller that caused the change. The
 * tests cover what happens when either side of an attachment dies first, and the undo controller
 * that MediaParamT keeps at the front of its list. They also cover the scaled value derived as
 * value times scale plus offset, and the speed parameter, which accumulates a phase over time.
 * Binding owner methods, copies that take no registrations, and which stream primitive each kind
 * reads and writes are tested as well.
 */
#include "document/media_param.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/format_error.h"

namespace {

// Records, in one shared log, the order in which controllers are told of changes.
class Recorder final : public MediaControl {
 public:
  // The log is shared by reference, so several recorders write into one list and the list shows
  // the order of notification.
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnChanged(MediaControl* source) override {
    log_.push_back(name_);
    // Keeps the source it was given, so tests can check whom a change was said to come from.
    lastSource = source;
  }
  void Detach() override { detached = true; }

  MediaControl* lastSource = nullptr;
  bool detached = false;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// An owner in the way document objects are: parameters, bound setters, its own list.
class Owner {
 public:
  // Bind puts the controller it creates into this list, as the binding tests show by its size.
  ControllerList& bound_controllers() { return controllers_; }

  // Records each value a binding delivers, so tests can compare the whole history.
  void SetSize(unsigned int size) { sizes.push_back(size); }
  void Refresh() { ++refreshes; }

  std::vector<unsigned int> sizes;
  int refreshes = 0;

 private:
  ControllerList controllers_;
};

TEST(MediaParamTest, SetValueWithTheCurrentValueNotifiesNobody) {
  std::vector<std::string> log;
  MediaParamTB<int> param(5);
  Recorder a(log, "a");
  Attach(param, &a);

  // SetValue returns whether the value changed. Storing 5 over 5 returns false and notifies
  // nobody.
  EXPECT_FALSE(SetValue(param, 5, nullptr));
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(SetValue(param, 6, nullptr));
  EXPECT_EQ(param.value(), 6);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST(MediaParamTest, NotifyChangedSkipsExactlyTheSourceInListOrder) {
  std::vector<std::string> log;
  MediaParamTB<int> param;
  Recorder a(log, "a"), b(log, "b"), c(log, "c");
  for (Recorder* r : {&a, &b, &c}) {
    Attach(param, r);
  }

  // b is given as the source, so b is skipped while a and c are called in the order they were
  // attached, and both get b as their source.
  SetValue(param, 1, &b);

  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(a.lastSource, &b);
  EXPECT_EQ(c.lastSource, &b);
}

TEST(MediaParamTest, ControllerRemovedDuringNotificationIsNeitherCalledNorSkippingOthers) {
  std::vector<std::string> log;
  MediaParamTB<int> param;
  auto doomed = std::make_unique<Recorder>(log, "doomed");

  // Killer destroys the next controller in the list from inside its own notification.
  class Killer final : public MediaControl {
   public:
    explicit Killer(std::unique_ptr<Recorder>& victim) : victim_(victim) {}
    void OnChanged(MediaControl*) override { victim_.reset(); }

   private:
    std::unique_ptr<Recorder>& victim_;
  } killer(doomed);

  Recorder after(log, "after");
  Attach(param, &killer);
  Attach(param, doomed.get());
  Attach(param, &after);

  // The doomed recorder leaves the list while the list is being walked. It must not be called, and
  // "after" must still be reached.
  SetValue(param, 1, nullptr);

  EXPECT_EQ(log, std::vector<std::string>{"after"});
  EXPECT_EQ(param.Controllers(), (std::vector<MediaControl*>{&killer, &after}));
}

TEST(MediaParamTest, ParameterDyingFirstDetachesItsControllers) {
  std::vector<std::string> log;
  Recorder r(log, "r");
  {
    MediaParamTB<int> param;
    Attach(param, &r);
    // Attaching records the parameter in the controller, so attached() returns it.
    EXPECT_EQ(r.attached(), &param);
  }
  // The parameter's destructor calls Detach on r and clears r's attachment.
  EXPECT_TRUE(r.detached);
  EXPECT_EQ(r.attached(), nullptr);
}

TEST(MediaParamTest, ControllerDyingFirstLeavesTheList) {
  MediaParamTB<int> param;
  std::vector<std::string> log;
  {
    Recorder r(log, "r");
    Attach(param, &r);
    EXPECT_EQ(param.controller_count(), 1u);
  }
  EXPECT_EQ(param.controller_count(), 0u);
  // Only passes if r's destructor removed r from the list, because the parameter would otherwise
  // call a destroyed controller.
  SetValue(param, 3, nullptr);  // would touch the dead controller under ASan
  EXPECT_TRUE(log.empty());
}

TEST(MediaParamTest, AttachingElsewhereMovesTheRegistration) {
  std::vector<std::string> log;
  MediaParamTB<int> first, second;
  Recorder r(log, "r");
  Attach(first, &r);
  // Attaching the same controller twice to one parameter keeps a single entry.
  Attach(first, &r);
  EXPECT_EQ(first.controller_count(), 1u);

  // A controller belongs to one parameter at a time, so attaching it to second removes it from
  // first.
  Attach(second, &r);
  EXPECT_EQ(first.controller_count(), 0u);
  EXPECT_EQ(second.Controllers(), std::vector<MediaControl*>{&r});
}

TEST(MediaParamTest, UndoControllerIsAttachedFirstAndMirrorsTheValue) {
  // MediaParamT attaches its own undo controller when it is built, so it comes before any
  // controller attached later.
  MediaParamT<int> param(4);
  std::vector<std::string> log;
  Recorder r(log, "r");
  Attach(param, &r);

  ASSERT_EQ(param.Controllers().front(), &param.undo());
  EXPECT_EQ(param.undo().mirror(), 4);
  SetValue(param, 9, nullptr);
  EXPECT_EQ(param.undo().mirror(), 9);
  // StoreWithoutNotify still updates the undo mirror, but r is not called. The log holds the
  // single "r" from SetValue.
  StoreWithoutNotify(param, 11);
  EXPECT_EQ(param.undo().mirror(), 11);
  EXPECT_EQ(log, std::vector<std::string>{"r"});
}

TEST(MediaParamTest, UndoAndRedoRestoreCheckpointsAndNotifyTheOthers) {
  MediaParamT<int> param(1);
  std::vector<std::string> log;
  Recorder r(log, "r");
  Attach(param, &r);

  // Trace: the checkpoint saves 1 and SetValue(2) logs r once. Undo restores 1 and calls r with
  // the undo controller as source, and Redo restores 2 and calls r a third time.
  param.undo().Checkpoint();
  SetValue(param, 2, nullptr);
  param.undo().Undo();
  EXPECT_EQ(param.value(), 1);
  EXPECT_EQ(r.lastSource, &param.undo());

  param.undo().Redo();
  EXPECT_EQ(param.value(), 2);
  EXPECT_EQ(log.size(), 3u);

  // With nothing left to redo, Redo neither changes the value nor notifies anyone.
  param.undo().Redo();  // nothing left to redo
  EXPECT_EQ(param.value(), 2);
  EXPECT_EQ(log.size(), 3u);
}

struct FloatCase {
  unsigned int value;
  float scale;
  float offset;
  float expected;
};

class MediaParamScaledFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(MediaParamScaledFloatTest, DerivesValueTimesScalePlusOffset) {
  const FloatCase c = GetParam();
  // The derived value is value times scale plus offset. UINTSclaleTo<float> and
  // MediaFloat<unsigned int> must give the same result.
  UINTSclaleTo<float> param(c.value, c.scale, c.offset);
  EXPECT_FLOAT_EQ(param.derived(), c.expected);

  MediaFloat<unsigned int> same(c.value, c.scale, c.offset);
  EXPECT_EQ(same.derived(), param.derived());
}

// Examples: 120 times 0.01 gives 1.2, and 7 plus 0.5 gives 7.5. 0x80000000 is read as unsigned, so
// it stays 2147483648, and 0xFFFFFFFF rounds to 4294967296 as a float.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaParamScaledFloatTest,
    testing::Values(FloatCase{120, 0.01f, 0.0f, 1.2f}, FloatCase{50, 0.02f, 0.0f, 1.0f},
                    FloatCase{7, 1.0f, 0.5f, 7.5f},
                    FloatCase{0x80000000u, 1.0f, 0.0f, 2147483648.0f},  // stays positive
                    FloatCase{0xFFFFFFFFu, 1.0f, 0.0f, 4294967296.0f}));

struct ByteCase {
  unsigned int value;
  float scale;
  float offset;
  unsigned char expected;
};

class MediaParamScaledByteTest : public testing::TestWithParam<ByteCase> {};

TEST_P(MediaParamScaledByteTest, KeepsTheLowEightBitsOfTheTruncation) {
  const ByteCase c = GetParam();
  UINTSclaleTo<unsigned char> param(c.value, c.scale, c.offset);
  EXPECT_EQ(param.derived(), c.expected);
}

// Trace: 200 times 1.5 is 300, whose low byte is 44; 2.9 truncates to 2; -1.5 truncates to -1,
// whose low byte is 255. 0x80000001 rounds to 2^31 as a float, whose low byte is 0, and 1e30 gives
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, MediaParamScaledByteTest,
                         testing::Values(ByteCase{200, 1.5f, 0.0f, 44},  // 300
                                         ByteCase{255, 1.0f, 0.0f, 255},
                                         ByteCase{10, 0.29f, 0.0f, 2},          // 2.9 truncates
                                         ByteCase{0, 1.0f, -1.5f, 255},         // -1
                                         ByteCase{0x80000001u, 1.0f, 0.0f, 0},  // 2^31
                                         ByteCase{0, 1.0f, 1e30f, 0}));         // no integer

TEST(MediaParamScaledTest, DerivedValueFollowsEveryKindOfChange) {
  UINTSclaleTo<float> param;
  EXPECT_EQ(param.derived(), 0.0f);

  // Trace: scale 0.5 with value 10 gives 5, and StoreWithoutNotify to 20 gives 10. SetScale(2, 1)
  // then gives 20 times 2 plus 1, which is 41.
  param.SetScale(0.5f);
  SetValue(param, 10u, nullptr);
  EXPECT_EQ(param.derived(), 5.0f);

  StoreWithoutNotify(param, 20u);
  EXPECT_EQ(param.derived(), 10.0f);

  param.SetScale(2.0f, 1.0f);
  EXPECT_EQ(param.derived(), 41.0f);

  // The controllers in order: undo mirror, then the derived value.
  EXPECT_EQ(param.Controllers(),
            (std::vector<MediaControl*>{&param.undo(), static_cast<MediaControl*>(&param)}));
}

TEST(MediaSpeedParamTest, FirstAdvanceAfterConstructionCountsAtMostAFifthOfASecond) {
  // Built with value 3 and, going by the expected numbers, a scale of 1.
  MediaSpeedParam speed(3);
  // The first Advance counts at most 0.2 s however late it comes. Phase is 0.2 times 3, which is
  // 0.6, and the time 10 becomes the reference for the next step.
  speed.Advance(10.0f);
  EXPECT_FLOAT_EQ(speed.Phase(), 0.2f * 3.0f);
  EXPECT_FLOAT_EQ(speed.last_step(), 0.6f);
  EXPECT_EQ(speed.last_time(), 10.0f);
}

TEST(MediaSpeedParamTest, PhaseIntegratesScaledSpeedOverTime) {
  // 50 times 0.02 gives 1.0 per second. The first call adds 0.1 and the second adds 0.15, the time
  // between the calls, for a total of 0.25.
  MediaSpeedParam speed(50, 0.02f);  // 1.0 per second
  speed.Advance(0.1f);
  speed.Advance(0.25f);
  EXPECT_FLOAT_EQ(speed.Phase(), 0.25f);
  EXPECT_FLOAT_EQ(speed.last_step(), 0.15f);
}

TEST(MediaSpeedParamTest, ClockGoingBackAddsNothingAndRestartsFromThere) {
  MediaSpeedParam speed(2);
  speed.Advance(0.1f);
  speed.Advance(0.2f);
  const float before = speed.Phase();

  // A time earlier than the last one adds nothing, gives a step of 0, and becomes the new
  // reference.
  speed.Advance(0.05f);
  EXPECT_EQ(speed.Phase(), before);
  EXPECT_EQ(speed.last_step(), 0.0f);
  EXPECT_EQ(speed.last_time(), 0.05f);

  speed.Advance(0.15f);
  // Counting restarts from 0.05, so the step to 0.15 adds 0.1 s at speed 2.
  EXPECT_FLOAT_EQ(speed.Phase(), before + 0.1f * 2.0f);
}

TEST(MediaParamBindTest, BindDeliversTheCurrentValueOnceAtBindingThenEveryChange) {
  UINTSclaleTo<float> size(42);
  Owner owner;
  // Bind calls SetSize with the current value 42 at once.
  Bind(size, &owner, &Owner::SetSize);
  EXPECT_EQ(owner.sizes, std::vector<unsigned int>{42});

  // 42 again is no change, so only the 7 is delivered after the first call.
  SetValue(size, 42u, nullptr);
  SetValue(size, 7u, nullptr);
  EXPECT_EQ(owner.sizes, (std::vector<unsigned int>{42, 7}));
  EXPECT_EQ(owner.bound_controllers().size(), 1u);
}

TEST(MediaParamBindTest, Bind2CallsOnlyOnChanges) {
  MediaRectangle rect;
  Owner owner;
  // Unlike Bind, Bind2 makes no call at binding time and calls only when a change is notified.
  Bind2(rect, &owner, &Owner::Refresh);
  EXPECT_EQ(owner.refreshes, 0);

  NotifyChanged(rect, nullptr);
  EXPECT_EQ(owner.refreshes, 1);
}

TEST(MediaParamBindTest, EitherSideOfABindingMayDieFirst) {
  {
    auto owner = std::make_unique<Owner>();
    auto size = std::make_unique<MediaParamT<unsigned int>>(1u);
    Bind(*size, owner.get(), &Owner::SetSize);
    Bind2(*size, owner.get(), &Owner::Refresh);
    // The parameter dies before the owner. The owner's controllers must not reach back into the
    // destroyed parameter when the owner dies.
    size.reset();  // the owner's controllers must not reach back into it
    owner.reset();
  }
  {
    auto owner = std::make_unique<Owner>();
    auto size = std::make_unique<UINTSclaleTo<unsigned char>>(1u);
    Bind(*size, owner.get(), &Owner::SetSize);
    Bind2(*size, owner.get(), &Owner::Refresh);
    owner.reset();
    // After the owner dies its two bindings are gone from the list, and only the undo and
    // derived-value controllers are left.
    EXPECT_EQ(size->controller_count(), 2u);  // undo and derived value remain
    SetValue(*size, 2u, nullptr);             // must not call the dead owner
    EXPECT_EQ(size->derived(), 2);
  }
}

// The fault a naive copy would have: the copy inheriting the source's registrations, or
// the source's embedded controllers pointing at the copy.
TEST(MediaParamCopyTest, CopyTakesTheValueButNoneOfTheSourcesRegistrations) {
  // Trace: the original is 10 times 0.5 plus 1, which is 6. The copy takes the value and scale, so
  // it starts at 6 and goes to 20 times 0.5 plus 1, which is 11, while the original stays at 6
  // with a mirror of 10.
  std::vector<std::string> log;
  Owner owner;
  UINTSclaleTo<float> original(10, 0.5f, 1.0f);
  Recorder watcher(log, "watcher");
  Attach(original, &watcher);
  Bind(original, &owner, &Owner::SetSize);

  UINTSclaleTo<float> copy(original);
  EXPECT_EQ(copy.value(), 10u);
  EXPECT_EQ(copy.scale(), 0.5f);
  EXPECT_EQ(copy.derived(), 6.0f);
  EXPECT_EQ(copy.Controllers(),
            (std::vector<MediaControl*>{&copy.undo(), static_cast<MediaControl*>(&copy)}));

  // Neither the watcher nor the owner's binding moves to the copy, so this change reaches neither
  // of them.
  SetValue(copy, 20u, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(owner.sizes, std::vector<unsigned int>{10});
  EXPECT_EQ(copy.derived(), 11.0f);
  EXPECT_EQ(original.derived(), 6.0f);
  EXPECT_EQ(original.undo().mirror(), 10u);
}

TEST(MediaParamCopyTest, AssignmentKeepsTheTargetsControllersAndTellsOnlyEmbeddedOnes) {
  std::vector<std::string> log;
  UINTSclaleTo<float> source(8, 2.0f);
  UINTSclaleTo<float> target(1);
  Recorder watcher(log, "watcher");
  Attach(target, &watcher);

  // Assignment takes the source's value and scale, 8 times 2 giving 16. The target keeps its own
  // watcher, the watcher is not notified, and the source keeps its two embedded controllers.
  target = source;

  EXPECT_EQ(target.derived(), 16.0f);
  EXPECT_EQ(target.undo().mirror(), 8u);
  EXPECT_EQ(watcher.attached(), &target);
  EXPECT_EQ(source.controller_count(), 2u);
  EXPECT_TRUE(log.empty());
}

TEST(MediaParamCopyTest, ParametersSurviveContainerReallocation) {
  std::vector<MediaSpeedParam> speeds;
  for (unsigned int i = 0; i < 20; ++i) {
    // Each reallocation copies the parameters. Each copy's undo and derived-value controllers must
    // then point at the copy, not at a freed element.
    speeds.emplace_back(i);  // each growth copies the earlier elements
  }
  for (unsigned int i = 0; i < speeds.size(); ++i) {
    SetValue(speeds[i], i + 100, nullptr);
    EXPECT_EQ(speeds[i].derived(), static_cast<float>(i + 100));
    // With the default scale, the derived speed here equals the stored value.
    EXPECT_EQ(speeds[i].undo().mirror(), i + 100);
  }
}

TEST(MediaParamCopyTest, CopiedControllerListStartsEmpty) {
  UINTSclaleTo<float> size;
  Owner owner;
  Bind(size, &owner, &Owner::SetSize);
  // A copied ControllerList starts empty, so the copied owner is bound to nothing.
  Owner copy(owner);
  EXPECT_TRUE(copy.bound_controllers().empty());
  // The three controllers are the size's undo controller, its derived value, and the original
  // owner's binding.
  EXPECT_EQ(size.controller_count(), 3u);
}

// A stream that records which primitive each write used.
class PrimitiveLog final : public DS_IOF_Virtual {
 public:
  void WriteString(const ds_string&) override { names.push_back("string"); }
  void WriteFloat(const float&) override { names.push_back("float"); }
  void WritePoint(const Point&) override { names.push_back("point"); }
  void WriteLong(const int32_t&) override { names.push_back("long"); }
  void WriteUInt(const uint32_t&) override { names.push_back("uint"); }
  void WriteInt(const int32_t&) override { names.push_back("int"); }

  void ReadResourceLink(ResourceLink&) override {}
  void ReadBlob(BlobValue&) override {}
  void ReadString(ds_string&) override {}
  void ReadInt64(int64_t&) override {}
  void ReadFloat(float&) override {}
  void ReadPoint(Point&) override {}
  void ReadLong(int32_t&) override {}
  void ReadUInt(uint32_t&) override {}
  void ReadByte(uint8_t&) override {}
  void ReadBool(bool&) override {}
  void ReadInt(int32_t&) override {}

  std::vector<std::string> names;
};

template <class P>
std::vector<std::string> PrimitivesOf(const P& param) {
  PrimitiveLog log;
  WriteParam(log, param);
  return log.names;
}

TEST(MediaParamStreamTest, EachKindUsesItsPrimitive) {
  using Names = std::vector<std::string>;
  // A rectangle has six int fields, and a quad has four corners of three floats, twelve floats in
  // all.
  const Names six_ints(6, "int");
  const Names twelve_floats(12, "float");
  const struct {
    const char* kind;
    Names actual;
    Names expected;
  } cases[] = {
      {"int", PrimitivesOf(MediaParamT<int>()), {"int"}},
      {"unsigned", PrimitivesOf(MediaParamT<unsigned int>()), {"uint"}},
      {"scaled", PrimitivesOf(UINTSclaleTo<unsigned char>()), {"uint"}},
      {"speed", PrimitivesOf(MediaSpeedParam()), {"uint"}},
      {"colour", PrimitivesOf(MediaColor()), {"long"}},
      {"string", PrimitivesOf(MediaParamTB<ds_string>()), {"string"}},
      {"point", PrimitivesOf(MediaParamTB<Point>()), {"point"}},
      {"vector", PrimitivesOf(MediaParamT<base::Vec3>()), {"float", "float", "float"}},
      {"rectangle", PrimitivesOf(MediaRectangle()), six_ints},
      {"quad", PrimitivesOf(MediaQuad()), twelve_floats},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.kind;
  }
}

// Writes `source`, reads the bytes back into a fresh parameter, and checks that the
// reader took exactly what the writer wrote.
template <class P>
P RoundTrip(const P& source) {
  // Writes and then reads with the real stream classes. Remaining must be 0, so the reader took
  // exactly the bytes the writer wrote.
  DS_IOF_W w;
  WriteParam(w, source);
  ResourceBuffer buf(std::span(w.bytes()));
  DS_IOF_R<ResourceBuffer> r(&buf);
  P read;
  ReadParam(r, read);
  EXPECT_EQ(r.Remaining(), 0u);
  return read;
}

TEST(MediaParamStreamTest, EveryStoredKindRoundTrips) {
  EXPECT_EQ(RoundTrip(MediaParamT<int>(-7)).value(), -7);
  EXPECT_EQ(RoundTrip(MediaParamT<unsigned int>(0xFFFFFFF0u)).value(), 0xFFFFFFF0u);
  EXPECT_EQ(RoundTrip(MediaColor(0xFF80C0FFu)).value(), 0xFF80C0FFu);
  EXPECT_EQ(RoundTrip(MediaParamTB<ds_string>(u"Slide \u00e9 0")).value(), u"Slide \u00e9 0");
  EXPECT_EQ(RoundTrip(MediaParamTB<Point>(Point{-3, 12})).value(), (Point{-3, 12}));

  const UINTSclaleTo<float> scaled = RoundTrip(UINTSclaleTo<float>(120));
  EXPECT_EQ(scaled.value(), 120u);
  // Only the value is stored, so the read parameter has the default scale and derives 120.
  EXPECT_EQ(scaled.derived(), 120.0f);  // scale is the owner's, never stored

  const base::Vec3 v = RoundTrip(MediaParamTB<base::Vec3>(base::Vec3{1.5f, -2.0f, 3.25f})).value();
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 3.25f);

  MediaRectangle rect;
  StoreWithoutNotify(rect.left, 1);
  StoreWithoutNotify(rect.right, 2);
  StoreWithoutNotify(rect.top, 3);
  StoreWithoutNotify(rect.bottom, 4);
  StoreWithoutNotify(rect.x, 5);
  StoreWithoutNotify(rect.y, -6);
  const MediaRectangle readRect = RoundTrip(rect);
  EXPECT_EQ((std::vector<int>{readRect.left.value(), readRect.right.value(), readRect.top.value(),
                              readRect.bottom.value(), readRect.x.value(), readRect.y.value()}),
            (std::vector<int>{1, 2, 3, 4, 5, -6}));

  MediaQuad quad;
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    // Each corner gets distinct y and z values, so a swap of corners or of components would show.
    StoreWithoutNotify(quad.corners[i], base::Vec3{f, f + 0.5f, -f});
  }
  const MediaQuad readQuad = RoundTrip(quad);
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    EXPECT_EQ(readQuad.corners[i].value().y, f + 0.5f) << i;
    EXPECT_EQ(readQuad.corners[i].value().z, -f) << i;
  }
}

TEST(MediaParamStreamTest, ReadingNotifiesBoundObjectsUnlessStoredDirectly) {
  DS_IOF_W w;
  w.WriteUInt(30);
  w.WriteUInt(40);
  ResourceBuffer buf(std::span(w.bytes()));
  DS_IOF_R<ResourceBuffer> r(&buf);

  UINTSclaleTo<float> size(0, 0.5f);
  Owner owner;
  Bind(size, &owner, &Owner::SetSize);

  // The stream holds 30 and then 40. ReadParam notifies the binding, so after the 0 delivered at
  // binding the owner sees 30.
  ReadParam(r, size);
  EXPECT_EQ(owner.sizes, (std::vector<unsigned int>{0, 30}));
  // ReadParamWithoutNotify stores 40 without calling the owner, but the embedded derived value
  // follows it: 40 times 0.5 is 20.
  ReadParamWithoutNotify(r, size);
  EXPECT_EQ(owner.sizes, (std::vector<unsigned int>{0, 30}));
  EXPECT_EQ(size.derived(), 20.0f);  // embedded controllers still follow
}

TEST(MediaParamStreamTest, RectangleReadTellsItsOwnControllersOnceAndOnlyOnChange) {
  DS_IOF_W w;
  // Two rectangles of six ints. The second differs from the first only in its second field, right,
  // set to 9.
  for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0}) {
    w.WriteInt(v);
  }
  ResourceBuffer buf(std::span(w.bytes()));
  DS_IOF_R<ResourceBuffer> r(&buf);
  MediaRectangle rect;
  Owner owner;
  Bind2(rect, &owner, &Owner::Refresh);

  ReadParam(r, rect);
  // Reading zeros into an all-zero rectangle is no change, so there is no refresh.
  EXPECT_EQ(owner.refreshes, 0);
  ReadParam(r, rect);
  // The rectangle notifies its own controllers once for the whole read, not once per field.
  EXPECT_EQ(owner.refreshes, 1);
  EXPECT_EQ(rect.right.value(), 9);
}

TEST(MediaParamStreamTest, ShortStreamThrowsAndLeavesTheRectangleUnchanged) {
  DS_IOF_W w;
  for (int32_t v : {1, 2, 3, 4, 5}) {
    w.WriteInt(v);
  }
  ResourceBuffer buf(std::span(w.bytes()));
  DS_IOF_R<ResourceBuffer> r(&buf);
  MediaRectangle rect;

  // Five ints are one short of a rectangle. The read throws, and no field takes any of the five
  // values read before the failure.
  EXPECT_THROW(ReadParam(r, rect), FormatError);
  EXPECT_EQ(rect.left.value(), 0);
  EXPECT_EQ(rect.x.value(), 0);
}

}  // namespace
