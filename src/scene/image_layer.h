#pragma once

#include <cstdint>
#include <memory>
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

// The image layer of a slide: its background picture, placed by the screen layout and
// moved by the camera, and the surface its live objects draw on. Special layers derive
// from it, store their own fields before a "DS_2D_Light" base section, and override the
// hooks below. Every drawing service runs on the render device and tolerates empty
// resources.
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

  // Lays the picture out for a temporary size (mode 3 leaves the resize quad alone), and
  // back.
  void PushRenderSize(uint32_t width, uint32_t height, int32_t mode) override;
  void PopRenderSize() override;
  // Authoring-tool highlighting of an object's area and of a textured quad.
  void DrawSelectionOutline(const PosColorQuad& quad, bool selected, bool steady) override;
  void DrawIndexedWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawIndexedMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) override;
  void DrawFrameMesh(const FrameMeshView& mesh) override;
  void DrawSpriteArray(const SpriteArrayView& array) override;
  void DrawFrameMeshBothSides(const FrameMeshView& mesh) override;
  void DrawSelectionQuad(TexturedQuad& quad, const QuadCorners& corners, bool blink) override;
  // The texture that brushes read as "Background": the picture, or during a chain the
  // picture drawn so far.
  std::shared_ptr<gfx::Texture>& BackgroundSlot() override { return background_; }
  DS_SimpleMesh<PosTexVertex>& ScreenMesh() override { return pictureQuad_; }
  uint32_t PictureWidth() const override { return picture_.width; }
  uint32_t PictureHeight() const override { return picture_.height; }
  // Builds the picture quad and loads the picture and the outline textures; once, when
  // the show is prepared.
  virtual void Prepare();
  // Default render states and a render-target pair of the back buffer's size.
  virtual void OnResetDevice();
  virtual void OnLostDevice();
  void DrawBars() override;
  void DrawPicture(bool clearOnly) override;
  // The camera, every frame while the layer's slide is current.
  virtual void FrameMove(double seconds);
  virtual void SetSize(uint32_t width, uint32_t height);
  virtual void SetPicturePosition(int32_t mode);
  virtual int Hook24(intptr_t, intptr_t) { return 0; }
  virtual int Hook25(intptr_t) { return 0; }
  virtual bool Query26() const { return false; }
  virtual bool Query27() const { return true; }
  virtual bool IsCameraActive() const { return camera.mode.value() == 1; }
  // An untextured pre-transformed colour quad with alpha blending (the slide show's fade).
  void DrawColorQuad(const RhwColorQuad& quad) override;
  // The desktop icon picture over the show.
  void DrawIconOverlay(const TexturedQuad& quad) override;
  void BeginRenderTarget() override;
  // Restores the target drawn into before BeginRenderTarget and returns the pair, whose
  // current texture holds what was rendered.
  RenderTargetPair& EndRenderTarget(bool clear) override;
  // True for special layers that post-process their picture.
  virtual bool NeedsRenderTarget() const { return false; }
  virtual void OnPictureChanged();

  // Reloads the picture quad from the resource store.
  void LoadPicture();
  // Camera mode 1, pan and segment bounds reset: the layer's slide became current.
  void ActivateCamera();
  // Draws the layer and the given live objects: the chain through the render-target pair
  // for objects that read the scene, the others straight on.
  void RenderWithObjects(const std::vector<SharedRef<DS_ABObj>>& objects);

  ControllerList& bound_controllers() { return controllers_; }
  uint32_t renderWidth() const { return renderWidth_; }
  uint32_t renderHeight() const { return renderHeight_; }
  RenderTargetPair& renderTargets() { return renderTargets_; }

  DS_ImageFileLink picture{u"common_res.dll", 5};
  DSM_Camera camera;

 protected:
  // Applies the pulsing selection alpha and the states shared by the selection draws.
  void SetSelectionStates(uint32_t alpha);

 private:
  void StartCameraSegment(float phase);

  TextureRecord picture_;
  DS_SimpleMesh<PosTexVertex> pictureQuad_;
  std::shared_ptr<gfx::Texture> background_;
  std::shared_ptr<gfx::Texture> outlineTextures_[5];
  int32_t savedPosition_ = 1;
  int32_t savedPositionForResizing_ = 1;
  RenderTargetPair renderTargets_;
  std::unique_ptr<TexturedQuad> resizeQuad_;
  ControllerList controllers_;
  uint32_t renderWidth_ = 0, renderHeight_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sizeStack_;
};

ClassRegistry<DS_2D_Light>& GetLayerRegistry();
std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream);
