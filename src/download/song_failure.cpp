#include "download/song_failure.h"

#include <iterator>
#include <string_view>

#include "text/gbk_literal.h"
#include "text/joined_text.h"

namespace lumivo {

namespace {

using namespace literals;

// What the file layer adds to a write that failed (song_download, song_part, file_system).
constexpr std::string_view kFullDisk = "(disk full?)";

// What a download's message (lumivo-cli's English line) means. Checked in order; the
// first entry whose text the message holds gives the words.
struct OutcomeWords {
  std::string_view found;
  const char* words;  // GBK
};
constexpr OutcomeWords kOutcomeWords[] = {
    {"neither a download address nor an external link",
     "分析结果里既没有下载地址，也没有外部链接"_gbk},
    {"names no song of a known category", "这不是歌曲页面的地址"_gbk},
    {"another range than asked for", "服务器没有给出续传所要的那一段，请再下载一次"_gbk},
    {"another version of the file", "服务器上的歌曲换了版本，请再下载一次"_gbk},
    {"a page of text, not a song", "服务器给出的是网页，不是歌曲"_gbk},
    {"the file has ", FailureWindowPhrase(FailureKind::kCutShort)},
    {"the body ended after", FailureWindowPhrase(FailureKind::kCutShort)},
    {"the address has no host", FailureWindowPhrase(FailureKind::kMalformedAddress)},
    {"no response", FailureWindowPhrase(FailureKind::kNoAnswer)},
    {"receiver stopped the transfer", FailureWindowPhrase(FailureKind::kReceiverStopped)},
    {kFullDisk, "无法写入文件，磁盘可能已满"_gbk},
    {"is held by another download", "这首歌正由另一个下载写入"_gbk},
    {"is a link;", "保存位置是一个链接，歌曲不经链接保存"_gbk},
    {"is not a folder", "保存位置不是文件夹"_gbk},
    {"cannot create the folder", "无法建立文件夹"_gbk},
    {"cannot write in the folder", "无法在文件夹里写入文件"_gbk},
    {"cannot rename", "无法给下载好的文件改名"_gbk},
    {"no free name for", "没有可用的文件名"_gbk},
    {"cannot append to the archive", "无法写入下载记录"_gbk},
    {"cannot write", "无法写入文件"_gbk},
    {"cannot rewrite", "无法写入文件"_gbk},
    {"cannot open", "无法打开文件"_gbk},
    {"is not a plain file", "同名的位置不是普通文件"_gbk},
    {"is already there", "同名文件已存在"_gbk},
};
// A failed request whose reason is the transport's own text (curl's words).
constexpr const char* kTransferFailedWords = "网络出错，歌曲没有下载下来"_gbk;
constexpr std::string_view kCannotDownload = "cannot download ";
constexpr std::string_view kServerAnswered = "the server answered ";

Text WithStatus(FailureKind kind, int status) {
  return ConcatText({FailureWindowPhrase(kind), " ", Text(std::to_string(status))});
}

}  // namespace

Text SongFailureWords(const std::string& message, FailureKind kind, int httpStatus) {
  if (kind == FailureKind::kClientError || kind == FailureKind::kServerError) {
    if (httpStatus > 0) return WithStatus(kind, httpStatus);
  } else if (kind != FailureKind::kNone && kind != FailureKind::kOther) {
    return Text(FailureWindowPhrase(kind));
  }
  std::string_view reason = message;
  const bool request = reason.substr(0, kCannotDownload.size()) == kCannotDownload;
  if (request) {
    // "cannot download ADDRESS: REASON": the address is no part of the reason.
    const std::size_t colon = reason.find(": ", kCannotDownload.size());
    reason = colon == std::string_view::npos ? std::string_view() : reason.substr(colon + 2);
  }
  // An error answer: "服务器返回 404", as the main window says it.
  if (reason.substr(0, kServerAnswered.size()) == kServerAnswered) {
    std::string_view digits = reason.substr(kServerAnswered.size());
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    if (!digits.empty() && digits.size() <= 3) {
      const int status = std::stoi(std::string(digits));
      return WithStatus(FailureKindOfStatus(status), status);
    }
  }
  for (const OutcomeWords& entry : kOutcomeWords) {
    if (reason.find(entry.found) != std::string_view::npos) return Text(entry.words);
  }
  if (request) return Text(kTransferFailedWords);
  return Text("没能保存歌曲（原因见提示）"_gbk);
}

bool IsFullDisk(const std::string& message) {
  return message.find(kFullDisk) != std::string::npos;
}

}  // namespace lumivo
