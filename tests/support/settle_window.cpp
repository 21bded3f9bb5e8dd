// SPDX-License-Identifier: MIT
// quirn_settle_window WINDOW_ID [SECONDS]: waits until the program that owns an X window has handled every
// event sent to it so far, for the X tests, which then act on what that handling did instead of sleeping. It
// pings the window (_NET_WM_PING, as a window manager checks that a program is alive): the program
// answers on the root window in turn with the events before the ping. Fails after SECONDS (20 unless
// given) without an answer.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLongestWaitSeconds = 20;

// Whether the event is the window's answer to our ping with this stamp.
bool IsAnswer(const XEvent& event, Atom protocols, Atom ping, Window window, long stamp) {
  return event.type == ClientMessage && event.xclient.message_type == protocols &&
         static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == stamp &&
         static_cast<Window>(event.xclient.data.l[2]) == window;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: quirn_settle_window WINDOW_ID [SECONDS]\n", stderr);
    return 64;
  }
  const auto longestWait = std::chrono::seconds(argc == 3 ? std::atoi(argv[2]) : kLongestWaitSeconds);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("quirn_settle_window: cannot open the display\n", stderr);
    return 1;
  }
  const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The answer comes to the root window, sent to the clients that select either of these on it.
  XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
  const long stamp = 0x5e771e;  // any value: the answer carries it back
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);

  const auto deadline = std::chrono::steady_clock::now() + longestWait;
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent received{};
      XNextEvent(display, &received);
      if (IsAnswer(received, protocols, ping, window, stamp)) {
        XCloseDisplay(display);
        return 0;
      }
    }
    pollfd readable{ConnectionNumber(display), POLLIN, 0};
    poll(&readable, 1, 100);
  }
  std::fprintf(stderr, "quirn_settle_window: window 0x%lx did not answer\n", window);
  XCloseDisplay(display);
  return 1;
}
