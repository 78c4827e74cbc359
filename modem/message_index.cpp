/*
 * Turns message entries into JSON lines and back, and keeps them in the index file. Writing goes
 * through IndexLine, whose strings JsonEscape makes safe to quote; reading goes through
 * ParseIndexLine, which picks the known keys out of what FlatParser found. MessageIndex holds no
 * entries in memory, so each call works on the file as it is then. Append adds a line at the end,
 * while Change reads the whole file and writes it out again.
 */
#include "modem/message_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/files.h"
#include "platform/output_file.h"

namespace varkel::modem {
namespace {

// A flat JSON object of strings, numbers, booleans and nulls: what the index
// holds. Values come back as their text; strings unescaped, others verbatim.
struct Value {
  // Tells a quoted value from a bare one with the same text: a caller named "null" is a string, a
  // bare null is no caller.
  bool isString = false;
  std::string text;
};

// A cursor, i_, moves forward over the view and never goes back, so one parser serves for one call
// of Object. The view is not copied and must outlive the parser; the map returned owns its text.
class FlatParser {
 public:
  explicit FlatParser(std::string_view s) : s_(s) {}

  std::optional<std::map<std::string, Value>> Object() {
    std::map<std::string, Value> out;
    Skip();
    if (!Eat('{')) return std::nullopt;
    Skip();
    if (Eat('}')) return out;
    for (;;) {
      Skip();
      std::string key;
      if (!String(key)) return std::nullopt;
      Skip();
      if (!Eat(':')) return std::nullopt;
      Skip();
      Value v;
      if (Peek() == '"') {
        v.isString = true;
        if (!String(v.text)) return std::nullopt;
      } else {
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') v.text += s_[i_++];
        if (v.text.empty()) return std::nullopt;
      }
      // A key that comes twice keeps its last value.
      out[key] = v;
      Skip();
      if (Eat('}')) break;
      if (!Eat(',')) return std::nullopt;
    }
    Skip();
    // Text after the closing brace makes the whole line invalid, so two objects run together on
    // one line are refused.
    if (i_ != s_.size()) return std::nullopt;
    return out;
  }

