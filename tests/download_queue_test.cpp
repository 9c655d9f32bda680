// The song queue against a loopback music site: lists with duplicates, other sites,
// failures, songs already there, a cancelled song, pause and resume, and a list that
// comes back after its queue went away mid-song; and the song addresses found in text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/song_address.h"
#include "download/song_queue.h"
#include "download_scratch.h"
#include "download_site.h"
#include "lumivo_config.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace lumivo {
namespace {

using namespace literals;
using test_files::ScratchDirectory;
using test_servers::DownloadSite;
using test_servers::SiteSong;

// Addresses in the address test are built on the configured site domain.
const std::string kDomain = config::kSiteDomain;

SongQueueOptions OptionsFor(const DownloadSite& site, const ScratchDirectory& dir) {
  SongQueueOptions options;
  options.mode = ModeBox::kOriginal;  // the loopback site serves the song pages this set reads
  options.directory = dir.Path("songs");
  options.tags = false;               // the site's files are byte patterns: keep them as sent
  options.rate = 0;
  options.retries = 0;
  options.connectTo = ConnectTo{"127.0.0.1", site.port()};
  // The kept song list is written under this folder; later tests look there for
  // kSongQueueFileName.
  options.listFolder = dir.Path("settings");
  return options;
}

// Waits (at most 30 s) until `done` holds for the queue's snapshot.
bool WaitFor(const SongQueue& queue,
             const std::function<bool(const std::vector<SongQueueItem>&)>& done) {
  // Polls a fresh snapshot every 20 ms. It gives false once the 30 s deadline passes, so a stuck
  // queue fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(queue.Snapshot())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool Downloading(const std::vector<SongQueueItem>& items, int number, std::int64_t atLeast) {
  // Queue numbers start at 1, so number 1 is index 0; the number must lie within the snapshot.
  const SongQueueItem& item = items[static_cast<size_t>(number - 1)];
  return item.state == SongState::kDownloading && item.received >= atLeast;
}

// Reasons are held as GBK Text; converting them lets them be compared with the expected words
// written here.
std::string Words(const Text& gbk) { return GbkToUtf8(gbk); }

const SiteSong kMoon{"10010001", "月光", "林晓", ""};
const SiteSong kRain{"10010002", "小雨", "青石", ""};

TEST(SongQueueTest, ListsEndWithEachSongsStateAndReason) {
  SiteSong missing{"10010003", "不见", "无人", ""};
  missing.file = SiteSong::File::kMissing;
  const std::string moon = DownloadSite::SongAddress(kMoon.number);
  const std::string rain = DownloadSite::SongAddress(kRain.number);
  const std::string lost = DownloadSite::SongAddress(missing.number);
  struct Want {
    SongState state;
    std::string title;
    std::string words;  // the failure's Chinese; "" when none
  };
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    int added;
    std::vector<Want> want;
    bool moonThereBefore = false;
  };
  // Each case lists its addresses, how many Add takes, and each item's expected state, "singer -
  // name" title and failure words. In the first case, the blank address and the repeats of moon
  // and rain are dropped, so 2 are added and each song runs once.
  const Case cases[] = {
      {"duplicates run once", {moon, rain, moon, " ", rain}, 2,
       {{SongState::kDone, "林晓 - 月光", ""}, {SongState::kDone, "青石 - 小雨", ""}}},
      // The hand-picked set reads any address; the site answers 404 for it.
      {"another site's address fails with its reason",
       {"http://example.com/a.html", moon}, 2,
       {{SongState::kFailed, "", "服务器返回 404"}, {SongState::kDone, "林晓 - 月光", ""}}},
      // The song's page is there, its file answers 404.
      {"a missing file fails with the server's answer", {lost}, 1,
       {{SongState::kFailed, "无人 - 不见", "服务器返回 404"}}},
      {"a song saved before is already there", {moon, rain}, 2,
       {{SongState::kAlreadyThere, "林晓 - 月光", ""}, {SongState::kDone, "青石 - 小雨", ""}},
       true},
  };
  DownloadSite site({kMoon, kRain, missing});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (c.moonThereBefore) {
      // A first queue saves moon into the same scratch folder, so the queue under test finds it
      // already there.
      SongQueue before(OptionsFor(site, dir));
      before.Add({moon});
      std::string error;
      ASSERT_TRUE(before.Start(&error)) << error;
      ASSERT_TRUE(before.WaitUntilIdle(std::chrono::seconds(30)));
    }
    SongQueue queue(OptionsFor(site, dir));
    EXPECT_EQ(queue.Add(c.addresses), c.added);
    std::string error;
    ASSERT_TRUE(queue.Start(&error)) << error;
    ASSERT_TRUE(queue.WaitUntilIdle(std::chrono::seconds(30)));
    const std::vector<SongQueueItem> items = queue.Snapshot();
    ASSERT_EQ(items.size(), c.want.size());
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(items[i].address);
      // Items are numbered from 1 in the order they were added.
      EXPECT_EQ(items[i].number, static_cast<int>(i) + 1);
      EXPECT_EQ(items[i].state, c.want[i].state);
      EXPECT_EQ(items[i].title, c.want[i].title);
      EXPECT_EQ(Words(items[i].reasonWords), c.want[i].words);
      // A reason is set exactly when there are failure words.
      EXPECT_EQ(items[i].reason.empty(), c.want[i].words.empty()) << items[i].reason;
      if (items[i].state == SongState::kDone) {
        // The songs here come as 50000 bytes.
        EXPECT_EQ(items[i].size, 50000);
        // The title is "singer - name" but the file is "name - singer.mp3", so the title is split
        // at " - " and its halves swapped: "林晓 - 月光" is read as "月光 - 林晓.mp3".
        EXPECT_EQ(dir.Read("songs/" + c.want[i].title.substr(c.want[i].title.find(" - ") + 3) +
                           " - " + c.want[i].title.substr(0, c.want[i].title.find(" - ")) + ".mp3")
                      .size(),
                  50000u);
      }
    }
  }
  // The 404 is a request's failure, told by its kind, not by its English line.
  ScratchDirectory dir;
  SongQueue queue(OptionsFor(site, dir));
  queue.Add({lost});
  std::string error;
  ASSERT_TRUE(queue.Start(&error));
  ASSERT_TRUE(queue.WaitUntilIdle(std::chrono::seconds(30)));
  // The missing file's failure is kept as kClientError, the kind that IsWorthRetrying refuses.
  EXPECT_EQ(queue.Snapshot()[0].failure, FailureKind::kClientError);
}

