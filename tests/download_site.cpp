/*
 * Runs a fake music site on loopback: one HttpServer hands every request to Answer, which finds
 * the song by its number in the target and picks the reply by the Host header, giving a song page,
 * a handler page, a mobile lyrics page, a redirect or the file. Files come from FileBytes, the
 * same bytes for a number on every call, served through file_answer with an ETag and ranges, or
 * sent slowly by Trickle. mutex_ guards filesInFlight_ and trickled_, which the server's threads
 * share.
 */
#include "download_site.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <thread>

#include "file_answer.h"
#include "lumivo_config.h"

namespace lumivo::test_servers {

namespace {

// Sixteen download jobs, each with a page and a file in flight, and trickling files that
// hold their thread: never short of a thread to answer with.
constexpr int kThreads = 48;

// Casting to unsigned char keeps bytes above 0x7F, as in UTF-8, from reaching std::tolower as
// negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void Page(const std::string& body, httplib::Response* response) {
  Respond(200, body, "text/html; charset=utf-8", response);
}

void Text(int status, const std::string& body, httplib::Response* response) {
  Respond(status, body, "text/plain", response);
}

// The address the song page gives for the song's file.
std::string FileAddress(const SiteSong& song) {
  if (song.address == SiteSong::Address::kMp3) return "http://files.example/yc/" + song.number + ".mp3";
  return "http://files.example/down.ashx?id=" + song.number;
}

// The Host header's name, without the port.
std::string HostOf(const std::string& hostHeader) {
  // "Files.Example:8080" becomes "files.example"; with no colon, find gives npos and the whole
  // name stays.
  const std::string host = Lower(hostHeader);
  return host.substr(0, host.find(':'));
}

}  // namespace

// server_ is the last member, so it is built after songs_ and the mutex exist; its kThreads
// workers call Answer through this.
DownloadSite::DownloadSite(std::vector<SiteSong> songs, int answerMillis)
    : songs_(std::move(songs)),
      answerMillis_(answerMillis),
      server_([this](const httplib::Request& request,
                     httplib::Response& response) { Answer(request, &response); },
              kThreads) {}

std::string DownloadSite::SongAddress(const std::string& number) {
  return std::string("http://yc.") + config::kSiteDomain + "/" + number + ".html";
}

std::string DownloadSite::FileBytes(const SiteSong& song) {
  std::string bytes(song.size, '\0');
  // strtoul reads the number as decimal, 0 when it starts with no digit; for number "7", byte 1 is
  // 31 + 7 = 38 and byte 509 is (15779 + 7 + 1) & 0xFF = 171.
  const unsigned seed = static_cast<unsigned>(std::strtoul(song.number.c_str(), nullptr, 10));
  for (size_t i = 0; i < song.size; ++i) bytes[i] = static_cast<char>((i * 31 + seed + i / 509) & 0xFF);
  return bytes;
}

std::vector<DownloadSite::Arrival> DownloadSite::Arrivals() const {
  std::vector<Arrival> arrivals;
  // Host comes back lowercased and without its port, so tests compare it with plain host names.
  for (const Arrived& a : server_.Requests()) {
    arrivals.push_back({HostOf(a.Header("Host")), a.target, a.Header("Range"), a.at});
  }
  return arrivals;
}

int DownloadSite::MostAtOnce() const { return server_.MostAtOnce(); }

int DownloadSite::FilesInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filesInFlight_;
}

