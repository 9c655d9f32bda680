// The lyrics cleaner on what a hostile or broken page can hold, a MiB at a time: lone
// '&', unclosed '<', and the site's own markup. Each row should stay well under 0.1 s
// per MiB; a cleaner that rescans to the end for each '&' or '<' takes seconds.
//
//   lumivo_download_bench --benchmark_min_time=0.5s
#include <benchmark/benchmark.h>

#include <string>

#include "download/lyrics.h"

namespace lumivo {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  out.resize(size);
  return out;
}

void CleanLyrics(benchmark::State& state, const std::string& markup) {
  for (auto _ : state) benchmark::DoNotOptimize(LyricsPlainText(markup));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(markup.size()));
}

void BM_LyricsLoneAmpersands(benchmark::State& state) {
  static const std::string markup(kMiB, '&');
  CleanLyrics(state, markup);
}
BENCHMARK(BM_LyricsLoneAmpersands)->Unit(benchmark::kMillisecond);

void BM_LyricsUnclosedTags(benchmark::State& state) {
  static const std::string markup(kMiB, '<');
  CleanLyrics(state, markup);
}
BENCHMARK(BM_LyricsUnclosedTags)->Unit(benchmark::kMillisecond);

void BM_LyricsAmpersandsThenASemicolon(benchmark::State& state) {
  static const std::string markup = std::string(kMiB - 1, '&') + ";";
  CleanLyrics(state, markup);
}
BENCHMARK(BM_LyricsAmpersandsThenASemicolon)->Unit(benchmark::kMillisecond);

void BM_LyricsSiteMarkup(benchmark::State& state) {
  static const std::string markup =
      Repeated("\r\n\t\t\t月光下的小镇 &amp; 晚风&nbsp;&#39;青石巷&#39;<br/>", kMiB);
  CleanLyrics(state, markup);
}
BENCHMARK(BM_LyricsSiteMarkup)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumivo

BENCHMARK_MAIN();
