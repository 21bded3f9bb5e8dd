// SPDX-License-Identifier: MIT
// TProgressBar: draws and erases the scan's progress bar on a terminal.
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quirn::cli {
namespace {

constexpr int kWidth = 40;

}  // namespace

TProgressBar::TProgressBar(std::FILE* stream, TClock clock)
    : stream_(stream), clock_(std::move(clock)), enabled_(isatty(fileno(stream)) == 1), start_(clock_()) {}

void TProgressBar::Show(std::int32_t percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == shownPercent_) return;
  if (!drawn_ && clock_() - start_ < kDelay) return;
  int filled = percent * kWidth / 100;
  std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                    std::to_string(percent) + "%";
  std::fputs(bar.c_str(), stream_);
  std::fflush(stream_);
  drawn_ = true;
  shownPercent_ = percent;
}

void TProgressBar::Erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stream_);  // back to the start of the line, then clear it
  std::fflush(stream_);
  drawn_ = false;
  shownPercent_ = -1;
}

}  // namespace quirn::cli
