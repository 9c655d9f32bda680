// A small music site on loopback for the download tests: song pages (the hand-picked
// original set reads them), the handler, mobile pages with lyrics, and the songs' files
// with ETag and ranges. Songs can fail, stop half way or trickle, and every request is
// recorded with its arrival time and how many were being answered at once.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <atomic>
#include <thread>

#include "servers/sockets.h"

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
  enum class File {
    kWhole, kMissing, kStopsHalfWay, kTrickles, kServerError, kQuotaPage, kQuotaPageFirst
  } file = File::kWhole;
  // Where the page says the file is: at ".../N.mp3", or behind a handler
  // (".../down.ashx?id=N") that redirects to ".../N.mp3", where the file comes as
  // application/octet-stream, or that answers with the file as audio/mpeg itself.
  enum class Address { kMp3, kHandlerRedirects, kHandlerSendsAudio } address = Address::kMp3;
};

class DownloadSite {
 public:
  // Every page answer waits `answerMillis` first (a slow site).
  explicit DownloadSite(std::vector<SiteSong> songs, int answerMillis = 0);
  ~DownloadSite();
  DownloadSite(const DownloadSite&) = delete;
  DownloadSite& operator=(const DownloadSite&) = delete;

  int port() const { return port_; }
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
  void AcceptLoop();
  void Serve(SocketId connection);
  // Sends the answer for one request: pieces with pauses between them for a trickle.
  void Answer(SocketId connection, const std::string& host, const std::string& target,
              const std::string& range, const std::string& ifRange);

  std::vector<SiteSong> songs_;
  int answerMillis_;
  mutable std::mutex mutex_;
  std::vector<Arrival> arrivals_;
  int inside_ = 0;
  int mostInside_ = 0;
  int filesInFlight_ = 0;
  SocketId listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace lumivo::test_servers
