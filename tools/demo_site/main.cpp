// lumivo-demo-site: a loopback stand-in for the music site. It serves the pages under
// resources/demo by Host header, as the real site's three song hosts, its mobile host
// and its MP3 handler would; the addresses those pages give for a song's MP3 redirect
// to the site's file server on another host name, as the real site's do, and it serves
// that host too, so that the demo and the tests never leave the machine. Built on cpp-httplib, for Linux
// and, with MinGW, for Windows, so that the Windows tests under Wine start it too.
//
// The first line printed is "lumivo-demo-site: port N"; after it, one line per request:
// "GET <Host header><target> <status>". The usage text (--help) lists the options.
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_answer.h"
#include "lumivo_config.h"

namespace {

using lumivo::file_answer::ServedFile;

// The hosts that the demo pages give for a song's file (tools/demo_site/make_pages.py):
// the player's file, the mobile page's download link and the handler's external link.
// Each answers with a redirect to the file server (kFileServerPrefix + the site domain).
constexpr const char* kSongFileHosts[] = {"mp3.lumivo-cdn.example", "down.lumivo-cdn.example",
                                          "data.lumivo-cdn.example"};
constexpr const char* kFileServerPrefix = "files.";
constexpr const char* kCategories[] = {"yc", "fc", "bz"};
constexpr const char* kBigFilePath = "/big.bin";
// --extra-songs N adds songs kFirstExtraSong + 1 .. kFirstExtraSong + N to every category.
constexpr long kFirstExtraSong = 90000000;
// The big file's byte at offset i is i % kBigFileModulus: a prime, so that a piece put at
// the wrong offset shows.
constexpr std::uint64_t kBigFileModulus = 251;
// Songs' files were last changed on this day (2013-08-17 08:00 UTC), plus one day for
// each --revision after the first.
constexpr std::time_t kFirstRevisionTime = 1376726400;

std::atomic<bool> g_stop{false};
std::mutex g_outputLock;
// Set once the handler has logged the request it runs on this thread; the logger that
// runs after each answer logs only what never reached the handler.
thread_local bool t_logged = false;

void OnSignal(int) { g_stop = true; }

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names taken from the request become file names: letters, digits, '-' and '_' only.
bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsCategory(const std::string& s) {
  return std::find(std::begin(kCategories), std::end(kCategories), s) != std::end(kCategories);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// A song's three page files, relative to the pages directory: each is a prefix, the
// song's number and a suffix.
struct PageShape {
  std::string prefix;
  std::string suffix;
};
std::vector<PageShape> PageShapesOf(const std::string& category) {
  return {{category + "/", ".html"},
          {"mobile/" + category + "-", "-1.html"},
          {"handler/" + category + "-", ".xml"}};
}

// The songs that --extra-songs adds: each a copy of its category's first song in
// songs.txt, with the number in its pages and the number after its name.
class ExtraSongs {
 public:
  ExtraSongs() = default;
  // False when songs.txt lacks a song of some category.
  bool Load(const std::string& pages, long count) {
    count_ = count;
    if (count == 0) return true;
    std::istringstream lines(ReadFile(pages + "/songs.txt").value_or(""));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      Template song;
      std::string category;
      fields >> category >> song.number;
      std::getline(fields >> std::ws, song.name);
      if (IsCategory(category) && !song.name.empty()) templates_.emplace(category, song);
    }
    return templates_.size() == std::size(kCategories);
  }

  bool Has(const std::string& category, const std::string& number) const {
    if (count_ == 0 || !IsCategory(category) || number.size() != 8 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const long n = std::strtol(number.c_str(), nullptr, 10);
    return n > kFirstExtraSong && n <= kFirstExtraSong + count_;
  }

  // The bytes of page file `relative` when it is an extra song's; nullopt otherwise.
  std::optional<std::string> Page(const std::string& pages, const std::string& relative) const {
    for (const auto& [category, song] : templates_) {
      for (const PageShape& shape : PageShapesOf(category)) {
        if (relative.size() <= shape.prefix.size() + shape.suffix.size() ||
            relative.rfind(shape.prefix, 0) != 0 || !EndsWith(relative, shape.suffix)) {
          continue;
        }
        const std::string number = relative.substr(
            shape.prefix.size(), relative.size() - shape.prefix.size() - shape.suffix.size());
        if (!Has(category, number)) continue;
        std::optional<std::string> page =
            ReadFile(pages + "/" + shape.prefix + song.number + shape.suffix);
        if (!page) return std::nullopt;
        return ReplaceAll(ReplaceAll(*page, song.number, number), song.name,
                          song.name + " " + number);
      }
    }
    return std::nullopt;
  }

 private:
  struct Template {
    std::string number;
    std::string name;  // as the pages write it
  };
  long count_ = 0;
  std::map<std::string, Template> templates_;
};

// The page file that answers `host` and `path`, relative to the pages directory; empty
// for none.
std::string PageFor(const std::string& host, const std::string& path,
                    const httplib::Request& request) {
  const std::string domain = Lower(lumivo::config::kSiteDomain);
  for (const char* category : kCategories) {
    if (host != std::string(category) + "." + domain) continue;
    if (path.size() > 1 && path[0] == '/' && EndsWith(path, ".html")) {
      const std::string number = path.substr(1, path.size() - 1 - 5);
      if (IsPlainName(number)) return std::string(category) + "/" + number + ".html";
    }
    return "";
  }
  if (host == Lower(lumivo::config::kMobileHost)) {
    const std::string prefix = "/detail/";
    if (path.rfind(prefix, 0) == 0 && EndsWith(path, ".html")) {
      const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 5);
      if (IsPlainName(name)) return "mobile/" + name + ".html";
    }
    return "";
  }
  if (host == Lower(lumivo::config::kHandlerHost) && path == "/HandlerMP3.ashx") {
    const std::string type = request.get_param_value("SongType");
    const std::string id = request.get_param_value("SongID");
    if (IsPlainName(type) && IsPlainName(id)) return "handler/" + type + "-" + id + ".xml";
  }
  return "";
}

std::string FileServerHost() {
  return kFileServerPrefix + Lower(lumivo::config::kSiteDomain);
}

bool IsSongFileHost(const std::string& host) {
  return std::find(std::begin(kSongFileHosts), std::end(kSongFileHosts), host) !=
         std::end(kSongFileHosts);
}

// "yc/10010001" for a song file's address ("/yc/10010001.mp3" on a song-file host or
// the file server); empty when the address is none.
std::string SongKeyFor(const std::string& host, const std::string& path) {
  if (!IsSongFileHost(host) && host != FileServerHost()) return "";
  const size_t slash = path.find('/', 1);
  if (path.empty() || path[0] != '/' || slash == std::string::npos || !EndsWith(path, ".mp3")) {
    return "";
  }
  const std::string category = path.substr(1, slash - 1);
  const std::string number = path.substr(slash + 1, path.size() - slash - 1 - 4);
  if (!IsCategory(category) || !IsPlainName(number)) return "";
  return category + "/" + number;
}

// How a song's download misbehaves, from --fail-song and --ignore-range.
struct SongTrouble {
  int status = 0;            // answer this status instead of the file (0: do not)
  int times = -1;            // ... this many times, then serve it (-1: always)
  bool stopHalfWay = false;  // close the connection after half the answer's bytes
  bool ignoreRange = false;  // answer every request with the whole file
};

// Parses "CAT/NUMBER" into `key`; false when it is not that.
bool ParseSongKey(const std::string& text, std::string* key) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const std::string category = text.substr(0, slash);
  const std::string number = text.substr(slash + 1);
  if (!IsCategory(category) || !IsPlainName(number)) return false;
  *key = category + "/" + number;
  return true;
}

