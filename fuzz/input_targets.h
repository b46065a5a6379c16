#pragma once

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to one reader of outside input each. They return normally for
// bytes that are read or refused; anything else (an exception, a crash, a sanitizer
// report, a result that contradicts the reader's promises) is a bug and aborts.

// Image decoding (every format) and a texture made from what decodes.
void CheckImageBytes(const uint8_t* data, size_t size);
// Effect text, and drawing every pass of what loads, on the recording device.
void CheckEffectBytes(const uint8_t* data, size_t size);
// WAV decoding.
void CheckWaveBytes(const uint8_t* data, size_t size);
// .x models.
void CheckXMeshBytes(const uint8_t* data, size_t size);
// Wallpaper executables: the resource directory reader and document lookup.
void CheckExecutableBytes(const uint8_t* data, size_t size);
