// Windows: system functions bound by name at their first call, the binding kept for the
// rest of the run. A named library is looked for in the program's directory first, then
// through the standard search. What cannot be bound ends the program with the report
// that names the library and the function.
#pragma once

#include <string>

namespace lumivo {

// The directory that holds the program's file, with its final backslash; empty when
// it cannot be found.
std::wstring ProgramDirectory();

// `library` null: the function was declared without a library file and is looked up
// in Kernel32, Gdi32, User32, Advapi32, Mpr and Shell32, in that order.
void* BindSystemFunction(const char* library, const char* function);

template <typename Fn>
class SystemFunction {
 public:
  constexpr SystemFunction(const char* library, const char* function)
      : library_(library), function_(function) {}

  template <typename... Args>
  auto operator()(Args... args) {
    if (fn_ == nullptr) fn_ = reinterpret_cast<Fn*>(BindSystemFunction(library_, function_));
    return fn_(args...);
  }

 private:
  const char* library_;
  const char* function_;
  Fn* fn_ = nullptr;
};

}  // namespace lumivo
