/*
 * Finds command names close to a mistyped word, by edit distance or by prefix, and formats them as
 * a hint.
 */
#include "cli/suggestions.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "cli/command.h"

namespace cli {

size_t FoldedLevenshtein(std::string_view a_in, std::string_view b_in) {
  std::string a = base::LowerASCII(a_in), b = base::LowerASCII(b_in);
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  // Row zero: turning an empty prefix of a into j bytes takes j insertions.
  for (size_t j = 0; j <= b.size(); j++) prev[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    // The finished row moves to prev, where the return reads it, even when a is empty.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::string SuggestionsFor(const Command& parent, std::string_view word) {
  const std::string folded = base::LowerASCII(word);
  std::string lines;
  for (const auto& c : parent.Commands()) {
    if (!c->IsAvailableCommand()) continue;
    std::string name = c->Name();
    // An empty word is a prefix of every name, so it suggests all available children.
    if (FoldedLevenshtein(word, name) <= 2 || base::LowerASCII(name).starts_with(folded)) {
      lines += "\t" + name + "\n";
    }
  }
  return lines.empty() ? "" : "\n\nDid you mean this?\n" + lines;
}

}  // namespace cli
