#include "tools/zvdconv/audio_io.h"

#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace varkel::zvdconv {

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  // The inner cast matters: tolower is undefined for the negative values that bytes beyond ASCII
  // have where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

SNDFILE* Handle(void* p) { return static_cast<SNDFILE*>(p); }

// What libsndfile says of its formats, asked once.
struct FormatTable {
  std::vector<std::string> readExtensions;
  std::vector<std::pair<std::string, int>> writeFormats;  // extension, format, in the library's order

  FormatTable() {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      // The index goes in through format, and the call replaces it with the format code.
      info.format = i;
      if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension)
        readExtensions.push_back(LowerAscii(info.extension));
    }
    // A major format names only the container, while a simple one is container and encoding
    // together, so only these can serve for writing. Extensions may repeat in either list.
    sf_command(nullptr, SFC_GET_SIMPLE_FORMAT_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      if (sf_command(nullptr, SFC_GET_SIMPLE_FORMAT, &info, sizeof info) == 0 && info.extension) {
        readExtensions.push_back(LowerAscii(info.extension));
        writeFormats.emplace_back(LowerAscii(info.extension), info.format);
      }
    }
  }
};

// Built on the first call and then kept; C++ lets only one thread build a local static.
const FormatTable& Formats() {
  static const FormatTable table;
  return table;
}

std::string FormatName(int format) {
  SF_FORMAT_INFO major{}, sub{};
  // Container and encoding are looked up separately; a half without a name is left out, and the
  // comma with it.
  major.format = format & SF_FORMAT_TYPEMASK;
  sub.format = format & SF_FORMAT_SUBMASK;
  std::string name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name) name = major.name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name)
    name += (name.empty() ? "" : ", ") + std::string(sub.name);
  return name;
}

std::optional<int> PcmBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    // Compressed encodings have no fixed sample width to give.
    default: return std::nullopt;
  }
}

// libsndfile's virtual I/O over one File; the first error is kept.
struct FileIo {
  File* file = nullptr;
  std::error_code ec;
  // Where the file is, kept by a reader whose file nothing else moves: the
  // decoders ask several times a block, and each asking is a system call.
  bool keepsPosition = false;
  sf_count_t position = -1;  // not known yet

  static sf_count_t Length(void* user) {
    auto* io = static_cast<FileIo*>(user);
    std::error_code ec;
    const std::uint64_t n = io->file->Size(ec);
    return ec ? -1 : static_cast<sf_count_t>(n);
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<FileIo*>(user);
    std::error_code ec;
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = Tell(user);
    if (whence == SEEK_END) base = Length(user);
    if (base < 0 || base + offset < 0) return -1;
    io->position = -1;
    if (!io->file->Seek(static_cast<std::uint64_t>(base + offset), ec)) return -1;
    if (io->keepsPosition) io->position = base + offset;
    return base + offset;
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<FileIo*>(user);
    if (io->ec || count <= 0) return 0;
    const auto n = static_cast<sf_count_t>(io->file->Read(ptr, static_cast<std::size_t>(count), io->ec));
    if (io->ec) io->position = -1;
    else if (io->position >= 0) io->position += n;
    return n;
  }
  static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<FileIo*>(user);
    if (io->ec || count <= 0) return 0;
    return io->file->Write(ptr, static_cast<std::size_t>(count), io->ec) ? count : 0;
  }
  static sf_count_t Tell(void* user) {
    auto* io = static_cast<FileIo*>(user);
    if (io->position >= 0) return io->position;
    std::error_code ec;
    const std::uint64_t pos = io->file->Tell(ec);
    if (ec) return -1;
    if (io->keepsPosition) io->position = static_cast<sf_count_t>(pos);
    return static_cast<sf_count_t>(pos);
  }

  static SF_VIRTUAL_IO Table() { return SF_VIRTUAL_IO{Length, Seek, Read, Write, Tell}; }
};

