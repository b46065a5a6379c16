// Every family moves its sprites without allocating once its first frames have run.

#include <gtest/gtest.h>

#include <functional>

#include "allocation_counter.h"
#include "effects/particles/atmosphere.h"
#include "effects/particles/flow.h"
#include "effects/particles/glow.h"
#include "effects/particles/static_object.h"
#include "particles_support.h"

namespace {

using particles_test::ParticleTest;

class SteadyFrameTest : public ParticleTest {};

// Family returns a factory rather than an object, so each case builds a fresh system when the test
// calls it. The common settings are the texture, 50 sprites of size 30 and an animated 4-frame
// strip. The optional configure hook, captured by value, adds settings one family needs after
// those defaults.
template <class T>
std::function<std::unique_ptr<DS_ParticleSystemCtrl>()> Family(
    std::function<void(T&)> configure = {}) {
  return [configure] {
    auto system = std::make_unique<T>();
    SetValue(system->texture, FileLinkValue{u"common_res.dll", 201}, nullptr);
    SetValue(system->spriteSize, 30u, nullptr);
    SetValue(system->count, 50u, nullptr);
    system->blinkSpeed = 2.0f;  // fades run out and relaunch sprites
    system->frameCount = 4;
    system->animateFrames = 1;
    system->framesPerSecond = 30.0f;
    if (configure)
      configure(*system);
    return system;
  };
}

// Five warm-up frames let each object reach its working size before counting. The next 200 frames
// of 0.05 s must leave AllocationCount unchanged, for every family including relaunches after
// fades end.
TEST_F(SteadyFrameTest, NoFamilyAllocatesPerFrame) {
  const std::pair<const char*, std::function<std::unique_ptr<DS_ParticleSystemCtrl>()>> cases[] = {
      {"fish", Family<DS_FishConstructor>()},
      {"flow", Family<DS_FlowConstructor>([](DS_FlowConstructor& flow) {
         flow.flowSpeed = 300.0f;
         SetValue(flow.turbulence, 40u, nullptr);
         SetValue(flow.spread, 5u, nullptr);
         flow.areaTop = 0.3f;
       })},
      {"rain", Family<DS_RainConstructor>()},
      {"static object", Family<DS_StatObjConstructor>()},
      {"flower", Family<DS_FlowerConstructor>()},
      {"discharge", Family<DS_DischargeConstructor>()},
      {"fog", Family<DS_FogConstructor>()},
      {"god rays", Family<DS_GodRayConstructor>()},
      {"sparkles", Family<DS_SparkleConstructor>()},
      {"lightning", Family<DS_LightingConstructor>()},
      {"grass", Family<DS_GrassConstructor>()},
      {"arc", Family<DS_DischargeFXConstructor>([](DS_DischargeFXConstructor& arc) {
         // The arc case moves the end point of the arc, which is its only extra setting.
         SetValue(arc.arcEnd, base::Vec3{300, 150, 0}, nullptr);
       })},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    auto object = make()->CreateObject();
    double seconds = 0.0;
    for (int frame = 0; frame < 5; ++frame)
      object->FrameMove(seconds += 0.05);
    const uint64_t before = AllocationCount();
    for (int frame = 0; frame < 200; ++frame)
      object->FrameMove(seconds += 0.05);
    EXPECT_EQ(AllocationCount(), before);
  }
}

}  // namespace
