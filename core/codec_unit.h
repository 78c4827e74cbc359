// What the two converter units (VocCodec, WavCodec) have in common: one
// conversion's two files and what became of them.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "core/status.h"

namespace varkel {

namespace internal {
template <class S>
struct CodecState;
struct UnitOpener;
}

template <class S>
class CodecUnit {
 public:
  CodecUnit(CodecUnit&&) noexcept;
  CodecUnit& operator=(CodecUnit&&) noexcept;
  ~CodecUnit();

  // False when the open failed: Status() then says why (kReadFailed for the
  // source, kWriteFailed for the target, kSameFile) and nothing was created.
  bool IsOpen() const;
  // The outcome of the open or of the last conversion.
  S Status() const;
  // The system's reason after kReadFailed or kWriteFailed.
  const std::error_code& Error() const;
  // The file the error is about (source or target name).
  const std::string& ErrorFile() const;
  const std::string& SourceName() const;
  const std::string& TargetName() const;
  // The working file while the conversion runs; empty for a stream or a
  // device written in place.
  const std::string& WorkingPath() const;

  // The level of the searching ADPCM encoder (AdpcmSearchEncoder) for a
  // conversion into ZVD; 0, the default, is the plain encoder.
  void SetSearch(int level);

 protected:
  explicit CodecUnit(std::unique_ptr<internal::CodecState<S>> state);
  std::unique_ptr<internal::CodecState<S>> state_;
};

extern template class CodecUnit<VocConvStatus>;
extern template class CodecUnit<WavConvStatus>;

}  // namespace varkel
