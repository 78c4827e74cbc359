/*
 * Finds the manual and reads it into lines ready for display. ReadDocument feeds each byte to a
 * LineBuilder, which expands tabs, counts UTF-8 characters and hands over a line at each line
 * feed. FindDocument supplies the path, with DataDirectory as its second place to look.
 */
#include "app/document.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "platform/files.h"

namespace varkel::app {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Builds one line at a time. length_ counts characters while line_ holds bytes, so the two differ
// as soon as a character takes more than one byte.
class LineBuilder {
 public:
  void Add(unsigned char c) {
    if (full_) return;
    if (c == '\t') {
      // At least one space, then up to the next multiple of 8: from column 3 five spaces, from
      // column 8 eight. The test of full_ ends the loop at 255 characters, which is no multiple of
      // 8.
      do Put(' ');
      while (length_ % 8 != 0 && !full_);
      return;
    }
    if (IsContinuation(c)) {
      // Kept but not counted, as it belongs to the character before it; at the start of a line
      // there is none, and it is dropped.
      if (length_ > 0 || !line_.empty()) line_.push_back(static_cast<char>(c));
      return;
    }
    Put(static_cast<char>(c));
  }
  void Finish(Document& doc) {
    // The '\r' of a DOS line end was counted as a character, so it is taken back before Longest is
    // updated.
    if (!line_.empty() && line_.back() == '\r') {
      line_.pop_back();
      --length_;
    }
    doc.Longest = std::max(doc.Longest, length_);
    doc.Lines.push_back(std::move(line_));
    line_.clear();
    length_ = 0;
    full_ = false;
  }
  bool Empty() const { return line_.empty() && length_ == 0; }

 private:
  void Put(char c) {
    if (length_ == kDocumentLineMax) {
      // Set by the 256th character and not by the 255th, so the continuation bytes of the last
      // kept character still get in.
      full_ = true;  // the rest of the line is skipped
      return;
    }
    line_.push_back(c);
    ++length_;
  }
  std::string line_;
  std::size_t length_ = 0;
  bool full_ = false;
};

}  // namespace

std::optional<Document> ReadDocument(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    ec = {errno, std::system_category()};
    return std::nullopt;
  }
  Document doc;
  LineBuilder line;
  std::size_t total = 0;
  // True while bytes have come since the last line feed. It saves a last line without a line end,
  // and adds no empty line after a file that ends in one.
  bool pending = false;
  char buf[8192];
  while (total < kDocumentByteMax) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
    if (n == 0) {
      // If some text was already read, that text is returned with ec set, so a result does not by
      // itself mean a complete read.
      if (std::ferror(file.get())) {
        ec = {errno ? errno : EIO, std::system_category()};
        // A directory opens but does not read: that is no document.
        if (doc.Lines.empty() && !pending) return std::nullopt;
      }
      break;
    }
    total += n;
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(buf[i]);
      if (c == '\n') {
        line.Finish(doc);
        pending = false;
      } else {
        line.Add(c);
        pending = true;
      }
    }
  }
  if (pending) line.Finish(doc);
  return doc;
}

std::string DataDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length it returns bounds the string.
  std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash) + "/../share/varkel";
}

std::optional<std::string> FindDocument() {
  if (auto here = ResolvePath(kDocumentName); here && IsRegularFile(*here)) return here;
  const std::string dir = DataDirectory();
  if (dir.empty()) return std::nullopt;
  if (auto there = ResolvePath(dir + "/" + kDocumentName); there && IsRegularFile(*there))
    return there;
  return std::nullopt;
}

}  // namespace varkel::app
