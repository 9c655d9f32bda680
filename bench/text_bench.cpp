// The text core beside the reference points that decide whether it is fast, on the same
// generated inputs in the same run: Utf8ToGbk beside glibc iconv and ICU (UTF-8 to
// windows-936), the extractions of one analysis beside memmem doing the same searches,
// and each primitive at 1, 4 and 16 MiB. After the runs it prints the ratios (medians
// when --benchmark_repetitions is given).
//
//   lumivo_text_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <string.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/recipes.h"
#include "text/encoding.h"
#include "text/extract.h"
#include "text/text.h"

namespace lumivo {
namespace {

constexpr std::size_t kPageBytes = 64 * 1024;
constexpr std::size_t kMiB = 1024 * 1024;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Chinese words of song titles and lyrics; all of them have GBK forms.
const char* const kWords[] = {"月光", "晚风", "青石巷", "小镇", "故乡", "雨夜", "远方", "星空",
                              "思念", "歌声", "春天", "河流", "少年", "梦想", "夜色", "灯火",
                              "花开", "离别", "温柔", "时光"};

// A song site's page in UTF-8, about 80 % ASCII bytes: lists of other songs in markup,
// with the demo's original-song page (the facts an analysis takes) at its end.
const std::string& MarkupPage() {
  static const std::string page = [] {
    const std::string song = ReadFile(std::string(LUMIVO_DEMO_PAGES) + "/yc/10010001.html");
    std::mt19937 random(1);
    std::string filler;
    for (int n = 0; filler.size() + song.size() < kPageBytes; ++n) {
      const std::string title = std::string(kWords[random() % 20]) + kWords[random() % 20];
      filler += "<li class=\"song_item\" data-id=\"" + std::to_string(10020000 + n) +
                "\"><a href=\"/yc/" + std::to_string(10020000 + n) + ".html\" target=\"_blank\">" +
                title + "</a><span class=\"plays\">" + std::to_string(random() % 100000) +
                "</span><span class=\"date\">2026-12-" + std::to_string(10 + n % 20) +
                "</span></li>\r\n";
    }
    std::string out = filler + song;
    out.resize(kPageBytes, ' ');
    return out;
  }();
  return page;
}

// Lyrics: Chinese characters and full-width punctuation only, no ASCII byte at all.
const std::string& ChinesePage() {
  static const std::string page = [] {
    std::mt19937 random(2);
    std::string out;
    while (out.size() < kPageBytes) {
      for (int w = 0; w < 4; ++w) out += kWords[random() % 20];
      out += random() % 2 ? "，" : "。　";
    }
    return out;
  }();
  return page;
}

std::string Repeat(const std::string& unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  out.resize(bytes);
  return out;
}

const std::string& MarkupOf(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto it = cache.find(bytes);
  if (it == cache.end()) it = cache.emplace(bytes, Repeat(MarkupPage(), bytes)).first;
  return it->second;
}

// --- Conversion -------------------------------------------------------------------

void ConvertOurs(benchmark::State& state, const std::string* utf8) {
  const Text text(*utf8);
  for (auto _ : state) {
    Text gbk = Utf8ToGbk(text);
    benchmark::DoNotOptimize(gbk);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8->size()));
}

void ConvertIconv(benchmark::State& state, const std::string* utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(utf8->size() * 2, '\0');
  for (auto _ : state) {
    char* in = const_cast<char*>(utf8->data());
    std::size_t inLeft = utf8->size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
      state.SkipWithError("iconv failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8->size()));
}

void ConvertIcu(benchmark::State& state, const std::string* utf8) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* from = ucnv_open("UTF-8", &status);
  UConverter* to = ucnv_open("windows-936", &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU has no windows-936 converter");
    return;
  }
  std::string out(utf8->size() * 2, '\0');
  UChar pivot[1024];
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    char* target = out.data();
    const char* source = utf8->data();
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source,
                   utf8->data() + utf8->size(), pivot, &pivotSource, &pivotTarget,
                   pivot + std::size(pivot), true, true, &status);
    if (U_FAILURE(status)) {
      state.SkipWithError("ucnv_convertEx failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  ucnv_close(from);
  ucnv_close(to);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8->size()));
}

// --- Extraction -------------------------------------------------------------------

struct Search {
  Text source;  // the song page address or the GBK page
  Text left;
  Text right;
};

// The extractions of one manual-original analysis: its recipe rows and the external link.
const std::vector<Search>& AnalysisSearches() {
  static const std::vector<Search> searches = [] {
    const Text page = Utf8ToGbk(Text(MarkupPage()));
    const Text address("http://yc.lumivo.example/10010001.html");
    std::vector<Search> out;
    for (const FieldRecipe& row : RecipeRows(RecipeSet::kManualOriginal)) {
      out.push_back({row.source == RecipeSource::kSongPageAddress ? address : page, row.left,
                     row.right});
    }
    out.push_back({Text("<mp3 SongType=\"yc\" SongID=\"10010001\" addres=\"http://data."
                        "lumivo-cdn.example/yc/10010001.mp3\" name=\"x\" />"),
                   "addres=\"", "\" "});
    return out;
  }();
  return searches;
}

void ExtractOurs(benchmark::State& state, bool ignoreCase) {
  const std::vector<Search>& searches = AnalysisSearches();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const Search& s : searches) {
      const Text value = ExtractBetween(s.source, s.left, s.right, 0, ignoreCase);
      found += value.Length();
    }
  }
  benchmark::DoNotOptimize(found);
  if (found == 0) state.SkipWithError("nothing extracted");
}

