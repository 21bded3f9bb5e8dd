// Linked only into the command's test build: QUIRN_FAULT="N MODE ERRNO REPEAT [PATH]" arms a
// TFaultInjector for the whole run (MODE fail, interrupt or short; REPEAT 0 or 1; PATH: count only the calls
// on that file, or with a last "*" on the files whose names begin so; MODE byte: every read of PATH that
// takes byte N fails, as a bad place on a disk), and the file that QUIRN_FAULT_REPORT names receives what
// the fault hit: "calls hit call fd path", and on a second line how many descriptors and threads the
// process still has at its end: "descriptors threads".
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/fault_injector.h"

namespace {

using quirn::testing_support::TFaultInjector;

std::optional<TFaultInjector::Plan> PlanFromEnvironment() {
  const char* setting = std::getenv("QUIRN_FAULT");
  if (setting == nullptr) return std::nullopt;
  std::istringstream fields(setting);
  std::uint64_t at = 0;
  std::string mode;
  int error = EIO;
  int repeat = 0;
  std::string onlyPath;
  fields >> at >> mode >> error >> repeat >> onlyPath;
  if (mode == "fail") return TFaultInjector::FailAt(at, error, onlyPath);
  if (mode == "byte") return TFaultInjector::FailAtByte(static_cast<std::int64_t>(at), onlyPath);
  return TFaultInjector::DisturbAt(
      at, mode == "short" ? TFaultInjector::Fault::Short : TFaultInjector::Fault::Interrupt, repeat != 0);
}

class TArmedFromEnvironment {
 public:
  TArmedFromEnvironment() {
    if (std::optional<TFaultInjector::Plan> plan = PlanFromEnvironment()) injector_.emplace(*plan);
  }
  // Runs after main has returned, once every worker thread is gone.
  ~TArmedFromEnvironment() {
    const char* report = std::getenv("QUIRN_FAULT_REPORT");
    if (report == nullptr) return;
    std::size_t descriptors = Entries("/proc/self/fd") - 1;  // the listing's own is not counted
    // A joined thread may still be listed for a moment while the system ends it; one left running stays.
    std::size_t threads = Entries("/proc/self/task");
    for (int wait = 0; wait < 200 && threads > 1; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      threads = Entries("/proc/self/task");
    }
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer starts a thread of its own with the program's first one, and keeps it.
    if (threads > 1) --threads;
#endif
    TFaultInjector::Hit hit = injector_ ? injector_->FirstHit() : TFaultInjector::Hit{};
    std::ofstream(report) << (injector_ ? injector_->Calls() : 0) << ' ' << hit.happened << ' '
                          << static_cast<int>(hit.call) << ' ' << hit.fd << ' ' << hit.path << '\n'
                          << descriptors << ' ' << threads << '\n';
  }
  TArmedFromEnvironment(const TArmedFromEnvironment&) = delete;
  TArmedFromEnvironment& operator=(const TArmedFromEnvironment&) = delete;

 private:
  static std::size_t Entries(const char* directory) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
      ++count;
    return count;
  }

  std::optional<TFaultInjector> injector_;
};

const TArmedFromEnvironment armed;

}  // namespace
