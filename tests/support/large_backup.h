// Full-backup files of many trusts or of one trust with many parties, for the tests that read
// what a user with a lot of data reads: each personal value in them is a text of its own, no
// twelve bytes of it shared with another, so a scan of a process's memory names exactly which
// values are left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brindlemar::testing {

struct LargeBackup {
  std::vector<std::string> values;  // every personal value in the file, tax identifiers included
};

// Writes a backup of `trusts` trusts, each with a tax identifier and `beneficiaries`
// beneficiaries with an e-mail address, a telephone number and a postal address. Values differ
// with `seed`.
LargeBackup write_large_backup(const std::filesystem::path& file, int trusts, int beneficiaries, std::uint64_t seed);

}  // namespace brindlemar::testing
