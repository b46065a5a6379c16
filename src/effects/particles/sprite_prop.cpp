/*
 * Reads and writes the shared sprite record across its stored versions, and turns version-1
 * texture references into ordinary image links. ReadSection branches on the stored version, capped
 * at the current one. WriteSection always writes the current layout; when the texture link is
 * still empty it writes a link made from the first legacy frame instead. ConvertLegacyTextures
 * makes the same substitution once, through the resource store if one is installed, and then drops
 * the legacy references. InitSprite and UpdateSprite are empty hooks for the families.
 */
#include "effects/particles/sprite_prop.h"

#include <algorithm>
#include <cmath>

#include "document/resource_store.h"

namespace {

constexpr size_t kMinimumResourceLinkBytes = 4 + 4 + 4 + 4;  // id, empty library, size, name
constexpr size_t kFloatBytes = 4;

void ReadLegacyReferences(DS_IOF_Virtual& stream, std::vector<ResourceLink>& frames,
                          std::optional<ResourceLink>& overlay) {
  // ReadListCount is given the fewest bytes one record takes; the vector is then sized to the
  // count and each record is read in place.
  const int32_t count = ReadListCount(stream, "legacy frame", kMinimumResourceLinkBytes);
  frames.resize(static_cast<size_t>(count));
  for (ResourceLink& record : frames)
    stream.ReadResourceLink(record);
  // One more record follows the frames for the overlay; a record equal to a default ResourceLink
  // means there is no overlay, so the optional stays empty.
  ResourceLink record;
  stream.ReadResourceLink(record);
  overlay.reset();
  if (record != ResourceLink{})
    overlay = std::move(record);
}

void ReadLegacyTimes(DS_IOF_Virtual& stream, std::vector<float>& times) {
  const int32_t count = ReadListCount(stream, "legacy frame time", kFloatBytes);
  times.resize(static_cast<size_t>(count));
  for (float& time : times)
    stream.ReadFloat(time);
}

void SetLink(DS_ImageFileLink& link, const FileLinkValue& value) {
  SetValue(link, value, nullptr);
}

FileLinkValue ConvertedLink(const ResourceLink& record) {
  if (DS_DocResManager* store = GetResourceStore())
    return store->RegisterImage(record);
  return LegacyLink(record);
}

}  // namespace

FileLinkValue LegacyLink(const ResourceLink& record) {
  // A library record with no inline data points at its library entry by id; any other record,
  // including one with inline data, falls back to its name with id 0.
  if (!record.library.empty() && record.data.empty())
    return {record.library, static_cast<int64_t>(record.id)};
  return {record.name, 0};
}

void DS_BaseSpriteProp::ReadSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  // A newer file is read with the version-6 layout.
  const int32_t version = std::min(header.version, kVersion);
  // The nested DS_ViewObjCtrl record comes first; for versions 1 and 2 the speed read just below
  // overwrites the one that record set.
  DS_ViewObjCtrl::ReadSection(stream);
  ReadParam(stream, count);
  if (version <= 2)
    ReadParam(stream, speed);
  ReadParam(stream, spriteSize);
  ReadParam(stream, transparency);
  ReadParam(stream, additive);
  ReadParam(stream, color);
  stream.ReadFloat(blinkSpeed);
  stream.ReadFloat(blinkMin);
  stream.ReadFloat(blinkMax);
  stream.ReadFloat(scaleMin);
  stream.ReadFloat(scaleMax);
  // Version 1 stores frame and overlay resource records in place of the two image links.
  if (version == 1) {
    ReadLegacyReferences(stream, legacyFrames, legacyOverlay);
  } else {
    ReadParam(stream, texture);
    ReadParam(stream, overlayTexture);
  }
  stream.ReadUInt(auxCount);
  stream.ReadFloat(auxRate);
  stream.ReadUInt(frameCount);
  stream.ReadFloat(framesPerSecond);
  stream.ReadByte(animateFrames);
  // Version 1 ends with the frame times, so the texture source, flips and static geometry keep
  // their defaults.
  if (version == 1) {
    ReadLegacyTimes(stream, legacyFrameTimes);
    return;
  }
  // Each later version appends fields: version 4 the texture source, 5 the two flips, 6 static
  // geometry.
  if (version >= 4)
    stream.ReadInt(textureSource);
  if (version >= 5) {
    ReadParam(stream, flipVertical);
    ReadParam(stream, flipHorizontal);
  }
  if (version >= 6)
    ReadParam(stream, staticGeometry);
}

