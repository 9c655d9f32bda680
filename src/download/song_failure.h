// Why a song was not saved, in the windows' Chinese: one table for both windows and
// the queue, beside lumivo-cli's English line that the download writes.
#pragma once

#include <string>

#include "http/failure.h"
#include "text/text.h"

namespace lumivo {

// Whole words (GBK) for a failed song: a request's failure by its kind and status
// ("服务器返回 404", "未能连接服务器"), the disk's and the resume's by the one-line
// `message` ("无法写入文件，磁盘可能已满"); "没能保存歌曲（原因见提示）" for a reason
// this table does not know. `kind` kNone or kOther: the message alone decides.
Text SongFailureWords(const std::string& message, FailureKind kind = FailureKind::kNone,
                      int httpStatus = 0);

// True when the one-line `message` says the disk is full.
bool IsFullDisk(const std::string& message);

}  // namespace lumivo
