#pragma once

#include <cstdint>
#include <memory>

#include "gfx/resources.h"
#include "render/quad.h"

// Textures from the program's own "DDS" resources (the library installed with
// InstallProgramResources), and the quads drawn with them. Render thread only; nothing
// here throws.

// Loads resource `id` into `slot` (a full mip chain when `withMips`, else one level).
// False, with `slot` empty, when there is no such resource, it does not decode or there
// is no render device.
bool LoadDdsResource(uint32_t id, std::shared_ptr<gfx::Texture>& slot, bool withMips);

// A textured quad (white vertices) with the texture of resource 0, one level; untextured
// when the program has no such resource.
void CreateTexturedQuadFromResource(TexturedQuad& mesh, const QuadCorners& corners);
// The overlay rectangle of CenteredOverlayCorners, textured with resource 73 when the
// program has one.
void CreateCenteredOverlayQuad(TexturedQuad& mesh, float width, float height);
