// lumivo-cli download: analyse each song page and save the song (and its lyrics) under
// a safe name, resumably, several songs at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/modes.h"
#include "cli/song_list.h"
#include "cli/terminal_text.h"
#include "download/name_template.h"
#include "download/song_download.h"
#include "download/song_queue.h"

namespace lumivo::cli {

namespace {

// The defaults match the help: a floor of 1024 bytes a second measured over 60 seconds, and the
// template kDefaultNameTemplate, which RunDownload checks before anything else.
struct DownloadCommandOptions {
  std::string mode = "auto";
  std::string directory;
  std::string nameTemplate{kDefaultNameTemplate};
  bool noTags = false;
  bool id3v23 = false;
  bool lyrics = false;
  bool force = false;
  bool json = false;
  int speedLimit = 1024;
  int speedTime = 60;
  ListOptions list;
};

// One compact line per event; bytes that are not valid UTF-8 become the replacement character
// instead of making dump throw.
std::string Dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Lowercase names for the JSON status field; the return after the switch covers a value outside
// the enumerators.
const char* StatusName(SongDownloadResult::Status status) {
  switch (status) {
    case SongDownloadResult::Status::kDownloaded:
      return "downloaded";
    case SongDownloadResult::Status::kAlreadyThere:
      return "kept";
    case SongDownloadResult::Status::kInArchive:
      return "in-archive";
    case SongDownloadResult::Status::kFailed:
      return "failed";
    case SongDownloadResult::Status::kInterrupted:
      return "interrupted";
  }
  return "failed";
}

// What the queue's events share: the options, the songs' addresses and the output.
struct DownloadRun {
  const DownloadCommandOptions& options;
  // Filled from the queue's snapshot before the queue starts; the queue numbers songs from 1, so
  // event number N reads entry N - 1.
  std::vector<std::string> addresses;  // by index: song number - 1
  ListOutput& output;
  // Atomic because the events of different songs may come from different jobs.
  std::atomic<int> downloaded{0}, kept{0}, skipped{0};
  // Each song's last progress, touched only by the job that runs it.
  struct Last {
    std::chrono::steady_clock::time_point event;
    std::int64_t received = 0;
  };
  // One entry per song, sized before the queue starts so that no event indexes past it.
  std::vector<Last> last;
};

// JSON: "started" once the file's name is known.
void ReportStarted(DownloadRun& run, int index, const std::string& file) {
  // Plain output has no started line; the terminal shows the song through its progress figure
  // instead.
  if (!run.options.json) return;
  nlohmann::ordered_json j;
  j["event"] = "started";
  j["index"] = index;
  j["address"] = run.addresses[static_cast<size_t>(index)];
  j["file"] = file;
  run.output.Now(Dump(j));
}

// The speed counts received bytes only, not resumed ones; JSON gets at most four
// progress events a second for each song, the terminal line this song's own figure.
void ReportProgress(DownloadRun& run, int index, const TransferProgress& p) {
  DownloadRun::Last& last = run.last[static_cast<size_t>(index)];
  // This is growth since the song's last event, and it is never negative, so a transfer that
  // restarts lower adds nothing. The first event of a resumed file reports the offset it resumed
  // from, which is no new traffic. Resumed from 4000, an event of 4000 adds 0, and one of 6000
  // then adds 2000.
  const std::int64_t step = std::max<std::int64_t>(0, p.received - last.received);
  last.received = p.received;
  run.output.AddBytes(p.received == p.resumedFrom ? 0 : step);
  // The terminal line is redrawn on every event; only JSON is throttled.
  if (!run.options.json) {
    run.output.SetTransfer(index, p.received, p.total);
    run.output.Draw();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // `event` starts at the clock's epoch, so a song's first progress event normally passes; later
  // ones are dropped until 250 ms have gone by, which gives at most four a second.
  if (now - last.event < std::chrono::milliseconds(250)) return;
  last.event = now;
  nlohmann::ordered_json j;
  j["event"] = "progress";
  j["index"] = index;
  j["received"] = p.received;
  j["total"] = p.total;
  run.output.Now(Dump(j));
}

void ReportJson(DownloadRun& run, int index, const SongDownloadResult& result) {
  // The event is failed, interrupted or finished, and finished covers downloaded, kept and
  // in-archive, told apart by status. bytes, resumed and tagged appear only for a download that
  // happened; each other field appears only when it has a value.
  const bool failed = result.status == SongDownloadResult::Status::kFailed;
  const bool interrupted = result.status == SongDownloadResult::Status::kInterrupted;
  nlohmann::ordered_json j;
  j["event"] = failed ? "failed" : interrupted ? "interrupted" : "finished";
  j["index"] = index;
  j["address"] = run.addresses[static_cast<size_t>(index)];
  j["status"] = StatusName(result.status);
  if (!result.key.empty()) j["song"] = result.key;
  if (!result.file.empty()) j["file"] = result.file;
  if (!result.lyricsFile.empty()) j["lyrics"] = result.lyricsFile;
  if (result.lyricsKept) j["lyricsKept"] = true;
  if (result.status == SongDownloadResult::Status::kDownloaded) {
    j["bytes"] = result.bytes;
    j["resumed"] = result.resumed;
    j["tagged"] = result.tagged;
  }
  if (!result.message.empty()) j["message"] = result.message;
  run.output.Now(Dump(j));
}

void ReportPlain(DownloadRun& run, int index, const SongDownloadResult& result) {
  const std::string& address = run.addresses[static_cast<size_t>(index)];
  std::string line;
  std::string lyricsLine;
  // The lyrics line follows the song's own line and appears only for a download or a kept file,
  // because only those statuses build a line.
  if (result.lyricsKept) {
    lyricsLine = "kept " + result.lyricsFile + " (already there; --force replaces it)\n";
  } else if (!result.lyricsFile.empty()) {
    lyricsLine = "saved " + result.lyricsFile + "\n";
  }
  switch (result.status) {
    case SongDownloadResult::Status::kDownloaded:
      line = "saved " + result.file + " (" + FormatBytes(result.bytes) +
             (result.resumed ? ", resumed" : "") + ")\n" + lyricsLine;
      break;
    case SongDownloadResult::Status::kAlreadyThere:
      line = "kept " + result.file + " (already there; --force replaces it)\n" + lyricsLine;
      break;
    case SongDownloadResult::Status::kInArchive:
      line = "skipped " + address + " (in the archive)\n";
      break;
    case SongDownloadResult::Status::kFailed:
    // A failed or interrupted song prints no line of its own, though InOrder still receives an
    // empty text for its place.
    case SongDownloadResult::Status::kInterrupted:
      break;
  }
  // Addresses and messages may carry a server's text: no raw control bytes out.
  run.output.InOrder(index, TerminalLine(line));
  // A failure's reason, or a note on a song that was saved (its record, its lyrics).
  if (result.status == SongDownloadResult::Status::kFailed ||
      (result.status == SongDownloadResult::Status::kDownloaded && !result.message.empty())) {
    run.output.Message(TerminalLine("lumivo-cli download: " + address + ": " + result.message));
  }
}

void ReportFinished(DownloadRun& run, int index, const SongDownloadResult& result) {
  // Counters first, then the report, then SongDone, whose failure flag is set only for kFailed, so
  // an interrupted song is not counted as failed.
  if (result.status == SongDownloadResult::Status::kDownloaded) ++run.downloaded;
  if (result.status == SongDownloadResult::Status::kAlreadyThere) ++run.kept;
  if (result.status == SongDownloadResult::Status::kInArchive) ++run.skipped;
  if (run.options.json) {
    ReportJson(run, index, result);
  } else {
    ReportPlain(run, index, result);
  }
  run.output.SongDone(index, result.status == SongDownloadResult::Status::kFailed);
}

void PrintSummary(const DownloadRun& run, int total, bool interrupted) {
  // Counts of zero are left out, except the downloads: 3 downloaded, 1 kept and 2 failed of 6 read
  // "3 downloaded, 1 kept, 2 failed of 6".
  std::string summary = "lumivo-cli download: " + std::to_string(run.downloaded.load()) +
                        " downloaded";
  if (run.kept > 0) summary += ", " + std::to_string(run.kept.load()) + " kept";
  if (run.skipped > 0) summary += ", " + std::to_string(run.skipped.load()) + " in the archive";
  if (run.output.failures() > 0) summary += ", " + std::to_string(run.output.failures()) + " failed";
  summary += " of " + std::to_string(total);
  if (interrupted) summary += "; interrupted (the .part files are kept for a rerun)";
  std::cerr << summary << std::endl;
}

SongQueueOptions QueueOptions(const DownloadCommandOptions& options) {
  SongQueueOptions queue;
  // --mode is checked against ModeNames(false); should BoxOfMode give no box, the queue analyses
  // as auto.
  queue.mode = BoxOfMode(options.mode).value_or(ModeBox::kAuto);
  queue.directory = options.directory;
  queue.nameTemplate = options.nameTemplate;
  queue.tags = !options.noTags;
  queue.id3 = options.id3v23 ? Id3Version::kV23 : Id3Version::kV24;
  queue.lyrics = options.lyrics;
  queue.force = options.force;
  // List options that were not given fall back to kDefaultJobs and to an empty archive path.
  queue.jobs = options.list.jobs.value_or(kDefaultJobs);
  queue.rate = options.list.rate;
  queue.retries = options.list.retries;
  queue.archive = options.list.archive.value_or("");
  queue.speedLimit = options.speedLimit;
  queue.speedTime = options.speedTime;
  return queue;
}

// The command line is a face over the song queue: it turns the options into the
// queue's, its events into lines, and Ctrl-C into a pause that keeps every .part.
int RunDownload(const DownloadCommandOptions& options) {
  std::vector<std::string> addresses;
  // The template is checked before any address is read, so a bad --name is a usage error even when
  // no address is given.
  std::string error = CheckNameTemplate(options.nameTemplate);
  if (!error.empty()) {
    std::cerr << "lumivo-cli download: --name: " << error << std::endl;
    return kUsageError;
  }
  if (!GatherAddresses(options.list, false, &addresses, &error)) {
    std::cerr << "lumivo-cli download: " << error << std::endl;
    return 1;
  }
  SongQueueOptions queueOptions = QueueOptions(options);
  std::atomic<bool> interrupted{false};
  // A routing failure is held back until the addresses are known, so that with no address the
  // missing-address error is the one reported.
  const bool routed = PrepareRoute(options.list, &queueOptions.connectTo, &interrupted, &error);
  // The events reach `run` only once the queue has started, after it is complete.
  std::unique_ptr<DownloadRun> run;
  std::unique_ptr<ListOutput> output;
  SongQueueEvents events;
  events.onStarted = [&run](int number, const std::string& file) {
    ReportStarted(*run, number - 1, file);
  };
  events.onProgress = [&run](int number, const TransferProgress& progress) {
    ReportProgress(*run, number - 1, progress);
  };
  events.onFinished = [&run](const SongQueueItem& item, const SongDownloadResult& result) {
    ReportFinished(*run, item.number - 1, result);
  };
  SongQueue queue(queueOptions, events);
  // Add returns how many addresses it accepted; blank and repeated ones are refused.
  const int added = queue.Add(addresses);
  if (queue.Size() == 0) {
    std::cerr << "lumivo-cli download: no address given (see --help)" << std::endl;
    return kUsageError;
  }
  if (!routed) {
    std::cerr << "lumivo-cli download: " << error << std::endl;
    return kUsageError;
  }
  // The queue takes each address once; the rest were blank or repeated.
  int blank = 0;
  for (const std::string& address : addresses) {
    blank += address.find_first_not_of(" \t\r\n") == std::string::npos ? 1 : 0;
  }
  // Five addresses, one of them blank and one repeating another, give added = 3 and report one
  // address listed again.
  if (const int repeated = static_cast<int>(addresses.size()) - blank - added; repeated > 0) {
    std::cerr << "lumivo-cli download: " << repeated
              << (repeated == 1 ? " address is" : " addresses are")
              << " listed again; each is downloaded once" << std::endl;
  }
  std::vector<SongQueueItem> items = queue.Snapshot();
  const int total = static_cast<int>(items.size());
  // The progress line is drawn only without --json, and only when standard error is a terminal.
  output = std::make_unique<ListOutput>(total, !options.json && StandardErrorIsTerminal());
  // addresses and last start empty and are filled from the snapshot right after, before Start lets
  // any event read them.
  run = std::unique_ptr<DownloadRun>(new DownloadRun{options, {}, *output, {}, {}, {}, {}});
  for (SongQueueItem& item : items) run->addresses.push_back(std::move(item.address));
  run->last.resize(items.size());
  // A queue that cannot start is a plain failure with status 1, not a usage error.
  if (!queue.Start(&error)) {
    std::cerr << "lumivo-cli download: " << TerminalLine(error) << std::endl;
    return 1;
  }
  // Ctrl-C pauses the queue: running songs stop at once and keep their .part.
  while (!queue.WaitUntilIdle(std::chrono::milliseconds(20))) {
    // The Paused() check keeps PauseAll from being called again while the running songs wind down.
    if (interrupted && !queue.Paused()) queue.PauseAll();
  }
  output->Finish();

  // An interruption decides the status ahead of failures; the summary goes to standard error only
  // without --json.
  const bool stopped = interrupted.load();
  if (!options.json) PrintSummary(*run, total, stopped);
  if (stopped) return kInterruptedStatus;
  return output->failures() > 0 ? 1 : 0;
}

}  // namespace

CLI::App* AddDownloadCommand(CLI::App& app, std::function<int()>* run) {
  // Held in a shared_ptr so that the parse callback and the run function keep the options after
  // this returns.
  auto options = std::make_shared<DownloadCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "download", "Analyse song page addresses and download each song (and its lyrics)");
  command->add_option("--mode", options->mode,
                      "Checked box: auto (自动识别), original (原创), cover (翻唱) or "
                      "accompaniment (伴奏)")
      ->check(CLI::IsMember(ModeNames(false)));
  command->add_option("-o,--output", options->directory, "Folder for the files (default: here)");
  command->add_option("--name", options->nameTemplate,
                      "File name template (default \"{name} - {singer}\"): fields {name}, "
                      "{singer}, {original}, {lyricist}, {composer}, {category} (原创, 翻唱, "
                      "伴奏), {cat} (yc, fc, bz), {number}, {ext}; \"/\" makes folders");
  command->add_flag("--no-tags", options->noTags,
                    "Keep the server's bytes: write no tags into the song file");
  command->add_flag("--id3v2.3", options->id3v23,
                    "Write ID3v2.3 tags in UTF-16 (for old players) instead of ID3v2.4 in UTF-8");
  command->add_flag("--lyrics", options->lyrics, "Also write the lyrics as NAME.txt");
  command->add_flag("--force", options->force, "Replace a file that is already there");
  command->add_flag("--json", options->json,
                    "One JSON line per event: started (once the file's name is known), "
                    "progress, finished, failed");
  // A value out of range fails the parse, which ParseCommandLine reports as a usage error.
  command->add_option("--speed-limit", options->speedLimit,
                      "A song slower than BYTES a second over --speed-time fails and is "
                      "retried (default 1024; 0: no floor)")
      ->check(CLI::Range(0, 1000000000));
  command->add_option("--speed-time", options->speedTime,
                      "Seconds over which --speed-limit is measured (default 60)")
      ->check(CLI::Range(1, 86400));
  AddListOptions(command, &options->list);
  command->add_option("--connect-to", options->list.connectTo,
                      "Connect to HOST:PORT instead of each address's own host and port");
  command->add_option("addresses", options->list.addresses,
                      "Song page addresses (UTF-8); - reads them from standard input");
  command->footer(
      "Each song is saved as \"NAME - SINGER.EXT\" (or --name's) through a .part that a "
      "rerun resumes, and tagged with its facts once whole (ID3v2 for MP3; MP4, FLAC and Ogg "
      "their own kind); "
      "EXT comes from the answer's audio Content-Type, else the address that answered, the "
      "format, the first address (.mp3 when none names an audio type). An existing song or "
      "lyrics file is kept unless --force; a name that another download holds fails. Exit "
      "status: 0 all done, 1 some song failed, 2 usage, 130 interrupted.");
  // The callback runs only when download was chosen and binds *run; nothing is downloaded until
  // the caller invokes it.
  command->callback([options, run] { *run = [options] { return RunDownload(*options); }; });
  return command;
}

}  // namespace lumivo::cli
