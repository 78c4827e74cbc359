// The document reader on any bytes: one line per line end, none longer
// than the viewer keeps.
#include "app/document.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& dir = varkel::fuzz::Scratch();
  std::error_code ec;
  const auto doc = varkel::app::ReadDocument(dir.Put("doc", data, size), ec);
  if (!doc) std::abort();
  std::size_t newlines = 0;
  for (std::size_t i = 0; i < size; ++i) newlines += data[i] == '\n';
  if (doc->Lines.size() < newlines || doc->Lines.size() > newlines + 1) std::abort();
  if (doc->Longest > varkel::app::kDocumentLineMax) std::abort();
  return 0;
}
