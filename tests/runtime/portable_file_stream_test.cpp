// File streams opened by mode: the same results from the Windows and the
// POSIX form (built for both, tests/runtime/native_runtime_test.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/byte_stream.h"
#include "runtime/random.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder with a random name under the system's temporary directory, so
// fixed names such as a.bin do not meet those of another run.
class PortableFileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vel-stream-" + std::to_string(RandomNext32()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The error_code form of remove_all does not throw on a failed removal, so a folder that
    // cannot be deleted is left behind without failing the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::wstring PathOf(const char* name) const { return (folder_ / name).wstring(); }
  // Reads through the standard library, not through the stream under test, so a wrong write cannot
  // be hidden by an equally wrong read. A missing file gives an empty vector.
  std::vector<uint8_t> Contents(const char* name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

TEST_F(PortableFileStream, CreateWritesAndReadGivesTheBytesBack) {
  std::vector<uint8_t> data(40000);
  // The bytes count up and wrap after 255, so data[20000] is 20000 - 78 * 256 = 32.
  std::iota(data.begin(), data.end(), uint8_t{0});
  StreamPtr w;
  ASSERT_EQ(OpenFileStream(PathOf("a.bin").c_str(), FileMode::kCreate, w), 0u);
  ASSERT_EQ(StreamWrite(*w, data.data(), data.size(), true, nullptr), 0u);
  uint64_t size = 0;
  ASSERT_EQ(StreamSize(*w, size), 0u);
  EXPECT_EQ(size, data.size());  // buffered bytes count before the flush
  ASSERT_EQ(CloseStream(w), 0u);
  EXPECT_EQ(Contents("a.bin"), data);

  StreamPtr r;
  ASSERT_EQ(OpenFileStream(PathOf("a.bin").c_str(), FileMode::kRead, r), 0u);
  ASSERT_EQ(StreamSeek(*r, 20000, kSeekBegin, nullptr), 0u);
  uint8_t b = 0;
  ASSERT_EQ(StreamReadByte(*r, b), 0u);
  EXPECT_EQ(b, data[20000]);
  uint64_t at = 0;
  // An offset from the end is negative to go back; the new position comes back counted from the
  // start, here 40000 - 2 = 39998.
  ASSERT_EQ(StreamSeek(*r, -2, kSeekEnd, &at), 0u);
  EXPECT_EQ(at, data.size() - 2);
  std::vector<uint8_t> tail(2);
  ASSERT_EQ(StreamRead(*r, tail.data(), tail.size(), true, nullptr), 0u);
  EXPECT_EQ(tail, std::vector<uint8_t>(data.end() - 2, data.end()));
  // The two tail bytes brought the position to 40000, so one more byte gives the end-of-file
  // status instead of a short success.
  EXPECT_EQ(StreamReadByte(*r, b), status::kHandleEof);
  EXPECT_EQ(StreamSeek(*r, -1, kSeekBegin, nullptr), status::kNegativeSeek);
  EXPECT_EQ(StreamWriteByte(*r, 1), 0u);  // buffered: the flush refuses it
  // The refused write shows up only here, so a caller has to check the result of CloseStream even
  // when its writes returned 0.
  EXPECT_EQ(CloseStream(r), status::kWriteFault);
}

TEST_F(PortableFileStream, CreateEmptiesAnExistingFile) {
  // The temporary ofstream closes at the end of this statement, before the file is opened again.
  // Its text is longer than "new", so bytes left over from it would show.
  std::ofstream(folder_ / "b.bin", std::ios::binary) << "old contents";
  StreamPtr w;
  ASSERT_EQ(OpenFileStream(PathOf("b.bin").c_str(), FileMode::kCreate, w), 0u);
  ASSERT_EQ(StreamWrite(*w, "new", 3, true, nullptr), 0u);
  ASSERT_EQ(CloseStream(w), 0u);
  EXPECT_EQ(Contents("b.bin"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST_F(PortableFileStream, UpdateRewritesInPlaceAndReadsBetween) {
  std::ofstream(folder_ / "c.bin", std::ios::binary) << "0123456789";
  StreamPtr s;
  ASSERT_EQ(OpenFileStream(PathOf("c.bin").c_str(), FileMode::kUpdate, s), 0u);
  ASSERT_EQ(StreamSeek(*s, 2, kSeekBegin, nullptr), 0u);
  ASSERT_EQ(StreamWrite(*s, "ab", 2, true, nullptr), 0u);
  uint8_t b = 0;
  // Seeking to 2 and writing two bytes leaves the position at 4, so the read gives '4'. Reading
  // and writing share one position.
  ASSERT_EQ(StreamReadByte(*s, b), 0u);  // the write goes out first
  EXPECT_EQ(b, '4');
  ASSERT_EQ(CloseStream(s), 0u);
  EXPECT_EQ(Contents("c.bin"), (std::vector<uint8_t>{'0', '1', 'a', 'b', '4', '5', '6', '7', '8', '9'}));

  ASSERT_EQ(OpenFileStream(PathOf("c.bin").c_str(), FileMode::kWriteExisting, s), 0u);
  // This mode keeps the contents and does not append by itself: without the seek, "!" would
  // replace the '0' and the size would stay 10.
  ASSERT_EQ(StreamSeek(*s, 0, kSeekEnd, nullptr), 0u);
  ASSERT_EQ(StreamWrite(*s, "!", 1, true, nullptr), 0u);
  ASSERT_EQ(CloseStream(s), 0u);
  EXPECT_EQ(Contents("c.bin").size(), 11u);
}

TEST_F(PortableFileStream, FailuresGiveTheWindowsCodes) {
  StreamPtr s;
  EXPECT_EQ(OpenFileStream(PathOf("missing.bin").c_str(), FileMode::kRead, s), status::kFileNotFound);
  EXPECT_FALSE(s);
  EXPECT_EQ(OpenFileStream(PathOf("missing.bin").c_str(), FileMode::kUpdate, s), status::kFileNotFound);
  // Creating makes the file but not its parent folder, and the code differs from that of a missing
  // file.
  EXPECT_EQ(OpenFileStream(PathOf("no-folder/x.bin").c_str(), FileMode::kCreate, s), status::kPathNotFound);
  fs::create_directories(folder_ / "sub");
  // A plain POSIX open for reading accepts a folder, so that form has to turn it down itself to
  // match Windows.
  EXPECT_EQ(OpenFileStream(PathOf("sub").c_str(), FileMode::kRead, s), status::kAccessDenied);
}

TEST_F(PortableFileStream, EitherSeparatorNamesTheFile) {
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "d.bin", std::ios::binary) << "x";
  StreamPtr s;
  // Backslash is an ordinary name character on POSIX, so the file is found there only if the
  // stream converts it.
  const std::wstring path = folder_.wstring() + L"\\sub\\d.bin";
  ASSERT_EQ(OpenFileStream(path.c_str(), FileMode::kRead, s), 0u);
  uint8_t b = 0;
  ASSERT_EQ(StreamReadByte(*s, b), 0u);
  EXPECT_EQ(b, 'x');
}

}  // namespace
}  // namespace vel
