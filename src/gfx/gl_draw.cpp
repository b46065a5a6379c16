// Draw submission: validation, binding and the OpenGL draw calls.
#include "gfx/gl_device_probe.h"
#include "gfx/gl_internal.h"

namespace gfx {
namespace {

// Maps a primitive type to its OpenGL mode; a value outside the enumeration falls back to
// triangles.
GLenum PrimitiveMode(PrimitiveType type) {
  switch (type) {
    case PT_POINTLIST:
      return GL_POINTS;
    case PT_LINELIST:
      return GL_LINES;
    case PT_LINESTRIP:
      return GL_LINE_STRIP;
    case PT_TRIANGLELIST:
      return GL_TRIANGLES;
    case PT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

}  // namespace

using detail::GlIndexBuffer;
using detail::GlLife;
using detail::GlProgram;
using detail::GlSurface;
using detail::GlTexture;
using detail::GlVertexBuffer;

// Refuses before any OpenGL call when the stream, or a set program, is not this backend's type.
// Then the order is: upload dirty vertex bytes, bind the target, set up the program with its
// uniforms and textures, apply the render states, and set the vertex layout last.
bool GlDevice::PrepareDraw(PrimitiveType type) {
  auto* buffer = dynamic_cast<GlVertexBuffer*>(state_.stream.get());
  auto* program = dynamic_cast<GlProgram*>(state_.program.get());
  if (buffer == nullptr || (state_.program && program == nullptr)) {
    return false;
  }
  // This is the probe's switch. Dropping the mirror here makes every Apply step below set its
  // state again.
  if (reapplyAll_) {
    ForgetGlState();
  }
  // Only the byte range written since the last upload goes up. TakeDirty empties it, so an
  // unchanged buffer costs no upload.
  if (DirtyRange dirty = buffer->TakeDirty(); !dirty.Empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
    glBufferSubData(GL_ARRAY_BUFFER, dirty.begin, dirty.end - dirty.begin,
                    buffer->Data() + dirty.begin);
    ++stats_->bufferUploads;
  }
  BindFramebuffer(*CurrentTarget());

  if (program != nullptr) {
    BindProgram(program->Name());
    // An effect program keeps its own uniform locations. Wrapping them in a temporary
    // CachedProgram lets ApplyUniforms serve both kinds of program.
    CachedProgram effect;
    effect.uniforms = program->Uniforms();
    ApplyUniforms(effect);
    UploadConstants(*program);
    // Effect programs may sample every sampler unit, while fixed-function programs use only the
    // texture stages.
    ApplyTextures(kMaxSamplers);
  } else {
    // Point lists get a program of their own. A null result refuses the draw, and the caller
    // reports it as a foreign resource.
    const CachedProgram* fixed = FixedFunctionProgram(type == PT_POINTLIST);
    if (fixed == nullptr) {
      return false;
    }
    BindProgram(fixed->name);
    ApplyUniforms(*fixed);
    ApplyTextures(kMaxTextureStages);
  }
  ApplyRenderStates();
  ApplyVertexLayout();
  if ((state_.RenderStateValue(RS_COLORWRITEENABLE) & COLORWRITEENABLE_ALPHA) != 0) {
    CurrentTarget()->opaque_ = false;  // whatever alpha the draw gives, it may not be 1
  }
  return true;
}

void GlDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                             std::uint32_t primitiveCount) {
  // PrepareDraw runs only for a draw that passed validation, so a refused draw changes no OpenGL
  // state.
  DrawRefusal refusal = CheckDraw(type, startVertex, primitiveCount);
  if (refusal == DrawRefusal::kNone && !PrepareDraw(type)) {
    refusal = DrawRefusal::kForeignResource;
  }
  if (refusal != DrawRefusal::kNone) {
    ReportRefusal(refusal, "DrawPrimitive");
    return;
  }
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex),
               static_cast<GLsizei>(VertexCountFor(type, primitiveCount)));
  ++stats_->draws;
}

void GlDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertexIndex,
                                    std::uint32_t /*minVertexIndex*/, std::uint32_t /*numVertices*/,
                                    std::uint32_t startIndex, std::uint32_t primitiveCount) {
  DrawRefusal refusal = CheckIndexedDraw(type, baseVertexIndex, startIndex, primitiveCount);
  // A missing or foreign index buffer is refused the same way as a foreign stream.
  auto* indices = dynamic_cast<GlIndexBuffer*>(state_.indices.get());
  if (refusal == DrawRefusal::kNone && (indices == nullptr || !PrepareDraw(type))) {
    refusal = DrawRefusal::kForeignResource;
  }
  if (refusal != DrawRefusal::kNone) {
    ReportRefusal(refusal, "DrawIndexedPrimitive");
    return;
  }
  // The element buffer binding is mirrored, so it is rebound only when the index buffer changes.
  // It must be bound before the dirty upload below, which writes to the bound element buffer.
  if (cache_->elementBuffer != indices->Name()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name());
    cache_->elementBuffer = indices->Name();
  }
  if (DirtyRange dirty = indices->TakeDirty(); !dirty.Empty()) {
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, dirty.begin, dirty.end - dirty.begin,
                    indices->Data() + dirty.begin);
    ++stats_->bufferUploads;
  }
  // Indices are 16-bit, so the byte offset is startIndex × 2: startIndex 30 starts 60 bytes in.
  // baseVertexIndex is added to each index, and minVertexIndex and numVertices are not used.
  glDrawElementsBaseVertex(
      PrimitiveMode(type), static_cast<GLsizei>(VertexCountFor(type, primitiveCount)),
      GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(std::uintptr_t{startIndex} * 2),
      baseVertexIndex);
  ++stats_->draws;
}

// Does nothing when the buffer, FVF, stride and offset match the last call. Otherwise attributes
// are packed in FVF order from streamOffset; for example XYZ | DIFFUSE | TEX1 with offset 0 puts
// position at 0, diffuse at 12 and texture set 0 at 16.
void GlDevice::ApplyVertexLayout() {
  GlCache& c = *cache_;
  // The static_cast holds because PrepareDraw has already checked the stream with dynamic_cast.
  auto* buffer = static_cast<GlVertexBuffer*>(state_.stream.get());
  if (c.layoutBuffer == buffer && c.layoutFvf == state_.fvf &&
      c.layoutStride == state_.streamStride && c.layoutOffset == state_.streamOffset) {
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
  const GLsizei stride = static_cast<GLsizei>(state_.streamStride);
  std::uintptr_t offset = state_.streamOffset;
  auto attribute = [&](GLuint location, bool present, GLint size, GLenum type, GLboolean norm,
                       std::uint32_t bytes) {
    // An absent attribute is disabled, so no array from a previous layout feeds it, and it takes
    // no bytes of the stride.
    if (!present) {
      glDisableVertexAttribArray(location);
      return;
    }
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, norm, stride,
                          reinterpret_cast<const void*>(offset));
    offset += bytes;
  };
  const std::uint32_t fvf = state_.fvf;
  // XYZRHW positions carry a fourth float, so they use four components and 16 bytes.
  const bool rhw = (fvf & FVF_POSITION_MASK) == FVF_XYZRHW;
  attribute(detail::kAttribPosition, true, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, rhw ? 16 : 12);
  attribute(detail::kAttribNormal, (fvf & FVF_NORMAL) != 0, 3, GL_FLOAT, GL_FALSE, 12);
  // Colours are 0xAARRGGBB words: bytes B, G, R, A in memory.
  attribute(detail::kAttribDiffuse, (fvf & FVF_DIFFUSE) != 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
            4);
  // Only the first two texture coordinate sets are fed, each as two floats.
  const int texSets = FvfTexCoordCount(fvf);
  attribute(detail::kAttribTexCoord0, texSets > 0, 2, GL_FLOAT, GL_FALSE, 8);
  attribute(detail::kAttribTexCoord1, texSets > 1, 2, GL_FLOAT, GL_FALSE, 8);
  // The cache is recorded last, so the early return above fires only after the layout has been
  // fully set.
  c.layoutBuffer = buffer;
  c.layoutFvf = fvf;
  c.layoutStride = state_.streamStride;
  c.layoutOffset = state_.streamOffset;
}

}  // namespace gfx
