#include "scene/slide_container.h"

#include <stdexcept>

namespace {

const RegisterClass<DS_SlideContainer, DS_SlideContainer> kRegistration(GetSlideRegistry(),
                                                                        u"DS_SlideContainer");

constexpr size_t kMinimumObjectBytes = 4 + 4;  // an empty class name and a version

void ReadConstructorList(DS_IOF_Virtual& stream,
                         std::vector<std::unique_ptr<DS_ABObj_Constructor>>& list) {
  const int32_t count = ReadListCount(stream, "constructor", kMinimumObjectBytes);
  for (int32_t i = 0; i < count; ++i)
    list.push_back(ReadConstructor(stream));
}

void WriteConstructorList(DS_IOF_Virtual& stream, const char* name,
                          const std::vector<std::unique_ptr<DS_ABObj_Constructor>>& list) {
  ListSection section(stream, name, list.size());
  for (const auto& constructor : list)
    constructor->Write(stream);
}

}  // namespace

ClassRegistry<DS_SlideContainer>& GetSlideRegistry() {
  static ClassRegistry<DS_SlideContainer> registry;
  return registry;
}

std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& stream) {
  return ReadFromRegistry(GetSlideRegistry(), stream, "slide");
}

void DS_SlideContainer::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParamWithoutNotify(stream, fadeIn);
  ReadParamWithoutNotify(stream, fadeOut);
  ReadParamWithoutNotify(stream, display);
  ReadParamWithoutNotify(stream, reserved);
  ReadParam(stream, name);
  layer.Reset(ReadLayer(stream).release());
  ReadConstructorList(stream, firstConstructors);
  if (version >= 2)
    ReadConstructorList(stream, secondConstructors);
}

void DS_SlideContainer::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "fade-in", fadeIn);
  WriteNamedParam(stream, "fade-out", fadeOut);
  WriteNamedParam(stream, "display", display);
  WriteNamedParam(stream, "reserved", reserved);
  WriteNamedParam(stream, "name", name);
  // Every stored slide has a layer; a slide without one cannot be written.
  if (!layer)
    throw std::logic_error("a slide without an image layer cannot be written");
  layer->Write(stream);
  WriteConstructorList(stream, "first constructors", firstConstructors);
  WriteConstructorList(stream, "second constructors", secondConstructors);
}
