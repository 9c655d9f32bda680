#include "download/song_tags.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <taglib/flacfile.h>
#include <taglib/tfilestream.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>

#include "download/file_system.h"
#include "download/lyrics.h"
#include "download/tag_file_name.h"

namespace lumivo {

namespace {

struct CategoryName {
  std::string_view code;
  std::string_view words;
};
constexpr CategoryName kCategoryNames[] = {{"yc", "原创"}, {"fc", "翻唱"}, {"bz", "伴奏"}};

// Involvement roles in TIPL, as ID3v2.4 and the common taggers write them.
constexpr const char* kArrangerRole = "arranger";
constexpr const char* kMixerRole = "mix";
// The TXXX description (and the field name of other kinds) the category goes under.
constexpr const char* kCategoryField = "CATEGORY";
constexpr const char* kLyricsLanguage = "zho";

TagLib::String Utf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

// Digits at `*i` as a number (at most `most` of them), -1 when there are none.
int ReadNumber(std::string_view s, size_t* i, size_t most) {
  int value = 0;
  size_t count = 0;
  while (*i < s.size() && count < most && std::isdigit(static_cast<unsigned char>(s[*i]))) {
    value = value * 10 + (s[*i] - '0');
    ++*i, ++count;
  }
  return count == 0 ? -1 : value;
}

// Skips one of the separators at `*i`; false when none stands there.
bool Skip(std::string_view s, size_t* i, std::initializer_list<std::string_view> separators) {
  for (std::string_view separator : separators) {
    if (s.substr(*i, separator.size()) == separator) {
      *i += separator.size();
      return true;
    }
  }
  return false;
}

std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

void SetTextFrame(TagLib::ID3v2::Tag* tag, const char* id, const std::string& value,
                  TagLib::String::Type encoding) {
  if (value.empty()) return;
  tag->removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, encoding);
  frame->setText(Utf8(value));
  tag->addFrame(frame);
}

// TIPL holds (role, name) pairs: ours replace the same roles, other roles stay.
void SetInvolvedPeople(TagLib::ID3v2::Tag* tag, const SongTags& tags,
                       TagLib::String::Type encoding) {
  const std::pair<const char*, const std::string*> ours[] = {{kArrangerRole, &tags.arranger},
                                                             {kMixerRole, &tags.mixer}};
  TagLib::StringList pairs;
  const TagLib::ID3v2::FrameList existing = tag->frameList("TIPL");
  if (!existing.isEmpty()) {
    if (auto* frame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(existing.front())) {
      const TagLib::StringList old = frame->fieldList();
      for (unsigned i = 0; i + 1 < old.size(); i += 2) {
        bool replaced = false;
        for (const auto& [role, name] : ours) {
          replaced = replaced || (!name->empty() && old[i].upper() == TagLib::String(role).upper());
        }
        if (!replaced) pairs.append(old[i]), pairs.append(old[i + 1]);
      }
    }
  }
  bool any = false;
  for (const auto& [role, name] : ours) {
    if (name->empty()) continue;
    pairs.append(TagLib::String(role));
    pairs.append(Utf8(*name));
    any = true;
  }
  if (!any) return;
  tag->removeFrames("TIPL");
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TIPL", encoding);
  frame->setText(pairs);
  tag->addFrame(frame);
}

// The length of the MPEG audio frame whose header starts at `h`; 0 when no valid header
// (free-format bit rates included) stands there.
int MpegFrameLength(const unsigned char* h) {
  static constexpr short kBitRates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr int kSampleRates[3] = {44100, 48000, 32000};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const int layerBits = (h[1] >> 1) & 3;  // 1: III, 2: II, 3: I, 0: reserved
  const int bitRateIndex = h[2] >> 4;
  const int sampleIndex = (h[2] >> 2) & 3;
  if (version == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
      sampleIndex == 3) {
    return 0;
  }
  const int layer = 3 - layerBits;  // 0: I, 1: II, 2: III
  const int bitRate = kBitRates[version == 3 ? 0 : 1][layer][bitRateIndex] * 1000;
  const int sampleRate = kSampleRates[sampleIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const int padding = (h[2] >> 1) & 1;
  if (layer == 0) return (12 * bitRate / sampleRate + padding) * 4;
  const int perSample = layer == 2 && version != 3 ? 72 : 144;
  return perSample * bitRate / sampleRate + padding;
}

// The syncsafe size in an ID3v2 header's bytes 6..9, header and footer included.
long Id3TagSize(const TagLib::ByteVector& head) {
  long size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(head[i]) & 0x7F);
  return 10 + size + ((static_cast<unsigned char>(head[5]) & 0x10) ? 10 : 0);
}

// IsMpegAudio on the bytes from `start` on.
bool LooksLikeMpegAudio(const TagFileName& name, long start) {
  TagLib::FileStream stream(name.Get(), true);
  if (!stream.isOpen()) return false;
  stream.seek(start);
  const TagLib::ByteVector head = stream.readBlock(kMpegSniffBytes);
  return IsMpegAudio(std::string_view(head.data(), head.size()));
}

// The size of the ID3v2 tag at `offset`, header and footer included; 0 when none starts
// there.
long TagSizeAt(const TagFileName& name, long offset) {
  TagLib::FileStream stream(name.Get(), true);
  if (!stream.isOpen()) return 0;
  stream.seek(offset);
  const TagLib::ByteVector head = stream.readBlock(10);
  return head.size() < 10 || !head.startsWith("ID3") ? 0 : Id3TagSize(head);
}

// Our facts as frames of `tag`, in place of the frames of the same kind it had.
void SetSongFrames(TagLib::ID3v2::Tag* tag, const SongTags& tags, Id3Version version) {
  const TagLib::String::Type encoding =
      version == Id3Version::kV23 ? TagLib::String::UTF16 : TagLib::String::UTF8;
  SetTextFrame(tag, "TIT2", tags.title, encoding);
  SetTextFrame(tag, "TPE1", tags.artist, encoding);
  SetTextFrame(tag, "TOPE", tags.originalArtist, encoding);
  SetTextFrame(tag, "TEXT", tags.lyricist, encoding);
  SetTextFrame(tag, "TCOM", tags.composer, encoding);
  SetInvolvedPeople(tag, tags, encoding);
  SetTextFrame(tag, "TDRC", tags.date, encoding);
  if (!tags.category.empty()) {
    if (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, kCategoryField)) {
      tag->removeFrame(old);
    }
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(encoding);
    frame->setDescription(kCategoryField);
    frame->setText(Utf8(tags.category));
    tag->addFrame(frame);
  }
  if (!tags.pageAddress.empty()) {
    tag->removeFrames("WOAF");
    auto* frame = new TagLib::ID3v2::UrlLinkFrame("WOAF");
    frame->setUrl(Utf8(tags.pageAddress));
    tag->addFrame(frame);
  }
  if (!tags.lyrics.empty()) {
    // Only our language's lyrics without a description are ours to replace.
    for (TagLib::ID3v2::Frame* old : tag->frameList("USLT")) {
      auto* lyrics = static_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(old);
      if (lyrics->language() == kLyricsLanguage && lyrics->description().isEmpty()) {
        tag->removeFrame(old);
      }
    }
    auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(encoding);
    frame->setLanguage(kLyricsLanguage);
    frame->setText(Utf8(tags.lyrics));
    tag->addFrame(frame);
  }
}

