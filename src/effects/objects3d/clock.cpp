/*
 * Registers the clock constructor under "clock" and builds each clock as a dial root animated by
 * AC_Static with an hour and a minute hand child, each animated by AC_ClockArrow. The
 * constructor's dialRect is shared state: AC_Static rewrites its four edges whenever the model
 * size or the rectangle changes, and GetAreaQuad and HitTest read those edges back. LoadMeshes
 * must run before AttachInstances or ReloadDial can use the records. Hands read the local time
 * every frame through a replaceable function pointer.
 */
#include "effects/objects3d/clock.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

#include "document/factory.h"
#include "render/picture_size.h"

namespace {

const RegisterClass<DS_ClockConstructor, DS_ABObj_Constructor> kRegistration(
    GetConstructorRegistry(), u"DS_ClockConstructor", "clock");

constexpr uint32_t kDefaultSize = 400;  // picture pixels
constexpr float kQuarterTurn = 1.5707964f;
constexpr double kPi = 3.1415927f;  // float pi, widened, as the angles are converted

// Uses POSIX localtime_r; on failure `out` is left untouched and false is returned.
bool SystemLocalTime(ClockTime& out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local))
    return false;
  out = {local.tm_hour, local.tm_min, local.tm_sec};
  return true;
}

// A function-local static, so the default source is set on first use whatever the static
// initialisation order.
LocalTimeSource& CurrentSource() {
  static LocalTimeSource source = &SystemLocalTime;
  return source;
}

// An edge of the square: the centre plus or minus half the size, kept in int32.
int32_t Edge(int32_t centre, int64_t offset) {
  // Widened to 64 bits so centre ± half cannot overflow; centre 2147483600 plus 200 clamps to
  // INT32_MAX.
  const int64_t edge = static_cast<int64_t>(centre) + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(edge, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void SetLocalTimeSource(LocalTimeSource source) {
  CurrentSource() = source ? source : &SystemLocalTime;
}

bool ReadLocalTime(ClockTime& out) {
  return CurrentSource()(out);
}

// DS_ClockConstructor

DS_ClockConstructor::DS_ClockConstructor() {
  StoreWithoutNotify(texture, FileLinkValue{u"common_res.dll", 71});
  StoreWithoutNotify(mesh, FileLinkValue{u"common_res.dll", 70});
  StoreWithoutNotify(modelSize, kDefaultSize);
  const PictureSize picture = PublishedPictureSize();
  // A 1920 × 1080 picture gives the centre (960, 540).
  StoreWithoutNotify(dialRect.x, static_cast<int>(static_cast<uint32_t>(picture.width) / 2));
  StoreWithoutNotify(dialRect.y, static_cast<int>(static_cast<uint32_t>(picture.height) / 2));
  // The binding calls back into `this`, which is why the copy constructor binds again instead of
  // sharing it.
  Bind2(texture, this, &DS_ClockConstructor::ReloadDial);
}

DS_ClockConstructor::DS_ClockConstructor(const DS_ClockConstructor& other)
    : DS_3D_Obj_Ctrl(other), dialRect(other.dialRect), handsTexture(other.handsTexture) {
  Bind2(texture, this, &DS_ClockConstructor::ReloadDial);
}

void DS_ClockConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParam(stream, dialRect);
  ReadParamWithoutNotify(stream, handsTexture);
  DS_3D_Obj_Ctrl::ReadSection(stream);
}

void DS_ClockConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "dial rect", dialRect);
  WriteNamedParam(stream, "hands texture", handsTexture);
  DS_3D_Obj_Ctrl::WriteSection(stream);
}

void DS_ClockConstructor::LoadMeshes(std::vector<MeshRecord>& meshes) {
  // Replaces any earlier records with two fresh ones.
  meshes.assign(2, MeshRecord{});
  LoadMeshRecord(meshes[0], texture, mesh);
  LoadMeshRecord(meshes[1], handsTexture, mesh);
  meshes[0].translucent = true;
  meshes[1].translucent = true;
  // The caller's vector must stay alive as long as the texture can change, since ReloadDial writes
  // through this pointer.
  meshRecords = &meshes;
}

void DS_ClockConstructor::ReloadDial() {
  if (meshRecords && !meshRecords->empty())
    LoadMeshRecord(meshRecords->front(), texture, mesh);
}

void DS_ClockConstructor::AttachInstances(const std::vector<std::unique_ptr<InstanceNode>>& roots,
                                          std::vector<MeshRecord>& meshes) {
  // at() throws if LoadMeshes has not filled both records.
  MeshRecord& dials = meshes.at(0);
  MeshRecord& hands = meshes.at(1);
  dials.instances.clear();
  hands.instances.clear();
  dials.instances.reserve(roots.size());
  hands.instances.reserve(2 * roots.size());
  for (const auto& root : roots)
    dials.instances.push_back(root.get());
  // Each root's hands go before those of the roots before it: the newest clock's first.
  for (auto root = roots.rbegin(); root != roots.rend(); ++root)
    hands.instances.insert(hands.instances.end(), (*root)->children.begin(),
                           (*root)->children.end());
}

