// lumivo-cli fetch and analyze fed bad input, as child processes against a loopback site:
// huge addresses, bytes that are not UTF-8, spaces, control characters and fragments in
// addresses, zero bytes and runs of lead bytes in pages, a 64 MiB page, a handler answer
// of 1 MiB without a link. Every row ends with a defined output and exit status; no row
// crashes, and nothing malformed reaches the server. A hang is caught by the test's
// outer time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_process.h"
#include "lumivo_config.h"
#include "servers/raw_server.h"

namespace lumivo {
namespace {

using test_servers::HttpResponse;
using test_servers::ProcessResult;
using test_servers::RawServer;
using test_servers::Recorded;
using test_servers::Reply;

constexpr size_t kMiB = 1024 * 1024;

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes.substr(0, 120)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return bytes.size() > 120 ? out + "... (" + std::to_string(bytes.size()) + " bytes)" : out;
}

// Standard error without the Windows C runtime's "\r" before each "\n".
std::string ErrorText(const ProcessResult& result) {
  std::string text;
  for (size_t i = 0; i < result.err.size(); ++i) {
    if (result.err.compare(i, 2, "\r\n") != 0) text += result.err[i];
  }
  return text;
}

// What every row must show: the program ended by itself with a status of its own (no
// crash), said at most one line per failure on standard error, and every request that
// arrived was well formed: "GET <target> HTTP/1.1" with a target free of blanks and
// control bytes, and no header line that an address smuggled in.
void ExpectSound(const ProcessResult& result, const std::vector<Recorded>& requests) {
  EXPECT_GE(result.status, 0) << "did not end by itself";
  EXPECT_LT(result.status, 100) << "not a status of its own";
  // A failure speaks: status 0 with a silent standard error, or lines that each say
  // what failed.
  const std::string errors = ErrorText(result);
  EXPECT_EQ(result.status == 0, errors.empty()) << result.status << " " << Printable(errors);
  for (size_t from = 0; from < errors.size(); from = errors.find('\n', from) + 1) {
    EXPECT_EQ(errors.compare(from, 11, "lumivo-cli:"), 0) << Printable(errors.substr(from));
    if (errors.find('\n', from) == std::string::npos) {
      ADD_FAILURE() << "unfinished line";
      break;
    }
  }
  for (const Recorded& r : requests) {
    const std::string line = r.RequestLine();
    SCOPED_TRACE(Printable(line));
    ASSERT_EQ(line.rfind("GET ", 0), 0u);
    ASSERT_GE(line.size(), 13u);
    EXPECT_EQ(line.substr(line.size() - 9), " HTTP/1.1");
    const std::string target = line.substr(4, line.size() - 13);
    for (unsigned char c : target) {
      EXPECT_TRUE(c > 0x20 && c != 0x7F) << "byte " << int(c) << " in the request target";
    }
    EXPECT_TRUE(r.Header("X-Injected").empty());
  }
}

// The byte values of a path that the server answers from, whatever the client did to it.
struct Site {
  std::string songPage;
  std::string mobilePage;
  std::string handlerAnswer;
};

Reply Serve(const Site& site, const Recorded& request) {
  const std::string line = request.RequestLine();
  const std::string& body = line.find("/detail/") != std::string::npos ? site.mobilePage
                            : line.find("HandlerMP3") != std::string::npos ? site.handlerAnswer
                                                                            : site.songPage;
  return {Reply::Kind::kAnswer, HttpResponse("200 OK", "Content-Type: text/html", body)};
}

TEST(CliBadInputTest, FetchAnswersEveryAddressAndBodyDefinitely) {
  const std::string leadRun(999, '\x81');
  struct Row {
    const char* name;
    std::string path;  // after "http://127.0.0.1:PORT"
    std::string body;
    bool mayBeRefused;  // a client may refuse the address instead of sending it
  };
  const Row rows[] = {
      {"100 KiB address", "/" + std::string(100 * 1024, 'a'), "long", true},
      {"bytes that are not UTF-8", "/\xFF\xFE\xC3(", "odd", false},
      {"a space", "/a b", "space", true},
      {"spaces around", "  /a  ", "blank", true},
      {"a tab and a bell", "/a\tb\x07", "control", true},
      {"a line break that would add a header", "/a\r\nX-Injected: 1\r\n", "inject", true},
      {"a fragment", "/frag#part", "fragment", false},
      {"only a fragment", "#", "hash", false},
      {"zero bytes in the body", "/z", std::string("a\0b\0", 4), false},
      {"a run of lead bytes in the body", "/l", leadRun, false},
      {"a 64 MiB body of lead bytes", "/big", std::string(64 * kMiB, '\x81'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawServer server([&](const Recorded&) {
      return Reply{Reply::Kind::kAnswer, HttpResponse("200 OK", "", row.body)};
    });
    const ProcessResult result =
        test_servers::RunProcess(LUMIVO_CLI, {"fetch", server.Url("") + row.path});
    ExpectSound(result, server.Requests());
    if (server.Requests().empty()) {
      EXPECT_TRUE(row.mayBeRefused) << "nothing reached the server";
      EXPECT_EQ(result.out, "");
    } else {
      // The body, byte for byte, whatever its bytes.
      EXPECT_EQ(result.out.size(), row.body.size());
      EXPECT_TRUE(result.out == row.body) << Printable(result.out);
      EXPECT_EQ(result.status, 0) << ErrorText(result);
    }
  }
}

// Addresses that no request can be made from: one line says so, the status is not 0,
// and nothing is printed.
TEST(CliBadInputTest, FetchRefusesAddressesWithoutAUsableHost) {
  const std::string rows[] = {
      "http://" + std::string(100 * 1024, 'a') + "/",
      "http://\xFF\xFE/",
      "http://127.0.0 .1/",
      "http://a\r\nX-Injected: 1/",
      "http://#frag",
      "",
  };
  for (const std::string& address : rows) {
    SCOPED_TRACE(Printable(address));
    const ProcessResult result = test_servers::RunProcess(LUMIVO_CLI, {"fetch", address});
    ExpectSound(result, {});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    const std::string errors = ErrorText(result);
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << Printable(errors);
    // It says what is wrong, not that libcurl was left without an address.
    EXPECT_EQ(errors.find("No URL set"), std::string::npos) << Printable(errors);
  }
}

TEST(CliBadInputTest, AnalyzeShowsTheBoxForEveryBadPage) {
  const std::string domain = config::kSiteDomain;
  const std::string song = "http://yc." + domain + "/";
  const std::string nameLine = "var SongName   = \"青石巷\";";
  const std::string oneMiB(kMiB, 'x');
  struct Row {
    const char* name;
    std::string address;
    Site site;
    std::vector<std::string> lines;  // lines the box must hold (UTF-8, as printed)
    // Read from standard input ("-"): Windows limits a command line to 32767 characters.
    bool fromInput = false;
  };
  const Row rows[] = {
      {"100 KiB song number", song + std::string(100 * 1024, '7') + ".html",
       {nameLine, "", ""},
       {"音乐编号：" + std::string(100 * 1024, '7'), "音乐名称：青石巷"},
       true},
      {"an address that is not UTF-8", "http://yc." + domain + "/\xFF\xFE.html",
       {nameLine, "", ""},
       {"音乐名称：青石巷"}},
      {"zero byte inside the song name", song + "1.html",
       {std::string("var SongName   = \"A\0B\";", 23), "", ""},
       {"音乐编号：1", "音乐名称：", "外链地址："}},
      {"runs of lead bytes around the name",
       song + "2.html",
       {std::string(777, '\x81') + nameLine + std::string(333, '\xFE'), "", ""},
       {"音乐名称：青石巷"}},
      // As large as a page may be: the name in its last bytes.
      {"a 64 MiB song page of lead bytes", song + "3.html",
       {std::string(64 * kMiB - nameLine.size(), '\x81') + nameLine, "", ""},
       {"音乐编号：3", "音乐名称：青石巷"}},
      {"a handler answer of 1 MiB without a link", song + "4.html",
       {nameLine, "", oneMiB},
       {"音乐名称：青石巷", "外链地址："}},
      {"spaces in the address", song + "5 6.html", {nameLine, "", ""}, {"音乐编号：5 6"}},
      {"control characters in the address", song + "7\x01\t8.html", {nameLine, "", ""},
       {"音乐名称：青石巷"}},
      {"a line break that would add a header", song + "9\r\nX-Injected: 1\r\n.html",
       {nameLine, "", ""}, {}},
      {"fragments", song + "10.html#top#again", {nameLine, "", ""},
       {"音乐编号：10", "音乐名称：青石巷"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawServer server([&](const Recorded& request) { return Serve(row.site, request); });
    const std::string connectTo = "127.0.0.1:" + std::to_string(server.port());
    const ProcessResult result =
        row.fromInput ? test_servers::RunProcess(LUMIVO_CLI, {"analyze", "--connect-to", connectTo, "-"},
                                                 row.address + "\n")
                      : test_servers::RunProcess(LUMIVO_CLI,
                                                 {"analyze", "--connect-to", connectTo, row.address});
    ExpectSound(result, server.Requests());
    for (const std::string& line : row.lines) {
      EXPECT_NE(("\n" + result.out).find("\n" + line + "\n"), std::string::npos)
          << "missing line " << Printable(line) << " in " << Printable(result.out);
    }
  }
}

}  // namespace
}  // namespace lumivo
