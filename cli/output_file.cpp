// TOutputFile: the output file's checks, its temporary file beside the old one, the rename into place,
// and the removal of the temporary file when the command is ended by a signal.
#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/messages.h"
#include "platform/in_out_error.h"
#include "platform/posix_file.h"
#include "platform/system_calls.h"
#include "platform/text_file.h"

namespace quirn::cli {
namespace {

// --- the signals that end the command ---

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The temporary file that a signal handler removes; a path of at most PATH_MAX - 1 bytes.
char removedOnSignal[PATH_MAX];
volatile sig_atomic_t removalArmed = 0;
struct sigaction previousActions[std::size(kEndingSignals)];
bool handlersInstalled[std::size(kEndingSignals)];

extern "C" void RemoveTemporaryFileAndEnd(int signal) {
  if (removalArmed != 0) ::unlink(removedOnSignal);
  // SA_RESETHAND has put the default action back: raised again, the signal ends the process as it
  // would have, once this handler returns.
  ::raise(signal);
}

// A signal that the caller ignores (nohup's SIGHUP) stays ignored.
void ArmRemoval(const std::string& path) {
  if (path.size() >= sizeof removedOnSignal) return;
  std::memcpy(removedOnSignal, path.c_str(), path.size() + 1);
  removalArmed = 1;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFileAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&action.sa_mask);
    handlersInstalled[i] = ::sigaction(kEndingSignals[i], &action, &previousActions[i]) == 0;
  }
}

void DisarmRemoval() noexcept {
  removalArmed = 0;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (std::exchange(handlersInstalled[i], false))
      ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

// --- names ---

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether both names lead to one file, or would once `output` is created: an input that does not exist
// yet at the output's place would be created by the command and then read.
bool NamesOutput(const std::string& output, const std::string& input) {
  if (IsSameFile(output, input)) return true;
  struct stat outputStatus {
  }, outputDirectory{}, inputDirectory{};
  if (::stat(output.c_str(), &outputStatus) == 0 || LastNameOf(output) != LastNameOf(input)) return false;
  return ::stat(DirectoryOf(output).c_str(), &outputDirectory) == 0 &&
         ::stat(DirectoryOf(input).c_str(), &inputDirectory) == 0 &&
         outputDirectory.st_dev == inputDirectory.st_dev && outputDirectory.st_ino == inputDirectory.st_ino;
}

// A name beside `target` that no other writer picks: ".NAME.XXXXXX", six letters of a counter that
// starts from the clock and the process.
std::string TemporaryNameBeside(const std::string& target, unsigned attempt) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed = seed * 6364136223846793005ULL +
         static_cast<unsigned long long>(::getpid()) * 1442695040888963407ULL + attempt;
  std::string suffix(6, 'a');
  for (char& letter : suffix) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    letter = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
  }
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return directory + "." + LastNameOf(target) + "." + suffix;
}

}  // namespace

// The file's buffer as the component's OutputSink.
class TOutputFile::TSink final : public TOutputSink {
 public:
  TSink(TOutputBuffer& buffer, TQuirn& quirn) noexcept : buffer_(buffer), quirn_(quirn) {}

  char* Reserve(std::size_t length) override { return buffer_.Reserve(length); }
  void Commit(const char* end) override {
    buffer_.Commit(end);
    buffer_.FlushIfFull();
    if (buffer_.Failed()) quirn_.Action = 2;  // the run ends with the failure: read no further
  }
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return true; }

 private:
  TOutputBuffer& buffer_;
  TQuirn& quirn_;
};

TOutputFile::TOutputFile() = default;

TOutputFile::~TOutputFile() {
  Discard();
}

bool TOutputFile::Open(const TQuirn& settings, const std::vector<std::string>& inputs) {
  if (settings.OutputFile.empty()) return true;
  name_ = settings.OutputName();
  struct stat old {};
  const bool exists = ::lstat(name_.c_str(), &old) == 0;
  if (exists && !S_ISDIR(old.st_mode) && !settings.OutputOverwrite && FileExists(name_)) {
    WarnOutputKept(name_);
    return true;
  }
  for (const std::string& input : inputs) {
    if (!NamesOutput(name_, input)) continue;
    std::fprintf(stderr, "quirn: cannot create %s: it is the input file\n", QuotedName(name_).c_str());
    return false;
  }
  try {
    target_ = name_;
    if (exists && S_ISLNK(old.st_mode)) {
      // The link stays: its target is replaced. A link that leads nowhere is written through.
      char* resolved = ::realpath(name_.c_str(), nullptr);
      if (resolved == nullptr) {
        CreateInPlace();
      } else {
        target_ = resolved;
        std::free(resolved);
        struct stat status {};
        const bool regular = ::stat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        regular ? Create(target_, static_cast<int>(status.st_mode & 07777)) : CreateInPlace();
      }
    } else if (exists && !S_ISREG(old.st_mode)) {
      CreateInPlace();  // a device or FIFO is written as it is; a directory fails to open
    } else {
      Create(target_, exists ? static_cast<int>(old.st_mode & 07777) : -1);
    }
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "quirn: %s\n", error.what());
    return false;
  }
  buffer_ = std::make_unique<TOutputBuffer>(fd_, kOutputChunk, TOutputBuffer::WriteBehind::WhenWorthIt);
  return true;
}

// The temporary file beside `target`, with the old file's mode (-1: none, the usual mode of a new file).
// A directory that takes no new file, while the old one may be written, leaves the old one written in
// place.
void TOutputFile::Create(const std::string& target, int oldMode) {
  for (unsigned attempt = 0;; ++attempt) {
    std::string temporary = TemporaryNameBeside(target, attempt);
    ArmRemoval(temporary);
    const int fd = system::Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(temporary);
      break;
    }
    const int error = errno;
    DisarmRemoval();
    if (error == EEXIST && attempt < 100) continue;
    if ((error == EACCES || error == EPERM) && oldMode >= 0) return CreateInPlace();
    throw EInOutError(error, "cannot create " + QuotedName(name_));
  }
  struct stat status {};
  if ((oldMode >= 0 && ::fchmod(fd_, static_cast<mode_t>(oldMode)) != 0) || ::fstat(fd_, &status) != 0) {
    const int error = errno;
    Discard();
    throw EInOutError(error, "cannot create " + QuotedName(name_));
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
}

void TOutputFile::CreateInPlace() {
  fd_ = system::Open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) ThrowLastError("cannot create ", QuotedName(name_));
  struct stat status {};
  if (::fstat(fd_, &status) == 0) {
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }
}

TOutputSink* TOutputFile::Sink(TQuirn& quirn) {
  if (!buffer_) return nullptr;
  sink_ = std::make_unique<TSink>(*buffer_, quirn);
  return sink_.get();
}

void TOutputFile::Commit() {
  if (!buffer_) return;
  const int writeError = buffer_->Finish();
  buffer_.reset();
  const int fd = std::exchange(fd_, -1);
  const int closeError = system::Close(fd) != 0 ? errno : 0;
  if (writeError != 0 || closeError != 0) {
    Discard();
    throw EInOutError(writeError != 0 ? writeError : closeError,
                      (writeError != 0 ? "cannot write " : "cannot close ") + QuotedName(name_));
  }
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw EInOutError(error, "cannot create " + QuotedName(name_));
  }
  temporary_.clear();
  DisarmRemoval();
}

void TOutputFile::Discard() noexcept {
  buffer_.reset();  // stops a writer behind the scan before the file goes
  sink_.reset();
  if (fd_ >= 0) system::Close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  DisarmRemoval();
}

}  // namespace quirn::cli
