/*
 * Animates flocks of butterflies. The constructor loads a body mesh and a translucent wing mesh,
 * and for each butterfly builds a root node with two wing nodes. AC_Butterfly, the root's
 * animation, eases heading, bank and speeds toward targets through ApproachValue pairs. Each frame
 * it moves the body and writes a beat matrix into the two wing animations it points to; those
 * apply it when their own frames animate. A random decision every quarter scaled second, and
 * leaving the area, set new targets and switch between flapping and gliding.
 */
#include "effects/objects3d/butterfly.h"

#include <cmath>

#include "base/random.h"
#include "document/factory.h"
#include "effects/particles/particle_system.h"

namespace {

const RegisterClass<DS_ButterflyConstructor, DS_ABObj_Constructor> kRegistration(
    GetConstructorRegistry(), u"DS_ButterflyConstructor", "butterflies");

constexpr float kBankDegrees = 25.0f;      // bank into a turn
constexpr float kTurnThreshold = 5.0f;     // degrees of heading still to turn before banking
constexpr float kTiltDegrees = 10.0f;      // the nose's fixed tilt
constexpr float kNoseLiftDegrees = 15.0f;  // extra tilt of a butterfly at standstill
constexpr float kBeatFactor = 7.0f;        // flapRate is stored divided by this
constexpr float kRiseRate = 100.0f;        // wings rise at 700 degrees per scaled second
constexpr float kFallRate = -160.0f;       // and fall at 1120
constexpr double kDecisionSeconds = 0.25;  // scaled seconds between random decisions

}  // namespace

// ApproachValue

void ApproachValue::Step(float dt) {
  // Once reached, current stays exactly at target.
  if (current == target)
    return;
  current += dt * rate;
  // Overshoot is clamped. Example: current 0, target 25, rate 100 and dt 0.3 give 30, clamped to
  // 25.
  if ((rate > 0.0f && current > target) || (rate < 0.0f && current < target))
    current = target;
}

void ApproachValue::SetTarget(float newTarget, float newRate) {
  if (newRate != 0.0f)
    rate = newRate;
  target = newTarget;
  // A new rate of 0 keeps the old magnitude; the sign always points toward the target. Example:
  // rate 350, current 90, target 0 gives −350.
  rate = current < target ? std::fabs(rate) : -std::fabs(rate);
}

// DS_ButterflyConstructor

DS_ButterflyConstructor::DS_ButterflyConstructor() {
  StoreWithoutNotify(mesh, FileLinkValue{u"common_res.dll", 69});
  // A model size of 100 gives scale 1 in ApplyModelSize.
  StoreWithoutNotify(modelSize, 100u);
  typeFlag = 1;
}

void DS_ButterflyConstructor::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParamWithoutNotify(stream, bodyTexture);
  ReadParamWithoutNotify(stream, bodyMesh);
  ReadParam(stream, auxValueA);
  ReadParam(stream, auxValueB);
  if (version >= 2) {
    stream.ReadFloat(wingScale);
    // Version 1 streams leave wingScale as it was; a non-finite stored value becomes 1.
    if (!std::isfinite(wingScale))
      wingScale = 1.0f;
  }
  DS_3D_Obj_Ctrl::ReadSection(stream);
}

void DS_ButterflyConstructor::Write(DS_IOF_Virtual& stream) const {
  // Fields are written in the order Read takes them.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "body texture", bodyTexture);
  WriteNamedParam(stream, "body mesh", bodyMesh);
  WriteNamedParam(stream, "aux value a", auxValueA);
  WriteNamedParam(stream, "aux value b", auxValueB);
  WriteNamedFloat(stream, "wing scale", wingScale);
  DS_3D_Obj_Ctrl::WriteSection(stream);
}

void DS_ButterflyConstructor::LoadMeshes(std::vector<MeshRecord>& meshes) {
  // Record 0 is the body and record 1 the wings; AttachInstances relies on this order.
  meshes.assign(2, MeshRecord{});
  LoadMeshRecord(meshes[0], bodyTexture, bodyMesh);
  LoadMeshRecord(meshes[1], texture, mesh);
  meshes[1].translucent = true;
}