TagLib::ID3v2::Version TagVersion(Id3Version version) {
  return version == Id3Version::kV23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// The length of a rendered tag without the padding TagLib put after its frames: the
// header and every frame. A frame's size is syncsafe in v2.4 and plain in v2.3.
unsigned RenderedFramesEnd(const TagLib::ByteVector& rendered, Id3Version version) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(rendered.data());
  unsigned end = 10;
  while (end + 10 <= rendered.size() && bytes[end] != 0) {
    unsigned size = 0;
    for (unsigned i = end + 4; i < end + 8; ++i) {
      size = version == Id3Version::kV24 ? (size << 7) | (bytes[i] & 0x7F) : (size << 8) | bytes[i];
    }
    end += 10 + size;
  }
  return std::min<unsigned>(end, rendered.size());
}

// The frames of `rendered` as a tag of exactly `size` bytes, the rest padding; empty when
// they do not fit.
std::string TagFilling(const TagLib::ByteVector& rendered, Id3Version version, long size) {
  const unsigned framesEnd = RenderedFramesEnd(rendered, version);
  if (size < static_cast<long>(framesEnd) || size > 10 + 0x0FFFFFFFL) return std::string();
  std::string tag(rendered.data(), framesEnd);
  tag.resize(static_cast<size_t>(size), '\0');
  tag[5] = static_cast<char>(tag[5] & ~0x10);  // no footer: padding may not have one
  long body = size - 10;
  for (int i = 9; i >= 6; --i, body >>= 7) tag[i] = static_cast<char>(body & 0x7F);
  return tag;
}