// A sink that takes every byte and seeks anywhere: enough to see whether
// libsndfile accepts a format and rate.
struct NullIo {
  // libsndfile goes back to complete headers, so position and length are tracked though no byte is
  // kept. With length 44, a seek to 0 and a write of 4 give position 4 and leave the length at 44.
  sf_count_t pos = 0, length = 0;
  static sf_count_t Length(void* user) { return static_cast<NullIo*>(user)->length; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<NullIo*>(user);
    const sf_count_t base = whence == SEEK_CUR ? io->pos : whence == SEEK_END ? io->length : 0;
    return io->pos = std::max<sf_count_t>(0, base + offset);
  }
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t Write(const void*, sf_count_t count, void* user) {
    auto* io = static_cast<NullIo*>(user);
    io->pos += count;
    io->length = std::max(io->length, io->pos);
    return count;
  }
  static sf_count_t Tell(void* user) { return static_cast<NullIo*>(user)->pos; }
};

}  // namespace

bool SoundLibraryKnows(std::string_view extension) {
  const auto& exts = Formats().readExtensions;
  return !extension.empty() && std::find(exts.begin(), exts.end(), LowerAscii(extension)) != exts.end();
}

int SoundFormatFor(std::string_view extension) {
  const std::string ext = LowerAscii(extension);
  // Several encodings can share an extension; the first in the library's order wins, and 0 means
  // that none fits.
  for (const auto& [e, format] : Formats().writeFormats)
    if (e == ext) return format;
  return 0;
}

// ---- reading

namespace {

// True when the file ends with a whole Ogg page that closes its stream: a
// stream cut short ends without one, and libsndfile then cannot tell its
// length nor that anything is missing.
bool OggEndsWhole(File& file) {
  std::error_code ec;
  const std::uint64_t size = file.Size(ec);
  constexpr std::uint64_t kLongestPage = 27 + 255 + 255 * 255;
  const std::uint64_t from = size > kLongestPage ? size - kLongestPage : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
  if (ec || !file.Seek(from, ec) || file.Read(tail.data(), tail.size(), ec) != tail.size()) return true;
  for (std::size_t at = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; at-- > 0;) {
    if (std::memcmp(tail.data() + at, "OggS", 4) != 0) continue;
    const std::size_t segments = tail[at + 26];
    if (at + 27 + segments > tail.size()) continue;
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) length += tail[at + 27 + i];
    if (at + length == tail.size()) return (tail[at + 5] & 0x04) != 0;
  }
  return false;
}

}  // namespace

// libsndfile's own MP3 reader ends at the first damaged frame; libmpg123
// itself finds the next good one and goes on, as players do.
struct SoundReader::Mpeg {
  mpg123_handle* handle = nullptr;
  int channels = 0;
  bool damaged = false;
  bool done = false;
  std::int64_t expected = 0;  // by the headers or the file's size, before reading

  ~Mpeg() {
    if (!handle) return;
    mpg123_close(handle);
    mpg123_delete(handle);
  }

  static ssize_t Read(void* user, void* buffer, size_t count) {
    const sf_count_t n = FileIo::Read(buffer, static_cast<sf_count_t>(count), user);
    return static_cast<FileIo*>(user)->ec ? -1 : static_cast<ssize_t>(n);
  }
  static off_t Seek(void* user, off_t offset, int whence) {
    return static_cast<off_t>(FileIo::Seek(static_cast<sf_count_t>(offset), whence, user));
  }

