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

// Each instance owns one new folder: the constructor creates it and the destructor removes it with
// everything inside, and copying is deleted so that two objects never remove the same folder.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // Shared by every instance, so two folders made within the same clock tick still get different
    // names.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("lumivo-download-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    // This overload throws std::filesystem::filesystem_error when the folder cannot be made.
    std::filesystem::create_directories(root_);
  }
  ~ScratchDirectory() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // UTF-8 path of `name` inside the folder ("" for the folder itself).
  std::string Path(const std::string& name = "") const {
    const std::filesystem::path p = name.empty() ? root_ : root_ / std::filesystem::u8path(name);
    // The generic form joins with "/", and copying through iterators turns the u8string
    // (char8_t-based in C++20) into a std::string of the same bytes.
    const auto u8 = p.generic_u8string();
    return std::string(u8.begin(), u8.end());
  }
  std::string Read(const std::string& name) const {
    // Binary mode keeps the bytes exact; a missing file reads as "".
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
  // The name of the .part of the song to be saved as `songName` ("a - b.mp3" gathers in
  // "a - b.mp3.SONG-VERSION.part"); "" when there is none.
  std::string PartOf(const std::string& songName) const {
    const std::filesystem::path song = std::filesystem::u8path(songName);
    const std::filesystem::path folder = root_ / song.parent_path();
    const auto u8 = song.filename().u8string();
    const std::string prefix = std::string(u8.begin(), u8.end()) + ".";
    std::error_code error;
    // A folder that cannot be read ends the loop with ""; otherwise the first match in directory
    // order is returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      const auto entry = it->path().filename().u8string();
      const std::string name(entry.begin(), entry.end());
      // A match needs at least one character between the prefix and ".part": "a - b.mp3.part" has
      // 14 characters, not more than 10 + 5, so it is skipped.
      if (name.size() > prefix.size() + 5 && name.compare(0, prefix.size(), prefix) == 0 &&
          name.compare(name.size() - 5, 5, ".part") == 0) {
        const auto parent = song.parent_path().u8string();
        // The result is relative to the scratch folder, with "/" between the song's subfolder and
        // the file's name.
        return parent.empty() ? name : std::string(parent.begin(), parent.end()) + "/" + name;
      }
    }
    return std::string();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace lumivo::test_files
