// The engine's text tokenizer as the host serves it to the client.
#pragma once
#include <cstdint>

namespace host {

// One token of zero-terminated text: blanks (every byte up to the space) and
// line ends separate tokens, "{" and "}" are tokens of their own, a
// double-quoted text is one token without its quotes (an unterminated quote
// runs to the end of the text), "//" starts a comment to the line end. At
// most size - 1 characters are stored and the token is always terminated
// when size > 0; the rest of a longer token is passed over. Returns the
// position after the token, or null when no token was left (token empty).
const char* ParseTextToken(const char* data, char* token, int32_t size);

}  // namespace host
