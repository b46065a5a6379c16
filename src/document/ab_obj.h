#pragma once

#include <cstdint>
#include <memory>

#include "base/ds_string.h"
#include "document/item.h"
#include "render/damage.h"

class DS_ABObj;
class DS_ABRender;

// The stored description of an effect or animated object. A slide reads constructors from
// the document; preparing the show turns each into its live object, which owns a private
// copy of the constructor that does the work from then on.
class DS_ABObj_Constructor : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_ABObj_Constructor";
  static constexpr int32_t kVersion = 1;

  DS_ABObj_Constructor() = default;
  DS_ABObj_Constructor(const DS_ABObj_Constructor&) = default;

  void Write(DS_IOF_Virtual& stream) const override { WriteSection(stream); }

  // Returns a new live object owning a private copy of this constructor.
  virtual std::unique_ptr<DS_ABObj> CreateObject() const = 0;
  virtual void Renew() {}
  // Called on the private copy each time the slide holding its live object becomes current.
  virtual void OnActivate() {}
  virtual void Hook5(intptr_t) {}
  virtual void Hook6(intptr_t) {}
  virtual void Hook7(intptr_t) {}
  virtual int Hook8(intptr_t) { return 0; }
  virtual int OnObjectEvent(DS_ABObj* /*owner*/) { return 0; }

  // The "DS_ABObj_Constructor" section that ends every constructor's stored form.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  uint8_t flag = 1;  // not stored
  ds_string name;    // display name, for example "Blinking brush"
};

// The live object built from a constructor; it owns that constructor's private copy.
class DS_ABObj {
 public:
  explicit DS_ABObj(std::unique_ptr<DS_ABObj_Constructor> implementation)
      : implementation_(std::move(implementation)) {}
  virtual ~DS_ABObj() = default;
  DS_ABObj(const DS_ABObj&) = delete;
  DS_ABObj& operator=(const DS_ABObj&) = delete;

  // Draws the object through its layer's drawing services, in the view being rendered.
  // Must not draw random numbers: the random sequence belongs to the frame move, which
  // runs once a frame however many views are rendered.
  virtual void Render(DS_ABRender& layer) = 0;
  virtual void DrawOutline(void* target, int mode) = 0;
  // Advances to the player time in seconds (double: the clock runs for weeks).
  virtual void FrameMove(double seconds) = 0;
  virtual void SyncArea() = 0;
  // Called with true when the object's slide becomes current and with false when it stops
  // being current, for the objects of a slide's second list.
  virtual void SetActive(bool /*active*/) {}
  // True when the object reads the layer's current picture as its source.
  virtual bool NeedsSceneTexture() const { return false; }
  // What drawing the object may change in this frame, in pixels of the current view, with
  // the view's layout as it stands outside a render-target pass (after the frame move, or
  // after the slide is drawn). Everything unless the object knows better.
  virtual Damage ChangedArea(DS_ABRender& /*layer*/) const { return Damage::Everything(); }
  virtual void Hook7(intptr_t) {}
  virtual bool HitTest(float /*x*/, float /*y*/) const { return false; }
  virtual int OnObjectEvent() { return implementation_->OnObjectEvent(this); }

  DS_ABObj_Constructor* implementation() const { return implementation_.get(); }

 private:
  std::unique_ptr<DS_ABObj_Constructor> implementation_;
};
