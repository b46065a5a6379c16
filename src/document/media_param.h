#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ds_string.h"
#include "base/math.h"
#include "document/stream.h"

// Animatable parameters and their controllers.
//
// A parameter owns a value and an ordered list of controllers that it does not own. When
// the value changes through SetValue, every controller except the one that caused the
// change is told (OnChanged), in list order. Controllers keep dependent state in step: a
// derived float or byte, a setter of the owning object, the undo mirror of the authoring
// tool. Only values are ever stored in a document; controllers, scales, offsets and undo
// histories never are.
//
// Lifetime: either side may die first. A dying parameter calls Detach() on every
// controller still attached and forgets it; a dying controller removes itself from the
// parameter it is still attached to. A parameter must not be destroyed from inside one of
// its own notifications.
//
// Copying: parameters are copied with their owners (a live object owns a private copy of
// its constructor; brushes clone themselves). A copy, whether copy-constructed or
// copy-assigned, takes the source's value (for scaled parameters also scale and offset,
// for speed parameters also the integration state) and never the source's controller
// registrations:
//  - embedded controllers (the undo mirror of MediaParamT, the derived-value controller of
//    UINTSclaleTo) belong to the object they live in; a copy has its own, attached to
//    itself and in step with the copied value;
//  - binding controllers are not copied; the copy's owner binds again (a copied
//    ControllerList starts empty for the same reason).
// Copy-assignment keeps the target's own registrations, brings its embedded controllers in
// step and tells no other controller, like StoreWithoutNotify. Parameters have no move
// operations; a move is a copy with these rules.

class MediaControl;

// The base of all parameters: the controller list and the change protocol.
class MediaParam {
 public:
  MediaParam() = default;
  // Registrations stay with the object they were made on (see the file comment).
  MediaParam(const MediaParam&) noexcept {}
  MediaParam& operator=(const MediaParam&) noexcept { return *this; }
  // Calls Detach() on every controller still attached.
  virtual ~MediaParam();

  // Authoring-tool hook to change the value interactively; `arg` describes the edit. The
  // player never calls it; the base does nothing.
  virtual void Edit(const void* arg, MediaControl* source);

  // The attached controllers in notification order. Allocates; for tools and tests.
  std::vector<MediaControl*> Controllers() const;
  size_t controller_count() const;

  friend void Attach(MediaParam& param, MediaControl* controller);
  friend void NotifyChanged(MediaParam& param, MediaControl* source);

 protected:
  // Brings the embedded controllers (undo mirror, derived value) in step with a value
  // that was stored without notification. Other controllers are not told.
  virtual void RefreshEmbeddedControllers() {}

 private:
  friend class MediaControl;
  void Remove(MediaControl* controller);
  void EndNotification();

  // Non-owning. A controller removed while a notification runs leaves a null slot that
  // is dropped when the outermost notification ends, so that the running loop neither
  // skips nor repeats a controller.
  std::vector<MediaControl*> controllers_;
  int notifyDepth_ = 0;
  bool hasRemovedSlots_ = false;
};

// Appends `controller` to the parameter's list (nothing for null, nothing when it is
// already there). A controller serves one parameter: attaching it to another moves it.
// Controllers that carry derived state synchronise themselves after attaching.
void Attach(MediaParam& param, MediaControl* controller);

// Calls OnChanged(source) on every attached controller in list order, except `source`.
// Controllers attached during the notification are told as well.
void NotifyChanged(MediaParam& param, MediaControl* source);

// The base of all controllers. Not copyable: a controller is registered by address.
class MediaControl {
 public:
  MediaControl() = default;
  MediaControl(const MediaControl&) = delete;
  MediaControl& operator=(const MediaControl&) = delete;
  // Removes the controller from the parameter it is still attached to.
  virtual ~MediaControl();

  // Called by a dying parameter: forget it. The registration itself is already gone.
  virtual void Detach() {}
  // Reserved query; no controller of the system answers true.
  virtual bool Query() const { return false; }
  // The parameter's value changed; `source` caused the change, or null.
  virtual void OnChanged(MediaControl* source) = 0;

  // The parameter this controller is attached to, or null.
  MediaParam* attached() const { return attached_; }

 private:
  friend class MediaParam;
  friend void Attach(MediaParam& param, MediaControl* controller);
  MediaParam* attached_ = nullptr;
};

// A controller that knows its parameter by type. Built attached to `param` (when given).
template <class P>
class MediaControlT : public MediaControl {
 public:
  explicit MediaControlT(P* param) : param_(param) {
    if (param_ != nullptr) {
      Attach(*param_, this);
    }
  }

  void Detach() override { param_ = nullptr; }
  P* param() const { return param_; }

 private:
  P* param_;
};

template <class T>
class MediaParamTB;

