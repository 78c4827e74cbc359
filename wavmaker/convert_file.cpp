/*
 * Converts one VOC file into one WAVE file and reports the outcome as a FileResult, which ExitCode
 * turns into a process exit code. The source is opened and its header checked before anything is
 * done about the target, so a bad source costs neither a question nor a file. The samples then
 * stream from a ByteReader through BlockWalker into a ByteWriter, behind a header that is written
 * twice because its sizes are known only at the end. The target counts as done only after Commit;
 * the failure returns before it leave it uncommitted.
 */
#include "wavmaker/convert_file.h"

#include "platform/cli.h"
#include "platform/output_file.h"
#include "core/byte_io.h"
#include "wavmaker/voc_to_wave.h"

namespace varkel::wave {

// A declined overwrite counts as success, and a target that is the source counts as a usage error.
int ExitCode(FileResult r) {
  switch (r) {
    case FileResult::Converted:
    case FileResult::Declined: return cli::kExitOk;
    case FileResult::SourceFailed: return cli::kExitSource;
    case FileResult::Refused: return cli::kExitRefused;
    case FileResult::SameFile: return cli::kExitUsage;
    case FileResult::TargetFailed:
    case FileResult::WriteFailed: return cli::kExitWrite;
  }
  return cli::kExitWrite;
}

namespace {

void Reason(Console& c, const std::string& name, const std::error_code& ec) {
  if (c.err && ec) std::fprintf(c.err, "wavmaker: %s: %s\n", name.c_str(), ErrorText(ec).c_str());
}

}  // namespace

FileResult ConvertFile(const FileNames& n, const WaveOptions& options, Console& c) {
  std::error_code ec;
  File source;
  if (IsRegularFile(n.sourcePath)) {
    source = File::OpenRead(n.sourcePath, ec);
  } else {
    // Tells a name that exists but is no regular file, such as a folder, from one that is not
    // there.
    ec = ResolvePath(n.sourcePath) ? NotRegularFile() : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (!source.IsOpen()) {
    std::fprintf(c.out, "Fail to open %s\n", n.source.c_str());
    Reason(c, n.source, ec);
    return FileResult::SourceFailed;
  }
  std::uint64_t size = source.Size(ec);
  FileInput input(source, ec ? 0 : size);
  ByteReader in(input, 16384);

  std::uint8_t header[kVocFileHeaderSize];
  if (in.Read(header, sizeof header) != sizeof header || !HasVocCheckWord(header)) {
    if (in.Error()) {
      std::fprintf(c.out, "Fail to open %s\n", n.source.c_str());
      Reason(c, n.source, in.Error());
      return FileResult::SourceFailed;
    }
    std::fprintf(c.out, "%s : Not a VOC file\n", n.source.c_str());
    if (c.err) std::fprintf(c.err, "wavmaker: %s: no Creative Voice File header\n", n.source.c_str());
    return FileResult::Refused;
  }

  if (auto existing = ResolvePath(n.target)) {
    // Compared before the overwrite answer is looked at, so that even -y cannot replace the
    // source.
    if (IsSameFile(source, *existing)) {
      std::fprintf(c.err, "wavmaker: %s is the source file itself, not overwritten\n", n.target.c_str());
      return FileResult::SameFile;
    }
    bool yes = false;
    if (c.overwrite) {
      yes = *c.overwrite;
    } else {
      const std::string question = n.target + " exists, do you want to overwrite it ? (Y/N)";
      if (c.confirmOverwrite) {
        std::fflush(c.out);
        yes = c.confirmOverwrite(question);
      } else {
        std::fputs(question.c_str(), c.out);
      }
      std::fputs("\n", c.out);
    }
    if (!yes) return FileResult::Declined;
  }

  OutputFile target = OutputFile::Create(n.target, ec);
  if (!target.IsOpen()) {
    std::fprintf(c.out, "Fail to open %s\n", n.target.c_str());
    Reason(c, n.target, ec);
    return FileResult::TargetFailed;
  }

  std::fprintf(c.out, "Converting  %s\n", n.source.c_str());
  std::fflush(c.out);
  FileOutput sink(target.Handle());
  ByteWriter out(sink, Writes::kInline, 16384);
  out.SetLimit(kMaxOutBytes + kWaveHeaderBytes);
  // Holds the place of the 44 header bytes; the real sizes go in after the walk.
  out.Put(WaveHeader(options, 0));
  in.Seek(VocFirstBlock(header, in.Size()));
  BlockWalker(in, out, options, c.out).Run();

  // Taken before the pad byte is added, since the data size in the header must not count it.
  const std::uint64_t outBytes = out.Count() - kWaveHeaderBytes;
  if (in.Failure()) {
    std::fprintf(c.err, "wavmaker: cannot read %s: %s\n", n.source.c_str(), ErrorText(in.Failure()).c_str());
    return FileResult::SourceFailed;
  }
  if (outBytes > kMaxOutBytes) {
    std::fprintf(c.err, "wavmaker: %s: the WAVE data would pass 4 GB; not converted\n", n.target.c_str());
    return FileResult::Refused;
  }
  if (outBytes & 1) out.Put(0);
  // The buffered samples must go out before the seek; flushed later, they would land on the header
  // at offset 0.
  bool ok = out.Flush() && target.Handle().Seek(0, ec);
  if (ok) {
    auto h = WaveHeader(options, static_cast<std::uint32_t>(outBytes));
    ok = target.Handle().Write(h.data(), h.size(), ec);
  }
  if (ok) ok = target.Commit(ec);
  if (!ok) {
    std::fputs("Disk full.\n", c.out);
    // The writer's own error comes first; otherwise ec holds the reason from the seek, the header
    // write or the commit.
    Reason(c, n.target, out.Failed() ? out.Error() : ec);
    return FileResult::WriteFailed;  // OutputFile removes the partial target
  }
  return FileResult::Converted;
}

}  // namespace varkel::wave
