#pragma once
// Output files are written under a temporary name next to the final one and
// renamed when complete, so an interrupted or failed run never leaves
// anything that looks complete. The temporary name is short (a few bytes of
// the final name, ".part" and random letters), so any name the file system
// takes for the output fits, and cannot be guessed: it is created
// exclusively, so a link planted under it is never followed, and the file
// is written only through the descriptor that created it. A path that names
// an existing device or pipe (/dev/stdout, a FIFO) cannot be replaced: it is
// written as it is, and never removed.
#include <string>

#include "host/run/shown_text.h"

namespace host {

// The name of a new temporary file or directory next to path (random, so
// a second call gives another).
std::string TemporaryNameFor(const std::string& path);

// message with every from replaced by to (a message about a temporary name
// told of the final one).
std::string ReplaceAll(std::string message, const std::string& from, const std::string& to);

// The reason of a failed write ("disk full (No space left on device)").
std::string WriteFailure(int error_number);

class PendingOutput {
 public:
  PendingOutput() = default;
  // Names the output; nothing is created before Create.
  explicit PendingOutput(std::string path);
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  ~PendingOutput();  // abandons what was not committed

  // Creates the temporary file (or, for a device or pipe, checks that it
  // can be written); false with "cannot write PATH: reason". Also fails at
  // once on what the final rename would fail on (a directory in the way).
  bool Create(std::string& error);

  bool Empty() const { return path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& shown() const { return shown_; }  // as messages name it
  // The path a writer opens after Create: the created file itself (through
  // this process's descriptor of it), or the device or pipe.
  const std::string& writing_path() const { return writing_; }
  // The descriptor of the created file, open for reading and writing (-1
  // for a device or pipe), for a child process to write through.
  int fd() const { return fd_; }
  // Renames the finished output to its final name; false with "cannot
  // write PATH: reason" (and the temporary file removed).
  bool Commit(std::string& error);
  // Removes the unfinished output.
  void Abandon();
  // A message about the temporary file, told of the final one.
  std::string Named(const std::string& message) const;

 private:
  void Close();

  std::string path_;     // as asked for
  std::string shown_;    // path_ as messages name it
  std::string temp_;     // the temporary file's name
  std::string writing_;  // what writers open
  int fd_ = -1;
  bool pending_ = false;  // temp_ is ours to rename or remove
};

}  // namespace host
