// Bytes in a movable global memory block, the form that the clipboard and OLE streams
// take.
#pragma once

#include <windows.h>

#include <cstddef>

namespace lumivo {

// A new movable block holding `size` bytes copied from `data`, owned by the caller;
// null when memory is short.
HGLOBAL CopyToGlobalMemory(const void* data, std::size_t size);

}  // namespace lumivo
