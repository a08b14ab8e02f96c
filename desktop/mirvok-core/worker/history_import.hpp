// `run_history_import`: the body of the one-time thread that copies the account's cached history
// into its store after a sign-in. A failure is posted as `OperationFailed` "cache" with
// "SDK 历史导入失败：" before the error text; an import already done, or running elsewhere, ends
// quietly.
#pragma once

#include <string_view>

#include "mirvok-core/threads/threads.hpp"

namespace mirvok::core {

inline constexpr std::string_view kHistoryImportFailedPrefix = "SDK 历史导入失败：";

void run_history_import(HistoryImportStart start);

}  // namespace mirvok::core
