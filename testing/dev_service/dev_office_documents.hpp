// The Office documents of the merged forward, written by the tests' package writer when a fresh
// world is seeded: a workbook whose two visible sheets start at C5 (strings, numbers, a boolean,
// an error, a date), with a hidden sheet between them and a chart sheet after; a Word document of
// paragraphs, a table, a tab and Chinese text; and a three-slide deck whose slide list orders its
// slides otherwise than their file names.
#pragma once

#include <vector>

#include "testing/dev_service/dev_media.hpp"

namespace mirvok::dev {

inline constexpr const char* kForwardWorkbook = "file/preview/chat/dev/ledger.xlsx";
inline constexpr const char* kForwardWord = "file/preview/chat/dev/minutes.docx";
inline constexpr const char* kForwardDeck = "file/preview/chat/dev/plan.pptx";

std::vector<DevMediaFile> make_forward_office_documents();

}  // namespace mirvok::dev
