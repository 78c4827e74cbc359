// Reading the user manual "Varkel.DOC" for the document window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace varkel::app {

inline constexpr const char* kDocumentName = "Varkel.DOC";
// Characters kept of one line; the rest of a longer line is skipped.
inline constexpr std::size_t kDocumentLineMax = 255;
// Reading stops here, the way the old viewer stopped when memory ran low.
inline constexpr std::size_t kDocumentByteMax = std::size_t{64} << 20;

struct Document {
  std::vector<std::string> Lines;  // UTF-8, without line ends, tabs expanded
  std::size_t Longest = 0;         // in characters
};

// Reads a text file line by line; nullopt (with ec) when it cannot be opened
// or read.
std::optional<Document> ReadDocument(const std::string& path, std::error_code& ec);

// Where the manual is found: "Varkel.DOC" in the current directory (any
// letter case), else in the data directory <exe dir>/../share/varkel/,
// which the build tree mirrors. nullopt when neither has it.
std::optional<std::string> FindDocument();

// The data directory of the suite: <exe dir>/../share/varkel.
std::string DataDirectory();

}  // namespace varkel::app
