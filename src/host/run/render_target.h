#pragma once
// What --render PATH writes, decided by the path's ending.
#include <string>
#include <string_view>

namespace host {

enum class OutputKind {
  kVideo,           // .mp4 .mkv .webm: pictures and music through ffmpeg
  kFrameDirectory,  // ends in '/': numbered PNG frames and audio.wav
  kStill,           // .png: the last frame
  kWav,             // .wav: the music alone
};

enum class VideoContainer { kMp4, kMkv, kWebm };

// The video encoder's speed against quality and size: kDefault is the
// encoder setting every render had before there was a choice.
enum class EncoderSpeed { kFast, kDefault, kSlow };

struct RenderTarget {
  OutputKind kind = OutputKind::kVideo;
  VideoContainer container = VideoContainer::kMp4;  // for kVideo
};

// False for a path with none of the known endings (matched without regard
// to case).
bool ClassifyRenderPath(std::string_view path, RenderTarget& target);

}  // namespace host
