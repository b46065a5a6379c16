/*
 * Only glibc builds trim the heap; elsewhere this does nothing.
 */
#include "base/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