// Reads what a file's bytes hold, for a tag found at an offset of our choosing.
class StreamOnly : public TagLib::File {
 public:
  explicit StreamOnly(TagLib::FileName name) : TagLib::File(name) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

TagWriteResult WriteId3(const std::string& path, const SongTags& tags, Id3Version version) {
  TagWriteResult result;
  const TagFileName name(path);
  // A quota page or other bytes saved as .mp3 get no tag.
  if (!LooksLikeMpegAudio(name, 0)) {
    result.message = "not an MP3 stream that can be tagged";
    return result;
  }
  auto file = std::make_unique<TagLib::MPEG::File>(name.Get(), false);
  if (!file->isOpen() || !file->isValid()) {
    result.message = "not an MP3 stream that can be tagged";
    return result;
  }
  const bool hadTag = file->hasID3v2Tag();
  TagLib::ID3v2::Tag* tag = file->ID3v2Tag(true);
  SetSongFrames(tag, tags, version);
  const TagLib::ByteVector rendered = tag->render(TagVersion(version));
  const long leading = TagSizeAt(name, 0);
  // A tag that fits where the old one stood (TagLib pads to its size), or one that
  // TagLib found somewhere else than at the start, is TagLib's to write. Else TagLib
  // would shift the whole file through a buffer the size of the tag (0.6 s for 100 MiB):
  // the tag and then the audio go to a new file in large pieces instead.
  if (static_cast<long>(rendered.size()) == leading || (leading == 0 && hadTag)) {
    result.written = file->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                                TagVersion(version), TagLib::File::DoNotDuplicate);
  } else {
    file.reset();  // closed before its bytes are copied and it is replaced
    result.written = ReplaceLeadingBytes(
        path, std::string_view(rendered.data(), rendered.size()), leading, &result.message);
  }
  if (!result.written && result.message.empty()) result.message = "the tag could not be written";
  return result;
}

// The tag written into the `headRoom` bytes kept free ahead of an MP3 and the file's own
// leading tag, which it replaces: the audio does not move.
TagWriteResult WriteId3InRoom(const std::string& path, const SongTags& tags, Id3Version version,
                              long headRoom) {
  TagWriteResult result;
  const TagFileName name(path);
  const long oldSize = TagSizeAt(name, headRoom);
  TagLib::ByteVector rendered;
  std::string filling;
  {
    StreamOnly file(name.Get());
    if (!file.isOpen()) {
      result.message = "cannot read " + path;
      result.headRoomLeft = headRoom;
      return result;
    }
    std::unique_ptr<TagLib::ID3v2::Tag> tag =
        oldSize > 0 ? std::make_unique<TagLib::ID3v2::Tag>(&file, headRoom)
                    : std::make_unique<TagLib::ID3v2::Tag>();
    SetSongFrames(tag.get(), tags, version);
    rendered = tag->render(TagVersion(version));
    filling = TagFilling(rendered, version, headRoom + oldSize);
  }
  if (filling.empty()) {
    // The file's own frames outgrew the room: the tag goes ahead of the audio by one copy.
    // Without the disk space for it, the room stays and the caller saves the song untagged.
    result.written = ReplaceLeadingBytes(path, std::string_view(rendered.data(), rendered.size()),
                                         headRoom + oldSize, &result.message);
    if (!result.written) result.headRoomLeft = headRoom;
    return result;
  }
  result.written = OverwriteLeadingBytes(path, filling, &result.message);
  if (!result.written) result.headRoomLeft = headRoom;
  return result;
}

