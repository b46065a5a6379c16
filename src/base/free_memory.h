#pragma once

// Hands the pages of freed heap memory back to the system. A slide change frees the last
// slide's pictures and buffers while the next one's are made; the allocator keeps most of
// what was freed between blocks still in use, so without this the resident memory of a
// long-running show stays near the largest it ever was. Costs a walk of the heap: for
// moments like a slide change, never per frame.
void ReturnFreedMemory();
