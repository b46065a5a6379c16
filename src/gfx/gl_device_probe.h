#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/gl_device.h"

namespace gfx {

// Counters of what a GlDevice did; they only grow.
struct GlDeviceStats {
  std::uint64_t programsCompiled = 0;  // fixed-function and effect programs
  std::uint64_t draws = 0;
  std::uint64_t textureUploads = 0;  // changed rectangles of texture levels copied to the GPU
  std::uint64_t texelsUploaded = 0;  // texels in those rectangles
  std::uint64_t bufferUploads = 0;
  std::uint64_t alphaFills = 0;  // presents that had to make the frame's alpha opaque
};

// The device's objects alive now: textures, vertex and index buffers, and programs (effect
// programs, and the fixed-function ones in its cache).
struct GlLiveObjects {
  std::int64_t textures = 0, buffers = 0, programs = 0;
};

// What tests and benchmarks may reach inside a GlDevice, and nothing else does.
class GlDeviceProbe {
 public:
  static const GlDeviceStats& Stats(const GlDevice& device);
  static GlLiveObjects Live(const GlDevice& device);
  // Forget the mirrored OpenGL state before every draw so that everything is re-applied;
  // pictures must not change (it proves the state cache right).
  static void SetReapplyAllState(GlDevice& device, bool enabled);
  // A program from raw GLSL sources, with the attribute and clip-space rules of
  // GlDevice::CreateProgram; empty (logged) when it does not build.
  static std::shared_ptr<Program> CreateProgram(GlDevice& device, std::string_view vertexSource,
                                                std::string_view fragmentSource);
  // Binds a program so that a test can set its uniforms directly; its OpenGL name, 0 for a
  // program of another device.
  static std::uint32_t UseProgram(GlDevice& device, const Program& program);
};

}  // namespace gfx
