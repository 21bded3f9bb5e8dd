// SPDX-License-Identifier: MIT
// A progress bar on a terminal: drawn from PercentDone once a scan has run for half a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace quirn::cli {

class TProgressBar {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // How long a scan runs before the bar is drawn.
  static constexpr std::chrono::milliseconds kDelay{500};

  // Draws on the stream only when it is a terminal; otherwise every call does nothing. The clock tells
  // the time since the start (tests pass their own).
  explicit TProgressBar(std::FILE* stream, TClock clock = &std::chrono::steady_clock::now);
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;
  ~TProgressBar() { Erase(); }

  // Called once per scanned line; looks at the clock only every few hundred lines to stay cheap.
  void Tick(std::int32_t percent) {
    if (!enabled_ || (++lines_ & kLinesPerCheck) != 0) return;
    Show(percent);
  }
  // Shows the percentage now, for a caller that reports it seldom.
  void Set(std::int32_t percent) {
    if (enabled_) Show(percent);
  }
  [[nodiscard]] bool Enabled() const noexcept { return enabled_; }
  // Removes the bar if it was drawn.
  void Erase();

 private:
  static constexpr std::uint32_t kLinesPerCheck = 255;  // a mask: the clock is read every 256 lines

  void Show(std::int32_t percent);

  std::FILE* stream_;
  TClock clock_;
  bool enabled_;
  bool drawn_ = false;
  std::uint32_t lines_ = 0;
  std::int32_t shownPercent_ = -1;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace quirn::cli
