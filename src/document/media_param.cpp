/*
 * Keeps the two-way link between media parameters and their controllers, advances speed
 * parameters, and reads and writes each parameter kind in its stream form. A parameter lists its
 * controllers and each controller points back at the one parameter it is attached to; destroying
 * either side cuts the link on the other. NotifyChanged counts nesting depth, so a controller
 * removed mid-notification leaves a null slot that the outermost notification purges. Readers take
 * every value from the stream first, then notify or store quietly.
 */
#include "document/media_param.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Registration

MediaParam::~MediaParam() {
  // The back pointer is cleared before Detach, so the controller's destructor will not later call
  // Remove on this destroyed parameter.
  for (MediaControl* controller : controllers_) {
    if (controller != nullptr) {
      controller->attached_ = nullptr;
      controller->Detach();
    }
  }
}

void MediaParam::Edit(const void*, MediaControl*) {}

std::vector<MediaControl*> MediaParam::Controllers() const {
  // A copy without the null slots, so callers never see controllers removed during a notification.
  std::vector<MediaControl*> attached;
  attached.reserve(controllers_.size());
  for (MediaControl* controller : controllers_) {
    if (controller != nullptr) {
      attached.push_back(controller);
    }
  }
  return attached;
}

size_t MediaParam::controller_count() const {
  return static_cast<size_t>(std::count_if(controllers_.begin(), controllers_.end(),
                                           [](MediaControl* c) { return c != nullptr; }));
}

void MediaParam::Remove(MediaControl* controller) {
  const auto found = std::find(controllers_.begin(), controllers_.end(), controller);
  // A controller not in the list is ignored, so a second Remove does nothing.
  if (found == controllers_.end()) {
    return;
  }
  // While a notification runs, NotifyChanged walks the list by index, and erasing would shift the
  // next controller into the current slot and skip it; the slot is nulled and purged by
  // EndNotification instead.
  if (notifyDepth_ > 0) {
    *found = nullptr;
    hasRemovedSlots_ = true;
  } else {
    controllers_.erase(found);
  }
}

void MediaParam::EndNotification() {
  // Only the outermost notification compacts the list; nested ones leave the nulls for it.
  if (--notifyDepth_ == 0 && hasRemovedSlots_) {
    std::erase(controllers_, nullptr);
    hasRemovedSlots_ = false;
  }
}

MediaControl::~MediaControl() {
  // Leaves its parameter's list, so the parameter keeps no pointer to a destroyed controller.
  if (attached_ != nullptr) {
    attached_->Remove(this);
  }
}

void Attach(MediaParam& param, MediaControl* controller) {
  // Null, or already attached to this parameter: nothing to do, so the list never holds a
  // duplicate.
  if (controller == nullptr || controller->attached_ == &param) {
    return;
  }
  // A controller belongs to one parameter at a time, so it leaves the old list first.
  if (controller->attached_ != nullptr) {
    controller->attached_->Remove(controller);
  }
  controller->attached_ = &param;
  param.controllers_.push_back(controller);
}

void NotifyChanged(MediaParam& param, MediaControl* source) {
  // Raising the depth makes any Remove a controller triggers null its slot instead of erasing it.
  ++param.notifyDepth_;
  try {
    // By index: the list may grow while controllers run.
    for (size_t i = 0; i < param.controllers_.size(); ++i) {
      MediaControl* controller = param.controllers_[i];
      // The source of the change is not told of it, and nulled slots are skipped.
      if (controller != nullptr && controller != source) {
        controller->OnChanged(source);
      }
    }
  } catch (...) {
    // The depth must come back down even when a controller throws, or later removals would never
    // erase and the pending nulls would never be purged.
    param.EndNotification();
    throw;
  }
  param.EndNotification();
}

ControllerList::~ControllerList() {
  Clear();
}

void ControllerList::Clear() {
  while (!controllers_.empty()) {
    controllers_.pop_back();
  }
}

// ---------------------------------------------------------------------------------------
// Derived values and speed

namespace media_param_detail {

// Gives the low 8 bits of the float truncated to a 64-bit integer, and 0 for NaN or anything
// outside int64's range, where the cast would be undefined; the negated test also catches NaN, for
// which every comparison is false. Example: 300.7 truncates to 300, low byte 44; -1.5 truncates to
// -1, low byte 255.
uint8_t LowByteOfTruncated(float scaled) {
  constexpr float kTwoTo63 = 9223372036854775808.0f;
  if (!(scaled > -kTwoTo63 && scaled < kTwoTo63)) {
    return 0;
  }
  const auto whole = static_cast<int64_t>(scaled);
  return static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFFu);
}

}  // namespace media_param_detail

void MediaSpeedParam::Advance(double time) {
  // When time goes backwards the step is measured from the new time, so elapsed is zero rather
  // than negative.
  if (lastTime_ > time) {
    lastTime_ = time;
  }
  // A frame that took longer (a stall, a suspended machine) counts as 0.2 s so the
  // animation does not jump. The difference is taken in double: player time runs for
  // weeks, far past where a float still resolves a frame.
  constexpr double kLongestStepSeconds = 0.2;
  // Example: last time 10.0 and now 10.05 gives 0.05 s; now 12.0 gives the 0.2 s cap, and with
  // derived() at 2 that cap advances the phase by 0.4.
  const float elapsed = static_cast<float>(std::min(time - lastTime_, kLongestStepSeconds));
  const float step = elapsed * derived();
  phase_ += step;
  lastStep_ = step;
  lastTime_ = time;
}

// ---------------------------------------------------------------------------------------
// Stream forms

