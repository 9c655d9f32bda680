#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "address_space.h"

namespace lumivo::test_memory {

bool CanExhaustAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  return true;
}

void ExhaustAddressSpace() {
  // What the process maps now, plus a few MiB for the heap to fill before it fails.
  unsigned long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (8u << 20);
  const rlimit r{limit, limit};
  setrlimit(RLIMIT_AS, &r);
}

bool ReportsOnStandardError() { return true; }

}  // namespace lumivo::test_memory
