#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "document/ab_render.h"
#include "document/factory.h"
#include "document/file_link.h"
#include "document/item.h"
#include "document/media_param.h"
#include "document/resource_store.h"
#include "document/shared_ref.h"
#include "gfx/device.h"
#include "gfx/effect.h"
#include "render/damage.h"
#include "render/quad.h"
#include "render/render_target.h"

class DS_ABObj;

// The camera of an image layer: zoom and a slow random drift while it is enabled.
class DSM_Camera : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DSM_Camera";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  MediaParamT<int> enabled{0};           // camera motion on (non-zero) or off
  UINTSclaleTo<float> zoom{120, 0.01f};  // zoom while the camera moves: 120 is 1.2
  MediaSpeedParam speed{50, 0.02f};      // rate of the camera's phase: 50 is 1.0
  MediaParamTB<int> mode{0};             // 1 while the layer's slide is current
  float fromPanX = 0, toPanX = 0;        // pan at segment start and end, -1..1
  float fromPanY = 0, toPanY = 0;
  float segmentStart = 0, segmentEnd = 0;  // phases bounding the current camera move
};

// Where SetSize placed the picture on the back buffer of a view: its fit rectangle in
// back-buffer pixels, and the back buffer's size over the render size.
struct PicturePlacement {
  float left = 0, top = 0, width = 0, height = 0;
  float backBufferToRenderX = 1, backBufferToRenderY = 1;
};

// The image layer of a slide: its background picture, placed by the screen layout and
// moved by the camera, and the surface its live objects draw on (DS_ABRender). Special
// layers derive from it, store their own fields before a "DS_2D_Light" base section, and
// override the hooks below.
//
// Show and view. The picture, the camera and the objects belong to the show and are
// moved once a frame. What depends on the output belongs to the view being moved or
// rendered (render/render_view.h): the render size, the saved layout modes, the size
// stack, the render-target pair and the picture's placement are kept per view, and every
// operation below works on the current view's.
//
// The hooks special layers override are of two kinds:
// - show hooks, called once for the show: Prepare, OnActivate (through ActivateCamera),
//   FrameMove, MoveAfterObjects, OnPictureChanged. They may change the layer's simulation and draw random
//   numbers.
// - view hooks, called for each view, any number of times: SetSize, SetPicturePosition,
//   PushRenderSize and PopRenderSize, OnResetDevice and OnLostDevice, RenderWithObjects,
//   DrawPicture, DrawBars, DrawIconOverlay, ChangedArea. They lay a view out, restore its
//   device objects and draw it from the show as the last FrameMove left it; they neither
//   step a simulation nor draw random numbers (a view's render phase asserts it,
//   base/render_phase.h), so that every view shows the same show and a view added or
//   resized disturbs nothing. SetPicturePosition also brings a player setting, the same
//   in every view: what a layer starts afresh for a new position (the falling code's
//   rain) it starts once, when the first view is told.
class DS_2D_Light : public DS_ABRender {
 public:
  static constexpr char16_t kClassName[] = u"DS_2D_Light";
  static constexpr int32_t kVersion = 3;

  DS_2D_Light();
  DS_2D_Light(const DS_2D_Light&) = delete;
  DS_2D_Light& operator=(const DS_2D_Light&) = delete;
  ~DS_2D_Light() override;

  // Reads the fields of a stored version that follow the class header.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  // For special layers: the "DS_2D_Light" section after their own fields.
  void ReadBaseSection(DS_IOF_Virtual& stream);
  void WriteFields(DS_IOF_Virtual& stream) const;

  // DS_ABRender: the drawing services (their device states are stated there). The device
  // and the view are the render host's: the render device and the current view.
  gfx::Device* Device() const override;
  RenderView& View() const override;
  void PushRenderSize(uint32_t width, uint32_t height, int32_t mode) override;
  void PopRenderSize() override;
  void DrawSelectionOutline(const PosColorQuad& quad, bool selected, bool steady) override;
  void DrawIndexedWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawIndexedMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawFrameMesh(const FrameMeshView& mesh) override;
  void DrawSpriteArray(const SpriteArrayView& array) override;
  void DrawFrameMeshBothSides(const FrameMeshView& mesh) override;
  void DrawSelectionQuad(TexturedQuad& quad, const QuadCorners& corners, bool blink) override;
  std::shared_ptr<gfx::Texture>& BackgroundSlot() override { return background_; }
  DS_SimpleMesh<PosTexVertex>& ScreenMesh() override { return pictureQuad_; }
  uint32_t PictureWidth() const override { return picture_.width; }
  uint32_t PictureHeight() const override { return picture_.height; }
  void DrawBars() override;
  void DrawPicture(bool clearOnly) override;
  void DrawColorQuad(const RhwColorQuad& quad) override;
  void DrawIconOverlay(const TexturedQuad& quad) override;
  void BeginRenderTarget() override;
  RenderTargetPair& EndRenderTarget(bool clear) override;

