// What --info says of a file: one JSON object on one line, the suite's own
// fields of its kind first, then the fields every kind has.
#pragma once

#include <string>

#include "tools/zvdconv/containers.h"

namespace varkel::zvdconv {

std::string InfoJson(const std::string& name, Kind kind);

// The suite's fields of a ZVD, VOC or WAV file, appended to `json`.
void ZvdInfoFields(std::string& json, const std::string& name);
void VocInfoFields(std::string& json, const std::string& name);
void WavInfoFields(std::string& json, const std::string& name);

}  // namespace varkel::zvdconv