 private:
  // The end of the input reads as a NUL, which no caller passes to Eat, so running out of text
  // fails like a wrong character.
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Appends the unescaped text to out and succeeds only at the closing quote; on failure out may
  // hold a part, which Object discards by returning nullopt.
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      c = s_[i_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          int code = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = Hex(s_[i_++]);
            if (h < 0) return false;
            code = code * 16 + h;
          }
          if (code > 0xFF) return false;  // we write Latin-1 bytes only
          out += static_cast<char>(code);
          break;
        }
        // The quote, the backslash and the slash stand for themselves after a backslash.
        default: out += c; break;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::string Quoted(std::string_view text) { return "\"" + JsonEscape(text) + "\""; }

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceAt(std::string_view s) {
  // Reads s[0] unchecked, so s must not be empty; JsonEscape calls only with at least one byte
  // left.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  // A sequence cut off by the end of the text gives 0, and JsonEscape then escapes its bytes one
  // by one.
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
  // F4 90 80 80, for example, would be U+110000, just past the last code point.
  if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;
  return n;
}

}  // namespace

// A caller's name may come in UTF-8, which stays as it is; any other byte
// past ASCII is taken as Latin-1, so that the line is valid JSON either way
// and reads back to the same bytes.
std::string JsonEscape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      if (const std::size_t n = Utf8SequenceAt(text.substr(i))) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char code[8];
      // Six characters and the final NUL take 7 of the 8 bytes.
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string IndexLine(const MessageEntry& e) {
  // The seconds go in without quotes or escaping, so the entry must hold them as a valid JSON
  // number such as 12.5.
  return "{\"file\":" + Quoted(e.file) + ",\"time\":" + Quoted(e.time) + ",\"seconds\":" + e.seconds +
         ",\"compression\":" + Quoted(e.compression) + ",\"caller\":" + (e.caller ? Quoted(*e.caller) : "null") +
         ",\"ended_by\":" + Quoted(e.endedBy) + ",\"heard\":" + (e.heard ? "true" : "false") + "}\n";
}

std::optional<MessageEntry> ParseIndexLine(std::string_view line) {
  auto fields = FlatParser(line).Object();
  if (!fields) return std::nullopt;
  // Gives nullptr for a missing key and for a bare value alike, which is how a null caller stays
  // unset. The pointer refers into fields and is good only while that lives.
  auto string = [&](const char* key) -> const std::string* {
    auto it = fields->find(key);
    return it != fields->end() && it->second.isString ? &it->second.text : nullptr;
  };
  MessageEntry e;
  const std::string* file = string("file");
  // The file name is the one field an entry cannot do without, as Change finds entries by it;
  // other missing fields keep their defaults.
  if (file == nullptr || file->empty()) return std::nullopt;
  e.file = *file;
  if (const std::string* v = string("time")) e.time = *v;
  if (auto it = fields->find("seconds"); it != fields->end() && !it->second.isString) e.seconds = it->second.text;
  if (const std::string* v = string("compression")) e.compression = *v;
  if (const std::string* v = string("caller")) e.caller = *v;
  if (const std::string* v = string("ended_by")) e.endedBy = *v;
  if (auto it = fields->find("heard"); it != fields->end()) e.heard = it->second.text == "true";
  return e;
}

bool MessageIndex::Append(const MessageEntry& entry, std::string& error) const {
  const std::string line = IndexLine(entry);
  // O_APPEND makes the system place each write at the current end of the file, even when another
  // process has added lines since the open.
  const int fd = open(Path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Path() + ": " + std::strerror(errno);
    return false;
  }
  ssize_t n;
  do {
    // Repeated only when a signal interrupted it before a byte was written. A short count is
    // reported as a failure and not continued, as the remainder could land behind another writer's
    // line.
    n = write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // Saved before close, which may set errno itself.
  const int err = n < 0 ? errno : 0;
  const bool closed = close(fd) == 0;
  if (n != static_cast<ssize_t>(line.size()) || !closed) {
    error = Path() + ": " + (err != 0 ? std::strerror(err) : "the line was cut short");
    return false;
  }
  return true;
}

std::vector<MessageEntry> MessageIndex::Read() const {
  std::vector<MessageEntry> out;
  std::ifstream in(Path(), std::ios::binary);
  std::string line;
  // If the file cannot be opened the loop does not run, and the result is empty.
  while (std::getline(in, line)) {
    if (auto e = ParseIndexLine(line)) out.push_back(*e);
  }
  return out;
}

std::vector<MessageEntry> MessageIndex::Unheard() const {
  std::vector<MessageEntry> out;
  for (MessageEntry& e : Read()) {
    // The test for a slash leaves out entries moved to "trash/", even though their files still
    // exist.
    if (!e.heard && e.file.find('/') == std::string::npos && IsRegularFile(folder_ + "/" + e.file))
      out.push_back(std::move(e));
  }
  return out;
}

bool MessageIndex::Change(const std::string& file, const std::function<void(MessageEntry&)>& change,
                          std::string& error) const {
  std::ifstream in(Path(), std::ios::binary);
  if (!in) {
    error = Path() + ": cannot be read";
    return false;
  }
  std::string text, line;
  while (std::getline(in, line)) {
    auto e = ParseIndexLine(line);
    if (e && e->file == file) {
      // The entry is written anew from its fields, so keys that MessageEntry does not know are
      // lost from this line. Every entry with this file name is changed.
      change(*e);
      text += IndexLine(*e);
    } else {
      text += line + "\n";  // another's line stays as it was
    }
  }
  std::error_code ec;
  // The whole new text is ready before the output is created, and Commit is reached only if
  // creating and writing left ec clear.
  OutputFile out = OutputFile::Create(Path(), ec, nullptr, TargetNames::kLiteral);
  if (!ec) out.Handle().Write(text.data(), text.size(), ec);
  if (!ec) out.Commit(ec);
  if (ec) {
    error = Path() + ": " + ErrorText(ec);
    return false;
  }
  return true;
}

}  // namespace varkel::modem
