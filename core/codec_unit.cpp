/*
 * Forwards questions about a conversion to one heap-held state that a derived unit hands in. The
 * header only forward-declares the state's type, so the members that destroy or reach into it are
 * defined here, where it is complete, and instantiated for the two status enums.
 */
#include "core/codec_unit.h"

#include "core/codec_common.h"

namespace varkel {

template <class S>
CodecUnit<S>::CodecUnit(std::unique_ptr<internal::CodecState<S>> state) : state_(std::move(state)) {}
template <class S>
CodecUnit<S>::CodecUnit(CodecUnit&&) noexcept = default;
template <class S>
CodecUnit<S>& CodecUnit<S>::operator=(CodecUnit&&) noexcept = default;
template <class S>
CodecUnit<S>::~CodecUnit() = default;

template <class S>
bool CodecUnit<S>::IsOpen() const {
  // A moved-from unit has no state and reads as not open; the other accessors dereference state_
  // and need one.
  return state_ && state_->files.opened;
}
template <class S>
S CodecUnit<S>::Status() const {
  return state_->status;
}
template <class S>
const std::error_code& CodecUnit<S>::Error() const {
  return state_->files.error;
}
template <class S>
const std::string& CodecUnit<S>::ErrorFile() const {
  return state_->files.errorFile;
}
template <class S>
const std::string& CodecUnit<S>::SourceName() const {
  return state_->files.sourceName;
}
template <class S>
const std::string& CodecUnit<S>::TargetName() const {
  return state_->files.targetName;
}
template <class S>
const std::string& CodecUnit<S>::WorkingPath() const {
  return varkel::WorkingPath(state_->files);
}
template <class S>
void CodecUnit<S>::SetSearch(int level) {
  state_->search = level;
}

template class CodecUnit<VocConvStatus>;
template class CodecUnit<WavConvStatus>;

}  // namespace varkel
