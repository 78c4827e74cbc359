// How a command-line program ends a converter unit's conversion: its exit
// code and its line for standard error.
#pragma once

#include <string>

#include "core/codec_unit.h"
#include "core/status.h"

namespace varkel {

struct ConversionEnd {
  int exitCode = 0;
  std::string message;  // without the program's name; empty on success
};

// "FILE: the system's reason" after a read or write failure, otherwise
// "SOURCE: the unit's text" (and the rate the file holds, for a refused rate).
template <class S>
ConversionEnd EndOfConversion(const CodecUnit<S>& codec, S status, const std::string& source);

extern template ConversionEnd EndOfConversion(const CodecUnit<VocConvStatus>&, VocConvStatus, const std::string&);
extern template ConversionEnd EndOfConversion(const CodecUnit<WavConvStatus>&, WavConvStatus, const std::string&);

}  // namespace varkel