void DS_ButterflyConstructor::AttachInstances(
    const std::vector<std::unique_ptr<InstanceNode>>& roots, std::vector<MeshRecord>& meshes) {
  // at() throws if LoadMeshes has not filled both records.
  MeshRecord& body = meshes.at(0);
  MeshRecord& wings = meshes.at(1);
  body.instances.clear();
  wings.instances.clear();
  body.instances.reserve(roots.size());
  wings.instances.reserve(2 * roots.size());
  for (const auto& root : roots) {
    // A root's children are its wing nodes, two per butterfly, hence the reserve of 2 × roots.
    wings.instances.insert(wings.instances.end(), root->children.begin(), root->children.end());
    body.instances.push_back(root.get());
  }
}

std::unique_ptr<InstanceNode> DS_ButterflyConstructor::CreateInstance() {
  auto root = std::make_unique<InstanceNode>();
  // Half size, turned 90 degrees about y.
  root->localMatrix =
      base::MatrixScaling(0.5f, 0.5f, 0.5f) * base::MatrixRotationY(DegreesToRadians(90.0f));
  auto left = std::make_unique<AC_ButterflyWing>();
  auto right = std::make_unique<AC_ButterflyWing>();
  // The wings' raw pointers are taken before ownership moves into the child nodes; they stay valid
  // while those nodes keep the animations.
  root->animation = std::make_unique<AC_Butterfly>(*this, left.get(), right.get());
  // The loop runs over pointers to the unique_ptrs so each can be moved from.
  for (auto* wing : {&left, &right}) {
    auto node = std::make_unique<InstanceNode>();
    node->localMatrix = base::MatrixScaling(wingScale, wingScale, wingScale);
    node->animation = std::move(*wing);
    root->AddChild(std::move(node));
  }
  return root;
}

std::unique_ptr<DS_3D_Obj_Ctrl> DS_ButterflyConstructor::Clone() const {
  return std::make_unique<DS_ButterflyConstructor>(*this);
}

// AC_ButterflyWing

void AC_ButterflyWing::Animate(DS_Frame& frame) {
  frame.worldMatrix = frame.localMatrix * wingMatrix;
  frame.winding = frontFlag;
}

// AC_Butterfly

AC_Butterfly::AC_Butterfly(DS_ButterflyConstructor& clone, AC_ButterflyWing* left,
                           AC_ButterflyWing* right)
    : properties(&clone),
      leftWing(left),
      rightWing(right),
      position(clone.RandomPointInArea()),
      tiltMatrix(base::MatrixRotationX(DegreesToRadians(kTiltDegrees))) {
  // A heading drawn in 0..360, with current and target equal, so no turn is pending.
  const auto h = static_cast<float>(ds_rand() / static_cast<double>(kRandMax) * 360.0);
  heading = {h, h, 350.0f};
  Bind(clone.modelSize, this, &AC_Butterfly::ApplyModelSize);
}

void AC_Butterfly::ApplyModelSize(unsigned int size) {
  const float s = static_cast<float>(size) / 100.0f;
  sizeMatrix = base::MatrixScaling(s, s, s);
}

