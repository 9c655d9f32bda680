/*
 * Answers HTTP requests for a file under single-range rules and streams bodies through httplib
 * content providers. ParseRange turns one Range header into a first and last byte within the
 * file's size, or reports that the header is to be ignored or cannot be satisfied. AnswerFile
 * weighs If-Range, picks 200, 206 or 416, sets the headers and streams the chosen bytes through
 * the file's copy function. FileOf builds such a file over a shared in-memory string, and
 * SendWhole streams a whole string the same way.
 */
#include "file_answer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace lumivo::file_answer {

namespace {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// The first and last byte of one range "bytes=A-B", "bytes=A-" or "bytes=-N" within a
// file of `size` bytes. nullopt when the header is to be ignored (not one range of
// bytes; RFC 9110 lets a server ignore what it cannot use); *unsatisfiable when it asks
// for nothing inside the file.
std::optional<ByteRange> ParseRange(const std::string& header, std::uint64_t size,
                                    bool* unsatisfiable) {
  *unsatisfiable = false;
  const std::string prefix = "bytes=";
  // rfind at position 0 matches only at the start, so this is a prefix test; "items=0-1" or
  // "Bytes=0-1" is ignored and the whole file is sent.
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string asked = header.substr(prefix.size());
  const size_t dash = asked.find('-');
  // A list of ranges such as "0-1,5-6" is ignored rather than answered in part.
  if (dash == std::string::npos || asked.find(',') != std::string::npos) return std::nullopt;
  const std::string a = asked.substr(0, dash);
  const std::string b = asked.substr(dash + 1);
  const auto number = [](const std::string& s, std::uint64_t* value) {
    // Eighteen digits at most keeps the value below 10^18, inside 64 bits, so strtoull cannot
    // overflow; signs and spaces fail here.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *value = std::strtoull(s.c_str(), nullptr, 10);
    return true;
  };
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (a.empty()) {  // the last N bytes
    if (!number(b, &last)) return std::nullopt;
    // "bytes=-0" asks for no bytes, and an empty file has none to give.
    if (last == 0 || size == 0) {
      *unsatisfiable = true;
      return std::nullopt;
    }
    // A suffix longer than the file yields the whole file: "bytes=-500" on 100 bytes gives {0,
    // 99}, and on 1000 bytes gives {500, 999}.
    return ByteRange{size - std::min(last, size), size - 1};
  }
  if (!number(a, &first)) return std::nullopt;
  if (b.empty()) {
    // For an empty file this makes last 0, and the check below then answers 416 because first 0 >=
    // size 0.
    last = size == 0 ? 0 : size - 1;
  } else if (!number(b, &last) || last < first) {
    // A reversed range such as "5-3" is ignored, so the answer is 200.
    return std::nullopt;
  }
  if (first >= size) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  // The end is clipped to the file: "bytes=900-2000" on 1000 bytes gives {900, 999}.
  return ByteRange{first, std::min(last, size - 1)};
}

}  // namespace

ServedFile FileOf(std::shared_ptr<const std::string> bytes, std::string contentType,
                  std::string etag) {
  ServedFile file;
  file.size = bytes->size();
  // The lambda holds the shared_ptr, so the string lives as long as any copy of this function
  // does.
  file.copy = [bytes](std::uint64_t from, std::size_t count, char* out) {
    std::memcpy(out, bytes->data() + from, count);
  };
  file.contentType = std::move(contentType);
  file.etag = std::move(etag);
  return file;
}

int AnswerFile(const httplib::Request& request, const ServedFile& file, const Serving& how,
               httplib::Response* response) {
  response->set_header("Accept-Ranges", how.ignoreRange ? "none" : "bytes");
  if (!file.etag.empty()) response->set_header("ETag", file.etag);
  if (!file.lastModified.empty()) response->set_header("Last-Modified", file.lastModified);
  ByteRange range{0, file.size == 0 ? 0 : file.size - 1};
  int status = 200;
  const std::string rangeHeader = request.get_header_value("Range");
  // An If-Range header that is present but empty matches neither the tag nor the date, so the
  // whole file is sent.
  const std::string ifRange = request.get_header_value("If-Range");
  // If-Range: the range holds only for the file that the client has a piece of.
  const bool rangeApplies =
      !how.ignoreRange && !rangeHeader.empty() &&
      (!request.has_header("If-Range") || (!ifRange.empty() && ifRange == file.etag) ||
       (!ifRange.empty() && ifRange == file.lastModified));
  if (rangeApplies) {
    bool unsatisfiable = false;
    // A header that ParseRange ignores without marking it unsatisfiable leaves the whole-file
    // range and status 200.
    if (const std::optional<ByteRange> asked = ParseRange(rangeHeader, file.size, &unsatisfiable)) {
      range = *asked;
      status = 206;
      response->set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" +
                                                std::to_string(file.size));
    } else if (unsatisfiable) {
      response->set_header("Content-Range", "bytes */" + std::to_string(file.size));
      SendWhole(416, std::make_shared<const std::string>("416 Range Not Satisfiable\n"),
                "text/plain; charset=utf-8", response);
      return 416;
    }
  }
  response->status = status;
  // An empty file's default range {0, 0} would count one byte, so size 0 is tested first.
  const std::uint64_t length = file.size == 0 ? 0 : range.last - range.first + 1;
  if (length == 0) {
    response->set_content("", file.contentType);
    return status;
  }
  // Half way means half of this answer's bytes, then the connection closes.
  const std::uint64_t stopAt = how.stopHalfWay ? length / 2 : length;
  // stopAt counts from the range's start: a 206 for bytes 1000-1999 with stopHalfWay sends bytes
  // 1000-1499, short of the declared length.
  const std::uint64_t first = range.first;
  response->set_content_provider(
      static_cast<size_t>(length), file.contentType,
      [copy = file.copy, first, stopAt](size_t offset, size_t, httplib::DataSink& sink) {
        // Returning false ends the provider before the declared length is reached.
        if (offset >= stopAt) return false;
        // Each piece is at most kPieceBytes, which is the limit that copy accepts.
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, stopAt - offset));
        std::string piece(count, '\0');
        copy(first + offset, count, piece.data());
        return sink.write(piece.data(), piece.size());
      });
  return status;
}

void SendWhole(int status, std::shared_ptr<const std::string> body, const std::string& type,
               httplib::Response* response) {
  response->status = status;
  if (body->empty()) {
    response->set_content("", type);
    return;
  }
  response->set_content_provider(
      body->size(), type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
        // The write is clipped to the bytes left after offset.
        return sink.write(body->data() + offset, std::min(length, body->size() - offset));
      });
}

void AnswerEveryRequest(httplib::Server::Handler answer, httplib::Server* server) {
  server->Get(".*", answer);
  server->Post(".*", answer);
  server->Put(".*", answer);
  server->Patch(".*", answer);
  server->Delete(".*", answer);
  server->Options(".*", answer);
}

void DecideRangesOurselves(const httplib::Request& request) {
  const_cast<httplib::Request&>(request).ranges.clear();
}

}  // namespace lumivo::file_answer
