#include "shell/memory_settings.h"

#include <malloc.h>

namespace tarkel {

void keepFreedMemoryForReuse()
{
    // Fixed thresholds also stop the allocator from moving them as it sees blocks come and go.
    // 32 MiB is the largest mmap threshold the allocator accepts on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace tarkel
