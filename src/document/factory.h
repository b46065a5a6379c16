#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/ds_string.h"
#include "base/format_error.h"
#include "document/ab_obj.h"
#include "document/stream.h"

// Class names become objects through three registries (image layers, slides,
// constructors). Each maps an exact, case-sensitive class name to a reader that lives for
// the whole process. A stored class T is readable when it provides
//   void Read(DS_IOF_Virtual& stream, int32_t version)
// which reads its fields for the stored version and then its base sections.

// Reads one object of family B for a stored version. A reader also makes a freshly
// constructed object and carries the class's short type name (for example "water"): the
// scene source (authoring/scene_source.h) takes a class's field names and defaults
// from what such an object writes, so a class needs no schema of its own.
template <class B>
class IOF_Virtual_ReaderII {
 public:
  explicit IOF_Virtual_ReaderII(const char* typeName = "") : typeName_(typeName) {}
  virtual ~IOF_Virtual_ReaderII() = default;
  virtual std::unique_ptr<B> Create(DS_IOF_Virtual& stream, int32_t version) const = 0;
  virtual std::unique_ptr<B> CreateDefault() const = 0;
  const char* typeName() const { return typeName_; }

 private:
  const char* typeName_;
};

template <class T, class B>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<B> {
 public:
  using IOF_Virtual_ReaderII<B>::IOF_Virtual_ReaderII;
  std::unique_ptr<B> Create(DS_IOF_Virtual& stream, int32_t version) const override {
    auto object = std::make_unique<T>();
    object->Read(stream, version);
    return object;
  }
  std::unique_ptr<B> CreateDefault() const override { return std::make_unique<T>(); }
};

using IOF_Virtual_Reader = IOF_Virtual_ReaderII<DS_ABObj_Constructor>;
template <class T>
using IOF_Virtual_ReaderT = IOF_Virtual_ReaderT_II<T, DS_ABObj_Constructor>;

template <class B>
using ClassRegistry = std::map<ds_string, const IOF_Virtual_ReaderII<B>*>;

// The constructor registry, created on first use. The layer and slide registries live
// with their families (scene/image_layer.h, scene/slide_container.h).
ClassRegistry<DS_ABObj_Constructor>& GetConstructorRegistry();

// Registers T under `name`, with the short type name that scene sources use for it; a
// later registration of the same name replaces the earlier. Meant for a namespace-scope
// constant in the class's source file:
//   const RegisterClass<DS_LightFX, DS_ABObj_Constructor> kRegistration(
//       GetConstructorRegistry(), u"DS_LightFX", "light");
template <class T, class B>
class RegisterClass {
 public:
  RegisterClass(ClassRegistry<B>& registry, const char16_t* name, const char* typeName) {
    static const IOF_Virtual_ReaderT_II<T, B> reader(typeName);
    registry.insert_or_assign(ds_string(name), &reader);
  }
};

// Reads a class header and the object it names. An unknown name cannot be stepped over
// (objects carry no length), so it fails the whole read with FormatError.
template <class B>
std::unique_ptr<B> ReadFromRegistry(const ClassRegistry<B>& registry, DS_IOF_Virtual& stream,
                                    const char* family) {
  const size_t offset = stream.Offset();
  const ClassHeader header = ReadClassHeader(stream);
  const auto found = registry.find(header.name);
  if (found == registry.end()) {
    throw FormatError("unknown " + std::string(family) + " class \"" + ToUtf8(header.name) +
                      "\" at byte " + std::to_string(offset));
  }
  try {
    return found->second->Create(stream, header.version);
  } catch (const FormatError& error) {
    throw FormatError(ToUtf8(header.name) + " (version " + std::to_string(header.version) +
                          ", at byte " + std::to_string(offset) + "): " + error.what(),
                      error.code());
  }
}

std::unique_ptr<DS_ABObj_Constructor> ReadConstructor(DS_IOF_Virtual& stream);
