/*
 * Keeps both registrations in function-local statics, built on first use, so that registering
 * during another unit's static initialisation also works.
 */
#include "core/celp_hooks.h"

#include <utility>

namespace varkel {

namespace {
CelpEncodeHook& EncodeHook() {
  static CelpEncodeHook hook;
  return hook;
}
CelpDecoderFactory& DecoderFactory() {
  static CelpDecoderFactory factory;
  return factory;
}
}  // namespace

void SetCelpEncodeHook(CelpEncodeHook hook) { EncodeHook() = std::move(hook); }
void SetCelpDecoderFactory(CelpDecoderFactory factory) { DecoderFactory() = std::move(factory); }
// The reference names the live slot; test it for empty before calling.
const CelpEncodeHook& GetCelpEncodeHook() { return EncodeHook(); }
const CelpDecoderFactory& GetCelpDecoderFactory() { return DecoderFactory(); }

}  // namespace varkel