void ExtractMemmem(benchmark::State& state) {
  const std::vector<Search>& searches = AnalysisSearches();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const Search& s : searches) {
      const std::string_view src = s.source.View();
      const std::string_view l = s.left.View();
      const std::string_view r = s.right.View();
      const void* p = memmem(src.data(), src.size(), l.data(), l.size());
      if (p == nullptr) continue;
      const char* after = static_cast<const char*>(p) + l.size();
      const void* q = memmem(after, src.data() + src.size() - after, r.data(), r.size());
      if (q != nullptr) found += static_cast<std::size_t>(static_cast<const char*>(q) - after);
    }
  }
  benchmark::DoNotOptimize(found);
}

// --- Scaling ----------------------------------------------------------------------

// The GBK markup page repeated to `bytes`, with an extraction target at the very end,
// in as many copies as fill kColdBytes: each iteration takes the next copy, so that
// every size runs from the same level of memory. Run on one copy, 1 MiB would stay in a
// core's 2 MiB L2 cache and the larger sizes would pay for leaving it, which measures
// the cache, not whether the work grows linearly.
constexpr std::size_t kColdBytes = 64 * kMiB;

const std::vector<Text>& GbkCopies(std::size_t bytes) {
  static std::map<std::size_t, std::vector<Text>> cache;
  auto it = cache.find(bytes);
  if (it == cache.end()) {
    std::string gbk = Utf8ToGbk(Text(MarkupOf(bytes))).Str();
    gbk += "<p id=\"end\">last</p>  \xA1\xA1 ";
    std::vector<Text> copies(std::max<std::size_t>(2, kColdBytes / bytes), Text(gbk));
    it = cache.emplace(bytes, std::move(copies)).first;
  }
  return it->second;
}

// Hands out the copies in turn.
class Cold {
 public:
  explicit Cold(std::size_t bytes) : copies_(GbkCopies(bytes)) {}
  const Text& Next() { return copies_[next_++ % copies_.size()]; }

 private:
  const std::vector<Text>& copies_;
  std::size_t next_ = 0;
};

using Primitive = std::function<std::size_t(const Text&)>;

const std::pair<const char*, Primitive> kPrimitives[] = {
    {"ReplaceSubtext", [](const Text& t) {  // every "<" of the markup
       return static_cast<std::size_t>(
           ReplaceSubtext(t, "<", "&lt;", std::nullopt, std::nullopt, true).Length());
     }},
    {"SplitText", [](const Text& t) {  // every line
       return static_cast<std::size_t>(TextArraySize(SplitText(t, "\r\n")));
     }},
    {"FindTextReverse", [](const Text& t) {  // the last "=" of many
       return static_cast<std::size_t>(FindTextReverse(t, "=", std::nullopt, false));
     }},
    {"TrimBoth", [](const Text& t) { return static_cast<std::size_t>(TrimBoth(t).Length()); }},
    {"ReplaceMany", [](const Text& t) {
       return static_cast<std::size_t>(ReplaceMany(t, std::nullopt, 0, true, "<br />", "\r\n",
                                                   "&nbsp;", " ", "\"", "'")
                                           .Length());
     }},
    {"ExtractBetween", [](const Text& t) {  // past every "<p" to the last one
       return static_cast<std::size_t>(
           ExtractBetween(t, "<p id=#引号end#引号>", "</p>", 0, false).Length());
     }},
    {"FindText, case ignored", [](const Text& t) {
       return static_cast<std::size_t>(FindText(t, "<P ID=\"END\">", std::nullopt, true));
     }},
};