// Stores `value` and notifies every controller but `source` when it differs from the
// current value; otherwise does nothing. Returns whether the value changed.
template <class T>
bool SetValue(MediaParamTB<T>& param, const std::type_identity_t<T>& value, MediaControl* source);

// Stores `value` without telling any controller except the parameter's own embedded ones
// (undo mirror, derived value), which always follow the stored value. For the fields an
// owner stores "directly".
template <class T>
void StoreWithoutNotify(MediaParamTB<T>& param, const std::type_identity_t<T>& value);

namespace media_param_detail {

template <class T>
bool SameValue(const T& a, const T& b) {
  return a == b;
}
inline bool SameValue(const base::Vec3& a, const base::Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The low 8 bits of `scaled` truncated toward zero; 0 where the truncation has no 64-bit
// integer (NaN, infinities, magnitudes of 2^63 and above).
uint8_t LowByteOfTruncated(float scaled);

}  // namespace media_param_detail

// A parameter with a value of type T.
template <class T>
class MediaParamTB : public MediaParam {
 public:
  using ValueType = T;

  MediaParamTB() = default;
  explicit MediaParamTB(const T& initial) : value_(initial) {}
  MediaParamTB(const MediaParamTB& other) : MediaParam(other), value_(other.value_) {}
  MediaParamTB& operator=(const MediaParamTB& other) {
    if (this != &other) {
      value_ = other.value_;
      RefreshEmbeddedControllers();
    }
    return *this;
  }
  ~MediaParamTB() override = default;

  const T& value() const { return value_; }

 private:
  template <class U>
  friend bool SetValue(MediaParamTB<U>& param, const std::type_identity_t<U>& value,
                       MediaControl* source);
  template <class U>
  friend void StoreWithoutNotify(MediaParamTB<U>& param, const std::type_identity_t<U>& value);

  T value_{};
};

template <class T>
bool SetValue(MediaParamTB<T>& param, const std::type_identity_t<T>& value, MediaControl* source) {
  if (media_param_detail::SameValue(param.value_, value)) {
    return false;
  }
  param.value_ = value;
  NotifyChanged(param, source);
  return true;
}

template <class T>
void StoreWithoutNotify(MediaParamTB<T>& param, const std::type_identity_t<T>& value) {
  param.value_ = value;
  param.RefreshEmbeddedControllers();
}

// The authoring tool's undo controller. The player never calls Undo, Redo or Checkpoint.
class UndoCtrl : public MediaControl {
 public:
  // Steps back to the value of the last checkpoint; when it differs from the parameter's
  // value, sets it and notifies the other controllers. Nothing when there is no history.
  virtual void Undo() = 0;
  // Reverses the last Undo, the same way.
  virtual void Redo() = 0;
  // Records the current value as a step that Undo returns to; forgets the redo steps.
  virtual void Checkpoint() = 0;
};

// Mirrors the value of its parameter and keeps its undo history.
template <class T>
class UndoCtrlT final : public UndoCtrl {
 public:
  explicit UndoCtrlT(MediaParamTB<T>* param) : param_(param) {
    Attach(*param_, this);
    OnChanged(nullptr);
  }

  void Detach() override { param_ = nullptr; }
  void OnChanged(MediaControl*) override {
    if (param_ != nullptr) {
      mirror_ = param_->value();
    }
  }

  void Undo() override { Step(undo_, redo_); }
  void Redo() override { Step(redo_, undo_); }
  void Checkpoint() override {
    undo_.push_back(mirror_);
    redo_.clear();
  }

  const T& mirror() const { return mirror_; }
  size_t undo_depth() const { return undo_.size(); }
  size_t redo_depth() const { return redo_.size(); }

 private:
  // Moves the current value onto `to` and restores the newest entry of `from`.
  void Step(std::vector<T>& from, std::vector<T>& to) {
    if (from.empty()) {
      return;
    }
    to.push_back(mirror_);
    mirror_ = std::move(from.back());
    from.pop_back();
    if (param_ != nullptr) {
      SetValue(*param_, mirror_, this);
    }
  }

  MediaParamTB<T>* param_;
  T mirror_{};
  std::vector<T> undo_;
  std::vector<T> redo_;
};

// A parameter with an undo controller, attached first and mirroring the value.
template <class T>
class MediaParamT : public MediaParamTB<T> {
 public:
  MediaParamT() : undo_(this) {}
  explicit MediaParamT(const T& initial) : MediaParamTB<T>(initial), undo_(this) {}
  // The copy has its own undo controller (empty history) mirroring the copied value.
  MediaParamT(const MediaParamT& other) : MediaParamTB<T>(other), undo_(this) {}
  MediaParamT& operator=(const MediaParamT& other) {
    MediaParamTB<T>::operator=(other);
    return *this;
  }
  ~MediaParamT() override = default;

