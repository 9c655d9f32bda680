// The download's portable pieces: file names, lyrics, lists, the archive, the rate, the
// retries and the jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/batch.h"
#include "download/file_name.h"
#include "download/file_system.h"
#include "download/lyrics.h"
#include "download_scratch.h"

namespace lumivo {
namespace {

// The cases check each rule of SafeFileName. Slash, colon, question mark, backslash, star, quote,
// angle brackets, bar and control characters each become one underscore; "AC/DC: live?" gives
// "AC_DC_ live_.mp3". Blanks and dots are trimmed from both ends. Device stems such as CON, nul,
// com1.tar and Lpt9 get a leading underscore in any case, but the longer CONSOLE does not. A stem
// that is empty after trimming becomes "song". Invalid UTF-8 bytes become underscores. An
// extension is cleaned the same way, so ".m/p:3" keeps only ".mp3".
TEST(FileNameTest, UnsafeSongNamesBecomeSafeFileNames) {
  struct Case {
    const char* stem;
    const char* extension;
    const char* want;
  };
  const Case cases[] = {
      {"月光下的小镇 - 林晓", ".mp3", "月光下的小镇 - 林晓.mp3"},
      {"AC/DC: live?", ".mp3", "AC_DC_ live_.mp3"},
      {"a\\b*c\"d<e>f|g", ".mp3", "a_b_c_d_e_f_g.mp3"},
      {"tab\there\x01\x7f", ".txt", "tab_here__.txt"},
      {"  ends with dots and blanks. . ", ".mp3", "ends with dots and blanks.mp3"},
      {"CON", ".mp3", "_CON.mp3"},
      {"nul", ".txt", "_nul.txt"},
      {"com1.tar", ".mp3", "_com1.tar.mp3"},
      {"Lpt9 ", ".mp3", "_Lpt9.mp3"},
      {"CONSOLE", ".mp3", "CONSOLE.mp3"},
      {"", ".mp3", "song.mp3"},
      {"...", ".mp3", "song.mp3"},
      {"bad \xff\xfe bytes", ".mp3", "bad __ bytes.mp3"},
      {"no extension", "", "no extension"},
      {"odd extension", ".m/p:3", "odd extension.mp3"},
  };
  for (const Case& c : cases) {
    // The stem names the failing case, since one loop runs every case.
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(SafeFileName(c.stem, c.extension), c.want);
  }
}

TEST(FileNameTest, LongNamesAreCutToWholeCharactersWithTheirExtension) {
  std::string stem;
  // A hundred 3-byte characters make a 300-byte stem, far past kMaxFileNameBytes, so a cut is
  // certain.
  for (int i = 0; i < 100; ++i) stem += "歌";  // 3 bytes each
  const std::string name = SafeFileName(stem, ".mp3");
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
  // The 4-byte ".mp3" is kept whole, so the stem's length must be a multiple of 3; otherwise the
  // cut split a character.
  EXPECT_EQ((name.size() - 4) % 3, 0u);  // no character cut in half
  // Together with the upper bound, the name lands within 3 bytes of the limit: the cut drops at
  // most one partial character and no more.
  EXPECT_GT(name.size(), kMaxFileNameBytes - 4);
  // A cut that leaves a trailing blank or dot loses it too.
  const std::string spaced = std::string(175, 'a') + " . b";
  EXPECT_EQ(SafeFileName(spaced, ".mp3"), std::string(175, 'a') + ".mp3");
}

// A name that becomes a device name only once cut and trimmed is still refused.
TEST(FileNameTest, ReservedNamesAreCaughtAfterTheCut) {
  // The cut removes the trailing "x" and trimming removes the blanks. The device check runs only
  // after both, so the bare "CON" still gets its underscore.
  EXPECT_EQ(SafeFileName("CON" + std::string(177, ' ') + "x", ".mp3"), "_CON.mp3");
  // The same happens with dots: "yz" falls to the cut, the run of dots after "aux" is trimmed, and
  // the bare reserved stem is refused.
  EXPECT_EQ(SafeFileName("aux." + std::string(172, '.') + "yz", ".mp3"), "_aux.mp3");
  // Like "com1.tar" above, "nul." followed by letters is reserved, and it is long enough that the
  // cut and the underscore meet.
  const std::string longReserved = "nul." + std::string(200, 'a');
  const std::string name = SafeFileName(longReserved, ".mp3");
  EXPECT_EQ(name.substr(0, 5), "_nul.");
  // The added underscore does not push the name past the limit; its byte comes out of the stem.
  EXPECT_EQ(name.size(), kMaxFileNameBytes);
  // Callers pass ".mp3"; any other extension still leaves a safe name.
  EXPECT_EQ(SafeFileName("CO", "N"), "_CON");
  // Built by appending: GCC 12 warns falsely about "literal" + std::string.
  std::string longExtension = ".";
  // Against a 301-byte extension, the one-letter stem is kept and the extension is cut to a dot
  // and 15 letters, as the next lines build.
  longExtension.append(300, 'x');
  std::string cut = "a.";
  cut.append(15, 'x');
  EXPECT_EQ(SafeFileName("a", longExtension), cut);
}

TEST(FileNameTest, AnotherSongOfTheSameNameIsNumberedWithinTheLongestName) {
  // Number 1 gives the plain safe name. From 2 on, " (n)" goes before the extension, and the slash
  // and reserved-name rules still apply.
  EXPECT_EQ(NumberedFileName("a/b", ".mp3", 1), "a_b.mp3");
  EXPECT_EQ(NumberedFileName("a/b", ".mp3", 2), "a_b (2).mp3");
  EXPECT_EQ(NumberedFileName("CON", ".txt", 3), "_CON (3).txt");
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "歌";  // 3 bytes each
  // " (12)" adds 5 bytes beside ".mp3", so the stem is cut shorter to make room, still on a 3-byte
  // boundary.
  const std::string name = NumberedFileName(stem, ".mp3", 12);
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_EQ(name.substr(name.size() - 9), " (12).mp3");
  EXPECT_EQ((name.size() - 9) % 3, 0u);  // no character cut in half
}

TEST(FileNameTest, StemAndPath) {
  // SongFileStem puts " - " between the name and singer only when both are non-empty.
  EXPECT_EQ(SongFileStem("歌", "人"), "歌 - 人");
  EXPECT_EQ(SongFileStem("歌", ""), "歌");
  EXPECT_EQ(SongFileStem("", "人"), "人");
  EXPECT_EQ(JoinPath("", "a.mp3"), "a.mp3");
  // JoinPath adds "/" only when the folder is non-empty and does not already end in one.
  EXPECT_EQ(JoinPath("d", "a.mp3"), "d/a.mp3");
  EXPECT_EQ(JoinPath("d/", "a.mp3"), "d/a.mp3");
}

// The answer's type first, then the address that answered, the 格式 fact, the address
// asked; only audio extensions, so a handler's script never names the file.
TEST(FileNameTest, TheExtensionComesFromTheFirstThatNamesAnAudioType) {
  // The cases read left to right in that order of trust: content type, final address, format fact,
  // then first address.
  struct Case {
    const char* contentType;
    const char* lastAddress;
    const char* format;
    const char* firstAddress;
    const char* want;
  };
  // "Audio/MP4; x=1" beats the .mp3 address and the MP3 fact, matched in any case and without its
  // parameters. For octet-stream, ".FLAC" from the address path wins and the query's ".ogg" is
  // ignored. text/html falls through to the trimmed " mp3 " fact. .ashx, .php, .cgi, .toolong and
  // "高品质" name no audio type and are passed over. With nothing left, the default is ".mp3".
  const Case cases[] = {
      {"audio/mpeg", "http://h/down.ashx?id=1", "", "http://h/down.ashx?id=1", ".mp3"},
      {"Audio/MP4; x=1", "http://h/a.mp3", "MP3", "http://h/a.mp3", ".m4a"},
      {"audio/x-wav", "", "", "", ".wav"},
      {"audio/ogg", "", "", "", ".ogg"},
      {"audio/flac", "", "", "", ".flac"},
      {"application/octet-stream", "http://cdn/yc/1.FLAC?x=.ogg#y", "MP3", "", ".flac"},
      {"text/html", "http://h/down.ashx?id=1", " mp3 ", "http://h/down.ashx?id=1", ".mp3"},
      {"", "http://h/get.php", "WMA", "", ".wma"},
      {"", "http://h/get.aspx", "", "http://h/song.m4a", ".m4a"},
      {"", "http://h/get.jsp", "", "http://h/get.cgi", ".mp3"},
      {"", "http://h/x.asp", "高品质", "http://h/x.toolong", ".mp3"},
      {"", "", "", "", ".mp3"},
  };
  for (const Case& c : cases) {
    // The trace holds three of the four inputs, enough to tell the cases apart.
    SCOPED_TRACE(std::string(c.contentType) + " " + c.lastAddress + " " + c.format);
    EXPECT_EQ(SongFileExtension(c.contentType, c.lastAddress, c.format, c.firstAddress), c.want);
  }
}

TEST(LyricsTest, MarkupBecomesLinesForPeople) {
  struct Case {
    const char* name;
    const char* markup;
    const char* want;
  };
  // LyricsPlainText turns every <br> form into a line end, whatever its case or spacing, and drops
  // other tags. It decodes named, decimal and hex references. Unknown or broken references, and a
  // lone "<", stay as written. Each invalid code point becomes one replacement character. Blanks,
  // including those given by reference, collapse. Lines are trimmed. Empty lines between verses
  // are kept, but those at either end are dropped.
  const Case cases[] = {
      {"the site's own markup", "\r\n\t\t\t第一行<br/>\r\n\t\t\t第二行<BR/>\r\n\t\t\t第三行<br />\r\n"
                                "\t\t\t第四行<Br/>\r\n        \t",
       "第一行\n第二行\n第三行\n第四行"},
      {"every line-break tag", "a<br>b<BR>c<br/>d<br />e<bR   />f", "a\nb\nc\nd\ne\nf"},
      {"other tags dropped", "<p class=\"x\">a <b>bold</b></p><span>c</span>", "a boldc"},
      {"references", "Tom &amp; Jerry&nbsp;&#39;x&#39; &#x4E00;&#X4e8C; &lt;3&gt; &quot;q&quot;",
       "Tom & Jerry 'x' 一二 <3> \"q\""},
      {"unknown or broken references stay", "&bogus; & &#xZZ; &#;", "&bogus; & &#xZZ; &#;"},
      // Found by the fuzzer: a line end written as a reference ended the text with one.
      {"white space by reference collapses", "a&#10;&#x9;b&#13;&#10;", "a b"},
      {"invalid code points", "&#0;&#xD800;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an empty line between verses", "a<br/><br/>b", "a\n\nb"},
      {"no empty lines at the ends", "<br/><br/>a<br/><br/>", "a"},
      {"blanks collapse and lines are trimmed", "  a   b  <br/>  c  ", "a b\nc"},
      {"an unclosed tag is text", "a < b", "a < b"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LyricsPlainText(c.markup), c.want);
  }
}

// Names are built from facts that a recipe may have cut with markup around them.
TEST(LyricsTest, AFactBecomesOneCleanLineForAName) {
  struct Case {
    const char* fact;
    const char* want;
  };
  // PlainTextLine flattens to one line: <br/>, line ends, tabs and &nbsp; all become blanks, runs
  // of them collapse, and the ends are trimmed. The third case's markup across table cells yields
  // "林 晓 作词 : 陈默". In "&bogus; <b>", the unknown reference stays while the tag and the blank
  // before it go.
  const Case cases[] = {
      {"林小雨", "林小雨"},
      {"风吹过麦田 &amp; 你", "风吹过麦田 & 你"},
      {"<a href=\"/u?id=1&kind=2\" class=\"name\">林&nbsp;晓</a></span></td>\r\n"
       "\t\t\t<td><span class=\"x\">作词&nbsp;:&nbsp;陈默",
       "林 晓 作词 : 陈默"},
      {"  A<br/>B&nbsp;&nbsp; C\t&#x4E00;  ", "A B C 一"},
      {"&bogus; <b>", "&bogus;"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fact);
    EXPECT_EQ(PlainTextLine(c.fact), c.want);
  }
}

TEST(LyricsTest, FileBytesFollowTheSystemsConvention) {
  // Lines are joined with the given line end, and the last line gets one too. With the flag set, a
  // UTF-8 byte-order mark leads.
  EXPECT_EQ(LyricsFileBytes("a\nb", false, "\n"), "a\nb\n");
  EXPECT_EQ(LyricsFileBytes("a\nb", true, "\r\n"), "\xEF\xBB\xBF" "a\r\nb\r\n");
  // Empty text gives no bytes, not a lone line end.
  EXPECT_EQ(LyricsFileBytes("", false, "\n"), "");
}

TEST(AddressListTest, CommentsAndBlankLinesAreSkipped) {
  const std::string list =
      "\xEF\xBB\xBF# songs to get\r\n"
      "http://yc.lumivo.example/1.html\r\n"
      "\r\n"
      "   \t\n"
      "  # indented comment\n"
      "  http://fc.lumivo.example/2.html  \n"
      "http://bz.lumivo.example/3.html#part";
  // The leading byte-order mark is dropped before the first line is read, so "#" still starts that
  // comment. CRLF and LF both end lines. Each line is trimmed before the "#" check, so indented
  // comments are skipped, and a "#" inside an address stays.
  EXPECT_EQ(ParseAddressList(list),
            (std::vector<std::string>{"http://yc.lumivo.example/1.html",
                                      "http://fc.lumivo.example/2.html",
                                      "http://bz.lumivo.example/3.html#part"}));
  EXPECT_TRUE(ParseAddressList("").empty());
}

TEST(ArchiveTest, FinishedSongsAreSkippedAndEachAdditionIsOnDiskAtOnce) {
  test_files::ScratchDirectory dir;
  const std::string path = dir.Path("archive.txt");
  {
    std::ofstream seed(std::filesystem::u8path(path), std::ios::binary);
    // The seed has no final line end, so Add must supply one before its own line, as "fc 2\nbz
    // 3\n" below shows.
    seed << "yc 1\n# a note\nfc 2";  // no final line end
  }
  SongArchive archive;
  std::string error;
  ASSERT_TRUE(archive.Open(path, &error)) << error;
  EXPECT_TRUE(archive.Contains("yc 1"));
  EXPECT_TRUE(archive.Contains("fc 2"));
  EXPECT_FALSE(archive.Contains("bz 3"));
  EXPECT_TRUE(archive.Add("bz 3"));
  // A second Add of a key already there still succeeds, and the file below holds "bz 3" just once.
  EXPECT_TRUE(archive.Add("bz 3"));  // once only
  // Read while the archive is still open: nothing waits for a close.
  EXPECT_EQ(dir.Read("archive.txt"), "yc 1\n# a note\nfc 2\nbz 3\n");

  SongArchive again;
  // A new archive on the same path reads back what the first added.
  ASSERT_TRUE(again.Open(path, &error));
  EXPECT_TRUE(again.Contains("bz 3"));

  SongArchive unwritable;
  // Open fails where the folder does not exist, and its error names the archive.
  EXPECT_FALSE(unwritable.Open(dir.Path("no/such/dir/archive.txt"), &error));
  EXPECT_NE(error.find("archive"), std::string::npos);
  EXPECT_EQ(SongKey("yc", "1"), "yc 1");
  // SongKey joins site and number with a blank; without a site there is no key.
  EXPECT_EQ(SongKey("", "1"), "");
}

TEST(RateLimiterTest, EachHostGetsItsOwnSlotsSpacedByTheRate) {
  using Clock = HostRateLimiter::Clock;
  const Clock::time_point t0 = Clock::now();
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  // A rate of 4 per second spaces one host's slots 250 ms apart.
  HostRateLimiter limiter(4);
  EXPECT_EQ(limiter.Reserve("a", t0), t0);
  EXPECT_EQ(limiter.Reserve("a", t0), t0 + ms(250));
  // A request at t0+100 must still follow the slot given at t0+250, so it gets t0+500.
  EXPECT_EQ(limiter.Reserve("a", t0 + ms(100)), t0 + ms(500));
  // Host "b" has its own slots, so it is served at its asking time.
  EXPECT_EQ(limiter.Reserve("b", t0 + ms(100)), t0 + ms(100));
  // An idle host does not bank slots for a later burst.
  EXPECT_EQ(limiter.Reserve("a", t0 + ms(5000)), t0 + ms(5000));
  EXPECT_EQ(limiter.Reserve("a", t0 + ms(5000)), t0 + ms(5250));

  HostRateLimiter unlimited(0);
  // A rate of 0 spaces nothing: every request gets its own asking time.
  EXPECT_EQ(unlimited.Reserve("a", t0), t0);
  EXPECT_EQ(unlimited.Reserve("a", t0), t0);

  // 1/1e-10 s overflows the clock's count; the interval stops at 1000 s.
  HostRateLimiter tiny(1e-10);
  // The first slot is free; only the second waits the capped interval.
  EXPECT_EQ(tiny.Reserve("a", t0), t0);
  EXPECT_EQ(tiny.Reserve("a", t0), t0 + std::chrono::seconds(1000));
}

TEST(RetryTest, OnlyPassingFailuresAreRetriedWithGrowingSpreadDelays) {
  const struct {
    FailureKind kind;
    bool retried;
  } kinds[] = {{FailureKind::kTimedOut, true},     {FailureKind::kRefused, true},
               {FailureKind::kServerError, true},  {FailureKind::kClientError, false},
               {FailureKind::kCutShort, true},     {FailureKind::kBrokeOff, true},
               {FailureKind::kNoAnswer, true},     {FailureKind::kStopped, false},
               {FailureKind::kTooManyRedirects, false},
               {FailureKind::kNoHost, false},      {FailureKind::kOther, false},
               {FailureKind::kNone, false}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    // Timeouts, refusals, server errors, no answer, and transfers cut short or broken off are
    // retried. Client errors, a stop, too many redirects, an unknown host, other failures and no
    // failure are not.
    EXPECT_EQ(IsWorthRetrying(k.kind), k.retried);
  }
  using std::chrono::milliseconds;
  // The cases fit 250 ms doubled per attempt, multiplied by one plus the spread, and cut to whole
  // milliseconds: attempt 0 with spread 0.999 is 250 × 1.999 = 499.75, hence 499.
  EXPECT_EQ(RetryDelay(0, 0.0), milliseconds(250));
  EXPECT_EQ(RetryDelay(0, 0.999), milliseconds(499));
  EXPECT_EQ(RetryDelay(1, 1.0), milliseconds(1000));
  EXPECT_EQ(RetryDelay(3, 0.0), milliseconds(2000));
  // Unchecked, attempt 20 would be far past 8000 ms; the cap holds the delay there.
  EXPECT_EQ(RetryDelay(20, 1.0), milliseconds(8000));  // capped
  std::atomic<bool> cancel{true};
  // When the flag is already set, the sleep reports false rather than a finished wait.
  EXPECT_FALSE(SleepUnlessCancelled(milliseconds(60000), &cancel));
}

TEST(JobsTest, EveryIndexRunsOnceAndStopPreventsNewOnes) {
  std::mutex mutex;
  std::multiset<int> seen;
  // Four workers share 50 indices; the mutex guards the multiset they all insert into.
  RunJobs(4, 50, [&](int i) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.insert(i);
  }, nullptr);
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen.count(i), 1u);

  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  RunJobs(3, 1000, [&](int) {
    // The fifth start sets stop. The other two jobs may each have taken an index already, which is
    // where the limit of 7 below comes from.
    if (++started == 5) stop = true;
  }, &stop);
  EXPECT_GE(started.load(), 5);
  EXPECT_LE(started.load(), 7);  // at most the ones already taken by the other jobs
  // With no indices, the function is never called.
  RunJobs(4, 0, [&](int) { ADD_FAILURE(); }, nullptr);
}

