// SPDX-License-Identifier: MIT
// A plain character-by-character reading of the tokenizing rules, which the unit tests and the fuzz
// target hold ParseLine against: the fast tokenizer works on block bitmasks, this one a character at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quirn::reference {

struct TokenizeResult {
  std::vector<std::string> tokens;
  bool inQuote = false;
};

inline bool Contains(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

inline std::string WithoutQuotes(std::string_view token, std::string_view quotes) {
  std::string kept;
  for (char c : token)
    if (!Contains(quotes, c)) kept += c;
  return kept;
}

// The tokens of the line up to its first NUL and the quote state after it, starting in `inQuote`. Tokens
// keep their first 255 characters; empty ones are left out.
inline TokenizeResult Tokenize(std::string_view line, std::string_view fs, std::string_view quotes,
                               bool matchQuotes, bool filterQuotes, bool inQuote) {
  std::vector<std::string> tokens;
  std::string pending;
  bool filter = matchQuotes && filterQuotes;
  auto flush = [&](bool filtered) {
    if (filtered) pending = WithoutQuotes(pending, quotes);
    if (!pending.empty()) tokens.push_back(pending);
    pending.clear();
  };
  for (char c : line) {
    if (c == '\0') break;
    bool closing = false;
    if (matchQuotes && Contains(quotes, c)) {
      if (inQuote) {
        inQuote = false;
        closing = true;
      } else {
        inQuote = true;
        flush(false);
      }
    }
    if (!Contains(fs, c) || inQuote) {
      if (pending.size() < 255) pending += c;
    } else {
      flush(false);
    }
    if (closing) flush(filter);
  }
  flush(filter);
  return {tokens, inQuote};
}

}  // namespace quirn::reference
