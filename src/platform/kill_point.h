// A seam for crash tests: when the environment variable BRINDLEMAR_KILL_AT holds
// "<point>:<n>", the process ends itself with SIGKILL the nth time it passes `point`, exactly as
// a crash there would end it, so a test chooses where a crash falls instead of timing one.
// Without the variable a pass costs one check of a value read at the first pass. Thread-safe.
#pragma once

#include <string_view>

namespace brindlemar {

void kill_point(std::string_view point);

}  // namespace brindlemar
