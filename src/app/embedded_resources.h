#pragma once

#include <cstdint>
#include <span>

// What the player carries inside its executable: the built-in scene, the effect library
// ("common_res.dll") and its own resources.
std::span<const uint8_t> EmbeddedDefaultDocument();
// The effect library's bytes, for naming its resources in a scene source.
std::span<const uint8_t> EmbeddedEffectLibraryBytes();

// Installs the embedded effect library and the player's own resources as the libraries
// that links resolve against. Raises FormatError if they are damaged (a build fault).
void InstallEmbeddedLibraries();