  UndoCtrlT<T>& undo() { return undo_; }
  const UndoCtrlT<T>& undo() const { return undo_; }

 protected:
  void RefreshEmbeddedControllers() override { undo_.OnChanged(nullptr); }

 private:
  UndoCtrlT<T> undo_;
};

static_assert(std::is_same_v<unsigned int, uint32_t>, "stored integers are 32-bit");

// An unsigned parameter with a derived value: value × scale + offset, as float or, for
// unsigned char, the low 8 bits of its truncation toward zero. The derived-value
// controller is the object itself, attached after the undo controller. Scale (1.0 by
// default) and offset (0.0) are set by the owner and never stored.
template <class T>
class UINTSclaleTo : public MediaParamT<unsigned int>,
                     public MediaControlT<MediaParamT<unsigned int>> {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, unsigned char>);

 public:
  UINTSclaleTo() : UINTSclaleTo(0u) {}
  explicit UINTSclaleTo(unsigned int initial, float initialScale = 1.0f, float initialOffset = 0.0f)
      : MediaParamT<unsigned int>(initial),
        MediaControlT<MediaParamT<unsigned int>>(this),
        scale_(initialScale),
        offset_(initialOffset) {
    Recompute();
  }
  UINTSclaleTo(const UINTSclaleTo& other)
      : MediaParamT<unsigned int>(other),
        MediaControlT<MediaParamT<unsigned int>>(this),
        scale_(other.scale_),
        offset_(other.offset_) {
    Recompute();
  }
  UINTSclaleTo& operator=(const UINTSclaleTo& other) {
    scale_ = other.scale_;
    offset_ = other.offset_;
    // Refreshes the embedded controllers, and with them the derived value.
    MediaParamT<unsigned int>::operator=(other);
    return *this;
  }
  ~UINTSclaleTo() override = default;

  // Changes scale and offset and recomputes the derived value at once.
  void SetScale(float newScale, float newOffset = 0.0f) {
    scale_ = newScale;
    offset_ = newOffset;
    Recompute();
  }

  T derived() const { return derived_; }
  float scale() const { return scale_; }
  float offset() const { return offset_; }

  void OnChanged(MediaControl*) override { Recompute(); }

 protected:
  void RefreshEmbeddedControllers() override {
    MediaParamT<unsigned int>::RefreshEmbeddedControllers();
    Recompute();
  }

 private:
  void Recompute() {
    // The unsigned conversion keeps values of 2^31 and above positive.
    const float scaled = static_cast<float>(value()) * scale_ + offset_;
    if constexpr (std::is_same_v<T, float>) {
      derived_ = scaled;
    } else {
      derived_ = media_param_detail::LowByteOfTruncated(scaled);
    }
  }

  float scale_;
  float offset_;
  T derived_{};
};

template <class T>
class MediaFloat;

// The same layout and behaviour as UINTSclaleTo<float>.
template <>
class MediaFloat<unsigned int> : public UINTSclaleTo<float> {
 public:
  using UINTSclaleTo<float>::UINTSclaleTo;
};

// A speed (the derived value) integrated into a phase over player time.
class MediaSpeedParam : public UINTSclaleTo<float> {
 public:
  using UINTSclaleTo<float>::UINTSclaleTo;

  // Called once per frame with the player time in seconds. Adds speed × elapsed seconds
  // to the phase, counting any single step as at most 0.2 s; a time earlier than the last
  // one adds nothing and restarts the measurement from it.
  void Advance(double time);

  float Phase() const { return phase_; }
  // The phase added by the last Advance.
  float last_step() const { return lastStep_; }
  double last_time() const { return lastTime_; }

 private:
  float lastStep_ = 0.0f;
  float phase_ = 0.0f;
  double lastTime_ = 0.0;
};

// A rectangle in the layer's pixel space with two further values whose meaning the owner
// gives (a point, a shift or a centre). All six are 0 after construction. Its own
// controllers are told when a stream read changes any of the six.
class MediaRectangle : public MediaParam {
 public:
  MediaParamT<int> left;
  MediaParamT<int> right;
  MediaParamT<int> top;
  MediaParamT<int> bottom;
  MediaParamTB<int> x;
  MediaParamTB<int> y;
};

// The four corners of a quadrilateral, (0, 0, 0) after construction. Its own controllers
// are told when a stream read changes any corner.
class MediaQuad : public MediaParam {
 public:
  std::array<MediaParamTB<base::Vec3>, 4> corners;
};

// A 32-bit colour word.
class MediaColor : public MediaParamT<uint32_t> {
 public:
  using MediaParamT<uint32_t>::MediaParamT;
};

// Calls `setter` on `object` with the parameter's value whenever it changes.
template <class T, class C>
class DS_FunLightCtrl final : public MediaControlT<MediaParamTB<T>> {
 public:
  using Setter = void (C::*)(T);

