// A fresh folder under the system's temporary folder for one test, removed afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace lumivo::test_files {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("lumivo-download-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // UTF-8 path of `name` inside the folder ("" for the folder itself).
  std::string Path(const std::string& name = "") const {
    const std::filesystem::path p = name.empty() ? root_ : root_ / std::filesystem::u8path(name);
    const auto u8 = p.generic_u8string();
    return std::string(u8.begin(), u8.end());
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(root_ / std::filesystem::u8path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(root_ / std::filesystem::u8path(name));
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(root_ / std::filesystem::u8path(name), std::ios::binary);
    out << bytes;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace lumivo::test_files