TEST(SongQueueTest, AFolderThatCannotBeWrittenStopsTheStart) {
  DownloadSite site({kMoon});
  ScratchDirectory dir;
  dir.Write("file", "not a folder");
  SongQueueOptions options = OptionsFor(site, dir);
  // The download folder points at a plain file. Start fails before any request: the song stays
  // waiting and the site sees no arrival.
  options.directory = dir.Path("file");
  SongQueue queue(options);
  queue.Add({DownloadSite::SongAddress(kMoon.number)});
  std::string error;
  EXPECT_FALSE(queue.Start(&error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  EXPECT_EQ(queue.Snapshot()[0].state, SongState::kWaiting);
  EXPECT_TRUE(site.Arrivals().empty());
}

TEST(SongQueueTest, CancelOneKeepsItsPartAndTheOthersGoOn) {
  SiteSong slow{"10010004", "慢", "乙", ""};
  slow.size = 4000;
  // A slow 4000-byte file, so the test can act while it is half received.
  slow.file = SiteSong::File::kTrickles;
  DownloadSite site({kMoon, slow});
  ScratchDirectory dir;
  SongQueueOptions options = OptionsFor(site, dir);
  options.jobs = 1;  // the second song starts only after the first
  SongQueue queue(options);
  queue.Add({DownloadSite::SongAddress(slow.number), DownloadSite::SongAddress(kMoon.number)});
  std::string error;
  ASSERT_TRUE(queue.Start(&error));
  // Cancelling only after 2000 bytes have arrived makes sure there is a part to keep.
  ASSERT_TRUE(WaitFor(queue, [&](const auto& items) { return Downloading(items, 1, 2000); }));
  queue.Cancel(1);
  ASSERT_TRUE(queue.WaitUntilIdle(std::chrono::seconds(30)));
  const std::vector<SongQueueItem> items = queue.Snapshot();
  EXPECT_EQ(items[0].state, SongState::kCancelled);
  EXPECT_EQ(items[1].state, SongState::kDone);
  EXPECT_GE(dir.Read(dir.PartOf("songs/慢 - 乙.mp3")).size(), 2000u);
  // The cancelled song keeps its part and never gets its final name.
  EXPECT_FALSE(dir.Exists("songs/慢 - 乙.mp3"));
  // A cancelled song waits again when failed ones are retried.
  EXPECT_EQ(queue.RetryFailed(), 1);
  EXPECT_FALSE(queue.Idle());
  queue.CancelAll();
  ASSERT_TRUE(queue.WaitUntilIdle(std::chrono::seconds(30)));
  // CancelAll returns the song that RetryFailed set waiting to cancelled.
  EXPECT_EQ(queue.Snapshot()[0].state, SongState::kCancelled);
}

// A pause stops the running song at once; its .part stays and Resume continues it with
// a range, as a song left by a queue that went away continues in the next one.
TEST(SongQueueTest, PausedAndInterruptedSongsResumeFromTheirPart) {
  struct Case {
    const char* name;
    bool recreate;  // the queue goes and a new one loads its list
  };
  // Both cases leave the song half received and must end with the same file, sent as the rest of a
  // ranged request.
  for (const Case c : {Case{"pause and resume", false}, Case{"queue destroyed and recreated", true}}) {
    SCOPED_TRACE(c.name);
    SiteSong song{"10010005", "续", "丙", ""};
    song.size = 40000;
    song.file = SiteSong::File::kTricklesFirst;
    DownloadSite site({song, kRain});
    ScratchDirectory dir;
    const std::string address = DownloadSite::SongAddress(song.number);
    auto queue = std::make_unique<SongQueue>(OptionsFor(site, dir));
    queue->Add({address});
    std::string error;
    ASSERT_TRUE(queue->Start(&error));
    // Acts only once half of the 40000 bytes are in.
    ASSERT_TRUE(WaitFor(*queue, [](const auto& items) { return Downloading(items, 1, 20000); }));
    if (c.recreate) {
      // Destroying the queue mid-song must leave its list on disk, and a new queue's LoadList
      // brings back the one song.
      queue.reset();
      ASSERT_TRUE(dir.Exists("settings/" + std::string(kSongQueueFileName)));
      queue = std::make_unique<SongQueue>(OptionsFor(site, dir));
      ASSERT_TRUE(queue->LoadList(&error)) << error;
      EXPECT_EQ(queue->Size(), 1);
    } else {
      // PauseAll stops the running song, and the queue goes idle.
      queue->PauseAll();
      ASSERT_TRUE(queue->WaitUntilIdle(std::chrono::seconds(30)));
      EXPECT_TRUE(queue->Paused());
      queue->Add({DownloadSite::SongAddress(kRain.number)});  // waits while paused
      // Rain, added while paused, does not start, so the queue stays idle.
      EXPECT_TRUE(queue->WaitUntilIdle(std::chrono::milliseconds(300)));
    }
    const std::vector<SongQueueItem> paused = queue->Snapshot();
    // The stopped song is waiting again, its received count and part kept for the resume.
    EXPECT_EQ(paused[0].state, SongState::kWaiting);
    EXPECT_GE(paused[0].received, 20000);
    EXPECT_GE(dir.Read(dir.PartOf("songs/续 - 丙.mp3")).size(), 20000u);
    queue->Resume();
    // Start is needed again after Resume before songs run.
    ASSERT_TRUE(queue->Start(&error));
    ASSERT_TRUE(queue->WaitUntilIdle(std::chrono::seconds(30)));
    for (const SongQueueItem& item : queue->Snapshot()) {
      EXPECT_EQ(item.state, SongState::kDone) << item.address << " " << item.reason;
    }
    EXPECT_EQ(dir.Read("songs/续 - 丙.mp3"), DownloadSite::FileBytes(song));
    bool ranged = false;
    // At least one request to the site carried a range, so the part was continued rather than
    // fetched again.
    for (const auto& arrival : site.Arrivals()) ranged = ranged || !arrival.range.empty();
    EXPECT_TRUE(ranged) << "the second request did not continue the .part";
  }
}

TEST(SongQueueTest, TheKeptListRemembersEachSongsState) {
  SiteSong missing{"10010003", "不见", "无人", ""};
  missing.file = SiteSong::File::kMissing;
  DownloadSite site({kMoon, missing});
  ScratchDirectory dir;
  {
    SongQueue queue(OptionsFor(site, dir));
    queue.Add({DownloadSite::SongAddress(kMoon.number), DownloadSite::SongAddress(missing.number),
               DownloadSite::SongAddress("10010009")});
    // The third song is cancelled before Start and is kept as cancelled in the list.
    queue.Cancel(3);
    std::string error;
    ASSERT_TRUE(queue.Start(&error));
    ASSERT_TRUE(queue.WaitUntilIdle(std::chrono::seconds(30)));
  }
  // A new queue on the same folders reads the list the first one kept.
  SongQueue again(OptionsFor(site, dir));
  std::string error;
  ASSERT_TRUE(again.LoadList(&error)) << error;
  const std::vector<SongQueueItem> items = again.Snapshot();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].state, SongState::kDone);
  EXPECT_EQ(items[0].title, "林晓 - 月光");
  EXPECT_EQ(items[1].state, SongState::kFailed);
  EXPECT_EQ(Words(items[1].reasonWords), "服务器返回 404");
  EXPECT_EQ(items[2].state, SongState::kCancelled);
  // Loading twice adds nothing: the addresses are there.
  ASSERT_TRUE(again.LoadList(&error));
  EXPECT_EQ(again.Size(), 3);

  // A list cut short is refused with "damaged" rather than loaded in part.
  dir.Write("settings/" + std::string(kSongQueueFileName), "{\"songs\": 3");
  SongQueue damaged(OptionsFor(site, dir));
  EXPECT_FALSE(damaged.LoadList(&error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(SongAddressTest, FindsTheSitesSongAddressesInAnyText) {
  const std::string yc = "http://yc." + kDomain + "/10010001.html";
  const std::string fc = "http://fc." + kDomain + "/20020002.html";
  const std::string bz = "http://bz." + kDomain + "/30030003.html";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
    int duplicates;
    int others;
  };
  // Cases check ExtractSongAddresses. A repeated song is returned once and counted in duplicates,
  // and full-width punctuation ends an address. Query, fragment and a sentence's final period are
  // dropped. Scheme-less, capitalised and https forms come out as the lower-case http address. In
  // the fourth case, the other site, the site's own pages and the scheme-less other host count as
  // 4 others, as does the unknown "xx" category.
  const Case cases[] = {
      {"one a line", yc + "\r\n" + fc + "\n\n" + bz + "\n", {yc, fc, bz}, 0, 0},
      {"in a forum post with full-width punctuation",
       "好歌推荐：" + yc + "，还有（" + fc + "）。再听" + yc + "！", {yc, fc}, 1, 0},
      {"html links", "<a href=\"" + yc + "\">一</a><a href='" + bz + "?from=home#top'>二</a>",
       {yc, bz}, 0, 0},
      {"other sites and pages of the site are counted",
       "http://example.com/1.html " + yc + " https://www." + kDomain + "/about.html " +
           "http://yc." + kDomain + "/list.html www.example.org",
       {yc}, 0, 4},
      {"without a scheme, in capitals, over https, ending a sentence",
       "yc." + kDomain + "/10010001.html HTTP://FC." + kDomain + "/20020002.HTML https://bz." +
           kDomain + "/30030003.html.",
       {yc, fc, bz}, 0, 0},
      {"an unknown category is no song address", "http://xx." + kDomain + "/1.html", {}, 0, 1},
      {"no address at all", "今天天气不错 hello.", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SongAddresses found = ExtractSongAddresses(c.text);
    // Addresses come in order of first appearance.
    EXPECT_EQ(found.addresses, c.want);
    EXPECT_EQ(found.duplicates, c.duplicates);
    EXPECT_EQ(found.others, c.others);
  }
}

}  // namespace
}  // namespace lumivo
