// Appending printed text to a file: what it is given arrives whole and in order, and a failure
// of the system's write reaches the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/file_appender.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

TEST(FileAppender, WritesEveryAppendedTextInOrder) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    FileAppender file(fd);
    for (int i = 0; i < 200; ++i) {
      const std::string text(1000 + i, static_cast<char>('a' + i % 26));
      expected += text;
      ASSERT_TRUE(file.append(text));
    }
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
}

TEST(FileAppender, AnswersTheSystemsFailure) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // open, but not for writing
  ASSERT_GE(fd, 0);
  FileAppender file(fd);
  const auto appended = file.append("some text");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "Bad file descriptor (os error 9)");
  ::close(fd);
}

}  // namespace
}  // namespace brindlemar