  // Float samples of the file's own rate and channels; false when libmpg123
  // does not take the file, which libsndfile then reads alone.
  bool Open(FileIo& io, int& rate, int& channel_count) {
    int e = MPG123_OK;
    handle = mpg123_new(nullptr, &e);
    if (!handle) return false;
    // Its own notes on damage would reach the terminal; the caller says it.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
      mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::error_code ec;
    if (FileIo::Seek(0, SEEK_SET, &io) != 0 || mpg123_replace_reader_handle(handle, Read, Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &io) != MPG123_OK)
      return false;
    long r = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &r, &channels, &encoding) != MPG123_OK || channels < 1) return false;
    // A resync may land on a false frame of another rate or layout: the
    // decoder brings it to this one, and the stream goes on as it began.
    mpg123_format_none(handle);
    mpg123_format(handle, r, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
    rate = static_cast<int>(r);
    channel_count = channels;
    expected = mpg123_length(handle);
    return true;
  }

  std::size_t ReadFrames(float* out, std::size_t frames) {
    const std::size_t frame_bytes = sizeof(float) * static_cast<std::size_t>(channels);
    while (!done) {
      std::size_t bytes = 0;
      const int r = mpg123_read(handle, out, frames * frame_bytes, &bytes);
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int now = 0, encoding = 0;
        if (mpg123_getformat(handle, &rate, &now, &encoding) != MPG123_OK || now != channels) done = damaged = true;
      } else if (r != MPG123_OK) {
        if (r != MPG123_DONE) damaged = true;
        done = true;
      }
      if (bytes >= frame_bytes) return bytes / frame_bytes;
    }
    return 0;
  }


  // Skipped frames show only as sound missing from the length the headers
  // give (or the file's size suggests); less than a frame is the coder's
  // own delay.
  bool Lost(std::uint64_t frames_read) const {
    return damaged || (expected > 0 && static_cast<std::uint64_t>(expected) > frames_read + 1152);
  }
};

bool SoundLibraryReads(const std::string& path) {
  std::error_code ec;
  File file = File::OpenRead(path, ec);
  std::string why;
  // The reader is a temporary that ends with this statement, before file, to which it points.
  return !ec && SoundReader::Open(file, why) != nullptr;
}

struct SoundReader::Io : FileIo {};

SoundReader::SoundReader() : io_(std::make_unique<Io>()) {}

SoundReader::~SoundReader() {
  // Done in the destructor's body, while io_ still exists, because closing can call back into it.
  if (sndfile_) sf_close(Handle(sndfile_));
}

std::unique_ptr<SoundReader> SoundReader::Open(File& file, std::string& error) {
  std::unique_ptr<SoundReader> r(new SoundReader());
  r->io_->file = &file;
  r->io_->keepsPosition = true;
  std::error_code ec;
  file.Seek(0, ec);
  SF_VIRTUAL_IO vio = FileIo::Table();
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&vio, SFM_READ, &info, r->io_.get());
  if (!sf) {
    error = r->io_->ec ? ErrorText(r->io_->ec) : sf_strerror(nullptr);
    return nullptr;
  }
  r->sndfile_ = sf;
  if (info.channels < 1 || info.samplerate < 1) {
    error = "the file gives no channels or no sample rate";
    return nullptr;
  }
  SoundDescription& d = r->description_;
  d.sampleRate = info.samplerate;
  d.channels = info.channels;
  d.frames = info.frames;
  d.format = info.format;
  d.formatName = FormatName(info.format);
  d.bits = PcmBits(info.format);
  // The MPEG reader reckons the length from the first frames; the others
  // know it from the headers.
  d.exactLength = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.frames != SF_COUNT_MAX;
  d.headerless = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
    // Where libsndfile left the file is where it reads on.
    const std::uint64_t at = file.Tell(ec);
    r->oggCut_ = !OggEndsWhole(file);
    file.Seek(at, ec);
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    auto mpeg = std::make_unique<Mpeg>();
    if (mpeg->Open(*r->io_, d.sampleRate, d.channels)) r->mpeg_ = std::move(mpeg);
  }
  return r;
}

std::size_t SoundReader::ReadInterleaved(float* out, std::size_t frames) {
  if (mpeg_) return mpeg_->ReadFrames(out, frames);
  const sf_count_t got = sf_readf_float(Handle(sndfile_), out, static_cast<sf_count_t>(frames));
  return static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
}

namespace {

// A floating-point file may hold anything: what is no number is silence,
// and the rest is kept to full scale, so that neither the rate converter
// nor the rounding after it sees a value it cannot take.
float Tamed(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

}  // namespace

std::size_t SoundReader::ReadFrames(float* out, std::size_t frames) {
  const std::size_t n = ReadInterleaved(out, frames);
  framesRead_ += n;
  return n;
}

void SoundReader::MixToMono(const float* in, std::size_t frames, int channel_count, float* out) {
  const auto channels = static_cast<std::size_t>(channel_count);
  if (channels == 1) {
    for (std::size_t i = 0; i < frames; ++i) out[i] = Tamed(in[i]);
    return;
  }
  const float scale = 1.0f / static_cast<float>(channels);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += Tamed(in[i * channels + c]);
    out[i] = sum * scale;
  }
}

