// UTF-8 checks shared by the security code.
#pragma once

#include <string_view>

namespace brindlemar {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace brindlemar
