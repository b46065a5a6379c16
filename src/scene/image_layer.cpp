#include "scene/image_layer.h"

namespace {
const RegisterClass<DS_2D_Light, DS_2D_Light> kRegistration(GetLayerRegistry(), u"DS_2D_Light");
}

ClassRegistry<DS_2D_Light>& GetLayerRegistry() {
  static ClassRegistry<DS_2D_Light> registry;
  return registry;
}

std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream) {
  return ReadFromRegistry(GetLayerRegistry(), stream, "image layer");
}

void DSM_Camera::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  stream.ReadInt(enabled);
  stream.ReadUInt(zoom);
  stream.ReadUInt(speed);
}

void DSM_Camera::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedInt(stream, "enabled", enabled);
  WriteNamedUInt(stream, "zoom", zoom);
  WriteNamedUInt(stream, "speed", speed);
}

void DS_2D_Light::Read(DS_IOF_Virtual& stream, int32_t version) {
  if (version >= 2)
    ReadLinkValue(stream, picture);
  if (version >= 3) {
    const ClassHeader header = ReadClassHeader(stream);
    camera.Read(stream, header.version);
  }
}

void DS_2D_Light::ReadBaseSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  DS_2D_Light::Read(stream, header.version);
}

void DS_2D_Light::WriteFields(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteLinkValue(stream, "picture", picture);
  camera.Write(stream);
}

void DS_2D_Light::Write(DS_IOF_Virtual& stream) const {
  WriteFields(stream);
}