std::size_t SoundReader::ReadMono(std::span<float> out) {
  const int channels = description_.channels;
  float* from = out.data();
  if (channels != 1) {
    interleaved_.resize(out.size() * static_cast<std::size_t>(channels));
    from = interleaved_.data();
  }
  const std::size_t n = ReadFrames(from, out.size());
  MixToMono(from, n, channels, out.data());
  return n;
}

const std::error_code& SoundReader::IoError() const { return io_->ec; }

bool SoundReader::SeeksExactly() const {
  return !mpeg_ && description_.exactLength && (description_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
}

bool SoundReader::SeekFrame(std::uint64_t frame) {
  return sf_seek(Handle(sndfile_), static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
}

void SoundReader::Merge(const SoundReader& other) {
  framesRead_ += other.framesRead_;
  if (!io_->ec) io_->ec = other.io_->ec;
  if (otherFailure_.empty() && other.sndfile_) {
    if (const int e = sf_error(Handle(other.sndfile_)); e != SF_ERR_NO_ERROR)
      otherFailure_ = std::string("the sound data is damaged (") + sf_error_number(e) + ")";
  }
}

std::uint64_t SoundReader::Position() const {
  const sf_count_t at = FileIo::Tell(io_.get());
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::string SoundReader::Failure() const {
  if (description_.exactLength && framesRead_ < static_cast<std::uint64_t>(description_.frames))
    return "the sound ends after " + std::to_string(framesRead_) + " of the " +
           std::to_string(description_.frames) + " frames its header gives (the file is cut short)";
  if (const int e = sf_error(Handle(sndfile_)); e != SF_ERR_NO_ERROR)
    return std::string("the sound data is damaged (") + sf_error_number(e) + ")";
  return otherFailure_;
}

std::string SoundReader::Damage() const {
  auto seconds = [&](std::uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / description_.sampleRate);
    return std::string(text);
  };
  if (oggCut_)
    return "the stream ends after " + seconds(framesRead_) +
           " without its closing page: the file is cut short (how much is missing cannot be told)";
  if (!mpeg_ || !mpeg_->Lost(framesRead_)) return {};
  const std::int64_t length = mpeg_->expected;
  if (length > 0 && static_cast<std::uint64_t>(length) > framesRead_)
    return "the sound data is damaged: decoded past it, about " +
           seconds(static_cast<std::uint64_t>(length) - framesRead_) + " of the " +
           seconds(static_cast<std::uint64_t>(length)) + " could not be read";
  return "the sound data is damaged: decoded past it, " + seconds(framesRead_) + " read";
}

// ---- writing

// The first bytes written are kept: the file may not be read back.
// The library's many small writes (one a coded frame) are gathered and
// written in large pieces, in the same order and at the same places: a
// seek, a read or the end writes what is gathered first.
struct SoundWriter::Io : FileIo {
  static constexpr std::size_t kKept = 1 << 16;
  static constexpr std::size_t kGathered = 1 << 18;
  std::vector<std::uint8_t> start;
  std::vector<std::uint8_t> gathered;
  sf_count_t before = -1;  // the file's position before the gathered bytes, when known

  bool Flush() {
    if (!gathered.empty() && !ec) file->Write(gathered.data(), gathered.size(), ec);
    if (before >= 0) before += static_cast<sf_count_t>(gathered.size());
    if (ec) before = -1;
    gathered.clear();
    return !ec;
  }
  static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<Io*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(ptr);
    const auto n = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    const std::size_t take = std::min(kKept - io->start.size(), n);
    io->start.insert(io->start.end(), bytes, bytes + take);
    if (io->ec || n == 0) return 0;
    if (io->gathered.size() + n > kGathered && !io->Flush()) return 0;
    io->gathered.insert(io->gathered.end(), bytes, bytes + n);
    return count;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* io = static_cast<Io*>(user);
    io->Flush();
    io->before = -1;
    return FileIo::Seek(offset, whence, user);
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    auto* io = static_cast<Io*>(user);
    io->Flush();
    io->before = -1;
    return FileIo::Read(ptr, count, user);
  }
  static sf_count_t Tell(void* user) {
    auto* io = static_cast<Io*>(user);
    if (io->before < 0) {
      if (!io->Flush()) return -1;
      io->before = FileIo::Tell(user);
      if (io->before < 0) return -1;
    }
    return io->before + static_cast<sf_count_t>(io->gathered.size());
  }
  static sf_count_t Length(void* user) {
    static_cast<Io*>(user)->Flush();
    return FileIo::Length(user);
  }
};

SoundWriter::SoundWriter() : io_(std::make_unique<Io>()) {}

SoundWriter::~SoundWriter() {
  if (sndfile_) sf_close(Handle(sndfile_));
}

std::unique_ptr<SoundWriter> SoundWriter::Open(File& file, int format, int sample_rate, std::string& error) {
  std::unique_ptr<SoundWriter> w(new SoundWriter());
  w->io_->file = &file;
  SF_VIRTUAL_IO vio{Io::Length, Io::Seek, Io::Read, Io::Write, Io::Tell};
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&vio, SFM_WRITE, &info, w->io_.get());
  if (!sf) {
    error = w->io_->ec ? ErrorText(w->io_->ec) : sf_strerror(nullptr);
    return nullptr;
  }
  w->sndfile_ = sf;
  w->format_ = format;
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return w;
}

