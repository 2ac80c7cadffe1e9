// Random (version 4) UUIDs in their 36-character lower-case hyphenated form, from the system's
// random source.
#pragma once

#include <string>

namespace brindlemar {

std::string new_uuid_v4();

}  // namespace brindlemar
