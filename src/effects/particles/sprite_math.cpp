/*
 * Reads one stored float and keeps it only if finite; otherwise the field keeps its prior value
 * and, in verbose mode, the log gives the offset and that value.
 */
#include "effects/particles/sprite_math.h"

#include <string>

#include "base/log.h"

namespace particles_detail {

void ReadFiniteFloat(DS_IOF_Virtual& stream, float& field, const char* what) {
  // Taken before the read, so the log names the byte where the bad value starts.
  const size_t offset = stream.Offset();
  float value = 0.0f;
  stream.ReadFloat(value);
  if (std::isfinite(value)) {
    field = value;
    return;
  }
  if (IsVerbose()) {
    LogLine(std::string("particles: ") + what + " at byte " + std::to_string(offset) +
            " is not a finite number; the default " + std::to_string(field) + " is kept");
  }
}

}  // namespace particles_detail
