#pragma once

#include <cstdint>
#include <memory>

#include "document/factory.h"
#include "document/file_link.h"
#include "document/item.h"
#include "document/media_param.h"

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

// The drawing-service interface through which effect objects draw.
class DS_ABRender : public DS_IOF_Item {};

// The image layer of a slide: its background picture and camera. Special layers derive
// from it and store their own fields before a "DS_2D_Light" base section.
class DS_2D_Light : public DS_ABRender {
 public:
  static constexpr char16_t kClassName[] = u"DS_2D_Light";
  static constexpr int32_t kVersion = 3;

  // Reads the fields of a stored version that follow the class header.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // For special layers: the "DS_2D_Light" section after their own fields.
  void ReadBaseSection(DS_IOF_Virtual& stream);
  void WriteFields(DS_IOF_Virtual& stream) const;

  DS_ImageFileLink picture{u"common_res.dll", 5};
  DSM_Camera camera;
};

ClassRegistry<DS_2D_Light>& GetLayerRegistry();
std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream);