bool SoundWriter::Accepts(int format, int sample_rate) {
  NullIo sink;
  SF_VIRTUAL_IO vio{NullIo::Length, NullIo::Seek, NullIo::Read, NullIo::Write, NullIo::Tell};
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&vio, SFM_WRITE, &info, &sink);
  if (!sf) return false;
  // Closing can still write to sink, which therefore has to outlive the handle.
  sf_close(sf);
  return true;
}

bool SoundWriter::Write(std::span<const std::int16_t> samples) {
  const auto n = static_cast<sf_count_t>(samples.size());
  framesWritten_ += samples.size();
  return sf_write_short(Handle(sndfile_), samples.data(), n) == n;
}

bool SoundWriter::Write(std::span<const float> samples) {
  const auto n = static_cast<sf_count_t>(samples.size());
  framesWritten_ += samples.size();
  return sf_write_float(Handle(sndfile_), samples.data(), n) == n;
}

namespace {

// The checksum of an Ogg page: CRC-32, polynomial 0x04C11DB7, not reflected.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

// libsndfile ends an Opus stream without sound after its two header pages,
// which no reader takes. A last page of one silent 20 ms packet whose end
// position is the pre-skip leaves a valid stream of no samples.
bool SoundWriter::EndEmptyOpus() {
  File& file = *io_->file;
  std::error_code& ec = io_->ec;
  const std::vector<std::uint8_t>& bytes = io_->start;
  if (bytes.size() >= Io::kKept) return false;  // more than header pages: not empty
  std::uint32_t pages = 0;
  std::uint16_t pre_skip = 0;
  std::array<std::uint8_t, 4> serial{};
  for (std::size_t at = 0; at + 27 <= bytes.size() && std::memcmp(&bytes[at], "OggS", 4) == 0; ++pages) {
    const std::size_t segments = bytes[at + 26];
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) length += bytes[at + 27 + i];
    const std::size_t body = at + 27 + segments;
    if (pages == 0 && body + 12 <= bytes.size() && std::memcmp(&bytes[body], "OpusHead", 8) == 0) {
      pre_skip = static_cast<std::uint16_t>(bytes[body + 10] | bytes[body + 11] << 8);
      std::copy_n(&bytes[at + 14], 4, serial.begin());
    }
    at += length;
  }
  if (pages == 0) return false;
  std::array<std::uint8_t, 29> page{'O', 'g', 'g', 'S', 0, 0x04 /* end of stream */};
  for (int i = 0; i < 8; ++i) page[6 + i] = static_cast<std::uint8_t>(i < 2 ? pre_skip >> (8 * i) : 0);
  std::copy(serial.begin(), serial.end(), page.begin() + 14);
  for (int i = 0; i < 4; ++i) page[18 + i] = static_cast<std::uint8_t>(pages >> (8 * i));
  page[26] = 1;     // one segment
  page[27] = 1;     // of one byte
  page[28] = 0xF8;  // CELT, full band, 20 ms, mono, one frame of no data: silence
  const std::uint32_t crc = OggCrc(page.data(), page.size());
  for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return file.Write(page.data(), page.size(), ec);
}