// Other kinds through TagLib's common field names, merged into the file's own fields.
TagWriteResult WriteFields(TagLib::File* file, const SongTags& tags) {
  TagWriteResult result;
  if (!file->isOpen() || !file->isValid()) {
    result.message = "not a file of its kind that can be tagged";
    return result;
  }
  const std::pair<const char*, const std::string*> fields[] = {
      {"TITLE", &tags.title},         {"ARTIST", &tags.artist},
      {"ORIGINALARTIST", &tags.originalArtist}, {"LYRICIST", &tags.lyricist},
      {"COMPOSER", &tags.composer},   {"ARRANGER", &tags.arranger},
      {"MIXER", &tags.mixer},         {"DATE", &tags.date},
      {kCategoryField, &tags.category}, {"FILEWEBPAGE", &tags.pageAddress},
      {"LYRICS", &tags.lyrics},
  };
  TagLib::PropertyMap properties = file->properties();
  for (const auto& [key, value] : fields) {
    if (!value->empty()) properties.replace(key, TagLib::StringList(Utf8(*value)));
  }
  // Fields the kind cannot hold come back unsupported; the rest is written.
  file->setProperties(properties);
  result.written = file->save();
  if (!result.written) result.message = "the tag could not be written";
  return result;
}

template <typename Kind>
std::unique_ptr<TagLib::File> OpenAs(const TagFileName& name) {
  return std::make_unique<Kind>(name.Get(), false);
}

struct TagKind {
  std::string_view extension;
  std::unique_ptr<TagLib::File> (*open)(const TagFileName& name);
  TagWriteResult write(const std::string& path, const SongTags& tags) const {
    return WriteFields(open(TagFileName(path)).get(), tags);
  }
};
constexpr TagKind kTagKinds[] = {
    {".m4a", OpenAs<TagLib::MP4::File>},
    {".flac", OpenAs<TagLib::FLAC::File>},
    {".ogg", OpenAs<TagLib::Ogg::Vorbis::File>},
    {".opus", OpenAs<TagLib::Ogg::Opus::File>},
};

// A person's fact as plain text. The page's cells for 编曲 and 混缩 are links, and the cut
// starts inside the link's title: `周远">周远</a>`; the link's text is the name.
std::string PersonText(const std::string& cut) {
  const size_t attributeEnd = cut.rfind("\">");
  return PlainTextLine(attributeEnd == std::string::npos ? cut : cut.substr(attributeEnd + 2));
}

}  // namespace

std::string_view CategoryWords(std::string_view code) {
  for (const CategoryName& entry : kCategoryNames) {
    if (entry.code == code) return entry.words;
  }
  return {};
}

std::string IsoDateOf(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  const auto digitsAt = [&](size_t at) {
    return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]));
  };
  size_t start = i;
  const int year = ReadNumber(s, &i, 4);
  if (year < 1000 || i - start != 4) return {};
  std::string iso = std::to_string(year);
  Skip(s, &i, {"年"});
  if (i == s.size()) return iso;
  if (!Skip(s, &i, {"-", "/", "."}) && !digitsAt(i)) return {};
  const int month = ReadNumber(s, &i, 2);
  if (month < 1 || month > 12) return {};
  iso += '-';
  iso += TwoDigits(month);
  Skip(s, &i, {"月"});
  if (i == s.size()) return iso;
  if (!Skip(s, &i, {"-", "/", "."}) && !digitsAt(i)) return {};
  const int day = ReadNumber(s, &i, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return {};
  iso += '-';
  iso += TwoDigits(day);
  Skip(s, &i, {"日"});
  if (i == s.size()) return iso;
  if (!Skip(s, &i, {" ", "T"})) return {};
  while (i < s.size() && s[i] == ' ') ++i;
  const int hour = ReadNumber(s, &i, 2);
  if (hour < 0 || hour > 23 || !Skip(s, &i, {":"})) return {};
  start = i;
  const int minute = ReadNumber(s, &i, 2);
  if (minute < 0 || minute > 59 || i - start != 2) return {};
  iso += 'T';
  iso += TwoDigits(hour);
  iso += ':';
  iso += TwoDigits(minute);
  if (i == s.size()) return iso;
  start = i;
  if (!Skip(s, &i, {":"})) return {};
  const int second = ReadNumber(s, &i, 2);
  if (second < 0 || second > 59 || i - start != 3 || i != s.size()) return {};
  iso += ':';
  iso += TwoDigits(second);
  return iso;
}

