/*
 * Reads, writes and runs one slide: an image layer and two lists of object constructors that
 * Prepare turns into live objects. The registration makes the class readable through the slide
 * registry, and Read fills the parameters, the layer and the constructor lists. Prepare must come
 * before Activate, FrameMove, Render and CollectDamage, which walk the live lists it builds.
 * Activate and Deactivate bracket the time the slide is current, and LayOut repeats Activate's
 * per-view part for the current view.
 */
#include "scene/slide_container.h"

#include <stdexcept>

namespace {

const RegisterClass<DS_SlideContainer, DS_SlideContainer> kRegistration(GetSlideRegistry(),
                                                                        u"DS_SlideContainer",
                                                                        "slide");

// The smallest size of a stored object, given to ReadListCount with each count.
constexpr size_t kMinimumObjectBytes = 4 + 4;  // an empty class name and a version

void ReadConstructorList(DS_IOF_Virtual& stream,
                         std::vector<std::unique_ptr<DS_ABObj_Constructor>>& list) {
  const int32_t count = ReadListCount(stream, "constructor", kMinimumObjectBytes);
  for (int32_t i = 0; i < count; ++i)
    list.push_back(ReadConstructor(stream));
}

void WriteObjectList(DS_IOF_Virtual& stream, const char* name,
                     const std::vector<SharedRef<DS_ABObj>>& objects) {
  ListSection section(stream, name, objects.size());
  for (const auto& object : objects)
    object->implementation()->Write(stream);
}

// Appends one live object per constructor, in list order, with the SharedRef taking the released
// object, then empties the constructor list, so a second call adds nothing.
void BuildObjects(std::vector<std::unique_ptr<DS_ABObj_Constructor>>& constructors,
                  std::vector<SharedRef<DS_ABObj>>& objects) {
  for (const auto& constructor : constructors) {
    objects.emplace_back(constructor->CreateObject().release());
  }
  constructors.clear();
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
  // A version 1 stream has no second list, so secondConstructors keeps whatever it already held.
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
  // After Prepare the constructor lists are empty, so the live objects write themselves under the
  // same section names in their place.
  if (prepared_) {
    WriteObjectList(stream, "first constructors", firstObjects);
    WriteObjectList(stream, "second constructors", secondObjects);
  } else {
    WriteConstructorList(stream, "first constructors", firstConstructors);
    WriteConstructorList(stream, "second constructors", secondConstructors);
  }
}

void DS_SlideContainer::Prepare() {
  layer->Prepare();
  // A 1 by 1 render size holds until Activate or LayOut sizes the layer to a back buffer.
  layer->SetSize(1, 1);
  BuildObjects(firstConstructors, firstObjects);
  BuildObjects(secondConstructors, secondObjects);
  prepared_ = true;
}

void DS_SlideContainer::Activate() {
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  // A zero-width back buffer keeps the layer's previous size.
  if (backBuffer.width != 0)
    layer->SetSize(backBuffer.width, backBuffer.height);
  layer->ActivateCamera();
  for (const auto& object : firstObjects)
    object->implementation()->OnActivate();
  layer->OnResetDevice();
  for (const auto& object : secondObjects)
    object->SetActive(true);
}

void DS_SlideContainer::LayOut() {
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  if (backBuffer.width != 0)
    layer->SetSize(backBuffer.width, backBuffer.height);
  layer->OnResetDevice();
}

void DS_SlideContainer::Deactivate() {
  for (const auto& object : secondObjects)
    object->SetActive(false);
  layer->ForgetPictureDrawn();
}

// The layer moves before the objects and MoveAfterObjects after them, so each keeps its place in
// the frame's sequence of random draws.
void DS_SlideContainer::FrameMove(double seconds) {
  layer->FrameMove(seconds);
  for (const auto& object : firstObjects)
    object->FrameMove(seconds);
  for (const auto& object : secondObjects)
    object->FrameMove(seconds);
  layer->MoveAfterObjects(seconds);
}

void DS_SlideContainer::Render() {
  layer->RenderWithObjects(firstObjects);
}

void DS_SlideContainer::CollectDamage(std::vector<Damage>& out) const {
  // The layer's own damage is added only when it covers everything or has a non-empty rectangle,
  // while each first object's damage is appended whatever it holds.
  if (const Damage own = layer->ChangedArea(); own.everything || !own.rect.Empty())
    out.push_back(own);
  for (const auto& object : firstObjects)
    out.push_back(object->ChangedArea(*layer));
}

void DS_SlideContainer::OnLostDevice() {
  layer->OnLostDevice();
}

double DS_SlideContainer::TotalDuration() const {
  // Each term is double before the sum, so the unsigned values cannot wrap: the defaults give 1 +
  // 10 + 1 = 12 seconds.
  return static_cast<double>(fadeIn.value()) + display.value() + fadeOut.value();
}
