#pragma once

#include "document/stream.h"

// The root of every stored class. Write emits the class header (name and the newest
// version its reader understands), its own fields, then its base section, in exactly the
// order its reader reads them.
class DS_IOF_Item {
 public:
  virtual ~DS_IOF_Item() = default;
  virtual void Write(DS_IOF_Virtual& stream) const = 0;

 protected:
  DS_IOF_Item() = default;
  DS_IOF_Item(const DS_IOF_Item&) = default;
  DS_IOF_Item& operator=(const DS_IOF_Item&) = default;
};
