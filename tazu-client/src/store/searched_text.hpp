// Whether a message body holds a search query, decided in C++ for the bodies it reads for certain
// and left to SQLite for all others. The answer is the one of the search's SQL:
//   json_valid(body) AND instr(lower(json_extract(body, '$.content')), lower(query)) > 0
// (`lower` folds the ASCII letters only; `instr` tries the start and each byte that does not
// continue a UTF-8 sequence). Decided here: a strict JSON object (RFC 8259, shallow, no NUL)
// whose one "content" member is a string without \u escapes, or null, or missing. Undecided:
// anything else (not JSON or not an object, another kind of content, a \u escape, an escaped or
// repeated key, deep nesting), which the caller answers with the SQL itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::im::store {

enum class TextMatch { no, yes, undecided };

// `lower(query)`, computed once per search.
std::string lower_ascii(std::string_view text);

// `body` is scratch: the text is unescaped and folded in place.
TextMatch body_holds(std::span<std::uint8_t> body, std::string_view lowered_query);

}  // namespace qv::im::store
