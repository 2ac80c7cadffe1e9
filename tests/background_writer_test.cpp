// The writer that copies printed text into a file on a thread of its own: what it is handed
// arrives whole and in order, and a failure of the system's write reaches the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/background_writer.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

TEST(BackgroundWriter, WritesEveryHandedOverTextInOrder) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    auto writer = BackgroundWriter::start(fd);
    ASSERT_TRUE(writer) << writer.error();
    std::string text;
    for (int i = 0; i < 200; ++i) {
      text.append(std::string(1000 + i, static_cast<char>('a' + i % 26)));
      expected += text;
      ASSERT_TRUE((*writer)->write(text));
      EXPECT_TRUE(text.empty());
    }
    ASSERT_TRUE((*writer)->finish());
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
}

TEST(BackgroundWriter, AnswersTheSystemsFailure) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // open, but not for writing
  ASSERT_GE(fd, 0);
  auto writer = BackgroundWriter::start(fd);
  ASSERT_TRUE(writer) << writer.error();
  std::string text = "some text";
  ASSERT_TRUE((*writer)->write(text));  // handed over; the write fails on the writer's thread
  const auto finished = (*writer)->finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error(), "Bad file descriptor (os error 9)");
  std::string more = "more";
  EXPECT_FALSE((*writer)->write(more));
  writer->reset();
  ::close(fd);
}

}  // namespace
}  // namespace brindlemar
