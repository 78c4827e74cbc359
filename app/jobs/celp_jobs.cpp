#include "app/jobs/celp_jobs.h"

#include "app/helpers.h"
#include "app/jobs/adpcm_jobs.h"
#include "app/jobs/helper_run.h"
#include "app/jobwindow.h"
#include "core/status.h"
#include "core/voc_codec.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace varkel::app {
namespace {

CelpRun StartCoder(Session& s, const char* coder, const std::string& source, const std::string& target) {
  CelpRun run;
  std::error_code ec;
  RemoveFile(target, ec);  // the coder creates it itself
  if (source.find_first_of("\r\n") != std::string::npos) {
    // The coder reads one name a line.
    ErrorBox(" " + std::string(coder) + " cannot take the name\r " + NameExt(source) +
             "\r (it holds a line break).");
    run.DosError = kDosOther;
    return run;
  }
  {
    ec.clear();
    OutputFile work = OutputFile::Create(kCelpWorkFile, ec);
    const std::string text = CelpWorkText(source, target);
    if (!ec) work.Handle().Write(text.data(), text.size(), ec);
    if (!ec) work.Commit(ec);
    if (ec) {
      ErrorBox(" Cannot write the work file " + std::string(kCelpWorkFile) + ":\r " + ErrorText(ec));
      run.DosError = kDosOther;
      return run;
    }
  }
  HelperOutcome o = RunQuietly(s, coder, {}, {}, kCelpWorkFile);
  RemoveFile(kCelpWorkFile, ec);
  run.DosError = o.result.DosError;
  if (run.DosError != kDosOk) return run;  // RunQuietly reported it
  run.Done = o.result.ExitCode == 0 && FileExists(target);
  if (!run.Done) {
    ErrorBox(" " + std::string(coder) + " could not convert " + NameExt(source) + FirstLines(o.said));
    RemoveFile(target, ec);
  }
  return run;
}

// The outcome as the file commands test it: 0 only for a complete target.
// The test the ADPCM converter makes, so that a source celpin would refuse
// gets the usual box and no coder run; a file that cannot be read is left
// to celpin's own report.
VocConvStatus TestSource(const std::string& source) {
  std::error_code ec;
  File file = File::OpenRead(source, ec);
  if (ec) return VocConvStatus::kOk;
  const VocConvStatus status = TestVocSource(file, ec);
  return status == VocConvStatus::kReadFailed ? VocConvStatus::kOk : status;
}

VocConvStatus StatusOf(const CelpRun& run) {
  if (run.Done) return VocConvStatus::kOk;
  if (run.DosError != kDosOk) return static_cast<VocConvStatus>(run.DosError);
  return VocConvStatus::kReadFailed;
}

}  // namespace

std::string CelpWorkText(const std::string& source, const std::string& target) {
  return source + "\r\n" + target + "\r\n";
}

CelpRun StartCelpDecoder(Session& s, const std::string& source, const std::string& target) {
  return StartCoder(s, "celpout", source, target);
}

CelpRun StartCelpEncoder(Session& s, const std::string& source, const std::string& target) {
  return StartCoder(s, "celpin", source, target);
}

std::uint16_t CelpZvdToVoc(Session& s, ProgressBar* bar) {
  const std::string source = s.Choice.ZvdName;
  s.Zvd = ReadZvdInfo(source);
  if (bar != nullptr) bar->SetTotal(s.Zvd.DataBytes);
  s.VocStatus = StatusOf(StartCelpDecoder(s, source, "NONAME.VOC"));
  return kJobDone;
}

std::uint16_t CelpVocToZvd(Session& s, ProgressBar*) {
  const std::string source = s.Choice.VocName;
  s.Voc = ReadVocInfo(source);
  s.VocStatus = TestSource(source);
  if (s.VocStatus != VocConvStatus::kOk) {
    ReportBadSource(source, StatusMessage(s.VocStatus));
    return kJobDone;
  }
  s.VocStatus = StatusOf(StartCelpEncoder(s, source, "NONAME.ZVD"));
  return kJobDone;
}

VocConvStatus CelpHandOver::Encode(const CelpEncodeRequest& r) const {
  if (const VocConvStatus bad = TestSource(r.source); bad != VocConvStatus::kOk) return bad;
  const CelpRun run = StartCelpEncoder(session_, r.source, r.target);
  // Reported already; a status without a text of its own keeps job 3 quiet.
  return run.Done ? VocConvStatus::kOk : VocConvStatus::kAborted;
}

}  // namespace varkel::app
