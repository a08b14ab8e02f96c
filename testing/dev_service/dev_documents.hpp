// The documents of the seeded world: a merged forward from 赵磊 in 王芳's history with him that
// carries eight files, each served by the download route like any other kept file: a three-page
// PDF (each page with one more bar than the last, written with QPdfWriter when a fresh world is
// seeded), a UTF-8 CSV with quoted commas and Chinese, a TSV in UTF-16 with its byte-order mark, a
// plain text and plain text under a legacy Word name, then a workbook, a Word document and a deck
// (dev_office_documents.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "testing/dev_service/dev_media.hpp"
#include "testing/dev_service/dev_world.hpp"

namespace mirvok::dev {

inline constexpr const char* kForwardPdf = "file/preview/chat/dev/quarter.pdf";
inline constexpr const char* kForwardCsv = "file/preview/chat/dev/budget.csv";
inline constexpr const char* kForwardTsv = "file/preview/chat/dev/stock.tsv";
inline constexpr const char* kForwardText = "file/preview/chat/dev/readme.txt";
inline constexpr const char* kForwardDoc = "file/preview/chat/dev/minutes.doc";
inline constexpr int kForwardPdfPages = 3;

std::vector<DevMediaFile> make_forward_documents();

// The merged forward (type 11) of the files, each a file message (type 8) of 赵磊's with its
// name and size, the first sent at `sent_at` and the others a minute apart.
Json document_forward_payload(const std::vector<DevMediaFile>& documents, std::uint32_t sent_at);

}  // namespace mirvok::dev
