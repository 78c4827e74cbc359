/*
 * Turns a conversion's status into an exit code and one line of text. The status is first reduced
 * to its class, which fixes the code and decides between no text, the system's error, and the
 * unit's own text.
 */
#include "core/conversion_end.h"

#include "core/refusal.h"
#include "platform/files.h"

namespace varkel {

namespace {

// The status argument is only a tag: its type picks the reader for the source's format.
std::string RateRefusal(VocConvStatus, const std::string& source) { return VocRateRefusal(source); }
std::string RateRefusal(WavConvStatus, const std::string& source) { return WavRateRefusal(source); }

}  // namespace

template <class S>
ConversionEnd EndOfConversion(const CodecUnit<S>& codec, S status, const std::string& source) {
  const StatusClass kind = ClassOf(status);
  ConversionEnd end{ExitCodeOf(kind), {}};
  if (kind == StatusClass::kOk) return end;
  if (kind == StatusClass::kReadFailed || kind == StatusClass::kWriteFailed) {
    end.message = codec.ErrorFile() + ": " + ErrorText(codec.Error());
    return end;
  }
  std::string text(TrimmedMessage(StatusMessage(status)));
  if (status == S::kBadRate) {
    // The source is read again for the detail. The text's trailing blank goes first, so that
    // "samplingrate! " becomes "samplingrate! (8000 samples/s; ...)" with one blank.
    if (const std::string detail = RateRefusal(status, source); !detail.empty()) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += " (" + detail + ")";
    }
  }
  end.message = source + ": " + text;
  return end;
}

template ConversionEnd EndOfConversion(const CodecUnit<VocConvStatus>&, VocConvStatus, const std::string&);
template ConversionEnd EndOfConversion(const CodecUnit<WavConvStatus>&, WavConvStatus, const std::string&);

}  // namespace varkel