// Parses "CAT/NUMBER=STATUS", "CAT/NUMBER=STATUSxTIMES" or "CAT/NUMBER=half".
bool ParseFailure(const std::string& text, std::map<std::string, SongTrouble>* troubles) {
  const size_t equals = text.find('=');
  std::string key;
  if (equals == std::string::npos || !ParseSongKey(text.substr(0, equals), &key)) return false;
  const std::string how = text.substr(equals + 1);
  SongTrouble& trouble = (*troubles)[key];
  if (how == "half") {
    trouble.stopHalfWay = true;
    return true;
  }
  char* end = nullptr;
  const long status = std::strtol(how.c_str(), &end, 10);
  if (end == how.c_str() || status < 400 || status > 599) return false;
  trouble.status = static_cast<int>(status);
  if (*end == '\0') return true;
  if (*end != 'x') return false;
  const char* timesText = end + 1;
  const long times = std::strtol(timesText, &end, 10);
  if (end == timesText || *end != '\0' || times < 1) return false;
  trouble.times = static_cast<int>(times);
  return true;
}

// kBigFileModulus whole turns of the big file's pattern and a piece more, so that any
// piece of it is one copy from the right start.
const std::string& BigFilePattern() {
  static const std::string pattern = [] {
    std::string bytes(lumivo::file_answer::kPieceBytes + kBigFileModulus, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<char>(i % kBigFileModulus);
    }
    return bytes;
  }();
  return pattern;
}