  // Show hook: builds the picture quad and loads the picture and the outline textures;
  // once, when the show is prepared.
  virtual void Prepare();
  // View hook: the current view's device objects and states (a view's first layout, or
  // after a device reset): default render states, the resource store's default-pool
  // objects, a render-target pair of the view's back-buffer size, and the picture as
  // "Background" again.
  virtual void OnResetDevice();
  // View hook: releases what device loss destroys, in every view.
  virtual void OnLostDevice();
  // Lets go of the picture kept drawn for copying, in every view: a slide that is not
  // shown need not hold a view-sized texture.
  void ForgetPictureDrawn();
  // Show hook: the camera, every frame while the layer's slide is current, once for the
  // show; the zoom and pan reach the current view's layout, and every view's when it is
  // rendered. Special layers step what they simulate here. Never in a render phase.
  virtual void FrameMove(double seconds);
  // Show hook: after the slide's live objects have moved in the same frame, for a layer
  // whose own step has always come after theirs (its random draws follow the objects').
  virtual void MoveAfterObjects(double /*seconds*/) {}
  // View hook: lays the picture out for a render size in the current view (the layout's
  // mode stays) and publishes the picture's size; records the placement.
  virtual void SetSize(uint32_t width, uint32_t height);
  // View hook: the picture position (0 stretch, 1 fit, 2 fill) in the current view; the
  // player sets the same one in every view.
  virtual void SetPicturePosition(int32_t mode);
  virtual int Hook24(intptr_t, intptr_t) { return 0; }
  virtual int Hook25(intptr_t) { return 0; }
  virtual bool Query26() const { return false; }
  virtual bool Query27() const { return true; }
  virtual bool IsCameraActive() const { return camera.mode.value() == 1; }
  // True for special layers that post-process their picture.
  virtual bool NeedsRenderTarget() const { return false; }
  // What the layer itself changes in a frame, besides its objects: nothing for a picture
  // (the camera and the fades are the show's); special layers that redraw the picture
  // every frame change the whole view.
  virtual Damage ChangedArea() const { return Damage::Nothing(); }
  // Show hook: the picture parameter changed; reloads it and lays it out in the current
  // view.
  virtual void OnPictureChanged();

  // Reloads the picture quad from the resource store.
  void LoadPicture();
  // The layer's slide became current (once for the show, before the current view's
  // layout): camera mode 1, pan and segment bounds reset, then OnActivate.
  void ActivateCamera();
  // Show hook: what a special layer starts afresh when its slide becomes current.
  virtual void OnActivate() {}
  // View hook: draws the layer and the given live objects in the current view: the chain
  // through the render-target pair for objects that read the scene, the others straight
  // on. Draws no random numbers.
  void RenderWithObjects(const std::vector<SharedRef<DS_ABObj>>& objects);

  ControllerList& bound_controllers() { return controllers_; }
  // The current view's render size and render-target pair.
  uint32_t renderWidth() const;
  uint32_t renderHeight() const;
  RenderTargetPair& renderTargets();
  // The camera's zoom and pan of the last FrameMove (1 and 0, 0 while it rests).
  float cameraZoom() const { return cameraZoom_; }
  float cameraPanX() const { return cameraPanX_; }
  float cameraPanY() const { return cameraPanY_; }

  DS_ImageFileLink picture{u"common_res.dll", 5};
  DSM_Camera camera;

 protected:
  // What special layers build on, in the current view where it depends on one.
  // The picture's texture record (texture, width, height, aspect).
  const TextureRecord& PictureRecord() const { return picture_; }
  const std::shared_ptr<gfx::Texture>& PictureTexture() const { return picture_.texture; }
  // Where the last SetSize placed the picture on the back buffer.
  const PicturePlacement& Placement() const;
  // The layout mode in force before BeginRenderTarget, restored by EndRenderTarget.
  int32_t SavedPosition() const;
  void SetSavedPosition(int32_t mode);
  // The camera's zoom and pan into the current view's layout.
  void ApplyCamera() const;

  // Applies the pulsing selection alpha and the states shared by the selection draws.
  void SetSelectionStates(uint32_t alpha);

 private:
  // What the layer keeps for one view.
  // What decides the pixels of the picture drawn over a target it covers: the picture,
  // the transforms, the target's size and the states the draw reads.
  struct PictureDrawKey {
    const gfx::Texture* picture = nullptr;
    uint64_t pictureVersion = 0;
    uint32_t width = 0, height = 0;
    float worldViewProjection[4][4] = {};
    std::array<uint32_t, 17> states{};
    bool operator==(const PictureDrawKey&) const = default;
  };

  struct ViewState {
    uint32_t renderWidth = 0, renderHeight = 0;
    int32_t savedPosition = 1;             // layout mode before a render-target pass
    int32_t savedPositionForResizing = 1;  // layout mode before PushRenderSize
    std::vector<std::pair<uint32_t, uint32_t>> sizeStack;
    RenderTargetPair renderTargets;
    std::unique_ptr<TexturedQuad> resizeQuad;
    PicturePlacement placement;
    // The picture as drawn over the whole target, for frames that draw it again the same
    // way: a copy of it costs far less than the draw.
    std::shared_ptr<gfx::Texture> pictureDrawn;
    std::optional<PictureDrawKey> pictureDrawnKey;
  };
  // The key of drawing the picture now; empty when what the draw gives depends on what the
  // target holds (blending a picture that is not opaque) or it does not cover the target.
  std::optional<PictureDrawKey> PictureDrawKeyNow(gfx::Device& device) const;
  // Copies the picture, drawn once into a texture of its own, over the drawable part of
  // the target; false when it cannot (the picture is then drawn).
  bool CopyPictureDrawn(gfx::Device& device);
  // What the layer keeps for the view being drawn.
  ViewState& Kept() const;
  void StartCameraSegment(float phase);

  TextureRecord picture_;
  DS_SimpleMesh<PosTexVertex> pictureQuad_;
  std::shared_ptr<gfx::Texture> background_;
  std::shared_ptr<gfx::Texture> outlineTextures_[5];
  ControllerList controllers_;
  float cameraZoom_ = 1, cameraPanX_ = 0, cameraPanY_ = 0;
};

ClassRegistry<DS_2D_Light>& GetLayerRegistry();
std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream);