TEST(FileSystemTest, NamesInAnyScriptReachTheDisk) {
  test_files::ScratchDirectory dir;
  const std::string folder = dir.Path("歌曲/星河 사랑");
  // Both folder levels, named in Chinese and Korean, are made in one call.
  ASSERT_TRUE(MakeDirectories(folder));
  const std::string path = JoinPath(folder, "月光下的小镇 - 林晓.mp3");
  std::FILE* file = OpenFile(path, "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(WriteAll(file, "abc", 3));
  std::fclose(file);
  EXPECT_EQ(FileSize(path), 3);
  // The system sees the same characters, not bytes of another code page.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
  ASSERT_TRUE(RenameFile(path, path + ".2"));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(FileSize(path + ".2"), 3);
  EXPECT_TRUE(RemoveFile(path + ".2"));
  EXPECT_TRUE(RemoveFile(path + ".2"));  // already gone
  // FileSize gives -1 for a missing path.
  EXPECT_EQ(FileSize(path + ".2"), -1);
  EXPECT_EQ(FileSize(folder), -1);  // a folder has no file size
}

TEST(FileSystemTest, NewFilesAreNeverOpenedOverSomethingAndAppendsNeedAFile) {
  test_files::ScratchDirectory dir;
  std::string error;
  // kCreateNew opens only where nothing stands. The second open below fails with "already there"
  // and leaves the bytes alone.
  std::FILE* created = OpenForWriting(dir.Path("a"), WriteOpen::kCreateNew, &error);
  ASSERT_NE(created, nullptr) << error;
  ASSERT_TRUE(WriteAll(created, "ab", 2));
  std::fclose(created);
  EXPECT_EQ(OpenForWriting(dir.Path("a"), WriteOpen::kCreateNew, &error), nullptr);
  EXPECT_NE(error.find("already there"), std::string::npos) << error;

  // kAppendExisting writes after the bytes already there, giving "abc".
  std::FILE* appended = OpenForWriting(dir.Path("a"), WriteOpen::kAppendExisting, &error);
  ASSERT_NE(appended, nullptr) << error;
  ASSERT_TRUE(WriteAll(appended, "c", 1));
  std::fclose(appended);
  EXPECT_EQ(dir.Read("a"), "abc");

  error.clear();
  // On a missing path, the append open fails without creating the file; on a folder, it fails too.
  EXPECT_EQ(OpenForWriting(dir.Path("none"), WriteOpen::kAppendExisting, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dir.Exists("none"));
  ASSERT_TRUE(MakeDirectories(dir.Path("folder")));
  EXPECT_EQ(OpenForWriting(dir.Path("folder"), WriteOpen::kAppendExisting, &error), nullptr);
}

// A .part is held by being open: one holder at a time, the next one once it closes;
// names are taken only where nothing stands, and a start is removed where the file stands.
TEST(FileSystemTest, APartHasOneHolderAndANameIsTakenOnlyWhereNothingIs) {
  test_files::ScratchDirectory dir;
  const std::string path = dir.Path("song.mp3.part");
  std::string error;
  {
    // The first holder creates the part. While it is open, a second open is refused as "held by
    // another download", and the refusal does not empty the file.
    FileOwner first(OpenHeldForWriting(path, true, &error));
    ASSERT_TRUE(first) << error;
    ASSERT_TRUE(WriteAll(first.get(), "abc", 3));
    EXPECT_EQ(OpenHeldForWriting(path, true, &error), nullptr);
    EXPECT_NE(error.find("held by another download"), std::string::npos) << error;
    EXPECT_EQ(dir.Read("song.mp3.part"), "abc");  // not emptied by the refused open
  }
  // Once the first holder is closed at the end of the block, a new holder may open. With false it
  // adds after the existing bytes, so the part reads "abcdef". On "missing.part", the same call
  // fails.
  FileOwner again(OpenHeldForWriting(path, false, &error));
  ASSERT_TRUE(again) << error;
  ASSERT_TRUE(WriteAll(again.get(), "def", 3));
  // The hold outlasts the writing, while the part is tagged and named.
  FileOwner kept(KeepHoldForReading(again.release(), path, &error));
  ASSERT_TRUE(kept) << error;
  EXPECT_EQ(OpenHeldForWriting(path, false, &error), nullptr);
  EXPECT_NE(error.find("held by another download"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("song.mp3.part"), "abcdef");
  kept.reset();
  // The temporary owner shows the hold is free again and closes at once.
  ASSERT_TRUE(FileOwner(OpenHeldForWriting(path, false, &error))) << error;
  EXPECT_EQ(OpenHeldForWriting(dir.Path("missing.part"), false, &error), nullptr);

  dir.Write("taken.mp3", "other");
  // MoveToFreeName never replaces a file that stands at the target: it reports kNameTaken and
  // leaves "other" as it was.
  EXPECT_EQ(MoveToFreeName(path, dir.Path("taken.mp3")), MoveOutcome::kNameTaken);
  EXPECT_EQ(dir.Read("taken.mp3"), "other");
  EXPECT_EQ(MoveToFreeName(path, dir.Path("song.mp3")), MoveOutcome::kMoved);
  EXPECT_EQ(dir.Read("song.mp3"), "abcdef");
  EXPECT_FALSE(dir.Exists("song.mp3.part"));

  // The first 2 bytes are removed in place, leaving "cdef" under the same name.
  ASSERT_TRUE(RemoveLeadingBytes(dir.Path("song.mp3"), 2, &error)) << error;
  EXPECT_EQ(dir.Read("song.mp3"), "cdef");
}

}  // namespace
}  // namespace lumivo
