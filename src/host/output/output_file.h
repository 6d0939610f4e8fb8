#pragma once
// Output files are written under a temporary name next to the final one,
// unique to this process ("NAME.partPID"), and renamed when complete, so an
// interrupted or failed run never leaves anything that looks complete. A path
// that names an existing device or pipe (/dev/stdout, a FIFO) cannot be
// replaced: it is written as it is, and never removed.
#include <string>

namespace host {

// path + ".part" + this process's id.
std::string TemporaryName(const std::string& path);

// message with every from replaced by to (a message about a temporary name
// told of the final one).
std::string ReplaceAll(std::string message, const std::string& from, const std::string& to);

class PendingOutput {
 public:
  PendingOutput() = default;
  explicit PendingOutput(std::string path);
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  ~PendingOutput();  // abandons what was not committed

  bool Empty() const { return path_.empty(); }
  const std::string& path() const { return path_; }
  // Where the output is written until it is committed.
  const std::string& writing_path() const { return writing_; }
  // Renames the finished output to its final name; false with "cannot
  // write PATH: reason" (and the temporary file removed).
  bool Commit(std::string& error);
  // Removes the unfinished output.
  void Abandon();
  // A message about the temporary file, told of the final one.
  std::string Named(const std::string& message) const;

 private:
  std::string path_, writing_;
  bool pending_ = false;  // writing_ is ours to rename or remove
};

}  // namespace host