void AC_Butterfly::Animate(DS_Frame& frame) {
  const float dt = properties->frameDelta;
  const base::Matrix headingMatrix = base::MatrixRotationY(DegreesToRadians(heading.current));
  base::Matrix w = headingMatrix * frame.localMatrix;

  // Bank into a turn that still has a way to go; level out once the bank is reached.
  const float turnLeft = heading.current - heading.target;
  if (turnLeft < -kTurnThreshold)
    bank.SetTarget(kBankDegrees, 0.0f);
  else if (turnLeft > kTurnThreshold)
    bank.SetTarget(-kBankDegrees, 0.0f);
  if (forwardSpeed.current < 100.0f) {
    // Example: speed 0 gives 15 degrees of lift, 50 gives 7.5, and 100 or more gives none.
    const float lift = kNoseLiftDegrees * (1.0f - forwardSpeed.current / 100.0f);
    w = base::MatrixRotationX(DegreesToRadians(lift)) * w;
  }
  w = tiltMatrix * w;
  w = base::MatrixRotationZ(DegreesToRadians(bank.current)) * w;
  // Once the bank is reached, it heads back to level.
  if (bank.current == bank.target)
    bank.SetTarget(0.0f, 0.0f);

  // Wing beat, and the body bobbing with it.
  flapAngle += dt * kBeatFactor * flapRate;
  if (flapAngle > flapMax)
    flapRate = kFallRate;
  if (flapAngle < flapMin)
    flapRate = kRiseRate;
  // The body bobs with the wings: a flapAngle of 45 lowers it by 3 units.
  w = base::MatrixTranslation(0.0f, flapAngle * -3.0f / 45.0f, 0.0f) * w;
  const base::Matrix beat = base::MatrixRotationZ(DegreesToRadians(flapAngle));
  leftWing->wingMatrix = beat;
  // The right wing is mirrored, and frontFlag picks each wing's winding by which side of 0 the
  // angle lies.
  rightWing->wingMatrix = beat * mirrorMatrix;
  leftWing->frontFlag = flapAngle > 0.0f ? 1 : 0;
  rightWing->frontFlag = flapAngle < 0.0f ? 1 : 0;

  // (forwardSpeed, 0, 0) turned by the heading gives the horizontal speed.
  const float vx = forwardSpeed.current * headingMatrix(0, 0);
  const float vy = verticalSpeed.current;
  position.x += dt * vx;
  position.y += dt * vy;
  position.z = 0.0f;
  w = w * base::MatrixTranslation(position.x, position.y, position.z);

  // The values are stepped after the matrix is built, so this frame's matrix uses their values
  // from before the step.
  verticalSpeed.Step(dt);
  bank.Step(dt);
  heading.Step(dt);
  forwardSpeed.Step(dt);

  const AreaPixels area = properties->GetArea();
  // Outside the area vertically, the butterfly switches mode and reverses its vertical speed.
  if (position.y < area.top) {
    requestedMode = 1;
    verticalSpeed.SetTarget(100.0f, 0.0f);
  } else if (position.y > area.bottom) {
    requestedMode = 0;
    verticalSpeed.SetTarget(-190.0f, 0.0f);
  }
  if (position.x < area.left) {
    // Outside the area horizontally, it turns to 0 or −180 at rate 350 and speeds up to 300.
    heading.SetTarget(0.0f, 350.0f);
    forwardSpeed.SetTarget(300.0f, 0.0f);
  } else if (position.x > area.right) {
    heading.SetTarget(-180.0f, 350.0f);
    forwardSpeed.SetTarget(300.0f, 0.0f);
  }

  // A pending mode change takes priority; the decision clock waits until it is done.
  if (mode != requestedMode)
    ChangeMode();
  else if (properties->scaledTime - lastDecision > kDecisionSeconds)
    Decide();

  frame.worldMatrix = sizeMatrix * w;
}

void AC_Butterfly::ChangeMode() {
  if (requestedMode == 1) {
    // Glide: the wings come down and stay low; the switch completes once they are there.
    flapMax = 0.0f;
    // Gliding holds the wings low; the switch completes only once the angle falls below half of
    // flapMin. Example: a rate of −160 then becomes −1.6.
    if (flapAngle < 0.5f * flapMin) {
      mode = 1;
      flapRate = -std::fabs(flapRate) / 100.0f;
    }
    return;
  }
  mode = 0;
  flapMax = -flapMin;
  // Slow flight beats at 160. Otherwise the rate is random up to speed/3 − 50: at speed 300, up to
  // 50.
  flapRate = forwardSpeed.current <= 20.0f
                 ? 160.0f
                 : RandomInRange(-160.0f, forwardSpeed.current / 3.0f - 50.0f);
}

void AC_Butterfly::Decide() {
  // Choices 3 and 4 both fall to default, so a turn attempt is twice as likely as each other
  // choice.
  const int choice = ds_rand() % 5;
  lastDecision = properties->scaledTime;
  switch (choice) {
    case 0:  // climb
      requestedMode = 0;
      verticalSpeed.SetTarget(RandomInRange(-190.0f, 0.0f), 0.0f);
      break;
    case 1:  // descend
      requestedMode = 1;
      verticalSpeed.SetTarget(RandomInRange(100.0f, 150.0f), 0.0f);
      break;
    case 2:
      requestedMode = 0;
      forwardSpeed.SetTarget(RandomInRange(-25.0f, 300.0f), 0.0f);
      break;
    default:  // turn, but only out of a finished turn in flapping flight
      if (mode == 0 && heading.current == heading.target) {
        const float rate = RandomInRange(50.0f, 350.0f);
        // The new target faces roughly 0 or roughly 180, each within ±25 degrees.
        if (ds_rand() & 1)
          heading.SetTarget(RandomInRange(-25.0f, 25.0f), rate);
        else
          heading.SetTarget(RandomInRange(155.0f, 205.0f), rate);
      }
      break;
  }
}
