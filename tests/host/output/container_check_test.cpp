/*
 * Checks that ContainerIsComplete accepts whole MP4, Matroska and WebM files and rejects damaged
 * ones. The first test builds tiny files byte by byte with Box and Segment, so it needs no
 * encoder; the second renders real videos and cuts them at several points. Both hand their bytes
 * to Complete, which puts them on disk because the check reads from a file descriptor.
 */
#include "host/output/container_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/run_process.h"

namespace host {
namespace {

using testing::ScratchDir;

// The size is big-endian and counts its own 8-byte header: Box("mdat", "data") starts with 00 00
// 00 0C, which is 12.
std::string Box(const std::string& type, const std::string& payload) {
  const uint32_t size = static_cast<uint32_t>(8 + payload.size());
  std::string box;
  for (int shift = 24; shift >= 0; shift -= 8) box += static_cast<char>(size >> shift);
  return box + type + payload;
}

// The size byte 0x84 is a one-byte length of 4, matching "webm".
const std::string kEbmlHeader = std::string("\x1A\x45\xDF\xA3\x84", 5) + "webm";
// The caller encodes the size, so it can disagree with the payload or be left unknown.
std::string Segment(const std::string& size_vint, const std::string& payload) {
  return std::string("\x18\x53\x80\x67", 4) + size_vint + payload;
}

bool Complete(const std::string& bytes, VideoContainer container, std::string& reason) {
  ScratchDir dir;
  const std::string path = dir / "file";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before open
  // reads them.
  std::ofstream(path, std::ios::binary) << bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  const bool complete = ContainerIsComplete(fd, container, reason);
  close(fd);
  return complete;
}

TEST(ContainerCheck, TopLevelStructureMustEndAtTheFilesEnd) {
  const std::string mp4 = Box("ftyp", "isom0000") + Box("moov", "") + Box("mdat", "data");
  const std::string mkv = kEbmlHeader + Segment("\x85", "12345");
  const std::string large_box = std::string("\0\0\0\1mdat\0\0\0\0\0\0\0\x14", 16) + "data";
  // A 32-bit size of 1 means a 64-bit size follows the type: 0x14 is 20, the 16-byte header plus 4
  // bytes of data. The explicit length keeps the zero bytes, which would otherwise end the string.
  const struct {
    std::string name, bytes;
    VideoContainer container;
    bool complete;
  } cases[] = {
      {"mp4", mp4, VideoContainer::kMp4, true},
      {"mp4 with a 64-bit box", Box("moov", "") + large_box, VideoContainer::kMp4, true},
      {"mp4 cut short", mp4.substr(0, mp4.size() - 1), VideoContainer::kMp4, false},
      {"mp4 cut inside a header", mp4 + std::string(2, '\0'), VideoContainer::kMp4, false},
      {"mp4 without a movie", Box("ftyp", "isom") + Box("mdat", ""), VideoContainer::kMp4, false},
      {"mp4 box smaller than its header", std::string("\0\0\0\4moov", 8), VideoContainer::kMp4,
       false},
      {"matroska", mkv, VideoContainer::kMkv, true},
      {"matroska, 8-byte size",
       kEbmlHeader + Segment(std::string("\x01\0\0\0\0\0\0\x05", 8), "12345"),
       VideoContainer::kWebm, true},
      {"matroska cut short", mkv.substr(0, mkv.size() - 1), VideoContainer::kMkv, false},
      {"matroska never finished",
       kEbmlHeader + Segment(std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), "12345"),
       VideoContainer::kMkv, false},
      {"matroska without its segment", kEbmlHeader, VideoContainer::kMkv, false},
      {"not matroska", mp4, VideoContainer::kWebm, false},
      {"empty", "", VideoContainer::kMkv, false},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(Complete(c.bytes, c.container, reason), c.complete) << c.name;
    // A reason must be given exactly when the file is rejected, so each case starts with an empty
    // one.
    EXPECT_EQ(reason.empty(), c.complete) << c.name << ": " << reason;
  }
}

// What the encoder really writes is whole, and found cut short when it is.
TEST(ContainerCheck, EncoderFilesAreCompleteAndTheirCutsAreNot) {
  if (!testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    std::string name;
    VideoContainer container;
  } outputs[] = {{"v.mp4", VideoContainer::kMp4},
                 {"v.mkv", VideoContainer::kMkv},
                 {"v.webm", VideoContainer::kWebm}};
  for (const auto& o : outputs) {
    ScratchDir dir;
    const testing::ProcessResult r =
        testing::Render({"--render", dir / o.name, "--to", "0.3", "--size", "64x48"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = testing::ReadWholeFile(dir / o.name);
    std::string reason;
    EXPECT_TRUE(Complete(bytes, o.container, reason)) << o.name << ": " << reason;
    // The last cut drops a single byte, the smallest loss the check has to notice.
    for (const size_t cut : {bytes.size() / 3, bytes.size() * 2 / 3, bytes.size() - 1}) {
      EXPECT_FALSE(Complete(bytes.substr(0, cut), o.container, reason)) << o.name << " at " << cut;
    }
  }
}

}  // namespace
}  // namespace host