  DS_FunLightCtrl(MediaParamTB<T>& param, C* object, Setter setter)
      : MediaControlT<MediaParamTB<T>>(&param), object_(object), setter_(setter) {}

  void OnChanged(MediaControl*) override {
    if (MediaParamTB<T>* param = this->param()) {
      (object_->*setter_)(param->value());
    }
  }

 private:
  C* object_;
  Setter setter_;
};

// Calls `method` on `object` whenever the parameter changes.
template <class C>
class DS_FunLightCtrl2 final : public MediaControl {
 public:
  using Method = void (C::*)();

  DS_FunLightCtrl2(MediaParam& param, C* object, Method method)
      : param_(&param), object_(object), method_(method) {
    Attach(param, this);
  }

  void Detach() override { param_ = nullptr; }
  void OnChanged(MediaControl*) override {
    if (param_ != nullptr) {
      (object_->*method_)();
    }
  }

  MediaParam* param() const { return param_; }

 private:
  MediaParam* param_;
  C* object_;
  Method method_;
};

// An object's own list of the binding controllers it owns; the object embeds it as a
// member and the list destroys the controllers with the object, which detaches them from
// their parameters. A copy starts empty and assignment keeps the target's controllers:
// bindings point at one object and its parameters, and a copied object binds again.
class ControllerList {
 public:
  ControllerList() = default;
  ControllerList(const ControllerList&) noexcept {}
  ControllerList& operator=(const ControllerList&) noexcept { return *this; }
  ~ControllerList();

  template <class Controller>
  Controller& Add(std::unique_ptr<Controller> controller) {
    Controller& added = *controller;
    controllers_.push_back(std::move(controller));
    return added;
  }

  // Destroys every controller, newest first.
  void Clear();
  size_t size() const { return controllers_.size(); }
  bool empty() const { return controllers_.empty(); }

 private:
  std::vector<std::unique_ptr<MediaControl>> controllers_;
};

// An object that can own binding controllers exposes its list this way.
template <class C>
concept OwnsBoundControllers = requires(C& object) {
  { object.bound_controllers() } -> std::same_as<ControllerList&>;
};

// Binds `setter` of `object` to the parameter: the new controller is attached, owned by
// the object's list, and calls the setter once now with the current value and then on
// every change.
template <class T, class C>
requires OwnsBoundControllers<C> DS_FunLightCtrl<T, C>
&Bind(MediaParamTB<T>& param, std::type_identity_t<C>* object,
      void (C::*setter)(std::type_identity_t<T>)) {
  auto& controller = object->bound_controllers().Add(
      std::make_unique<DS_FunLightCtrl<T, C>>(param, object, setter));
  controller.OnChanged(nullptr);
  return controller;
}

// Binds `method` of `object` to the parameter like Bind, but without the call at binding.
template <class C>
requires OwnsBoundControllers<C> DS_FunLightCtrl2<C>
&Bind2(MediaParam& param, std::type_identity_t<C>* object, void (C::*method)()) {
  return object->bound_controllers().Add(
      std::make_unique<DS_FunLightCtrl2<C>>(param, object, method));
}

// Stream forms. ReadParam reads the primitive into a temporary and applies it with
// SetValue(param, temporary, null), so derived values and bound objects follow the stored
// value; ReadParamWithoutNotify stores it with StoreWithoutNotify. A read past the end
// throws FormatError and leaves the parameter unchanged. WriteParam writes the same form.
//   int: one int (ReadInt)             unsigned (also scaled and speed): one ReadUInt
//   colour: one ReadLong               string: one string        point: one point
//   vector: three floats x, y, z       rectangle: six ints       quad: twelve floats
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<int>& param);
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<unsigned int>& param);
void ReadParam(DS_IOF_Virtual& stream, MediaColor& param);
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<ds_string>& param);
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<Point>& param);
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<base::Vec3>& param);
void ReadParam(DS_IOF_Virtual& stream, MediaRectangle& param);
void ReadParam(DS_IOF_Virtual& stream, MediaQuad& param);

void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<int>& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<unsigned int>& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaColor& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<ds_string>& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<Point>& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<base::Vec3>& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaRectangle& param);
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaQuad& param);

void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<int>& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<unsigned int>& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaColor& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<ds_string>& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<Point>& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<base::Vec3>& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaRectangle& param);
void WriteParam(DS_IOF_Virtual& stream, const MediaQuad& param);

// WriteParam with a name for streams that show structure; a parameter of several
// primitives carries the name on its first.
template <class P>
void WriteNamedParam(DS_IOF_Virtual& stream, const char* name, const P& param) {
  stream.NameNext(name);
  WriteParam(stream, param);
}
