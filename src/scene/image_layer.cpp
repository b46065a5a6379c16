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
  ReadParamWithoutNotify(stream, enabled);
  ReadParam(stream, zoom);
  ReadParam(stream, speed);
}

void DSM_Camera::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "enabled", enabled);
  WriteNamedParam(stream, "zoom", zoom);
  WriteNamedParam(stream, "speed", speed);
}

void DS_2D_Light::Read(DS_IOF_Virtual& stream, int32_t version) {
  if (version >= 2)
    ReadParamWithoutNotify(stream, picture);
  if (version >= 3) {
    // The stored camera is read whole; its values then reach the layer's camera with
    // notification, so that everything bound to the camera follows them.
    const ClassHeader header = ReadClassHeader(stream);
    DSM_Camera stored;
    stored.Read(stream, header.version);
    SetValue(camera.enabled, stored.enabled.value(), nullptr);
    SetValue(camera.zoom, stored.zoom.value(), nullptr);
    SetValue(camera.speed, stored.speed.value(), nullptr);
  }
}

void DS_2D_Light::ReadBaseSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  DS_2D_Light::Read(stream, header.version);
}

void DS_2D_Light::WriteFields(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "picture", picture);
  camera.Write(stream);
}

void DS_2D_Light::Write(DS_IOF_Virtual& stream) const {
  WriteFields(stream);
}
