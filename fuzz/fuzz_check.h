// A failed property aborts the run, so libFuzzer reports the input and keeps it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace lumivo::fuzz {

inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace lumivo::fuzz
