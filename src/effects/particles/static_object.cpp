/*
 * Registers the three static sprite constructors under their class names and turns each into a
 * placed sprite-array object. The records nest: the flower and discharge records each wrap a full
 * static-object record. That record holds the rectangle and rotation, then the shared sprite
 * record. InitSprite places the sprite at the rectangle's point and builds the rotation matrix
 * that the flower's per-frame sway reuses. It then widens the rectangle to the turned sprite's
 * extent. The discharge family differs only in how it picks the next strip frame.
 */
#include "effects/particles/static_object.h"

#include <cmath>

#include "base/random.h"
#include "document/factory.h"
#include "effects/particles/sprite_math.h"

using namespace particles_detail;

namespace {

const RegisterClass<DS_StatObjConstructor, DS_ABObj_Constructor> kStatObj(
    GetConstructorRegistry(), u"DS_StatObjConstructor", "sprite");
const RegisterClass<DS_FlowerConstructor, DS_ABObj_Constructor> kFlower(GetConstructorRegistry(),
                                                                        u"DS_FlowerConstructor", "flower");
const RegisterClass<DS_DischargeConstructor, DS_ABObj_Constructor> kDischarge(
    GetConstructorRegistry(), u"DS_DischargeConstructor", "discharge");

constexpr int32_t kHighlightPlaced = 1;

}  // namespace

// DS_StatObjConstructor

std::unique_ptr<DS_ABObj> DS_StatObjConstructor::CreateObject() const {
  // This method is const, so it works on a copy of the most derived type. Centring and legacy
  // conversion change only the clone; the constructor keeps its legacy references and still writes
  // them through LegacyLink.
  std::unique_ptr<DS_ParticleSystemCtrl> clone = Clone();
  auto& placed = static_cast<DS_StatObjConstructor&>(*clone);
  if (placed.flag == 0) {
    // E.g. a 640 x 480 picture puts (x, y) at (320, 240); setting flag to 1 prevents a second
    // centring.
    const PictureSize picture = PublishedPictureSize();
    SetValue(placed.objectRect.x, static_cast<int>(picture.width) / 2, nullptr);
    SetValue(placed.objectRect.y, static_cast<int>(picture.height) / 2, nullptr);
    placed.flag = 1;
  }
  clone->ConvertLegacyTextures();
  auto object = std::make_unique<DS_SpriteArrayObj>(std::move(clone));
  object->SetHighlightFlags(kHighlightPlaced);
  return object;
}

void DS_StatObjConstructor::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParam(stream, objectRect);
  ReadParam(stream, rotation);
  if (version == 1) {
    ReadParam(stream, flipVertical);
    ReadParam(stream, flipHorizontal);
  }
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_StatObjConstructor::ReadSection(DS_IOF_Virtual& stream) {
  // Reads the header itself and passes its version to Read; the flower and discharge records reach
  // their nested static-object record this way.
  const ClassHeader header = ReadClassHeader(stream);
  Read(stream, header.version);
}

void DS_StatObjConstructor::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, DS_StatObjConstructor::kClassName,
                        DS_StatObjConstructor::kVersion);
  WriteNamedParam(stream, "object rect", objectRect);
  WriteNamedParam(stream, "rotation", rotation);
  DS_BaseSpriteProp::WriteSection(stream);
}

QuadCorners DS_StatObjConstructor::GetAreaQuad() const {
  return RectangleCorners(static_cast<float>(objectRect.left.value()),
                          static_cast<float>(objectRect.top.value()),
                          static_cast<float>(objectRect.right.value()),
                          static_cast<float>(objectRect.bottom.value()));
}

bool DS_StatObjConstructor::HitTest(float x, float y) const {
  return static_cast<float>(objectRect.left.value()) <= x &&
         x < static_cast<float>(objectRect.right.value()) &&
         static_cast<float>(objectRect.top.value()) <= y &&
         y < static_cast<float>(objectRect.bottom.value());
}

