#include "download_site.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "lumivo_config.h"

namespace lumivo::test_servers {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string HeaderOf(const std::string& head, const std::string& name) {
  const std::string lowered = Lower(head);
  const size_t at = lowered.find("\r\n" + Lower(name) + ":");
  if (at == std::string::npos) return "";
  size_t start = at + 3 + name.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return head.substr(start, head.find("\r\n", start) - start);
}

std::string Response(const std::string& status, const std::string& lines, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + lines + (lines.empty() ? "" : "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string Page(const std::string& body) {
  return Response("200 OK", "Content-Type: text/html; charset=utf-8", body);
}

// The address the song page gives for the song's file.
std::string FileAddress(const SiteSong& song) {
  if (song.address == SiteSong::Address::kMp3) return "http://files.example/yc/" + song.number + ".mp3";
  return "http://files.example/down.ashx?id=" + song.number;
}

}  // namespace

DownloadSite::DownloadSite(std::vector<SiteSong> songs, int answerMillis)
    : songs_(std::move(songs)), answerMillis_(answerMillis) {
  listener_ = ListenLoopback(&port_);
  if (listener_ == kNoSocket) std::abort();
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

DownloadSite::~DownloadSite() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& t : connections_) t.join();
  CloseSocket(listener_);
}

std::string DownloadSite::SongAddress(const std::string& number) {
  return std::string("http://yc.") + config::kSiteDomain + "/" + number + ".html";
}

std::string DownloadSite::FileBytes(const SiteSong& song) {
  std::string bytes(song.size, '\0');
  const unsigned seed = static_cast<unsigned>(std::strtoul(song.number.c_str(), nullptr, 10));
  for (size_t i = 0; i < song.size; ++i) bytes[i] = static_cast<char>((i * 31 + seed + i / 509) & 0xFF);
  return bytes;
}

std::vector<DownloadSite::Arrival> DownloadSite::Arrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

int DownloadSite::MostAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostInside_;
}

int DownloadSite::FilesInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filesInFlight_;
}

void DownloadSite::AcceptLoop() {
  while (!stopping_) {
    const SocketId connection = AcceptWithin(listener_, 50);
    if (connection == kNoSocket) continue;
    connections_.emplace_back([this, connection] { Serve(connection); });
  }
}

void DownloadSite::Serve(SocketId connection) {
  std::string data;
  while (data.find("\r\n\r\n") == std::string::npos) {
    if (stopping_ || !ReceiveWithin(connection, 10000, &data)) {
      CloseSocket(connection);
      return;
    }
  }
  const std::string head = data.substr(0, data.find("\r\n\r\n") + 2);
  const size_t space = head.find(' ');
  const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
  std::string host = Lower(HeaderOf(head, "Host"));
  host = host.substr(0, host.find(':'));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_.push_back({host, target, HeaderOf(head, "Range"), std::chrono::steady_clock::now()});
    mostInside_ = std::max(mostInside_, ++inside_);
  }
  Answer(connection, host, target, HeaderOf(head, "Range"), HeaderOf(head, "If-Range"));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
  }
  CloseSocket(connection);
}

void DownloadSite::Answer(SocketId connection, const std::string& host,
                          const std::string& target, const std::string& range,
                          const std::string& ifRange) {
  const auto send = [&](const std::string& bytes) { SendAll(connection, bytes); };
  const std::string songHost = std::string("yc.") + config::kSiteDomain;
  // The song's number: "/N.html", "...SongID=N", "/detail/yc-N-1.html", "/N.mp3".
  const SiteSong* song = nullptr;
  for (const SiteSong& s : songs_) {
    if (target.find(s.number) != std::string::npos) song = &s;
  }
  const bool isHandler = target.rfind("/down.ashx?id=", 0) == 0;
  const bool isFile = (target.size() > 4 && target.substr(target.size() - 4) == ".mp3") ||
                      (isHandler && song != nullptr &&
                       song->address == SiteSong::Address::kHandlerSendsAudio);
  if (!isFile && answerMillis_ > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(answerMillis_));
  }
  if (song == nullptr) return send(Response("404 Not Found", "", "no such song"));

  if (host == songHost) {
    return send(Page("<script>var SongName   = \"" + song->name + "\";\n"
                     "var StaticTime = \"2014-01-01\";</script>\n"
                     "<td><span>演唱&nbsp;:&nbsp;" + song->singer + "</span></td>\r\n"
                     "jwplayer.setup({ file: \"" + FileAddress(*song) + "\", });"));
  }
  if (host == config::kHandlerHost) {
    return send(Page("<mp3 addres=\"http://mirror.example/yc/" + song->number + ".mp3\" />"));
  }
  if (host == config::kMobileHost) {
    if (song->lyricsMarkup.empty()) return send(Page("<html>no lyrics</html>"));
    return send(Page("<span>歌词</span>\r\n\t\t</div>\r\n\t\t<p class=\"info_txt\">\r" +
                     song->lyricsMarkup + "        \t</p>\r\n\t\t<div class=\"m_part\">\r\n"));
  }
  if (isHandler && song->address == SiteSong::Address::kHandlerRedirects) {
    return send(Response("302 Found", "Location: http://files.example/yc/" + song->number + ".mp3",
                         ""));
  }
  if (!isFile) return send(Response("404 Not Found", "", "unknown host"));

  const std::string file = FileBytes(*song);
  const std::string etag = "\"" + song->number + "-v1\"";
  const bool quota = song->file == SiteSong::File::kQuotaPage ||
                     (song->file == SiteSong::File::kQuotaPageFirst && host == "files.example");
  if (quota) {
    return send(Page("<html>\n<body><h1>\x1b[2JQuota used up</h1>\n<p>Come back tomorrow</p>"));
  }
  switch (song->file) {
    case SiteSong::File::kQuotaPage:
    case SiteSong::File::kQuotaPageFirst:
      break;
    case SiteSong::File::kMissing:
      return send(Response("404 Not Found", "", "gone"));
    case SiteSong::File::kServerError:
      return send(Response("503 Service Unavailable", "", "busy"));
    case SiteSong::File::kStopsHalfWay:
      return send("HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " +
                  std::to_string(file.size()) + "\r\nConnection: close\r\n\r\n" +
                  file.substr(0, file.size() / 2));
    case SiteSong::File::kTrickles: {
      // Half at once, then a byte now and then until the site stops.
      send("HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " +
           std::to_string(file.size()) + "\r\nConnection: close\r\n\r\n" +
           file.substr(0, file.size() / 2));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++filesInFlight_;
      }
      for (size_t i = file.size() / 2; i < file.size() && !stopping_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!SendAll(connection, file.substr(i, 1))) break;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      --filesInFlight_;
      return;
    }
    case SiteSong::File::kWhole:
      break;
  }
  if (range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == etag)) {
    const size_t first = std::strtoul(range.c_str() + 6, nullptr, 10);
    if (first < file.size()) {
      return send(Response("206 Partial Content",
                           "ETag: " + etag + "\r\nContent-Range: bytes " + std::to_string(first) +
                               "-" + std::to_string(file.size() - 1) + "/" +
                               std::to_string(file.size()),
                           file.substr(first)));
    }
  }
  const char* type = song->address == SiteSong::Address::kHandlerRedirects
                         ? "application/octet-stream"
                         : "audio/mpeg";
  send(Response("200 OK", "ETag: " + etag + "\r\nAccept-Ranges: bytes\r\nContent-Type: " + type,
                file));
}

}  // namespace lumivo::test_servers
