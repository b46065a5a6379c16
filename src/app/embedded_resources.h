#pragma once

#include <cstdint>
#include <span>

// What the player carries inside its executable: the built-in scene, the effect library
// ("common_res.dll") and its own resources.
std::span<const uint8_t> EmbeddedDefaultDocument();

// Installs the embedded effect library and the player's own resources as the libraries
// that links resolve against. Raises FormatError if they are damaged (a build fault).
void InstallEmbeddedLibraries();