// What the memory alone costs: one memmem pass over the whole text.
void ScaleMemmem(benchmark::State& state, std::size_t bytes) {
  Cold texts(bytes);
  std::size_t result = 0;
  for (auto _ : state) {
    const std::string_view text = texts.Next().View();
    const void* hit = memmem(text.data(), text.size(), "<p id=\"end\">", 12);
    benchmark::DoNotOptimize(hit);
    result += static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  }
  benchmark::DoNotOptimize(result);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// And a plain copy of the text, what a primitive that returns most of its text pays.
void ScaleCopy(benchmark::State& state, std::size_t bytes) {
  Cold texts(bytes);
  std::size_t result = 0;
  for (auto _ : state) {
    std::string copy = texts.Next().Str();
    benchmark::DoNotOptimize(copy.data());
    result += copy.size();
  }
  benchmark::DoNotOptimize(result);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Scale(benchmark::State& state, const Primitive* primitive, std::size_t bytes) {
  Cold texts(bytes);
  std::size_t result = 0;
  for (auto _ : state) result += (*primitive)(texts.Next());
  benchmark::DoNotOptimize(result);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// --- Ratios -----------------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration (its median when repeated) for the
// ratios: on a shared machine the wall clock also counts the time spent waiting for a
// processor.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      seconds_[run.run_name.str()] =
          run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  // a's time over b's time; -1 when either did not run.
  double Ratio(const std::string& a, const std::string& b) const {
    const auto x = seconds_.find(a);
    const auto y = seconds_.find(b);
    if (x == seconds_.end() || y == seconds_.end()) return -1;
    return x->second / y->second;
  }

  void Print(const char* what, double ratio, const char* goal) const {
    if (ratio < 0) {
      std::printf("  %-58s %8s   (%s)\n", what, "n/a", goal);
    } else {
      std::printf("  %-58s %8.2f   (%s)\n", what, ratio, goal);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

void PrintRatios(const RatioReporter& r) {
  std::printf("\nRatios of CPU time (medians when repeated):\n");
  for (const char* page : {"markup64k", "chinese64k", "markup16M"}) {
    const std::string base = std::string("Utf8ToGbk/") + page + "/";
    r.Print((base + "ours throughput / iconv").c_str(), r.Ratio(base + "iconv", base + "ours"),
            "goal >= 3 on markup, >= 1.5 on chinese");
    r.Print((base + "ours throughput / ICU").c_str(), r.Ratio(base + "icu", base + "ours"),
            "goal >= 1.5 on markup");
  }
  r.Print("12 extractions, exact: time / memmem", r.Ratio("Extract/ours", "Extract/memmem"),
          "goal <= 1.5");
  r.Print("12 extractions, case ignored: time / memmem",
          r.Ratio("Extract/ours_ignore_case", "Extract/memmem"), "goal <= 3");
  for (const auto& [name, primitive] : kPrimitives) {
    const std::string base = std::string("Scale/") + name + "/";
    if (name == kPrimitives[0].first) {
      r.Print("memmem over the text (the memory's share): 4 MiB / 1 MiB",
              r.Ratio("Scale/memmem/4M", "Scale/memmem/1M"), "for comparison");
      r.Print("memmem over the text (the memory's share): 16 MiB / 4 MiB",
              r.Ratio("Scale/memmem/16M", "Scale/memmem/4M"), "for comparison");
      r.Print("a plain copy of the text: 4 MiB / 1 MiB", r.Ratio("Scale/copy/4M", "Scale/copy/1M"),
              "for comparison");
      r.Print("a plain copy of the text: 16 MiB / 4 MiB", r.Ratio("Scale/copy/16M", "Scale/copy/4M"),
              "for comparison");
    }
    r.Print((std::string(name) + ": 4 MiB / 1 MiB").c_str(), r.Ratio(base + "4M", base + "1M"),
            "goal <= 4.4");
    r.Print((std::string(name) + ": 16 MiB / 4 MiB").c_str(), r.Ratio(base + "16M", base + "4M"),
            "goal <= 4.4");
  }
}

void RegisterAll() {
  static const std::string* const markup = &MarkupPage();
  static const std::string* const chinese = &ChinesePage();
  static const std::string* const markup16 = &MarkupOf(16 * kMiB);
  for (const auto& [page, input] : {std::pair{"markup64k", markup}, std::pair{"chinese64k", chinese},
                                    std::pair{"markup16M", markup16}}) {
    const std::string base = std::string("Utf8ToGbk/") + page + "/";
    benchmark::RegisterBenchmark((base + "ours").c_str(), ConvertOurs, input)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "iconv").c_str(), ConvertIconv, input)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "icu").c_str(), ConvertIcu, input)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Extract/ours", ExtractOurs, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Extract/ours_ignore_case", ExtractOurs, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Extract/memmem", ExtractMemmem)->Unit(benchmark::kMicrosecond);
  for (const auto& [size, bytes] : {std::pair{"1M", kMiB}, std::pair{"4M", 4 * kMiB},
                                    std::pair{"16M", 16 * kMiB}}) {
    benchmark::RegisterBenchmark((std::string("Scale/memmem/") + size).c_str(), ScaleMemmem, bytes)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Scale/copy/") + size).c_str(), ScaleCopy, bytes)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const auto& [name, primitive] : kPrimitives) {
    for (const auto& [size, bytes] : {std::pair{"1M", kMiB}, std::pair{"4M", 4 * kMiB},
                                      std::pair{"16M", 16 * kMiB}}) {
      benchmark::RegisterBenchmark((std::string("Scale/") + name + "/" + size).c_str(), Scale,
                                   &primitive, bytes)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace
}  // namespace lumivo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  lumivo::RegisterAll();
  lumivo::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  lumivo::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
