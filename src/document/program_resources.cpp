/*
 * Loads textures from the program's own library, the one FindLibrary returns for the empty name,
 * and builds quads with them; a failed load hands CreateTexturedQuad an empty texture.
 */
#include "document/program_resources.h"

#include "document/resource_library.h"
#include "gfx/image.h"
#include "render/render_device.h"

bool LoadDdsResource(uint32_t id, std::shared_ptr<gfx::Texture>& slot, bool withMips) {
  // Emptied first so that every false return leaves the slot empty.
  slot.reset();
  const ResourceLibrary* program = FindLibrary(u"");
  gfx::Device* device = RenderDevice();
  if (!program || !device)
    return false;
  const auto bytes = program->Find(ResourceLibrary::kDds, id);
  if (bytes.empty())
    return false;
  // 0 requests the full mip chain, 1 a single level.
  slot = gfx::CreateTextureFromFileInMemory(*device, bytes, withMips ? 0 : 1);
  return slot != nullptr;
}

void CreateTexturedQuadFromResource(TexturedQuad& mesh, const QuadCorners& corners) {
  std::shared_ptr<gfx::Texture> texture;
  // The result is ignored: an empty texture gives an untextured quad.
  LoadDdsResource(0, texture, false);
  CreateTexturedQuad(mesh, texture, corners);
}

void CreateCenteredOverlayQuad(TexturedQuad& mesh, float width, float height) {
  std::shared_ptr<gfx::Texture> texture;
  LoadDdsResource(73, texture, false);
  CreateTexturedQuad(mesh, texture, CenteredOverlayCorners(width, height));
}
