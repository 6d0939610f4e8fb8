#pragma once
// An encoder child process (ffmpeg) fed through two pipes: raw video frames
// on its descriptor 3 and raw audio on its descriptor 4. It is started with an
// argument vector (no shell), its standard input is /dev/null and its
// messages are kept so a failure can be reported in one line.
//
// Video writes block until the frame is taken; audio is buffered and written
// whenever the child reads it, also while a video write waits, so an encoder
// that reads its two inputs in any order never deadlocks against us.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class FfmpegPipe {
 public:
  static constexpr int kVideoFd = 3;
  static constexpr int kAudioFd = 4;

  FfmpegPipe() = default;
  FfmpegPipe(const FfmpegPipe&) = delete;
  FfmpegPipe& operator=(const FfmpegPipe&) = delete;
  ~FfmpegPipe();  // an unfinished child is killed and reaped

  // args[0] is the program, looked up in PATH. On failure error says why in
  // one line ("ffmpeg not found ..." when the program does not exist).
  bool Start(const std::vector<std::string>& args, std::string& error);
  bool WriteVideo(const uint8_t* data, size_t size, std::string& error);
  void QueueAudio(const int16_t* samples, size_t count);
  // Writes the rest of the audio, closes both inputs and waits for the child;
  // false when it failed (error: its exit status and its last message line).
  bool Finish(std::string& error);
  // Ends the child at once (a failure elsewhere).
  void Abort();

 private:
  // Writes from the pending buffers until the video data is gone (or, with
  // video empty, until the audio is gone). False when the child stopped
  // reading.
  bool Pump(const uint8_t* video, size_t video_size, std::string& error);
  void DrainMessages(bool block);
  bool Reap(std::string& error);
  std::string LastMessageLine() const;

  pid_t pid_ = -1;
  int video_fd_ = -1;
  int audio_fd_ = -1;
  int message_fd_ = -1;
  std::string program_;
  std::vector<uint8_t> audio_pending_;
  size_t audio_sent_ = 0;  // bytes of audio_pending_ already written
  std::string messages_;   // the child's standard error, the last few KiB
};

}  // namespace host
