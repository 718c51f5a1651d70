// File images mapped for reading: a file cut short while it is mapped reads as zeros where its
// pages are gone, where an unguarded mapping ends the program with SIGBUS.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/memory.h"
#include "tests/support/runprog.h"

namespace {

// A file of pages pages, each byte 'a' + its page number; open for reading, fd returned.
int PagesFile(const std::string& path, size_t pages, size_t page) {
  const int w = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (size_t k = 0; k < pages; ++k) {
    const std::string bytes(page, char('a' + k));
    EXPECT_EQ(write(w, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  close(w);
  return open(path.c_str(), O_RDONLY);
}

}  // namespace

TEST(FileImage, PagesOfAFileCutShortReadAsZeros) {
  TempDir d;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const std::string path = d.path + "/big.RAW";
  const int fd = PagesFile(path, 4, page);
  ASSERT_GE(fd, 0);
  const uint8_t* image = MapFileImage(fd, 4 * page);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image[3 * page + 7], 'd');
  // Another program cuts it to a page and a bit while it is mapped.
  ASSERT_EQ(truncate(path.c_str(), off_t(page + 10)), 0);
  EXPECT_EQ(image[5], 'a');
  EXPECT_EQ(image[page + 9], 'b');
  EXPECT_EQ(image[page + 10], 0);       // beyond the end in its last page
  EXPECT_EQ(image[2 * page + 1], 0);    // pages the file no longer has
  EXPECT_EQ(image[4 * page - 1], 0);
  UnmapFileImage(image, 4 * page);
  close(fd);
}

// The guard answers only for its images: a fault in any other mapping still ends the program.
TEST(FileImage, AFaultElsewhereStillEndsTheProgram) {
  TempDir d;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const int guarded = PagesFile(d.path + "/a", 2, page);
  const uint8_t* image = MapFileImage(guarded, 2 * page);
  ASSERT_NE(image, nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int other = PagesFile(d.path + "/b", 2, page);
    auto* plain = static_cast<volatile const uint8_t*>(mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, other, 0));
    if (truncate((d.path + "/b").c_str(), 0) != 0) _exit(3);
    const uint8_t byte = plain[page + 1];
    _exit(byte == 0 ? 4 : 5);   // survived: the guard took a fault that was not its own
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 4 || WEXITSTATUS(status) == 5)) << status;
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  UnmapFileImage(image, 2 * page);
  close(guarded);
}
