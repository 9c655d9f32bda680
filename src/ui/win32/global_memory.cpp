/*
 * Copies bytes into a new movable global block: allocate, lock, copy, unlock; when locking fails
 * the block is freed, so a null return never leaves one behind.
 */
#include "ui/win32/global_memory.h"

#include <cstring>

namespace lumivo {

HGLOBAL CopyToGlobalMemory(const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, data, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace lumivo
