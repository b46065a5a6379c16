/*
 * Thin accessors over the byte blobs compiled into the executable, plus one call that parses the
 * effect library and program resources and installs them.
 */
#include "app/embedded_resources.h"

#include "document/resource_library.h"
#include "embedded/DefaultScene.h"
#include "embedded/EffectLibrary.h"
#include "embedded/ProgramResources.h"

std::span<const uint8_t> EmbeddedDefaultDocument() {
  return EmbeddedDefaultScene();
}

std::span<const uint8_t> EmbeddedEffectLibraryBytes() {
  return EmbeddedEffectLibrary();
}

void InstallEmbeddedLibraries() {
  // Both blobs are parsed again on every call. A Parse failure throws before the program resources
  // are installed.
  InstallBuiltInLibrary(ResourceLibrary::Parse(EmbeddedEffectLibrary()));
  InstallProgramResources(ResourceLibrary::Parse(EmbeddedProgramResources()));
}
