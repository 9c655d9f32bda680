// The cost of one analysis against the loopback demo site (three requests, conversion
// and extraction), and of the extractions alone on a page of realistic size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/analyze.h"
#include "analysis/recipes.h"
#include "analysis_demo_site.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/encoding.h"

namespace lumivo {
namespace {

class BenchWindow : public AnalysisWindow {
 public:
  Text address;
  std::string info;
  Text ReadAddress() override { return address; }
  bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
  void SetInfoText(const Text& t) override { info = t.Str(); }
  void AppendInfoText(const Text& t) override { info += t.Str(); }
};

void BM_AnalyzeSongLoopback(benchmark::State& state) {
  static test_servers::DemoSite site;  // started once, stopped at exit
  if (site.port() == 0) {
    state.SkipWithError("the demo site did not start");
    return;
  }
  ConnectTo route;
  route.host = "127.0.0.1";
  route.port = site.port();
  const PageFetcher fetch = [&](const Text& a) { return FetchPageText(a, &route); };
  BenchWindow window;
  window.address = Text(std::string("http://fc.") + config::kSiteDomain + "/12915587.html");
  AnalysisSession session;
  for (auto _ : state) {
    AnalyzeSong(&session, window, fetch);
    benchmark::DoNotOptimize(window.info);
  }
  if (window.info.find("12915587") == std::string::npos) state.SkipWithError("no lines");
}
BENCHMARK(BM_AnalyzeSongLoopback)->Unit(benchmark::kMicrosecond);

// The demo's original song page behind markup in Chinese, 64 KiB of GBK in all, so that
// every search steps over double-byte characters before it finds its delimiter.
Text BigOriginalPage() {
  std::ifstream in(std::string(LUMIVO_DEMO_PAGES) + "/yc/10010001.html", std::ios::binary);
  std::ostringstream utf8;
  utf8 << in.rdbuf();
  const std::string page = Utf8ToGbk(Text(utf8.str())).Str();
  const std::string item =
      Utf8ToGbkText("<li class=\"item\"><a href=\"/song/1.html\">推荐歌曲 月光 晚风 青石巷</a></li>\r\n")
          .Str();
  std::string filler;
  while (filler.size() + item.size() + page.size() <= 64 * 1024) filler += item;
  filler.append(64 * 1024 - filler.size() - page.size(), ' ');
  return Text(filler + page);
}

void BM_ManualOriginalLinesOn64KiBPage(benchmark::State& state) {
  AnalysisSession session;
  session.SongPageAddress = Text(std::string("http://yc.") + config::kSiteDomain + "/10010001.html");
  session.SongPageText = BigOriginalPage();
  session.ExternalLink = "http://data.lumivo-cdn.example/yc/10010001.mp3";
  for (auto _ : state) {
    TextArray lines = BuildInfoLines(RecipeSet::kManualOriginal, session);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * session.SongPageText.Length());
  state.counters["page_bytes"] = session.SongPageText.Length();
}
BENCHMARK(BM_ManualOriginalLinesOn64KiBPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumivo

BENCHMARK_MAIN();
