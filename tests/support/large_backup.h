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

// Letters drawn from `n`: texts of this kind share no stretch with each other or with anything
// else in a process.
std::string distinct_letters(std::uint64_t n, int count);

struct LargeBackup {
  std::vector<std::string> values;  // every personal value in the file, tax identifiers included
};

// Writes a backup of `trusts` trusts, each with a tax identifier and `beneficiaries`
// beneficiaries with an e-mail address, a telephone number and a postal address. Values differ
// with `seed`.
LargeBackup write_large_backup(const std::filesystem::path& file, int trusts, int beneficiaries, std::uint64_t seed);

}  // namespace brindlemar::testing
