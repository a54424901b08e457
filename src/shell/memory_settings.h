// How the process's allocator treats the large blocks that rasters and their work images use.
#pragma once

namespace tarkel {

// Keeps freed blocks of up to 32 MiB (a page of a stack, a work image) in the process for the
// next page to reuse, instead of returning them to the system and faulting them back in on
// every page, which made the same work on a stack take twice as long from one run to the next.
// Called first thing in main().
void keepFreedMemoryForReuse();

}  // namespace tarkel