bool SoundWriter::Close(std::string& error) {
  SNDFILE* sf = Handle(sndfile_);
  sndfile_ = nullptr;
  // FLAC and MP3 write nothing at all before their first samples.
  const int major = format_ & SF_FORMAT_TYPEMASK;
  if (sf && framesWritten_ == 0 && (major == SF_FORMAT_FLAC || major == SF_FORMAT_MPEG))
    sf_command(sf, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  const int e = sf ? sf_error(sf) : 0;
  const int closed = sf ? sf_close(sf) : 0;
  io_->Flush();
  if (sf && framesWritten_ == 0 && !io_->ec && e == SF_ERR_NO_ERROR && closed == 0 &&
      format_ == (SF_FORMAT_OGG | SF_FORMAT_OPUS) && !EndEmptyOpus() && !io_->ec)
    io_->ec = std::make_error_code(std::errc::io_error);
  if (io_->ec) {
    error = ErrorText(io_->ec);
    return false;
  }
  if (e != SF_ERR_NO_ERROR || closed != 0) {
    error = sf_error_number(e != SF_ERR_NO_ERROR ? e : closed);
    return false;
  }
  return true;
}

const std::error_code& SoundWriter::IoError() const { return io_->ec; }

// ---- rate conversion

Resampler::Resampler(double in_rate, double out_rate) : ratio_(out_rate / in_rate) {
  soxr_error_t e = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_ = soxr_create(in_rate, out_rate, 1, &e, &io, &quality, &runtime);
  if (e) {
    // With soxr_ null, Run returns false from the start, and error_ holds the reason.
    error_ = e;
    soxr_ = nullptr;
  }
}

Resampler::~Resampler() {
  if (soxr_) soxr_delete(static_cast<soxr_t>(soxr_));
}

// Appends to out what soxr makes of n samples. A null in stands for the end of the input and
// drains what soxr still holds.
bool Resampler::Run(const float* in, std::size_t n, std::vector<float>& out) {
  if (!soxr_) return false;
  // Doubling the rate of 1000 samples gives room for 2000 + 256 = 2256. This is only an estimate:
  // when a round fills its room, the loop goes round again.
  const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * ratio_)) + 256;
  std::size_t taken = 0;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + room);
    std::size_t used = 0, made = 0;
    soxr_error_t e = soxr_process(static_cast<soxr_t>(soxr_), in ? in + taken : nullptr, in ? n - taken : 0,
                                  &used, out.data() + at, room, &made);
    // Cut back to what was really made, also before an error return, so that no filler samples
    // stay in out.
    out.resize(at + made);
    if (e) {
      error_ = e;
      return false;
    }
    taken += used;
    // Input: until all of it is taken. The end: until nothing more comes.
    if (in ? taken >= n && made < room : made == 0) return true;
  }
}

bool Resampler::Process(std::span<const float> in, std::vector<float>& out) {
  // An empty span may have a null data pointer, which Run would take for the end of the input.
  return in.empty() || Run(in.data(), in.size(), out);
}

// Belongs after the last Process: the filter lags behind its input, and without this call the
// final samples would be missing.
bool Resampler::Finish(std::vector<float>& out) { return Run(nullptr, 0, out); }

int RateFor(int format, int wanted) {
  if (SoundWriter::Accepts(format, wanted)) return wanted;
  static constexpr std::array<int, 9> kCommon = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  // The rates ascend, so the first one accepted is the nearest above: if 9000 is refused, the
  // trials begin at 11025. Lower rates are not tried, and 0 means that no rate was found.
  for (int rate : kCommon)
    if (rate > wanted && SoundWriter::Accepts(format, rate)) return rate;
  return 0;
}

}  // namespace varkel::zvdconv
