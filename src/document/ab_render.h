#pragma once

#include <cstdint>
#include <memory>

#include "document/item.h"
#include "gfx/device.h"
#include "gfx/effect.h"
#include "render/drawables.h"
#include "render/frame.h"
#include "render/quad.h"
#include "render/render_target.h"
#include "render/render_view.h"

// The drawing services through which a live object draws: the image layer of its slide
// implements them (scene/image_layer.h), and a live object's Render receives them. Every
// service draws on the render device, in the screen layout of the view being rendered,
// and tolerates empty resources and a missing device (it then draws nothing). Drawing
// code that goes past the services takes the device and the view from here too, never
// from the process-wide ones: what it is handed answers for the view being drawn.
//
// Device states. The layer's reset (at activation and after a device reset) leaves:
// depth test and depth writes off, lighting off, blend SRCALPHA / INVSRCALPHA, alpha
// blending off, sampler 0 linear with mirrored addressing, stage 0 colour = texture
// (SELECTARG1, argument 2 the diffuse colour), stage 1 disabled. Each service below says
// what it changes and what it leaves behind; a state it does not name stays as found.
// Callers rely on what the services leave: for example the slide show's fade
// (DrawColorQuad) after a particle system's DrawSpriteArray draws with stage 0's colour
// and alpha operations still MODULATE, so its vertex alpha enters squared.
class DS_ABRender : public DS_IOF_Item {
 public:
  // The device the view being drawn draws with; null without one (draw nothing then).
  virtual gfx::Device* Device() const = 0;
  // The view being drawn: its target, damage bound and per-view states.
  virtual RenderView& View() const = 0;
  // Its screen layout, through which everything drawn in picture pixels is placed.
  ScreenLayout& Layout() const { return View().layout(); }

  // Lays the picture out for a temporary render size `width` x `height` in `mode` (the
  // size is the target itself; mode 3 makes no resize quad), and back. Sets the world,
  // view and projection transforms.
  virtual void PushRenderSize(uint32_t width, uint32_t height, int32_t mode) = 0;
  virtual void PopRenderSize() = 0;

  // Authoring-tool highlights of an object's area and of a textured quad. Set alpha
  // blending, cull none, depth test off, stage 0 colour SELECTARG1 (texture) and alpha
  // MODULATE (texture x texture factor), the texture factor; leave alpha blending and
  // point sprites off and those stage-0 operations in place.
  virtual void DrawSelectionOutline(const PosColorQuad& quad, bool selected, bool steady) = 0;
  virtual void DrawSelectionQuad(TexturedQuad& quad, const QuadCorners& corners, bool blink) = 0;

  // A mesh through every pass of `effect` (each pass sets its own states). Set the index
  // buffer (indexed forms), FVF and stream 0; the mesh forms set the world transform from
  // the mesh's matrix through the screen layout, DrawIndexedWithEffect leaves it alone.
  virtual void DrawIndexedWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) = 0;
  virtual void DrawMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) = 0;
  virtual void DrawIndexedMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) = 0;

  // A 3D mesh once per instance node. Sets the layout's transforms, then per node the world
  // transform and the cull mode (CCW for a node with winding 1, else CW); a translucent
  // mesh is blended and drawn a second time with the cull modes swapped. Stage-0 texture,
  // index buffer, fixed function, FVF 0x112. Leaves cull none and alpha blending off.
  virtual void DrawFrameMesh(const FrameMeshView& mesh) = 0;
  // As DrawFrameMesh, always blended and drawn with both cull modes per node; also sets
  // stage 0's colour and alpha operations to SELECTARG1 and leaves them so.
  virtual void DrawFrameMeshBothSides(const FrameMeshView& mesh) = 0;

  // A particle system's sprites. Sets the transforms (world from the array through the
  // layout), cull none, alpha blending on, stage 0 colour and alpha MODULATE (texture x
  // diffuse), destination blend INVSRCALPHA (ONE when additive), the frame's texture,
  // fixed function; an overlay is drawn again with colour SELECTARG1. Leaves alpha
  // blending off, destination blend INVSRCALPHA, and stage 0's colour and alpha
  // operations MODULATE.
  virtual void DrawSpriteArray(const SpriteArrayView& array) = 0;

  // The texture brushes read as "Background": the picture, or during a chain the picture
  // drawn so far.
  virtual std::shared_ptr<gfx::Texture>& BackgroundSlot() = 0;
  // The picture quad, in picture pixels.
  virtual DS_SimpleMesh<PosTexVertex>& ScreenMesh() = 0;
  virtual uint32_t PictureWidth() const = 0;
  virtual uint32_t PictureHeight() const = 0;

  // The letterbox bars (fit mode only): stage 0 colour and alpha argument 1 become the
  // diffuse colour for the draws and the texture again after; no blend state changes.
  virtual void DrawBars() = 0;
  // Sets the layout's transforms and the picture's world transform; then either clears the
  // target to 0x00FFFFFF, or draws the picture quad (stage-0 texture = the picture, fixed
  // function, FVF 0x102) with the states as found.
  virtual void DrawPicture(bool clearOnly) = 0;
  // A pre-transformed colour quad (the slide show's fade): alpha blending on, stage 0
  // colour and alpha argument 1 the diffuse colour, fixed function, FVF 0x44; the
  // arguments go back to the texture, alpha blending stays on, the operations are as found.
  virtual void DrawColorQuad(const RhwColorQuad& quad) = 0;
  // The desktop icon picture: alpha blending on with SRCALPHA / INVSRCALPHA, depth test
  // off, stage 0 alpha MODULATE and the quad's texture for the draw, alpha SELECTARG1
  // after; alpha blending stays on.
  virtual void DrawIconOverlay(const TexturedQuad& quad) = 0;

  // Drawing goes to the render-target pair's current texture (no depth buffer), laid out
  // in mode 3 (stretched into the target, camera left out); the mode in force is saved.
  virtual void BeginRenderTarget() = 0;
  // The saved mode is laid out again, the target and depth buffer saved by
  // BeginRenderTarget come back; `clear` then clears target and depth to opaque black.
  // Returns the pair, whose current texture holds what was rendered.
  virtual RenderTargetPair& EndRenderTarget(bool clear) = 0;
};