void DS_StatObjConstructor::InitSprite(Sprite& sprite) {
  // The edges below are rebuilt from this point at every launch, so the rectangle tracks the
  // latest sprite size and rotation.
  const float x = static_cast<float>(objectRect.x.value());
  const float y = static_cast<float>(objectRect.y.value());
  sprite.position = {x, y, 0.0f};
  // The extent below reads sprite.halfWidth and halfHeight after this call.
  SetSpriteSize(*this, sprite, static_cast<float>(spriteSize.value()));
  UpdateSpriteColour(*this, sprite);
  // Stored in the member because DS_FlowerConstructor::UpdateSprite turns its sheared axis with
  // it, so InitSprite has to run before the first sway.
  rotationMatrix_ = base::MatrixRotationZ(-Radians(static_cast<float>(rotation.value())));
  sprite.xAxis = TurnedBy({1.0f, 0.0f, 0.0f}, rotationMatrix_);
  sprite.yAxis = TurnedBy({0.0f, 1.0f, 0.0f}, rotationMatrix_);
  // Half-extents of the turned sprite along x and y. E.g. halfWidth 10 and halfHeight 5 at (100,
  // 50): rotation 0 gives edges 90, 110, 45, 55; rotation 90 swaps the axes and gives 95, 105, 40,
  // 60.
  const float ex = std::fabs(sprite.xAxis.x * sprite.halfWidth) +
                   std::fabs(sprite.yAxis.x * sprite.halfHeight);
  const float ey = std::fabs(sprite.yAxis.y * sprite.halfHeight) +
                   std::fabs(sprite.xAxis.y * sprite.halfWidth);
  // static_cast<int> truncates toward zero, so 89.7 becomes 89 and -0.5 becomes 0.
  SetValue(objectRect.left, static_cast<int>(x - ex), nullptr);
  SetValue(objectRect.right, static_cast<int>(x + ex), nullptr);
  SetValue(objectRect.top, static_cast<int>(y - ey), nullptr);
  SetValue(objectRect.bottom, static_cast<int>(y + ey), nullptr);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_StatObjConstructor::Clone() const {
  return std::make_unique<DS_StatObjConstructor>(*this);
}

// DS_FlowerConstructor

void DS_FlowerConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // The amplitude comes before the nested static-object record, which carries its own header.
  ReadFiniteFloat(stream, swayAmplitude, "sway amplitude");
  DS_StatObjConstructor::ReadSection(stream);
}

void DS_FlowerConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedFloat(stream, "sway amplitude", swayAmplitude);
  DS_StatObjConstructor::WriteSection(stream);
}

void DS_FlowerConstructor::UpdateSprite(Sprite& sprite) {
  // Every flower has phase velocity.y = 0: they all sway together.
  const auto wave = static_cast<float>(std::sin(scaledTime + sprite.velocity.y));
  // ShearFactor(180 - angle) equals ShearFactor(90 - wave x amplitude). With amplitude 1.5 and
  // wave 1 the complement is 88.5 degrees and k = 1/tan(88.5) is about 0.026; at wave 0 the
  // complement is 90 and k is about 0.
  const float angle = wave * swayAmplitude + 90.0f;
  const float k = ShearFactor(180.0f - angle);
  // Only yAxis takes the shear, turned by the launch rotation; xAxis stays as InitSprite set it.
  sprite.yAxis = TurnedBy({k, 1.0f, 0.0f}, rotationMatrix_);
  // The centre moves back along xAxis by halfHeight x k. This cancels the k x halfHeight x xAxis
  // that the sheared yAxis adds at the lower edge. With halfHeight 20 and k 0.026 the shift is
  // about 0.52 pixels.
  const float lean = sprite.halfHeight * k;
  sprite.position.x = static_cast<float>(objectRect.x.value()) - sprite.xAxis.x * lean;
  sprite.position.y = static_cast<float>(objectRect.y.value()) - sprite.xAxis.y * lean;
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_FlowerConstructor::Clone() const {
  return std::make_unique<DS_FlowerConstructor>(*this);
}

// DS_DischargeConstructor

void DS_DischargeConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  DS_StatObjConstructor::ReadSection(stream);
}

void DS_DischargeConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_StatObjConstructor::WriteSection(stream);
}

uint32_t DS_DischargeConstructor::NextFrame(uint32_t index) const {
  // This also covers frameCount 0, where the modulo below would otherwise divide by zero.
  if (frameCount < 2)
    return 0;
  uint32_t frame = index;
  // frame starts equal to index, so at least one draw happens. E.g. with 3 frames and index 1,
  // draws repeat until 0 or 2 comes up; an index at or above frameCount ends after one draw.
  while (frame == index)
    frame = static_cast<uint32_t>(ds_rand()) % frameCount;
  return frame;
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_DischargeConstructor::Clone() const {
  return std::make_unique<DS_DischargeConstructor>(*this);
}