SongTags SongTagsOf(const SongFacts& facts, std::string_view pageAddress,
                    std::string_view lyrics) {
  SongTags tags;
  tags.title = PlainTextLine(facts.name.utf8);
  tags.artist = PlainTextLine(facts.singer.utf8);
  tags.originalArtist = PlainTextLine(facts.originalSinger.utf8);
  tags.lyricist = PlainTextLine(facts.lyricist.utf8);
  tags.composer = PlainTextLine(facts.composer.utf8);
  tags.arranger = PersonText(facts.arranger.utf8);
  tags.mixer = PersonText(facts.mixer.utf8);
  tags.date = IsoDateOf(PlainTextLine(facts.releaseTime.utf8));
  const std::string code = PlainTextLine(facts.category.utf8);
  const std::string_view words = CategoryWords(code);
  tags.category = words.empty() ? code : std::string(words);
  tags.pageAddress = std::string(pageAddress);
  tags.lyrics = std::string(lyrics);
  return tags;
}

std::int64_t Id3HeadRoom(const SongTags& tags, Id3Version version) {
  TagLib::ID3v2::Tag tag;
  SetSongFrames(&tag, tags, version);
  // Whole pages, so that the audio after the room starts on a page of its own.
  constexpr std::int64_t kPage = 4096;
  constexpr std::int64_t kSlack = 4096;
  const std::int64_t needed = RenderedFramesEnd(tag.render(TagVersion(version)), version) + kSlack;
  return (needed + kPage - 1) / kPage * kPage;
}

TagWriteResult WriteSongTags(const std::string& path, std::string_view extension,
                             const SongTags& tags, Id3Version version, std::int64_t headRoom) {
  TagWriteResult result;
  result.headRoomLeft = headRoom;
  // MPEG audio is told by its bytes, whatever its name says: a quota page or a WAV file
  // served as MP3 gets no ID3 tag in front of its bytes, an MP3 served as MP4 gets one.
  const bool mpeg = LooksLikeMpegAudio(TagFileName(path), static_cast<long>(headRoom));
  if (headRoom > 0 || extension == ".mp3") {
    if (!mpeg) {
      result.message = "not an MP3 stream that can be tagged";
      return result;
    }
    return headRoom > 0 ? WriteId3InRoom(path, tags, version, static_cast<long>(headRoom))
                        : WriteId3(path, tags, version);
  }
  for (const TagKind& kind : kTagKinds) {
    if (kind.extension != extension) continue;
    result = kind.write(path, tags);
    if (result.written || !mpeg) return result;
  }
  if (mpeg) return WriteId3(path, tags, version);
  if (result.message.empty()) result.message = "no tags for " + std::string(extension) + " files";
  return result;
}

bool IsMpegAudio(std::string_view head) {
  if (head.substr(0, 3) == "ID3") return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  constexpr int kChain = 3;
  size_t at = 0;
  for (int frames = 0; frames < kChain; ++frames) {
    // A stream of fewer frames is MPEG audio when they end exactly with it.
    if (at == head.size() && frames >= 2) return true;
    if (at + 4 > head.size()) return false;
    const int length = MpegFrameLength(bytes + at);
    if (length <= 0) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

std::string TaggedPageAddress(const std::string& path, std::string_view extension) {
  const TagFileName name(path);
  for (const TagKind& kind : kTagKinds) {
    if (kind.extension != extension) continue;
    std::unique_ptr<TagLib::File> file = kind.open(name);
    if (!file->isValid()) break;
    const TagLib::StringList values = file->properties()["FILEWEBPAGE"];
    return values.isEmpty() ? std::string() : values.front().to8Bit(true);
  }
  if (!LooksLikeMpegAudio(name, 0)) return {};
  TagLib::MPEG::File file(name.Get(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return {};
  for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("WOAF")) {
    if (auto* link = dynamic_cast<TagLib::ID3v2::UrlLinkFrame*>(frame)) {
      return link->url().to8Bit(true);
    }
  }
  return {};
}

}  // namespace lumivo
