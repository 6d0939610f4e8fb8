#include "host/output/ffmpeg_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

extern char** environ;

namespace host {
namespace {

constexpr size_t kMessageKeep = 4096;
constexpr int kPipeBytes = 1 << 20;  // fewer wake-ups for 5 MB frames
constexpr int kFirstPrivateFd = 10;  // above the child's fixed descriptors 0..4
constexpr int kPollMs = 100;         // how often a wait looks at the child and the stop flag
// A child that has reported an error gets this long to go on or to end.
constexpr auto kErrorGrace = std::chrono::seconds(1);
// Finishing (the encoder's last frames, the container's index) may take
// this many stall limits.
constexpr int kFinishStalls = 4;

using Clock = std::chrono::steady_clock;

// A write to the child's pipe with SIGPIPE held back, so a child that stops
// reading gives EPIPE; the signal the write raised is taken back, and only
// broken pipes elsewhere reach this process's handler.
ssize_t WriteToChild(int fd, const void* data, size_t size) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec none{};
    while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

std::string Seconds(std::chrono::milliseconds time) {
  return std::to_string((time.count() + 999) / 1000) + " s";
}

// A pipe whose two ends are close-on-exec and numbered above the child's
// fixed descriptors, so the child's dup2 never meets one of them.
bool MakePipe(int ends[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, kFirstPrivateFd);
    close(raw[i]);
  }
  if (ends[0] < 0 || ends[1] < 0) {
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return false;
  }
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

FfmpegPipe::~FfmpegPipe() {
  Abort();
}

bool FfmpegPipe::Start(const std::vector<std::string>& args, std::string& error) {
  program_ = args.at(0);
  int video[2], audio[2], messages[2];
  if (!MakePipe(video)) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (!MakePipe(audio)) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(video[0]), close(video[1]);
    return false;
  }
  if (!MakePipe(messages)) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(video[0]), close(video[1]), close(audio[0]), close(audio[1]);
    return false;
  }
  fcntl(video[1], F_SETPIPE_SZ, kPipeBytes);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
  posix_spawn_file_actions_adddup2(&actions, video[0], kVideoFd);
  posix_spawn_file_actions_adddup2(&actions, audio[0], kAudioFd);
  // Above the fixed descriptors first, so none of the dup2 before meets it.
  const int output = output_fd_ >= 0 ? fcntl(output_fd_, F_DUPFD_CLOEXEC, kFirstPrivateFd) : -1;
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, kOutputFd);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Its own process group: Ctrl-C at the terminal reaches us, and we end
  // the child and clean up, instead of both racing to stop.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int rc = posix_spawnp(&pid_, program_.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(video[0]), close(audio[0]), close(messages[1]);
  if (output >= 0) close(output);
  video_fd_ = video[1];
  audio_fd_ = audio[1];
  message_fd_ = messages[0];
  if (rc != 0) {
    pid_ = -1;
    Abort();
    if (rc == ENOENT) {
      error = program_ + " not found: install it to write video, or render to DIR/, .png or .wav";
    } else {
      error = "cannot start " + program_ + ": " + std::strerror(rc);
    }
    return false;
  }
  for (int fd : {video_fd_, audio_fd_, message_fd_}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void FfmpegPipe::QueueAudio(const int16_t* samples, size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  audio_pending_.insert(audio_pending_.end(), bytes, bytes + count * sizeof(int16_t));
}

bool FfmpegPipe::WriteVideo(const uint8_t* data, size_t size, std::string& error) {
  if (size == 0) return true;
  return Pump(data, size, error);
}

bool FfmpegPipe::Interrupted(std::string& error) const {
  if (!stop_ || *stop_ == 0) return false;
  error = "interrupted";
  return true;
}

bool FfmpegPipe::Pump(const uint8_t* video, size_t video_size, std::string& error) {
  size_t video_sent = 0;
  auto video_left = [&] { return video_sent < video_size; };
  auto audio_left = [&] { return audio_sent_ < audio_pending_.size(); };
  // The child closed an input, or ended: its status and message say why.
  auto stopped = [&] {
    Reap(error);
    if (error.empty()) error = program_ + " stopped reading its input";
    return false;
  };
  auto close_finished_audio = [&] {
    if (audio_ended_ && !audio_left()) CloseFd(audio_fd_);
  };
  Clock::time_point progress = Clock::now();
  close_finished_audio();
  while (video_left() || (video_size == 0 && audio_left())) {
    if (Interrupted(error)) return false;
    // A closed descriptor (-1) is skipped by poll.
    pollfd fds[3] = {{video_fd_, 0, 0}, {audio_fd_, 0, 0}, {message_fd_, POLLIN, 0}};
    if (video_left()) fds[0].events = POLLOUT;
    if (audio_left()) fds[1].events = POLLOUT;
    if (poll(fds, 3, kPollMs) < 0 && errno != EINTR) {
      error = std::string("poll failed: ") + std::strerror(errno);
      return false;
    }
    if (fds[2].revents) DrainMessages();
    if (fds[0].revents & (POLLERR | POLLHUP) || fds[1].revents & (POLLERR | POLLHUP)) {
      return stopped();
    }
    bool moved = false;
    if (fds[0].revents & POLLOUT) {
      const ssize_t n = WriteToChild(video_fd_, video + video_sent, video_size - video_sent);
      if (n < 0 && errno == EPIPE) return stopped();
      if (n > 0) video_sent += static_cast<size_t>(n), moved = true;
    }
    if (fds[1].revents & POLLOUT) {
      const ssize_t n = WriteToChild(audio_fd_, audio_pending_.data() + audio_sent_,
                                     audio_pending_.size() - audio_sent_);
      if (n < 0 && errno == EPIPE) return stopped();
      if (n > 0) audio_sent_ += static_cast<size_t>(n), moved = true;
      close_finished_audio();
    }
    if (moved) {
      progress = Clock::now();
    } else if (!StillWorking(progress, error)) {
      return false;
    }
  }
  // Keep the buffer small once its front has been written.
  if (audio_sent_ > (1u << 20) || audio_sent_ == audio_pending_.size()) {
    audio_pending_.erase(audio_pending_.begin(),
                         audio_pending_.begin() + static_cast<ptrdiff_t>(audio_sent_));
    audio_sent_ = 0;
  }
  return true;
}

bool FfmpegPipe::StillWorking(Clock::time_point since, std::string& error) {
  int status = 0;
  if (pid_ >= 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    // Ended while something of its own still holds our pipes open.
    const pid_t group = pid_;
    pid_ = -1;
    kill(-group, SIGKILL);
    DrainMessages();
    error = WIFEXITED(status) && WEXITSTATUS(status) == 0
                ? program_ + " ended before it took all its input"
                : Failure(status);
    return false;
  }
  const auto waited = Clock::now() - since;
  const std::string last = LastMessageLine();
  if (!last.empty() && waited >= kErrorGrace) {
    Kill();
    error = program_ + " failed: " + last;
    return false;
  }
  if (waited >= stall_limit_) {
    Kill();
    error = program_ + " took nothing for " + Seconds(stall_limit_) + " and was stopped";
    return false;
  }
  return true;
}

void FfmpegPipe::DrainMessages() {
  if (message_fd_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(message_fd_, buffer, sizeof buffer);
    if (n > 0) {
      messages_.append(buffer, static_cast<size_t>(n));
      if (messages_.size() > kMessageKeep) messages_.erase(0, messages_.size() - kMessageKeep);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) CloseFd(message_fd_);
    return;  // EOF, or nothing more for now
  }
}

std::string FfmpegPipe::LastMessageLine() const {
  // ffmpeg may end with a line whose reason is left empty ("Error
  // initializing output stream 0:1 -- "); the line before it has the reason.
  std::string fallback;
  size_t end = messages_.size();
  for (int lines = 0; lines < 2; ++lines) {
    end = messages_.find_last_not_of("\r\n \t", end - 1);
    if (end == std::string::npos) break;
    const size_t found = messages_.find_last_of("\r\n", end);
    const size_t start = found == std::string::npos ? 0 : found + 1;
    const std::string line = messages_.substr(start, end - start + 1);
    if (!line.ends_with("--")) return line;
    if (fallback.empty()) fallback = line;
    if (start == 0) break;
    end = start;
  }
  return fallback;
}

std::string FfmpegPipe::Failure(int status) const {
  std::string error = program_ + " failed";
  if (WIFEXITED(status)) {
    error += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  } else if (WIFSIGNALED(status)) {
    error += " (signal " + std::to_string(WTERMSIG(status)) + ")";
  }
  const std::string last = LastMessageLine();
  if (!last.empty()) error += ": " + last;
  return error;
}

bool FfmpegPipe::Reap(std::string& error) {
  CloseFd(video_fd_);
  CloseFd(audio_fd_);
  if (pid_ < 0) return false;
  const Clock::time_point since = Clock::now();
  const auto limit = kFinishStalls * stall_limit_;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      error = "lost " + program_ + ": " + std::strerror(errno);
      pid_ = -1;
      return false;
    }
    if (Interrupted(error)) {
      Kill();
      return false;
    }
    const auto waited = Clock::now() - since;
    const std::string last = LastMessageLine();
    if ((!last.empty() && waited >= kErrorGrace) || waited >= limit) {
      Kill();
      error = program_ + " did not end" +
              (last.empty() ? " within " + Seconds(limit) + " of its input's end" : ": " + last);
      return false;
    }
    pollfd messages = {message_fd_, POLLIN, 0};
    poll(&messages, 1, kPollMs);  // a closed descriptor only waits
    if (messages.revents) DrainMessages();
  }
  pid_ = -1;
  // Its last words, if it left them.
  for (int i = 0; i < 5 && message_fd_ >= 0; ++i) {
    pollfd messages = {message_fd_, POLLIN, 0};
    if (poll(&messages, 1, kPollMs / 5) <= 0) break;
    DrainMessages();
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // At "-loglevel error" it says only what went wrong, and some of its
    // write errors (the trailer's, on a full disk) still end with status 0.
    const std::string last = LastMessageLine();
    if (last.empty()) return true;
    error = program_ + " failed: " + last;
    return false;
  }
  error = Failure(status);
  return false;
}

bool FfmpegPipe::Finish(std::string& error) {
  if (pid_ < 0) {
    error = program_ + " is not running";
    return false;
  }
  // The pictures are complete: their end may be what the child waits for
  // before it reads the rest of the sound.
  CloseFd(video_fd_);
  if (!Pump(nullptr, 0, error)) return false;
  return Reap(error);
}

void FfmpegPipe::Kill() {
  if (pid_ < 0) return;
  // The whole process group: helpers of the child must not keep our pipes.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void FfmpegPipe::Abort() {
  CloseFd(video_fd_);
  CloseFd(audio_fd_);
  Kill();
  CloseFd(message_fd_);
}

}  // namespace host
