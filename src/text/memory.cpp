// Every allocation of the program goes through here so that running out of memory
// gives the fatal report with the requested size instead of an exception. The no-throw
// forms keep their contract: they answer a failure with a null pointer.
#include <cstdlib>
#include <new>

#include "text/fatal.h"

namespace {

void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* AllocateOrEnd(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) lumivo::FatalOutOfMemory(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrEnd(size); }
void* operator new[](std::size_t size) { return AllocateOrEnd(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
