/*
 * Gives tests and benchmarks a way into a GlDevice's private counters, live-object tallies,
 * state-cache switch and program binding, through the friendship GlDevice grants GlDeviceProbe;
 * each call reads or writes the device directly.
 */
#include "gfx/gl_device_probe.h"

#include "gfx/gl_internal.h"

namespace gfx {

const GlDeviceStats& GlDeviceProbe::Stats(const GlDevice& device) {
  return *device.stats_;
}

GlLiveObjects GlDeviceProbe::Live(const GlDevice& device) {
  const detail::GlLife& life = *device.life_;
  // The fixed-function cache holds bare OpenGL program names, not GlProgram objects, so GlLife
  // does not count them and they are added here.
  return {life.textures, life.buffers,
          life.programs + static_cast<std::int64_t>(device.programs_.size())};
}

void GlDeviceProbe::SetReapplyAllState(GlDevice& device, bool enabled) {
  device.reapplyAll_ = enabled;
}

std::shared_ptr<Program> GlDeviceProbe::CreateProgram(GlDevice& device,
                                                      std::string_view vertexSource,
                                                      std::string_view fragmentSource) {
  const GLuint name = detail::LinkProgram(vertexSource, fragmentSource);
  ++device.stats_->programsCompiled;
  if (name == 0) {
    return nullptr;
  }
  return std::make_shared<detail::GlProgram>(name, device.life_);
}

std::uint32_t GlDeviceProbe::UseProgram(GlDevice& device, const Program& program) {
  auto* gl = dynamic_cast<const detail::GlProgram*>(&program);
  if (gl == nullptr) {
    return 0;
  }
  device.BindProgram(gl->Name());
  return gl->Name();
}

}  // namespace gfx
