// Names from templates, dates for tags, and what the tag writer leaves alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "download/name_template.h"
#include "download/song_tags.h"
#include "download_scratch.h"

namespace lumivo {
namespace {

using test_files::ScratchDirectory;

// Builds the fields a template expands from; category always follows cat through CategoryWords,
// and number defaults to "7".
NameFields Fields(std::string name, std::string singer, std::string original = "",
                  std::string cat = "yc", std::string number = "7") {
  NameFields fields;
  fields.name = std::move(name);
  fields.singer = std::move(singer);
  fields.original = std::move(original);
  fields.cat = cat;
  fields.category = std::string(CategoryWords(cat));
  fields.number = std::move(number);
  return fields;
}

TEST(NameTemplateTest, FieldsFoldersAndTheSeparatorsOfEmptyFields) {
  struct Case {
    const char* nameTemplate;
    NameFields fields;
    const char* folders;
    const char* stem;
  };
  // Each row reads template, fields, expected folders, expected stem: a field that comes out empty
  // takes its separators with it ("{name} - {singer}" with no singer gives "月光"), an unknown cat
  // "xx" gives no category words, ".." and "{ext}" never reach the stem, "{ext}" as a folder is
  // "mp3", and "CON" becomes "_CON".
  const Case cases[] = {
      {"{name} - {singer}", Fields("月光", "林"), "", "月光 - 林"},
      {"{name} - {singer}", Fields("月光", ""), "", "月光"},
      {"{name} - {singer}", Fields("Song (Live)", ""), "", "Song (Live)"},
      {"{name} - {singer}", Fields("", "林"), "", "林"},
      {"{singer} - {name}", Fields("月光", ""), "", "月光"},
      {"{name} - {singer} - {number}", Fields("月光", ""), "", "月光 - 7"},
      {"{name} ({original})", Fields("青石巷", "小雨"), "", "青石巷"},
      {"{name} ({original})", Fields("青石巷", "小雨", "老周"), "", "青石巷 (老周)"},
      {"[{cat}] {name}", Fields("月光", "", "", ""), "", "月光"},
      {"{name} [{cat}] {singer}", Fields("月光", "林", "", ""), "", "月光 林"},
      {"{cat}-{number} {name}", Fields("月光", "林"), "", "yc-7 月光"},
      {"{category} {number}", Fields("月光", "林", "", "xx"), "", "7"},
      {"{category}/{name}", Fields("伴奏曲", "", "", "bz"), "伴奏", "伴奏曲"},
      {"{singer}/{name}", Fields("月光", "林"), "林", "月光"},
      {"{singer}/{name}", Fields("月光", ""), "", "月光"},
      // A "/" in a value is part of a name, never a folder.
      {"{singer}/{name}", Fields("a/b", "AC/DC"), "AC_DC", "a/b"},
      {"{singer}/{original}/{name}", Fields("月光", "林", "周"), "林/周", "月光"},
      {"../{name}", Fields("月光", "林"), "", "月光"},
      {"{name}.{ext}", Fields("月光", "林"), "", "月光"},
      {"{ext}/{name}", Fields("月光", "林"), "mp3", "月光"},
      {"CON/{name}", Fields("月光", "林"), "_CON", "月光"},
      {"歌曲 {number}", Fields("", ""), "", "歌曲 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameTemplate);
    // Every template here must first pass the check, which returns "" for a usable one.
    ASSERT_EQ(CheckNameTemplate(c.nameTemplate), "");
    // ".mp3" is the extension that {ext} stands for.
    const SongName name = ExpandNameTemplate(c.nameTemplate, c.fields, ".mp3");
    EXPECT_EQ(name.folders, c.folders);
    EXPECT_EQ(name.stem, c.stem);
  }
}

// A saved song's name is never hidden or empty: the number (itself made visible) or
// "song" stands in.
TEST(NameTemplateTest, AStemIsAlwaysVisible) {
  EXPECT_EQ(VisibleStem("月光", Fields("", "")), "月光");
  // Leading dots and spaces go, and a stem with nothing left takes the number "7".
  EXPECT_EQ(VisibleStem(". .hidden", Fields("", "")), "hidden");
  EXPECT_EQ(VisibleStem("..", Fields("", "")), "7");
  // An empty stem takes the number, itself stripped of its dot; when the number is ".." too,
  // "song" is used.
  EXPECT_EQ(VisibleStem("", Fields("", "", "", "yc", ".hidden")), "hidden");
  EXPECT_EQ(VisibleStem(".", Fields("", "", "", "yc", "..")), "song");
}

TEST(NameTemplateTest, AnUnusableTemplateSaysWhy) {
  struct Case {
    const char* nameTemplate;
    const char* error;
  };
  // A "{" inside an open field counts as unclosed, as "{na{me}" shows.
  const Case cases[] = {
      {"{title}", "unknown field {title}"},
      {"{name", "a \"{\" without its \"}\""},
      {"{na{me}", "a \"{\" without its \"}\""},
      {"name}", "a \"}\" without its \"{\""},
      {"{singer}/", "the template ends in \"/\": it names no file"},
      {"", "the template is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameTemplate);
    EXPECT_EQ(CheckNameTemplate(c.nameTemplate), c.error);
  }
}

TEST(SongTagsTest, ReleaseTimesThatAreDatesBecomeIsoDates) {
  struct Case {
    const char* time;
    const char* iso;
  };
  // Dates are checked, not only parsed: 2012-02-29 is a leap day but 2013-02-29 is not; month 13,
  // day 32, hour 25, two-digit years, trailing text and words all give ""; spaces are trimmed and
  // "8/7" is padded to "08-07".
  const Case cases[] = {
      {"2013-08-17", "2013-08-17"},   {" 2013/8/7 ", "2013-08-07"},
      {"2013年8月17日", "2013-08-17"}, {"2013-08", "2013-08"},
      {"2013", "2013"},               {"2013-08-17 20:05", "2013-08-17T20:05"},
      {"2013-08-17 20:05:09", "2013-08-17T20:05:09"},
      {"2012-02-29", "2012-02-29"},   {"2013-02-29", ""},
      {"2013-13-01", ""},             {"2013-08-32", ""},
      {"13-08-17", ""},               {"上周", ""},
      {"2013-08-17 25:00", ""},       {"2013-08-17abc", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(IsoDateOf(c.time), c.iso);
  }
}

// A kind without tags, or a file that is not what its name says, is never touched.
TEST(SongTagsTest, FilesThatCannotBeTaggedStayAsTheyWere) {
  ScratchDirectory dir;
  SongTags tags;
  tags.title = "月光";
  struct Case {
    const char* file;
    const char* extension;
    const char* message;
  };
  const Case cases[] = {
      {"a.wav", ".wav", "no tags for .wav files"},
      {"b.mp3", ".mp3", "not an MP3 stream that can be tagged"},
      {"c.flac", ".flac", "not a file of its kind that can be tagged"},
      {"d.m4a", ".m4a", "not a file of its kind that can be tagged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Markup stands where audio is expected, as a quota page saved under a song's name would.
    const std::string bytes = "<html>quota used up</html>";
    dir.Write(c.file, bytes);
    const TagWriteResult result = WriteSongTags(dir.Path(c.file), c.extension, tags, Id3Version::kV24);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.message, c.message);
    // The file must come back byte for byte, so a refused write leaves nothing changed.
    EXPECT_TRUE(dir.Read(c.file) == bytes);
  }
  // A file that does not exist also reports written false; its message is not checked.
  const TagWriteResult missing =
      WriteSongTags(dir.Path("none.mp3"), ".mp3", tags, Id3Version::kV24);
  EXPECT_FALSE(missing.written);
}

// On Windows TagLib opens the wide name: a Chinese one works under any code page.
TEST(SongTagsTest, ASongUnderAChineseNameIsTaggedAroundItsAudio) {
  ScratchDirectory dir;
  // The demo song's path comes from the build as LUMIVO_DEMO_SONG_FILE; it is read whole in
  // 4096-byte pieces.
  std::FILE* file = std::fopen(LUMIVO_DEMO_SONG_FILE, "rb");
  ASSERT_NE(file, nullptr);
  std::string song;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) song.append(buffer, n);
  std::fclose(file);
  dir.Write("月光下的小镇 - 林小雨.mp3", song);
  SongTags tags;
  tags.title = "月光下的小镇";
  const TagWriteResult result =
      WriteSongTags(dir.Path("月光下的小镇 - 林小雨.mp3"), ".mp3", tags, Id3Version::kV24);
  EXPECT_TRUE(result.written) << result.message;
  const std::string saved = dir.Read("月光下的小镇 - 林小雨.mp3");
  // The tag goes ahead of the audio: the saved file is longer, starts with "ID3", ends with the
  // original bytes unchanged and holds the title's UTF-8 bytes.
  ASSERT_GT(saved.size(), song.size());
  EXPECT_EQ(saved.substr(0, 3), "ID3");
  EXPECT_TRUE(saved.substr(saved.size() - song.size()) == song);
  EXPECT_NE(saved.find("月光下的小镇"), std::string::npos);
}

}  // namespace
}  // namespace lumivo
