#pragma once

#include <cstdint>
#include <memory>

#include "document/factory.h"
#include "document/file_link_value.h"
#include "document/item.h"

// The camera of an image layer: zoom and a slow random drift while it is enabled.
class DSM_Camera : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DSM_Camera";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  int32_t enabled = 0;
  uint32_t zoom = 120;  // hundredths: 120 is a zoom of 1.2
  uint32_t speed = 50;  // fiftieths: 50 is a speed of 1.0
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

  FileLinkValue picture{u"common_res.dll", 5};
  DSM_Camera camera;
};

ClassRegistry<DS_2D_Light>& GetLayerRegistry();
std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream);
