#pragma once
// An encoder child process (ffmpeg) fed through two pipes: raw video frames
// on its descriptor 3 and raw audio on its descriptor 4. It is started with an
// argument vector (no shell), its standard input is /dev/null and its
// messages are kept so a failure can be reported in one line.
//
// Video writes block until the frame is taken; audio is buffered and written
// whenever the child reads it, also while a video write waits, so an encoder
// that reads its two inputs in any order never deadlocks against us.
//
// No wait is without a limit: the child is watched while we write and while
// it finishes. One that has said something (at "-loglevel error" that is an
// error) and then takes nothing for a second, or one that takes nothing and
// says nothing for the stall limit, is ended and reported with its last
// message. Writes never raise SIGPIPE: a child that stops reading is its
// failure, not a broken pipe of this process.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class FfmpegPipe {
 public:
  static constexpr int kVideoFd = 3;
  static constexpr int kAudioFd = 4;
  static constexpr int kOutputFd = 5;  // with PassOutput

  FfmpegPipe() = default;
  FfmpegPipe(const FfmpegPipe&) = delete;
  FfmpegPipe& operator=(const FfmpegPipe&) = delete;
  ~FfmpegPipe();  // an unfinished child is killed and reaped

  // args[0] is the program, looked up in PATH. On failure error says why in
  // one line ("ffmpeg not found ..." when the program does not exist).
  bool Start(const std::vector<std::string>& args, std::string& error);
  bool WriteVideo(const uint8_t* data, size_t size, std::string& error);
  void QueueAudio(const int16_t* samples, size_t count);
  // No more sound comes: the sound input is closed once what is queued is
  // written (the encoder may wait for its end before it takes more
  // pictures).
  void EndAudio() { audio_ended_ = true; }
  // Writes the rest of the audio, closes both inputs and waits for the child;
  // false when it failed (error: its exit status and its last message line),
  // also when it ended well but reported an error.
  bool Finish(std::string& error);
  // Ends the child at once (a failure elsewhere).
  void Abort();

  // Before Start: the child gets a copy of fd (an output file we created) as
  // its descriptor kOutputFd.
  void PassOutput(int fd) { output_fd_ = fd; }
  // A flag (set by a signal handler) that ends any wait with "interrupted".
  void StopOn(const volatile std::sig_atomic_t* flag) { stop_ = flag; }
  // How long a child that says nothing may take nothing (and, finishing,
  // may take to end) before it counts as stuck.
  void SetStallLimit(std::chrono::milliseconds limit) { stall_limit_ = limit; }

 private:
  // Writes from the pending buffers until the video data is gone (or, with
  // video empty, until the audio is gone). False when the child stopped
  // reading.
  bool Pump(const uint8_t* video, size_t video_size, std::string& error);
  void DrainMessages();
  // After a wait without progress since since: false with error when the
  // child has ended, or counts as stuck (then it is ended).
  bool StillWorking(std::chrono::steady_clock::time_point since, std::string& error);
  bool Interrupted(std::string& error) const;
  // Waits (with the limits above) for the child to end; false with its
  // status and last message unless it ended well.
  bool Reap(std::string& error);
  void Kill();
  std::string Failure(int status) const;
  std::string LastMessageLine() const;

  pid_t pid_ = -1;
  int video_fd_ = -1;
  int audio_fd_ = -1;
  int message_fd_ = -1;
  int output_fd_ = -1;  // ours, not closed here
  std::string program_;
  std::vector<uint8_t> audio_pending_;
  size_t audio_sent_ = 0;  // bytes of audio_pending_ already written
  bool audio_ended_ = false;
  std::string messages_;  // the child's standard error, the last few KiB
  const volatile std::sig_atomic_t* stop_ = nullptr;
  std::chrono::milliseconds stall_limit_{30000};
};

}  // namespace host
