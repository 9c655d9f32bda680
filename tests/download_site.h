// A small music site on loopback for the download tests: song pages (the hand-picked
// original set reads them), the handler, mobile pages with lyrics, and the songs' files
// with ETag and ranges. Songs can fail, stop half way or trickle, and every request is
// recorded with its arrival time and how many were being answered at once.
#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "servers/http_server.h"

namespace lumivo::test_servers {

struct SiteSong {
  std::string number;
  std::string name;    // UTF-8, as the page carries it
  std::string singer;
  std::string lyricsMarkup;  // empty: the mobile page has no lyrics
  size_t size = 50000;
  // How the song's file is served.
  // kQuotaPage: every address of the file answers 200 with a quota page (with an escape
  // sequence in it); kQuotaPageFirst: only the download address does, the external link
  // has the file.
  // kTricklesFirst: the first answer trickles as kTrickles, later ones serve the file
  // whole or the range asked for.
  enum class File {
    kWhole, kMissing, kStopsHalfWay, kTrickles, kTricklesFirst, kServerError, kQuotaPage,
    kQuotaPageFirst
  } file = File::kWhole;
  // Where the page says the file is: at ".../N.mp3", or behind a handler
  // (".../down.ashx?id=N") that redirects to ".../N.mp3" on another host and port, where
  // the file comes as application/octet-stream, or that answers with the file as
  // audio/mpeg itself.
  enum class Address { kMp3, kHandlerRedirects, kHandlerSendsAudio } address = Address::kMp3;
};

class DownloadSite {
 public:
  // Every page answer waits `answerMillis` first (a slow site).
  explicit DownloadSite(std::vector<SiteSong> songs, int answerMillis = 0);
  DownloadSite(const DownloadSite&) = delete;
  DownloadSite& operator=(const DownloadSite&) = delete;

  int port() const { return server_.port(); }
  std::string Route() const { return "127.0.0.1:" + std::to_string(port()); }
  // "http://yc.<SiteDomain>/<number>.html"
  static std::string SongAddress(const std::string& number);
  // The bytes of a song's file.
  static std::string FileBytes(const SiteSong& song);

  struct Arrival {
    std::string host;
    std::string target;
    std::string range;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Arrival> Arrivals() const;
  int MostAtOnce() const;
  // Song files being sent right now.
  int FilesInFlight() const;

 private:
  void Answer(const httplib::Request& request, httplib::Response* response);
  // Half the file at once, then a byte every 200 ms until the site stops.
  void Trickle(const SiteSong& song, httplib::Response* response);

  std::vector<SiteSong> songs_;
  int answerMillis_;
  mutable std::mutex mutex_;
  int filesInFlight_ = 0;
  std::set<std::string> trickled_;  // kTricklesFirst songs that have trickled
  HttpServer server_;  // last: it stops before the rest goes
};

}  // namespace lumivo::test_servers
