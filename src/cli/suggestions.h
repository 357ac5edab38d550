// "Did you mean this?" for a word that names no command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

class Command;

// Edit distance (insertions, deletions, substitutions) between the ASCII-lower-cased bytes of
// |a| and |b|.
size_t FoldedLevenshtein(std::string_view a, std::string_view b);

// The suggestion text for |word| under |parent|: "" or "\n\nDid you mean this?\n" followed by
// "\t<name>\n" for each available child, in name order, whose name is at most 2 edits away
// (ignoring letter case) or starts with the word (ignoring letter case).
std::string SuggestionsFor(const Command& parent, std::string_view word);

}  // namespace cli