std::string HttpDate(std::time_t when) {
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&when));
  return text;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

struct Settings {
  std::string pages;
  ExtraSongs extraSongs;
  int delayMs = 0;
  bool logArrivals = false;
  std::map<std::string, SongTrouble> troubles;
  bool ignoreEveryRange = false;
  ServedFile song;
  std::optional<ServedFile> big;
  std::string bigSong;  // CAT/NUMBER whose file is the big one, for download benchmarks
};

class DemoSite {
 public:
  explicit DemoSite(Settings settings) : settings_(std::move(settings)) {}

  void Answer(const httplib::Request& request, httplib::Response* response) {
    if (settings_.logArrivals) {
      std::lock_guard<std::mutex> lock(g_outputLock);
      std::cout << "> " << request.method << " " << request.get_header_value("Host")
                << request.target << std::endl;
    }
    if (settings_.delayMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(settings_.delayMs));
    }
    lumivo::file_answer::DecideRangesOurselves(request);
    std::string host = Lower(request.get_header_value("Host"));
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);

    if (request.method != "GET" && request.method != "HEAD") {
      Text(request, response, 405, "405 Method Not Allowed\n");
    } else if (const std::string page = PageFor(host, request.path, request); !page.empty()) {
      AnswerPage(request, response, page);
    } else if (const std::string key = SongKeyFor(host, request.path); !key.empty()) {
      if (IsSongFileHost(host)) {
        RedirectToFileServer(request, response, key);
      } else {
        AnswerSong(request, response, key);
      }
    } else if (settings_.big && request.path == kBigFilePath) {
      AnswerFile(request, response, *settings_.big, false, false);
    } else {
      Text(request, response, 404, "404 Not Found\n");
    }
  }

 private:
  void AnswerPage(const httplib::Request& request, httplib::Response* response,
                  const std::string& page) {
    std::optional<std::string> file = ReadFile(settings_.pages + "/" + page);
    if (!file) file = settings_.extraSongs.Page(settings_.pages, page);
    if (!file) {
      Text(request, response, 404, "404 Not Found\n");
      return;
    }
    const char* type =
        EndsWith(page, ".xml") ? "text/xml; charset=utf-8" : "text/html; charset=utf-8";
    Send(request, response, 200, std::make_shared<const std::string>(std::move(*file)), type);
  }

  // A song's file exists where its song page does.
  bool SongExists(const std::string& key) const {
    const size_t slash = key.find('/');
    return FileExists(settings_.pages + "/" + key + ".html") ||
           settings_.extraSongs.Has(key.substr(0, slash), key.substr(slash + 1));
  }

  // The song's address hands over to the file server, its query left behind; a song
  // that does not exist is not found here already.
  void RedirectToFileServer(const httplib::Request& request, httplib::Response* response,
                            const std::string& key) {
    if (!SongExists(key)) {
      Text(request, response, 404, "404 Not Found\n");
      return;
    }
    const std::string location = "http://" + FileServerHost() + "/" + key + ".mp3";
    response->set_header("Location", location);
    Text(request, response, 302, "302 Found: " + location + "\n");
  }

  void AnswerSong(const httplib::Request& request, httplib::Response* response,
                  const std::string& key) {
    if (!SongExists(key)) {
      Text(request, response, 404, "404 Not Found\n");
      return;
    }
    SongTrouble trouble;
    {
      std::lock_guard<std::mutex> lock(troublesLock_);
      const auto found = settings_.troubles.find(key);
      if (found != settings_.troubles.end()) {
        trouble = found->second;
        if (found->second.times > 0) --found->second.times;
      }
    }
    if (trouble.status != 0 && trouble.times != 0) {
      Text(request, response, trouble.status,
           std::to_string(trouble.status) + ": this song fails on purpose (--fail-song)\n");
      return;
    }
    const bool big = settings_.big && key == settings_.bigSong;
    AnswerFile(request, response, big ? *settings_.big : settings_.song, trouble.stopHalfWay,
               trouble.ignoreRange || settings_.ignoreEveryRange);
  }

  void AnswerFile(const httplib::Request& request, httplib::Response* response,
                  const ServedFile& file, bool stopHalfWay, bool ignoreRange) {
    Log(request, lumivo::file_answer::AnswerFile(request, file, {ignoreRange, stopHalfWay},
                                                 response));
  }

  void Send(const httplib::Request& request, httplib::Response* response, int status,
            std::shared_ptr<const std::string> body, const char* type) {
    Log(request, status);
    lumivo::file_answer::SendWhole(status, std::move(body), type, response);
  }

  void Text(const httplib::Request& request, httplib::Response* response, int status,
            const std::string& text) {
    Send(request, response, status, std::make_shared<const std::string>(text),
         "text/plain; charset=utf-8");
  }

 public:
  // Logged before the answer, so a client that has its answer finds the line there.
  static void Log(const httplib::Request& request, int status) {
    t_logged = true;
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::cout << request.method << " " << request.get_header_value("Host") << request.target << " "
              << status << std::endl;
  }

 private:
  Settings settings_;
  std::mutex troublesLock_;
};

