/*
 * Owns the process-wide constructor registry and reads one stored constructor through it.
 */
#include "document/factory.h"

ClassRegistry<DS_ABObj_Constructor>& GetConstructorRegistry() {
  // A function-local static is built on first call, so registrations from other files find it
  // whatever their initialisation order.
  static ClassRegistry<DS_ABObj_Constructor> registry;
  return registry;
}

std::unique_ptr<DS_ABObj_Constructor> ReadConstructor(DS_IOF_Virtual& stream) {
  return ReadFromRegistry(GetConstructorRegistry(), stream, "constructor");
}