void DS_BaseSpriteProp::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  DS_ViewObjCtrl::WriteSection(stream);
  WriteNamedParam(stream, "count", count);
  WriteNamedParam(stream, "sprite size", spriteSize);
  WriteNamedParam(stream, "transparency", transparency);
  WriteNamedParam(stream, "additive", additive);
  WriteNamedParam(stream, "color", color);
  WriteNamedFloat(stream, "blink speed", blinkSpeed);
  WriteNamedFloat(stream, "blink min", blinkMin);
  WriteNamedFloat(stream, "blink max", blinkMax);
  WriteNamedFloat(stream, "scale min", scaleMin);
  WriteNamedFloat(stream, "scale max", scaleMax);
  FileLinkValue textureLink = texture.value();
  FileLinkValue overlayLink = overlayTexture.value();
  // A version-1 constructor that has not been converted has an empty texture link. Only its first
  // legacy frame and its overlay are written, so further frames and legacyFrameTimes are not
  // stored.
  if (textureLink == FileLinkValue{} && !legacyFrames.empty()) {
    textureLink = LegacyLink(legacyFrames.front());
    if (legacyOverlay)
      overlayLink = LegacyLink(*legacyOverlay);
  }
  stream.NameNext("texture");
  WriteLinkValue(stream, textureLink);
  stream.NameNext("overlay texture");
  WriteLinkValue(stream, overlayLink);
  WriteNamedUInt(stream, "aux count", auxCount);
  WriteNamedFloat(stream, "aux rate", auxRate);
  WriteNamedUInt(stream, "frame count", frameCount);
  WriteNamedFloat(stream, "frames per second", framesPerSecond);
  WriteNamedByte(stream, "animate frames", animateFrames);
  WriteNamedInt(stream, "texture source", textureSource);
  WriteNamedParam(stream, "flip vertical", flipVertical);
  WriteNamedParam(stream, "flip horizontal", flipHorizontal);
  WriteNamedParam(stream, "static geometry", staticGeometry);
}

void DS_BaseSpriteProp::InitSprite(Sprite&) {}
void DS_BaseSpriteProp::UpdateSprite(Sprite&) {}

uint32_t DS_BaseSpriteProp::NextFrame(uint32_t index) const {
  // StripFrames keeps the divisor at least 1; with 4 frames, index 3 gives 0.
  return (index + 1) % StripFrames();
}

uint8_t DS_BaseSpriteProp::opacity() const {
  // E.g. transparency 40: 255 - 102 = 153.
  const float value = static_cast<float>(transparency.value()) * -2.55f + 255.0f;
  return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

void DS_BaseSpriteProp::ConvertLegacyTextures() {
  if (!HasPendingLegacyTextures())
    return;
  // A texture link that is already set wins, and the legacy references are then dropped
  // unconverted.
  if (texture.value() == FileLinkValue{} && !legacyFrames.empty()) {
    SetLink(texture, ConvertedLink(legacyFrames.front()));
    if (legacyOverlay)
      SetLink(overlayTexture, ConvertedLink(*legacyOverlay));
  }
  // Cleared in every case so HasPendingLegacyTextures turns false; legacyFrameTimes is left as
  // read.
  legacyFrames.clear();
  legacyOverlay.reset();
}