void DownloadSite::Answer(const httplib::Request& request, httplib::Response* response) {
  const std::string host = HostOf(request.get_header_value("Host"));
  const std::string& target = request.target;
  const std::string songHost = std::string("yc.") + config::kSiteDomain;
  // The song's number: "/N.html", "...SongID=N", "/detail/yc-N-1.html", "/N.mp3".
  const SiteSong* song = nullptr;
  // Matching is by substring and the last song listed wins, so with numbers such as "1" and "12"
  // the order of songs_ decides.
  for (const SiteSong& s : songs_) {
    if (target.find(s.number) != std::string::npos) song = &s;
  }
  const bool isHandler = target.rfind("/down.ashx?id=", 0) == 0;
  const bool isFile = (target.size() > 4 && target.substr(target.size() - 4) == ".mp3") ||
                      (isHandler && song != nullptr &&
                       song->address == SiteSong::Address::kHandlerSendsAudio);
  // Everything that is not a file counts as a page and waits, even the 404 for an unknown song;
  // file answers never wait.
  if (!isFile && answerMillis_ > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(answerMillis_));
  }
  if (song == nullptr) return Text(404, "no such song", response);

  // Routing goes by host first: the page hosts answer before any file check, whatever the target.
  if (host == songHost) {
    return Page("<script>var SongName   = \"" + song->name + "\";\n"
                "var StaticTime = \"2014-01-01\";</script>\n"
                "<td><span>演唱&nbsp;:&nbsp;" + song->singer + "</span></td>\r\n"
                "jwplayer.setup({ file: \"" + FileAddress(*song) + "\", });",
                response);
  }
  if (host == config::kHandlerHost) {
    return Page("<mp3 addres=\"http://mirror.example/yc/" + song->number + ".mp3\" />", response);
  }
  if (host == config::kMobileHost) {
    if (song->lyricsMarkup.empty()) return Page("<html>no lyrics</html>", response);
    return Page("<span>歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\r" +
                    song->lyricsMarkup + "        \t</p>\r\n\t\t<div class=\"m_part\">\r\n",
                response);
  }
  if (isHandler && song->address == SiteSong::Address::kHandlerRedirects) {
    // Another host and port, as the real site's file server: reached only when the
    // route holds for every hop.
    response->set_header("Location", "http://media.example:8080/yc/" + song->number + ".mp3");
    return Text(302, "", response);
  }
  if (!isFile) return Text(404, "unknown host", response);

  // kQuotaPageFirst shows the quota page only on files.example, the host FileAddress gives, so the
  // same song from another host is the file; the quota page comes with status 200, not an error.
  const bool quota = song->file == SiteSong::File::kQuotaPage ||
                     (song->file == SiteSong::File::kQuotaPageFirst && host == "files.example");
  if (quota) {
    return Page("<html>\n<body><h1>\x1b[2JQuota used up</h1>\n<p>Come back tomorrow</p>", response);
  }
  switch (song->file) {
    case SiteSong::File::kMissing:
      return Text(404, "gone", response);
    case SiteSong::File::kServerError:
      return Text(503, "busy", response);
    case SiteSong::File::kTrickles:
      return Trickle(*song, response);
    case SiteSong::File::kTricklesFirst: {
      std::unique_lock<std::mutex> lock(mutex_);
      // insert reports true only on a song's first arrival here; later answers fall through and
      // serve the file whole or by range.
      if (trickled_.insert(song->number).second) {
        lock.unlock();
        return Trickle(*song, response);
      }
      break;
    }
    case SiteSong::File::kWhole:
    case SiteSong::File::kStopsHalfWay:
    case SiteSong::File::kQuotaPage:
    case SiteSong::File::kQuotaPageFirst:
      break;
  }
  const char* type = song->address == SiteSong::Address::kHandlerRedirects
                         ? "application/octet-stream"
                         : "audio/mpeg";
  // The ETag stays "<number>-v1" on every answer, so a range asked for later matches the bytes
  // served earlier.
  const file_answer::ServedFile file = file_answer::FileOf(
      std::make_shared<const std::string>(FileBytes(*song)), type, "\"" + song->number + "-v1\"");
  file_answer::Serving how;
  how.stopHalfWay = song->file == SiteSong::File::kStopsHalfWay;
  file_answer::AnswerFile(request, file, how, response);
}

void DownloadSite::Trickle(const SiteSong& song, httplib::Response* response) {
  const auto file = std::make_shared<const std::string>(FileBytes(song));
  // For the default 50000-byte song, 25000 bytes go at once.
  const size_t half = file->size() / 2;
  // Shared by both callbacks, so the release callback decrements only a file the provider counted.
  const auto counted = std::make_shared<bool>(false);
  response->status = 200;
  response->set_header("ETag", "\"" + song.number + "-v1\"");
  response->set_content_provider(
      file->size(), "audio/mpeg",
      [this, file, half, counted](size_t offset, size_t, httplib::DataSink& sink) {
        // Any offset below half gets everything up to half in one write.
        if (offset < half) return sink.write(file->data() + offset, half - offset);
        if (!*counted) {
          std::lock_guard<std::mutex> lock(mutex_);
          ++filesInFlight_;
          *counted = true;
        }
        // One byte per call after a 200 ms pause; when the pause returns false nothing more is
        // written and the provider returns false.
        return server_.PauseUnlessStopping(200) && sink.write(file->data() + offset, 1);
      },
      [this, counted](bool) {
        if (!*counted) return;
        std::lock_guard<std::mutex> lock(mutex_);
        --filesInFlight_;
      });
}

}  // namespace lumivo::test_servers
