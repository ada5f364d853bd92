/*
 * Supplies a testHooks() that returns null, so callers find no hooks.
 */
#include "testhooks.h"

namespace quillbox {

TestHooks *testHooks() { return nullptr; }

}  // namespace quillbox