namespace {

// Whether a read value is applied with notification or stored silently.
enum class Apply { kNotify, kQuiet };

template <class T>
void Store(MediaParamTB<T>& param, const T& value, Apply apply) {
  if (apply == Apply::kNotify) {
    SetValue(param, value, nullptr);
  } else {
    StoreWithoutNotify(param, value);
  }
}

int32_t ReadInt32(DS_IOF_Virtual& stream) {
  int32_t value = 0;
  stream.ReadInt(value);
  return value;
}

uint32_t ReadUInt32(DS_IOF_Virtual& stream) {
  uint32_t value = 0;
  stream.ReadUInt(value);
  return value;
}

// Colours are stored as a signed long and kept as the same bits in unsigned form.
uint32_t ReadColorWord(DS_IOF_Virtual& stream) {
  int32_t value = 0;
  stream.ReadLong(value);
  return static_cast<uint32_t>(value);
}

ds_string ReadText(DS_IOF_Virtual& stream) {
  ds_string value;
  stream.ReadString(value);
  return value;
}

Point ReadPointValue(DS_IOF_Virtual& stream) {
  Point value;
  stream.ReadPoint(value);
  return value;
}

base::Vec3 ReadVec3(DS_IOF_Virtual& stream) {
  base::Vec3 value;
  stream.ReadFloat(value.x);
  stream.ReadFloat(value.y);
  stream.ReadFloat(value.z);
  return value;
}

void WriteVec3(DS_IOF_Virtual& stream, const base::Vec3& value) {
  stream.WriteFloat(value.x);
  stream.WriteFloat(value.y);
  stream.WriteFloat(value.z);
}

// Reads all six values before applying any, so a short stream changes nothing.
void ReadRectangle(DS_IOF_Virtual& stream, MediaRectangle& rect, Apply apply) {
  std::array<int32_t, 6> values{};
  for (int32_t& value : values) {
    value = ReadInt32(stream);
  }
  // Stream order is left, right, top, bottom, x, y.
  const std::array<MediaParamTB<int>*, 6> parts = {&rect.left,   &rect.right, &rect.top,
                                                   &rect.bottom, &rect.x,     &rect.y};
  bool changed = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Once a difference is found the rest are not compared, but every part is still stored.
    changed = changed || parts[i]->value() != values[i];
    Store(*parts[i], values[i], apply);
  }
  // One notification for the whole rectangle, after all six parts are stored, and only when a part
  // differed.
  if (changed && apply == Apply::kNotify) {
    NotifyChanged(rect, nullptr);
  }
}

void ReadQuad(DS_IOF_Virtual& stream, MediaQuad& quad, Apply apply) {
  // Four corners of three floats each, all read before any corner is applied.
  std::array<base::Vec3, 4> values{};
  for (base::Vec3& value : values) {
    value = ReadVec3(stream);
  }
  bool changed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    changed = changed || !media_param_detail::SameValue(quad.corners[i].value(), values[i]);
    Store(quad.corners[i], values[i], apply);
  }
  if (changed && apply == Apply::kNotify) {
    NotifyChanged(quad, nullptr);
  }
}

}  // namespace

// Each ReadParam overload applies with notification; its ReadParamWithoutNotify twin of the same
// type below stores quietly.
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<int>& param) {
  Store(param, ReadInt32(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<unsigned int>& param) {
  Store(param, ReadUInt32(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaColor& param) {
  // The template argument is explicit, so T is uint32_t for both the parameter and the value.
  Store<uint32_t>(param, ReadColorWord(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<ds_string>& param) {
  Store(param, ReadText(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<Point>& param) {
  Store(param, ReadPointValue(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaParamTB<base::Vec3>& param) {
  Store(param, ReadVec3(stream), Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaRectangle& param) {
  ReadRectangle(stream, param, Apply::kNotify);
}
void ReadParam(DS_IOF_Virtual& stream, MediaQuad& param) {
  ReadQuad(stream, param, Apply::kNotify);
}

void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<int>& param) {
  Store(param, ReadInt32(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<unsigned int>& param) {
  Store(param, ReadUInt32(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaColor& param) {
  Store<uint32_t>(param, ReadColorWord(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<ds_string>& param) {
  Store(param, ReadText(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<Point>& param) {
  Store(param, ReadPointValue(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaParamTB<base::Vec3>& param) {
  Store(param, ReadVec3(stream), Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaRectangle& param) {
  ReadRectangle(stream, param, Apply::kQuiet);
}
void ReadParamWithoutNotify(DS_IOF_Virtual& stream, MediaQuad& param) {
  ReadQuad(stream, param, Apply::kQuiet);
}

void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<int>& param) {
  stream.WriteInt(param.value());
}
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<unsigned int>& param) {
  stream.WriteUInt(param.value());
}
void WriteParam(DS_IOF_Virtual& stream, const MediaColor& param) {
  // Written back as the signed long it was read as; the bits are unchanged.
  stream.WriteLong(static_cast<int32_t>(param.value()));
}
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<ds_string>& param) {
  stream.WriteString(param.value());
}
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<Point>& param) {
  stream.WritePoint(param.value());
}
void WriteParam(DS_IOF_Virtual& stream, const MediaParamTB<base::Vec3>& param) {
  WriteVec3(stream, param.value());
}
void WriteParam(DS_IOF_Virtual& stream, const MediaRectangle& param) {
  // The same six-part order ReadRectangle reads.
  WriteParam(stream, param.left);
  WriteParam(stream, param.right);
  WriteParam(stream, param.top);
  WriteParam(stream, param.bottom);
  WriteParam(stream, param.x);
  WriteParam(stream, param.y);
}
void WriteParam(DS_IOF_Virtual& stream, const MediaQuad& param) {
  // A fixed four corners with no count, in the order ReadQuad reads them.
  for (const MediaParamTB<base::Vec3>& corner : param.corners) {
    WriteVec3(stream, corner.value());
  }
}
