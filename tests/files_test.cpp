#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(WriteFile, CreatesAndTruncatesInPlace) {
  const fs::path path = dir_ / "out.txt";
  ASSERT_TRUE(write_file(path, "a much longer first text"));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(write_file(path, "short"));
  EXPECT_EQ(read_all(path), "short");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file is rewritten in place, never replaced";
}

// Pieces are gathered into writes of a bounded size: small ones past that bound, one of exactly
// that size and a larger one, empty ones between, must come out as their concatenation.
TEST_F(WriteFile, PiecesAreWrittenInOrderWhateverTheirSizes) {
  constexpr std::size_t kGathered = 256 * 1024;
  std::vector<std::string> texts;
  for (int i = 0; i < 60000; ++i) texts.push_back(std::to_string(i) + ",");
  texts.push_back("");
  texts.push_back(std::string(kGathered, 'x'));
  texts.push_back("tail");
  texts.push_back(std::string(kGathered * 3 + 7, 'y'));
  texts.push_back("");
  texts.push_back("end");
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  const fs::path path = dir_ / "pieces.json";
  ASSERT_TRUE(write_file(path, pieces));
  EXPECT_TRUE(read_all(path) == whole);
  ASSERT_TRUE(write_file(path, std::span<const std::string_view>()));
  EXPECT_EQ(read_all(path), "") << "no pieces truncate to an empty file";
}

TEST_F(WriteFile, FailuresCarryTheSystemMessageAndLeaveTheOldFile) {
  auto missing = write_file(dir_ / "no" / "such" / "folder.pdf", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  if (::geteuid() != 0) {  // root writes through permissions
    const fs::path locked = dir_ / "locked.txt";
    ASSERT_TRUE(write_file(locked, "old"));
    fs::permissions(locked, fs::perms::owner_read);
    auto refused = write_file(locked, "new");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
    EXPECT_EQ(read_all(locked), "old");
  }

  auto directory = write_file(dir_, "x");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace brindlemar
