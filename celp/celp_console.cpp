/*
 * Puts the dialogue on standard output and the reasons for failure on standard error, flushing
 * standard output before it waits for a name or writes a reason, so that the two streams appear in
 * the order they were written.
 */
#include "celp/celp_console.h"

#include <unistd.h>

#include "platform/files.h"
#include "ui/terminal.h"

namespace varkel::celp {

std::string AskName(std::string_view prompt, std::FILE* in) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fflush(stdout);
  std::string line;
  // An int keeps EOF apart from the byte 0xFF; a last line without a line end still counts as a
  // name.
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // Carriage return is in the set, so a line ended by CR LF gives the same name: " a b.voc\r" has
  // first = 1 and last = 7, hence the 7 characters "a b.voc".
  constexpr const char* kBlanks = " \t\r\v\f";
  const auto first = line.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(kBlanks);
  return line.substr(first, last - first + 1);
}

void EchoHeader(const unsigned char* bytes, std::size_t n) {
  EchoHeader(bytes, n, ::isatty(STDOUT_FILENO) == 1, stdout);
}

void EchoHeader(const unsigned char* bytes, std::size_t n, bool terminal, std::FILE* out) {
  const bool utf8 = terminal && ui::Utf8Locale();
  for (std::size_t i = 0; i < n; ++i) {
    if (!terminal) {
      std::fputc(bytes[i], out);
    } else {
      // The console showed NUL as a blank.
      const char32_t glyph = bytes[i] == 0 ? U' ' : ui::Cp437(bytes[i]);
      std::string shown;
      if (utf8)
        ui::AppendUtf8(shown, glyph);
      else
        shown = ui::AsciiFallback(glyph);
      std::fputs(shown.c_str(), out);
    }
    std::fputc(' ', out);
  }
}

void ReportOpenError(std::string_view program, std::string_view name, const std::error_code& ec) {
  std::fputs("File open error !\n", stdout);
  std::fflush(stdout);
  // An empty line or the end of standard input: "celpin: : No such file" says nothing.
  if (name.empty()) {
    // A view need not end in NUL, so %.*s takes its length, as an int, ahead of the pointer.
    std::fprintf(stderr, "%.*s: no file name given (the names come from standard input, one a line)\n",
                 static_cast<int>(program.size()), program.data());
    return;
  }
  std::fprintf(stderr, "%.*s: %.*s: %s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(name.size()), name.data(), ErrorText(ec).c_str());
}

void ReportIoError(std::string_view program, std::string_view name, const std::error_code& ec) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %.*s: %s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(name.size()), name.data(), ErrorText(ec).c_str());
}

}  // namespace varkel::celp
