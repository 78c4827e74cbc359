// The index of the messages an answering machine took: `messages.jsonl`
// beside them, one JSON object a line, oldest first.
//
//   {"file":"MSG-20261231-183002.ZVD","time":"2026-12-31T18:30:02+01:00",
//    "seconds":12.5,"compression":"2-Bit-ADPCM","caller":"5551234",
//    "ended_by":"quiet","heard":false}
//
// A line is appended with one write, so that a reader never sees half of
// one and two writers never mix theirs. Changing a line (heard, moved to the
// trash) rewrites the file through the output policy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::modem {

struct MessageEntry {
  std::string file;  // relative to the folder: "MSG-....ZVD" or "trash/MSG-....ZVD"
  std::string time;  // ISO 8601 with the UTC offset
  std::string seconds = "0.0";  // as written: one decimal
  std::string compression;
  std::optional<std::string> caller;
  std::string endedBy;  // quiet, silence, busy, dial, key, limit, hangup, stop, disk
  bool heard = false;
};

// `text` as the inside of a JSON string: quotes, backslashes and control
// characters escaped; bytes that are not ASCII as \u00XX (Latin-1), so that
// the line stays valid whatever a modem sent.
std::string JsonEscape(std::string_view text);

// The entry as its line, with the line end.
std::string IndexLine(const MessageEntry& entry);
// An index line back; nullopt for a line that is not one of ours.
std::optional<MessageEntry> ParseIndexLine(std::string_view line);

class MessageIndex {
 public:
  static constexpr const char* kFileName = "messages.jsonl";

  explicit MessageIndex(std::string folder) : folder_(std::move(folder)) {}

  std::string Path() const { return folder_ + "/" + kFileName; }
  const std::string& Folder() const { return folder_; }

  // False with `error` (the system's words) when it cannot be written.
  bool Append(const MessageEntry& entry, std::string& error) const;
  // The entries, in order; lines of others are passed over.
  std::vector<MessageEntry> Read() const;
  // The messages not heard yet whose files are still in the folder.
  std::vector<MessageEntry> Unheard() const;
  // Applies `change` to the entry of `file` and rewrites the index.
  bool Change(const std::string& file, const std::function<void(MessageEntry&)>& change,
              std::string& error) const;

 private:
  std::string folder_;
};

}  // namespace varkel::modem
