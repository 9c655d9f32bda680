// Compile-time concatenation of texts that live in constexpr variables, so that tables
// and delimiters can hold texts built from configuration values.
#pragma once

#include <array>
#include <cstddef>

namespace lumivo {
namespace joined_text {

constexpr std::size_t Length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

template <const char* const*... Parts>
struct Joined {
  static constexpr std::size_t kSize = (Length(*Parts) + ... + 0);
  static constexpr std::array<char, kSize + 1> Make() {
    std::array<char, kSize + 1> out{};
    std::size_t o = 0;
    for (const char* part : {*Parts...}) {
      for (std::size_t i = 0; part[i] != '\0'; ++i) out[o++] = part[i];
    }
    return out;
  }
  static constexpr std::array<char, kSize + 1> kBytes = Make();
};

}  // namespace joined_text

// JoinedText<&kA, &kB> is a zero-terminated `const char*` holding kA followed by kB.
template <const char* const*... Parts>
inline constexpr const char* JoinedText = joined_text::Joined<Parts...>::kBytes.data();

}  // namespace lumivo
