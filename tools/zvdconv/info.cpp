/*
 * Builds one JSON object about a file by appending to a single string. InfoJson writes the name
 * and kind, lets the kind's Container row add its own fields through suiteFields, then appends
 * what DescribeFile found. Members after the first go through Field, which writes the comma first,
 * so they need a member already in place.
 */
#include "tools/zvdconv/info.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "core/voc.h"
#include "core/wav.h"
#include "core/zvd_info.h"
#include "platform/files.h"
#include "tools/zvdconv/audio_io.h"
#include "tools/zvdconv/sound_convert.h"

namespace varkel::zvdconv {

namespace {

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Keep valid UTF-8 sequences; a stray byte becomes U+FFFD.
      const int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      // Lead bytes from 0xF5 up get length 3 above and are turned away here, as is a sequence cut
      // short by the end of the string.
      bool valid = len > 0 && i + len <= s.size() && c < 0xF5;
      for (int k = 1; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}

void Field(std::string& out, std::string_view key) {
  out += ", ";
  AppendJsonString(out, key);
  out += ": ";
}

void Number(std::string& out, std::string_view key, std::int64_t v) {
  Field(out, key);
  out += std::to_string(v);
}

void Real(std::string& out, std::string_view key, double v) {
  Field(out, key);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, r.ptr);
  // to_chars gives the shortest text that reads back as the same double, so 8000 comes out as
  // "8000" and becomes "8000.0"; "1e+20" already reads as a real and stays.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out += text;
}

void Bool(std::string& out, std::string_view key, bool v) {
  Field(out, key);
  out += v ? "true" : "false";
}

void Text(std::string& out, std::string_view key, std::string_view v) {
  Field(out, key);
  AppendJsonString(out, v);
}

void Null(std::string& out, std::string_view key) {
  Field(out, key);
  out += "null";
}

// An empty value still writes its key, with null, so readers find the same keys for every file.
template <class T, class Put>
void Optional(std::string& out, std::string_view key, const std::optional<T>& v, Put put) {
  if (v) put(out, key, *v);
  else Null(out, key);
}

// The fields of every kind, after the suite's own.
void CommonFields(std::string& out, const CommonInfo& i) {
  Bool(out, "valid", i.valid);
  // Unlike the optional fields, "error" is left out altogether when the file is valid.
  if (!i.valid) Text(out, "error", i.error);
  Optional(out, "seconds", i.seconds, Real);
  Optional(out, "sample_rate", i.sampleRate, Number);
  Optional(out, "channels", i.channels, Number);
  Optional(out, "bits", i.bits, Number);
  Optional(out, "format", i.format, [](std::string& o, std::string_view k, const std::string& v) { Text(o, k, v); });
}


}  // namespace

// These keys differ from the common ones by letter case alone: "Seconds" here is a whole number,
// "seconds" from CommonFields a real.
void ZvdInfoFields(std::string& out, const std::string& name) {
  const ZvdInfo i = ReadZvdInfo(name);
  Number(out, "DataBytes", i.DataBytes);
  Number(out, "Seconds", i.Seconds);
  Number(out, "Compression", i.Compression);
  Text(out, "CompressionName", i.CompressionName);
}

void VocInfoFields(std::string& out, const std::string& name) {
  const VocInfo i = ReadVocInfo(name);
  Number(out, "DataBytes", i.DataBytes);
  Number(out, "Duration", i.Duration);
  Real(out, "SampleRate", i.SampleRate);
  Number(out, "Pack", i.Pack);
  Text(out, "PackName", i.PackName);
  Bool(out, "MultiBlock", i.MultiBlock);
  Bool(out, "HasRepeat", i.HasRepeat);
  Number(out, "RepeatCount", i.RepeatCount);
}

void WavInfoFields(std::string& out, const std::string& name) {
  const WavInfo i = ReadWavInfo(name);
  Number(out, "DataBytes", i.DataBytes);
  Number(out, "ByteRate", i.ByteRate);
  Real(out, "Seconds", i.Seconds);
}

std::string InfoJson(const std::string& name, Kind kind) {
  std::string out = "{";
  AppendJsonString(out, "file");
  out += ": ";
  AppendJsonString(out, name);
  const Container* row = ContainerOf(kind);
  const std::size_t dot = ExtensionDot(name);
  // A kind without a named row falls back on the extension: "a.W64" gives "w64", and a name
  // without a dot gives "".
  Text(out, "kind", row && !row->name.empty() ? std::string(row->name)
                    : dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1)));
  if (row && row->suiteFields) row->suiteFields(out, name);
  CommonFields(out, DescribeFile(Source{name, name, kind}));
  out += "}";
  return out;
}

}  // namespace varkel::zvdconv
