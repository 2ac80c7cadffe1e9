// The layout of a backup file's text, found without parsing its values: the root object's
// members and, for its "trusts" array, where each element's text lies. The import parses one
// element at a time from it, so it holds the file and one trust's values, never the whole tree.
// Only what our own export writes, and plain variations of it, are laid out here: a text with
// anything unusual at the root (an escaped or non-ASCII key, a repeated "trusts", no "trusts"
// array) has no layout, and is read whole, as any text can be.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace brindlemar {

struct BackupFileLayout {
  struct Member {
    std::string_view key;    // as written: it holds no escapes
    std::string_view value;  // the value's text
  };
  std::vector<Member> members;           // in file order, all but "trusts"
  std::vector<std::string_view> trusts;  // the texts of the elements of "trusts"
};

// Nothing here checks the values: each piece must still be parsed, and a piece that does not
// parse makes the text one to be read whole.
std::optional<BackupFileLayout> backup_file_layout(std::string_view text);

}  // namespace brindlemar
