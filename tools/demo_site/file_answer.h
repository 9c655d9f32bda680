// How the loopback sites answer for a file: one byte range at most, If-Range against the
// file's ETag or date, 206 and 416, and a body sent in pieces that can break off half way
// as a dropped connection does. The demo site and the sites inside the test programs
// serve their songs this way.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumivo::file_answer {

inline constexpr std::size_t kPieceBytes = 64 * 1024;

struct ServedFile {
  std::uint64_t size = 0;
  // Copies `count` bytes (at most kPieceBytes) from offset `from` to `out`.
  std::function<void(std::uint64_t from, std::size_t count, char* out)> copy;
  std::string contentType;
  std::string etag;          // strong, with its quotes; empty: none
  std::string lastModified;  // an HTTP date; empty: none
};

// A file whose bytes are `bytes`.
ServedFile FileOf(std::shared_ptr<const std::string> bytes, std::string contentType,
                  std::string etag);

struct Serving {
  bool ignoreRange = false;  // always the whole file, and "Accept-Ranges: none"
  bool stopHalfWay = false;  // the connection closes after half of the answer's bytes
};

// Answers a GET or HEAD of `file`: 206 with the range that Range asks for when If-Range
// is absent or names this version, 416 when that range lies outside the file, 200 with
// the whole file otherwise. Returns the status it set.
int AnswerFile(const httplib::Request& request, const ServedFile& file, const Serving& how,
               httplib::Response* response);

// Sends `body` whole, by a provider with its length: a body of known length is never
// compressed, so every client gets the bytes as they are.
void SendWhole(int status, std::shared_ptr<const std::string> body, const std::string& type,
               httplib::Response* response);

// Routes every method httplib knows, on every path, to `answer`.
void AnswerEveryRequest(httplib::Server::Handler answer, httplib::Server* server);

// httplib cuts every answer by the ranges it parsed from the request itself; a site that
// decides on ranges (If-Range, files that ignore them, pages) calls this first. The
// request object is the library's own, not constant, and read again only to send this
// answer.
void DecideRangesOurselves(const httplib::Request& request);

}  // namespace lumivo::file_answer
