// SPDX-License-Identifier: MIT
// TProgressBar on a pseudo-terminal (drawn after the delay, then erased) and on a pipe (never drawn), on
// a clock that the test moves.
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Everything the other end has received so far, without blocking.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

using quirn::cli::TProgressBar;

// A clock that stands still until the test moves it.
class TManualClock {
 public:
  [[nodiscard]] TProgressBar::TClock Reading() {
    return [this] { return now_; };
  }
  void Advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

void TickLines(TProgressBar& bar, std::int32_t percent) {
  for (int line = 0; line < 256; ++line)
    bar.Tick(percent);
}

TEST(CliProgress, DrawsOnTerminalOnlyAfterHalfASecondAndErasesItself) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  TManualClock clock;
  {
    TProgressBar bar(terminal, clock.Reading());
    TickLines(bar, 10);
    EXPECT_EQ(Drain(master), "");  // a quick scan shows no bar
    clock.Advance(TProgressBar::kDelay - std::chrono::milliseconds(1));
    TickLines(bar, 20);
    EXPECT_EQ(Drain(master), "");  // nor one just short of the delay
    clock.Advance(std::chrono::milliseconds(1));
    TickLines(bar, 42);
    std::string shown = Drain(master);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), '\r');
    EXPECT_NE(shown.find("] 42%"), std::string::npos) << shown;
    // A scan in parts sets it once a part is done; past 100 (a file that has grown) it shows 100.
    bar.Set(150);
    EXPECT_NE(Drain(master).find("] 100%"), std::string::npos);
  }
  EXPECT_EQ(Drain(master), "\r\033[K");  // the destructor erases the bar
  std::fclose(terminal);
  close(master);
}

TEST(CliProgress, NeverDrawsIntoAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  TManualClock clock;
  {
    TProgressBar bar(stream, clock.Reading());
    EXPECT_FALSE(bar.Enabled());
    clock.Advance(TProgressBar::kDelay * 2);
    TickLines(bar, 42);
    bar.Set(50);
  }
  std::fclose(stream);
  EXPECT_EQ(Drain(fds[0]), "");
  close(fds[0]);
}

}  // namespace
