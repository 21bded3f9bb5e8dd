// TProgressBar on a pseudo-terminal (drawn after the delay, then erased) and on a pipe (never drawn).
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

void TickLines(quirn::cli::TProgressBar& bar, std::int32_t percent) {
  for (int line = 0; line < 256; ++line)
    bar.Tick(percent);
}

TEST(CliProgress, DrawsOnTerminalOnlyAfterHalfASecondAndErasesItself) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    quirn::cli::TProgressBar bar(terminal);
    TickLines(bar, 10);
    EXPECT_EQ(Drain(master), "");  // a quick scan shows no bar
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    TickLines(bar, 42);
    std::string shown = Drain(master);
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
  {
    quirn::cli::TProgressBar bar(stream);
    EXPECT_FALSE(bar.Enabled());
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    TickLines(bar, 42);
  }
  std::fclose(stream);
  EXPECT_EQ(Drain(fds[0]), "");
  close(fds[0]);
}

}  // namespace
