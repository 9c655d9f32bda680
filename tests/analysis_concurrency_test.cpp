// One press asks its pages at once: against a site that answers each request only after
// a delay, every request of the press has arrived before the first answer goes out. No
// duration is asserted; the site's own log gives the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis_demo_site.h"
#include "http/request.h"
#include "lumivo_config.h"
#include "text/encoding.h"

namespace lumivo {
namespace {

class AutoPress : public AnalysisWindow {
 public:
  explicit AutoPress(std::string address) : address_(std::move(address)) {}
  Text ReadAddress() override { return Utf8ToGbkText(address_); }
  bool IsChecked(ModeBox box) override { return box == ModeBox::kAuto; }
  void SetInfoText(const Text& t) override { info = t.Str(); }
  void AppendInfoText(const Text& t) override { info += t.Str(); }
  std::string info;

 private:
  std::string address_;
};

TEST(ConcurrentPress, TheRequestsOfOnePressOverlapAndItsResultIsThatOfOneAfterAnother) {
  test_servers::DemoSite site("--delay-ms 400 --log-arrivals");
  ASSERT_NE(site.port(), 0);
  ConnectTo route{"127.0.0.1", site.port()};
  const ReportingFetcher fetch = [&route](const Text& address, RequestReport* report) {
    return FetchPageText(address, &route, report);
  };
  const std::string address =
      std::string("http://fc.") + config::kSiteDomain + "/12915587.html";

  AnalysisSession together;
  AutoPress window(address);
  std::vector<RequestRecord> log;
  AnalyzeSong(&together, window, fetch, &log);

  // Three arrivals ("> GET ...") before the first answer line.
  const std::vector<std::string> lines = site.Requests();
  int arrivedBeforeFirstAnswer = 0;
  for (const std::string& line : lines) {
    if (line.rfind("> ", 0) != 0) break;
    ++arrivedBeforeFirstAnswer;
  }
  EXPECT_EQ(arrivedBeforeFirstAnswer, 3) << ::testing::PrintToString(lines);

  // The same record, lines and request order as one request after another.
  AnalysisSession alone;
  AutoPress sequential(address);
  std::vector<std::string> asked;
  AnalyzeSong(&alone, sequential, [&](const Text& a) {
    asked.push_back(a.Str());
    return FetchPageText(a, &route);
  });
  EXPECT_EQ(window.info, sequential.info);
  ASSERT_EQ(log.size(), asked.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].address.Str(), asked[i]);
    EXPECT_EQ(log[i].report.status, 200);
  }
  for (const auto& field : kSessionFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ((together.*field.member).Str(), (alone.*field.member).Str());
  }
}

}  // namespace
}  // namespace lumivo
