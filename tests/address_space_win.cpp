#include <windows.h>

#include "address_space.h"

namespace lumivo::test_memory {

bool CanExhaustAddressSpace() { return true; }

void ExhaustAddressSpace() {
  // Reservations cost no memory; the largest first, down to the allocation granularity.
  for (SIZE_T size = SIZE_T{1} << 30; size >= (SIZE_T{64} << 10); size /= 2) {
    while (VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS) != nullptr) {
    }
  }
}

bool ReportsOnStandardError() { return false; }

}  // namespace lumivo::test_memory