// Stops the process when asked to: by a signal, after --exit-after, or when standard
// input ends. Connections still being served end with the process.
void StopWhenAsked(double exitAfter, bool untilStdinCloses) {
  if (untilStdinCloses) {
    std::thread([] {
      char buffer[256];
      while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
      }
      g_stop = true;
    }).detach();
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(exitAfter * 1000));
  while (!g_stop && (exitAfter == 0 || std::chrono::steady_clock::now() < deadline)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::lock_guard<std::mutex> lock(g_outputLock);
  std::cout.flush();
  std::_Exit(0);
}

std::string UsageNotes() {
  const std::string domain = lumivo::config::kSiteDomain;
  return std::string("\nAnswers by Host header, on 127.0.0.1 only:\n") + "  http://{yc,fc,bz}." +
         domain + "/N.html   the song pages\n" + "  http://" + lumivo::config::kMobileHost +
         "/detail/C-N-1.html   the mobile pages\n" + "  http://" + lumivo::config::kHandlerHost +
         "/HandlerMP3.ashx?SongType=C&SongID=N\n" +
         "  http://{mp3,down,data}.lumivo-cdn.example/C/N.mp3   302 to the file server\n"
         "  http://" + FileServerHost() + "/C/N.mp3   each song's MP3: the same\n"
         "      chime for every song, with Content-Length, ETag, Last-Modified and single\n"
         "      byte ranges (206, 416, If-Range)\n"
         "  http://<any host>/big.bin   with --big-mib: byte i is i % 251\n"
         "With --extra-songs N, songs 90000000+1 .. 90000000+N exist in every category, with\n"
         "their pages and MP3s. Connections are kept alive (HTTP/1.1) unless the client\n"
         "closes them.";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loopback stand-in for the music site (127.0.0.1 only)"};
  app.footer(UsageNotes());
  int port = 0;
  std::string pages = LUMIVO_DEMO_PAGES;
  std::string songFile = LUMIVO_DEMO_SONG;
  double exitAfter = 0;
  bool untilStdinCloses = false;
  int delayMs = 0;
  bool logArrivals = false;
  std::vector<std::string> failures;
  std::vector<std::string> ignoredRanges;
  int bigMib = 0;
  std::string bigSong;
  int revision = 1;
  int threads = 128;
  long extraSongs = 0;
  app.add_option("--port", port, "Port on 127.0.0.1; 0 picks a free one")
      ->check(CLI::Range(0, 65535));
  app.add_option("--pages", pages, "Directory of the demo pages");
  app.add_option("--song-file", songFile, "The MP3 served for every song");
  app.add_option("--exit-after", exitAfter, "Stop after this many seconds (0: never)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--until-stdin-closes", untilStdinCloses,
               "Stop when standard input reaches its end");
  app.add_option("--delay-ms", delayMs, "Wait this long before every answer")
      ->check(CLI::Range(0, 600000));
  app.add_flag("--log-arrivals", logArrivals,
               "Also log each request as it arrives, before any delay (\"> GET <host><target>\")");
  app.add_option("--fail-song", failures,
                 "CAT/NUMBER=STATUS: the song's file answers STATUS (400-599); =STATUSxK: only "
                 "the first K times; =half: the connection closes after half the bytes")
      ->type_name("SONG=HOW");
  app.add_option("--ignore-range", ignoredRanges,
                 "CAT/NUMBER, or 'all': the song's file is always sent whole (200), "
                 "whatever Range asks")
      ->type_name("SONG");
  app.add_option("--extra-songs", extraSongs,
                 "Add songs 90000000+1 .. 90000000+N to every category: copies of the category's "
                 "first song with that number in its pages and after its name")
      ->check(CLI::Range(0L, 9999999L));
  // Below 2 GiB, so that a length fits the 32-bit Windows build's size_t.
  app.add_option("--big-mib", bigMib, "Serve a file of this many MiB at /big.bin (with --big-song, that song's MP3 over and over)")
      ->check(CLI::Range(0, 2047));
  app.add_option("--big-song", bigSong,
                 "CAT/NUMBER: with --big-mib, the song's MP3 is that many MiB: its own MP3 over and over")
      ->type_name("SONG");
  app.add_option("--revision", revision,
                 "Files' revision: another one changes every ETag and Last-Modified, as if "
                 "the files had been replaced")
      ->check(CLI::Range(1, 100000));
  app.add_option("--threads", threads,
                 "Connections served at once (each kept-alive connection holds one)")
      ->check(CLI::Range(1, 1024));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  Settings settings;
  settings.pages = pages;
  settings.delayMs = delayMs;
  settings.logArrivals = logArrivals;
  for (const std::string& failure : failures) {
    if (!ParseFailure(failure, &settings.troubles)) {
      std::cerr << "lumivo-demo-site: --fail-song " << failure
                << ": expected CAT/NUMBER=STATUS, =STATUSxTIMES or =half" << std::endl;
      return 2;
    }
  }
  for (const std::string& song : ignoredRanges) {
    std::string key;
    if (song == "all") {
      settings.ignoreEveryRange = true;
    } else if (ParseSongKey(song, &key)) {
      settings.troubles[key].ignoreRange = true;
    } else {
      std::cerr << "lumivo-demo-site: --ignore-range " << song << ": expected CAT/NUMBER or all"
                << std::endl;
      return 2;
    }
  }
  if (!settings.extraSongs.Load(pages, extraSongs)) {
    std::cerr << "lumivo-demo-site: " << pages
              << "/songs.txt lacks a song of each category to copy for --extra-songs" << std::endl;
    return 1;
  }
  std::optional<std::string> song = ReadFile(songFile);
  if (!song) {
    std::cerr << "lumivo-demo-site: cannot read the song file " << songFile << std::endl;
    return 1;
  }
  const std::string revisionTag = "-r" + std::to_string(revision);
  const std::string lastModified = HttpDate(kFirstRevisionTime + (revision - 1) * 86400);
  const std::string songTag = "\"" + Hex(Fnv1a(*song)) + revisionTag + "\"";
  const auto songBytes = std::make_shared<const std::string>(std::move(*song));
  settings.song = lumivo::file_answer::FileOf(songBytes, "audio/mpeg", songTag);
  settings.song.lastModified = lastModified;
  if (bigMib > 0) {
    BigFilePattern();  // made before the threads that read it start
    ServedFile big;
    big.size = static_cast<std::uint64_t>(bigMib) * 1024 * 1024;
    big.copy = [](std::uint64_t from, std::size_t count, char* out) {
      std::memcpy(out, BigFilePattern().data() + from % kBigFileModulus, count);
    };
    big.contentType = "application/octet-stream";
    big.etag = "\"big-" + std::to_string(bigMib) + revisionTag + "\"";
    big.lastModified = lastModified;
    settings.big = big;
  }
  if (!bigSong.empty()) {
    if (!ParseSongKey(bigSong, &settings.bigSong) || bigMib == 0) {
      std::cerr << "lumivo-demo-site: --big-song " << bigSong
                << ": expected CAT/NUMBER, with --big-mib" << std::endl;
      return 2;
    }
    // The song's own MP3 over and over: a real MP3 of that size, which taggers accept.
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(settings.big->size);
    while (bytes->size() < settings.big->size) bytes->append(*songBytes);
    bytes->resize(settings.big->size);
    settings.big = lumivo::file_answer::FileOf(std::move(bytes), "audio/mpeg", settings.big->etag);
    settings.big->lastModified = lastModified;
  }

  DemoSite site(std::move(settings));
  httplib::Server server;
  // One worker per connection while it is kept alive: enough of them that many clients
  // with several connections each never wait for a free one.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // The head and the body go out in separate writes: without this, the body would wait
  // for the client's delayed acknowledgement of the head.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(5);
  server.set_payload_max_length(1 << 20);
  lumivo::file_answer::AnswerEveryRequest(
      [&site](const httplib::Request& request, httplib::Response& response) {
        site.Answer(request, &response);
      },
      &server);
  // What the library answered by itself (a method it does not know, a malformed request)
  // is logged after its answer.
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    if (!t_logged) DemoSite::Log(request, response.status);
    t_logged = false;
  });

  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "lumivo-demo-site: cannot listen on 127.0.0.1:" << port << std::endl;
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::cout << "lumivo-demo-site: port " << bound << std::endl;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::thread([exitAfter, untilStdinCloses] {
    StopWhenAsked(exitAfter, untilStdinCloses);
  }).detach();
  server.listen_after_bind();
  std::cerr << "lumivo-demo-site: the server stopped" << std::endl;
  return 1;
}
