// The MPEG sniffer on any first bytes a server sends. Properties: any bytes give an
// answer, read within the input (the input is the head itself, so ASan sees a byte too
// far); "ID3" in front is MPEG; without it, a head whose first four bytes are no frame
// header is not; a head found MPEG stays MPEG when a valid frame header and more follow
// it (a whole stream of two frames then has its third); and the first kMpegSniffBytes
// decide, however many more the caller has gathered.
//
// Appending just anything is no property: "a whole stream of two frames" is MPEG, the
// same two frames followed by junk are not.
#include <cstdint>
#include <string>
#include <string_view>

#include "download/song_tags.h"
#include "fuzz_check.h"

using lumivo::fuzz::Require;

namespace {

// The header's own fields, as the format defines them: sync, a version and layer that
// are not reserved, a bit rate that is neither free nor bad, a known sample rate.
bool IsFrameHeader(std::string_view b) {
  if (b.size() < 4) return false;
  const auto h1 = static_cast<unsigned char>(b[1]);
  const auto h2 = static_cast<unsigned char>(b[2]);
  const bool sync = static_cast<unsigned char>(b[0]) == 0xFF && (h1 & 0xE0) == 0xE0;
  const unsigned version = (h1 >> 3) & 3;
  const unsigned layer = (h1 >> 1) & 3;
  const unsigned bitRate = h2 >> 4;
  const unsigned sampleRate = (h2 >> 2) & 3;
  return sync && version != 1 && layer != 0 && bitRate != 0 && bitRate != 15 && sampleRate != 3;
}

// A valid header that keeps as many of `seed`'s bits as validity allows.
std::string FrameHeaderFrom(std::string_view seed) {
  unsigned char h[4] = {0xFF, 0, 0, 0};
  for (size_t i = 0; i < 3 && i < seed.size(); ++i) h[i + 1] = static_cast<unsigned char>(seed[i]);
  h[1] |= 0xE0;
  if (((h[1] >> 3) & 3) == 1) h[1] |= 0x18;   // reserved version: MPEG-1
  if (((h[1] >> 1) & 3) == 0) h[1] |= 0x02;   // reserved layer: III
  const unsigned bitRate = h[2] >> 4;
  if (bitRate == 0 || bitRate == 15) h[2] = static_cast<unsigned char>((h[2] & 0x0F) | 0x90);
  if (((h[2] >> 2) & 3) == 3) h[2] &= 0xF3;    // reserved sample rate: the first one
  return std::string(reinterpret_cast<const char*>(h), 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const bool mpeg = lumivo::IsMpegAudio(head);
  const bool tagged = head.substr(0, 3) == "ID3";

  if (tagged) Require(mpeg, "an ID3 tag in front is MPEG audio");
  if (!tagged && !IsFrameHeader(head)) Require(!mpeg, "no tag and no frame header: not MPEG audio");

  // The head's last bytes choose the header; copies of what stands so far fill the rest,
  // past the sniffing window. One buffer for every run: a fresh 16 KiB each time would
  // cost more than the sniffing.
  static std::string longer;
  longer.assign(head);
  longer += FrameHeaderFrom(head.substr(head.size() >= 3 ? head.size() - 3 : 0));
  longer.reserve(2 * (longer.size() + lumivo::kMpegSniffBytes));
  while (longer.size() <= lumivo::kMpegSniffBytes) longer.append(longer.data(), longer.size());
  const bool longerMpeg = lumivo::IsMpegAudio(longer);
  if (mpeg) Require(longerMpeg, "MPEG audio followed by a frame header stays MPEG audio");
  Require(longerMpeg == lumivo::IsMpegAudio(std::string_view(longer).substr(0, lumivo::kMpegSniffBytes)),
          "the first kMpegSniffBytes decide");
  return 0;
}