std::unique_ptr<InstanceNode> DS_ClockConstructor::CreateInstance() {
  auto root = std::make_unique<InstanceNode>();
  // Face up towards the viewer: model +z becomes the top of the picture, model y depth.
  root->localMatrix =
      base::MatrixScaling(0.01f, 0.01f, 0.01f) * base::MatrixRotationX(kQuarterTurn);
  // AC_Static binds to this constructor's modelSize and dialRect, so the constructor must outlive
  // the instance.
  root->animation = std::make_unique<AC_Static>(*this);
  // A hand is the model squeezed to a sliver and pushed towards 12 o'clock.
  struct Hand {
    bool hour;
    float length;   // share of the model's length
    float forward;  // model units towards 12 o'clock
  };
  // Hour first, so each root's children are hour then minute; the hour hand is shorter and sits
  // less far forward.
  for (const Hand hand : {Hand{true, 0.3f, 10.0f}, Hand{false, 0.38f, 13.0f}}) {
    auto node = std::make_unique<InstanceNode>();
    // Scaling comes before the unscaled translation: the hour hand's ±15 units of depth become -5
    // to 25, which is mostly towards 12 o'clock.
    node->localMatrix = base::MatrixScaling(0.01f, 1.0f, hand.length) *
                        base::MatrixTranslation(0.0f, 0.0f, hand.forward);
    node->animation = std::make_unique<AC_ClockArrow>(hand.hour);
    root->AddChild(std::move(node));
  }
  return root;
}

int DS_ClockConstructor::HighlightMode(int) const {
  // The flag is ignored.
  return 1;
}

std::unique_ptr<DS_3D_Obj_Ctrl> DS_ClockConstructor::Clone() const {
  return std::make_unique<DS_ClockConstructor>(*this);
}

QuadCorners DS_ClockConstructor::GetAreaQuad() const {
  // Built from the stored edges, not from the centre and size.
  return RectangleCorners(
      static_cast<float>(dialRect.left.value()), static_cast<float>(dialRect.top.value()),
      static_cast<float>(dialRect.right.value()), static_cast<float>(dialRect.bottom.value()));
}

bool DS_ClockConstructor::HitTest(float x, float y) const {
  return static_cast<float>(dialRect.left.value()) <= x &&
         x <= static_cast<float>(dialRect.right.value()) &&
         static_cast<float>(dialRect.top.value()) <= y &&
         y <= static_cast<float>(dialRect.bottom.value());
}

// AC_Static

AC_Static::AC_Static(DS_ClockConstructor& owner) : clock(&owner) {
  // Size changes reach ApplyModelSize, and any dialRect change reaches RecentreDial.
  Bind(clock->modelSize, this, &AC_Static::ApplyModelSize);
  Bind2(clock->dialRect, this, &AC_Static::RecentreDial);
  translationMatrix = base::MatrixTranslation(static_cast<float>(clock->dialRect.x.value()),
                                              static_cast<float>(clock->dialRect.y.value()), 0.0f);
}

void AC_Static::SquareAroundCentre(unsigned int size) {
  // Integer halving: size 401 gives half 200, so the square is 400 wide.
  const int64_t half = size / 2;
  MediaRectangle& square = clock->dialRect;
  // Stored without notification, so writing the edges does not set off the dialRect binding that
  // leads back here.
  StoreWithoutNotify(square.left, Edge(square.x.value(), -half));
  StoreWithoutNotify(square.right, Edge(square.x.value(), half));
  StoreWithoutNotify(square.top, Edge(square.y.value(), -half));
  StoreWithoutNotify(square.bottom, Edge(square.y.value(), half));
}

void AC_Static::ApplyModelSize(unsigned int size) {
  SquareAroundCentre(size);
  const auto s = static_cast<float>(size);
  // Combined with the root's 0.01 scale, a 100-unit model at size 400 is 400 pixels wide, matching
  // the square.
  scaleMatrix = base::MatrixScaling(s, s, s);
}

void AC_Static::RecentreDial() {
  // The edges are derived again from the current centre and model size, so moving x or y drags the
  // whole square.
  SquareAroundCentre(clock->modelSize.value());
  translationMatrix = base::MatrixTranslation(static_cast<float>(clock->dialRect.x.value()),
                                              static_cast<float>(clock->dialRect.y.value()), 0.0f);
}

void AC_Static::Animate(DS_Frame& frame) {
  // Tilt and 0.01 scale, then the picture size, then the move to the dial centre.
  frame.worldMatrix = frame.localMatrix * scaleMatrix * translationMatrix;
}

// AC_ClockArrow

float AC_ClockArrow::HourDegrees(const ClockTime& time) {
  // 30° per hour, and the minutes advance the hand; seconds are ignored. At 15:30 the angle is (3
  // + 0.5) × 30 = 105°.
  return static_cast<float>((time.hour % 12 + time.minute / 60.0) * 30.0);
}

float AC_ClockArrow::MinuteDegrees(const ClockTime& time) {
  // 6° per minute; at 10:20:30 the angle is 20.5 × 6 = 123°.
  return static_cast<float>((time.second / 60.0 + time.minute) * 6.0);
}

void AC_ClockArrow::Animate(DS_Frame& frame) {
  ClockTime now;
  if (ReadLocalTime(now)) {
    const double degrees = hourHand ? HourDegrees(now) : MinuteDegrees(now);
    // (d + d)·π / 360 equals d·π / 180, so 105° becomes about 1.833 radians.
    angle = static_cast<float>((degrees + degrees) * kPi / 360.0);
  }
  // The hand's squeeze and offset come first, so the rotation about model y turns it around the
  // dial centre.
  frame.worldMatrix = frame.localMatrix * base::MatrixRotationY(angle);
}
