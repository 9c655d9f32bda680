// One vocabulary of failure for every layer. A failed request is known by the number that
// curl's exit status gives the failure: the transports report it
// (RequestReport::exitCode), lumivo-cli exits with it, and this table gives each its
// kind, the phrase that names it on one line, and whether a later attempt may succeed.
#pragma once

#include <iterator>

#include "text/gbk_literal.h"

namespace lumivo {

enum class FailureKind {
  kNone,
  kMalformedAddress,   // no host, a port out of range
  kNoHost,             // the name does not resolve
  kRefused,            // no connection could be made
  kWeirdAnswer,        // not an HTTP answer
  kCutShort,           // the body ended before its Content-Length
  kClientError,        // an answer of 400 to 499
  kServerError,        // an answer of 500 or above
  kReceiverStopped,    // the body's or the headers' receiver refused them
  kOutOfMemory,
  kTimedOut,           // a time limit ran out: connecting, overall, or too slow
  kTls,                // the TLS handshake failed
  kStopped,            // the caller's stop check abandoned it
  kTooManyRedirects,
  kNoAnswer,           // the server closed without answering
  kSendFailed,
  kBrokeOff,           // the connection failed or was reset while reading
  kUntrusted,          // the server's certificate is not trusted
  kTooLarge,           // a body kept in memory passed its limit
  kOther,
};

struct FailureEntry {
  FailureKind kind;
  int exitCode;        // curl's number; an HTTP error is 22, as with curl --fail
  const char* phrase;  // lower case, for "<phrase>: <the system's words>"
  bool retryable;      // a later attempt may succeed
  const char* windowPhrase;  // GBK, as the windows say it; a status follows as above
};

namespace failure_table {
using namespace ::lumivo::literals;
// clang-format off
inline constexpr FailureEntry kFailureTable[] = {
  {FailureKind::kNone,              0,  "",                                  false, ""},
  {FailureKind::kMalformedAddress,  3,  "malformed address",                 false, "地址不正确"_gbk},
  {FailureKind::kNoHost,            6,  "cannot resolve the host",           false, "找不到服务器"_gbk},
  {FailureKind::kRefused,           7,  "cannot connect",                    true, "未能连接服务器"_gbk},
  {FailureKind::kWeirdAnswer,       8,  "the answer is not HTTP",            false, "服务器的应答无法识别"_gbk},
  {FailureKind::kCutShort,          18, "the body ended early",              true, "内容没有下载完整"_gbk},
  // The answer's status follows the phrase: "the server answered 404".
  {FailureKind::kClientError,       22, "the server answered",               false, "服务器返回"_gbk},
  {FailureKind::kServerError,       22, "the server answered",               true, "服务器返回"_gbk},
  {FailureKind::kReceiverStopped,   23, "the receiver stopped the transfer", false, "传输被中止"_gbk},
  {FailureKind::kOutOfMemory,       27, "out of memory",                     false, "内存不足"_gbk},
  {FailureKind::kTimedOut,          28, "timed out",                         true, "连接超时"_gbk},
  {FailureKind::kTls,               35, "TLS failed",                        false, "安全连接失败"_gbk},
  {FailureKind::kStopped,           42, "stopped",                           false, "已停止"_gbk},
  {FailureKind::kTooManyRedirects,  47, "too many redirects",                false, "重定向次数过多"_gbk},
  {FailureKind::kNoAnswer,          52, "the server answered nothing",       true, "服务器没有应答"_gbk},
  {FailureKind::kSendFailed,        55, "cannot send the request",           true, "请求发送失败"_gbk},
  {FailureKind::kBrokeOff,          56, "the response broke off",            true, "连接中断"_gbk},
  {FailureKind::kUntrusted,         60, "the certificate is not trusted",    false, "证书不受信任"_gbk},
  {FailureKind::kTooLarge,          63, "the body is too large",             false, "内容过大"_gbk},
  // 1 and any number not above (a redirect to another scheme, a client that cannot be
  // set up); lumivo-cli exits with the number itself.
  {FailureKind::kOther,             1,  "request failed",                    false, "请求失败"_gbk},
};
// clang-format on
}  // namespace failure_table
using failure_table::kFailureTable;

constexpr const FailureEntry& FailureEntryOf(FailureKind kind) {
  for (const FailureEntry& entry : kFailureTable) {
    if (entry.kind == kind) return entry;
  }
  return kFailureTable[std::size(kFailureTable) - 1];
}

constexpr int ExitCodeOf(FailureKind kind) { return FailureEntryOf(kind).exitCode; }

// The kind of curl's number `exitCode`: kNone for 0, kOther for one the table lacks. 22
// is no transport's number (an HTTP error is told by the answer's status).
constexpr FailureKind FailureKindOfExitCode(int exitCode) {
  if (exitCode == 0) return FailureKind::kNone;
  for (const FailureEntry& entry : kFailureTable) {
    if (entry.exitCode == exitCode && entry.kind != FailureKind::kClientError &&
        entry.kind != FailureKind::kServerError && entry.kind != FailureKind::kOther) {
      return entry.kind;
    }
  }
  return FailureKind::kOther;
}

// The kind of an HTTP status: an error from 400 on, kNone below.
constexpr FailureKind FailureKindOfStatus(int status) {
  if (status >= 500) return FailureKind::kServerError;
  return status >= 400 ? FailureKind::kClientError : FailureKind::kNone;
}

constexpr bool IsWorthRetrying(FailureKind kind) { return FailureEntryOf(kind).retryable; }
constexpr const char* FailurePhrase(FailureKind kind) { return FailureEntryOf(kind).phrase; }
constexpr const char* FailureWindowPhrase(FailureKind kind) {
  return FailureEntryOf(kind).windowPhrase;
}

}  // namespace lumivo
