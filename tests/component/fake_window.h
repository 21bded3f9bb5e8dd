// Test doubles for the visualiser: a window that keeps what the component writes to it and journals every
// call, and a message pump that dispatches scripted messages (usually clicks) instead of waiting for a user.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/run_control.h"
#include "component/visuals_window.h"
#include "platform/application.h"
#include "platform/component_base.h"
#include "platform/string_list.h"

namespace quirn::test {

inline const char* Name(TVisualsText control) {
  static constexpr const char* kNames[] = {"Caption",   "mainpanel",  "Tokenpanel", "linepanel",
                                           "textlabel", "tokenlabel", "inputlabel", "outputlabel",
                                           "outsep",    "emb",        "sep",        "pat",
                                           "Memo1",     "Memo2",      "Memo3"};
  return kNames[static_cast<std::size_t>(control)];
}
inline const char* Name(TVisualsButton control) {
  static constexpr const char* kNames[] = {"btnclose", "btnpause", "btnResume", "btnstep", "btnReplay"};
  return kNames[static_cast<std::size_t>(control)];
}
inline const char* Name(TVisualsCheck control) {
  static constexpr const char* kNames[] = {"matchcheck", "filtercheck", "upper", "lower"};
  return kNames[static_cast<std::size_t>(control)];
}
inline const char* Name(TVisualsMeter control) {
  static constexpr const char* kNames[] = {"meter", "Outputmeter"};
  return kNames[static_cast<std::size_t>(control)];
}
inline const char* Name(TVisualsPart control) {
  static constexpr const char* kNames[] = {"meter",     "Label6",    "btnstep",  "btnpause",
                                           "btnResume", "btnReplay", "btnclose", "Bevel1"};
  return kNames[static_cast<std::size_t>(control)];
}

inline TVisualsPart PartOf(TVisualsButton button) {
  switch (button) {
    case TVisualsButton::btnclose:
      return TVisualsPart::btnclose;
    case TVisualsButton::btnpause:
      return TVisualsPart::btnpause;
    case TVisualsButton::btnResume:
      return TVisualsPart::btnResume;
    case TVisualsButton::btnstep:
      return TVisualsPart::btnstep;
    case TVisualsButton::btnReplay:
      break;
  }
  return TVisualsPart::btnReplay;
}

// What a window shows, as last set; the initial values are those of a newly created window.
struct FakeWindowState {
  std::map<TVisualsText, std::string> texts;
  std::vector<std::string> tokens;  // the token list box
  std::map<TVisualsCheck, bool> checked;
  std::map<TVisualsButton, bool> enabled{{TVisualsButton::btnclose, true},
                                         {TVisualsButton::btnpause, true},
                                         {TVisualsButton::btnResume, false},
                                         {TVisualsButton::btnstep, false},
                                         {TVisualsButton::btnReplay, false}};
  std::map<TVisualsPart, bool> shown{{TVisualsPart::meter, false},    {TVisualsPart::Label6, true},
                                     {TVisualsPart::btnstep, true},   {TVisualsPart::btnpause, true},
                                     {TVisualsPart::btnResume, true}, {TVisualsPart::btnReplay, true},
                                     {TVisualsPart::btnclose, true},  {TVisualsPart::Bevel1, true}};
  std::map<TVisualsMeter, int> percents;
  int left = 205;
  int top = 64;
  int height = 374;
  bool visible = false;
  bool minimised = false;  // by the user; a minimised window still counts as shown

  [[nodiscard]] std::string Text(TVisualsText control) const {
    auto found = texts.find(control);
    return found == texts.end() ? std::string() : found->second;
  }
  [[nodiscard]] bool Checked(TVisualsCheck control) const {
    auto found = checked.find(control);
    return found != checked.end() && found->second;
  }
  [[nodiscard]] bool Enabled(TVisualsButton control) const { return enabled.at(control); }
  [[nodiscard]] bool Shown(TVisualsPart control) const { return shown.at(control); }
};

// A visualiser window that records instead of drawing. Every call is appended to a process-wide journal,
// so what a window received stays readable after the component has destroyed it; tests add their own
// entries (events, marks) to the same journal to check the order of both.
class FakeWindow final : public TVisualsWindow {
 public:
  static constexpr int kToolbarHeight = 50;

  struct Counters {
    int created = 0;
    int destroyed = 0;
    int positioned = 0;  // SetPosition calls, over all windows
  };

  explicit FakeWindow(TComponent* owner) : TVisualsWindow(owner), serial_(++Stats().created) {
    Live().push_back(this);
    Note("window " + std::to_string(serial_) + " created");
  }
  ~FakeWindow() override {
    ++Stats().destroyed;
    std::erase(Live(), this);
    Note("window " + std::to_string(serial_) + " destroyed");
  }

  void SetText(TVisualsText control, std::string_view text) override {
    Note(std::string(Name(control)) + "=" + std::string(text));
    state_.texts[control] = std::string(text);
  }
  void ClearTokens() override {
    Note("ClearTokens");
    state_.tokens.clear();
  }
  void AddTokens(const TStringList& tokens, std::size_t count) override {
    EXPECT_LE(count, tokens.Count());
    std::string entry = "AddTokens(";
    for (std::size_t i = 0; i < count && i < tokens.Count(); ++i) {
      entry += (i == 0 ? "" : "|") + std::string(tokens.Get(i));
      state_.tokens.push_back(std::string(tokens.Get(i)));
    }
    Note(entry + ")");
  }
  void SetChecked(TVisualsCheck control, bool checked) override {
    Note(std::string(Name(control)) + (checked ? ":checked" : ":unchecked"));
    state_.checked[control] = checked;
  }
  void SetEnabled(TVisualsButton control, bool enabled) override {
    Note(std::string(Name(control)) + (enabled ? ":on" : ":off"));
    state_.enabled[control] = enabled;
  }
  void SetShown(TVisualsPart control, bool shown) override {
    Note(std::string(Name(control)) + (shown ? ":shown" : ":hidden"));
    state_.shown[control] = shown;
  }
  void SetPercent(TVisualsMeter control, int percent) override {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    Note(std::string(Name(control)) + "%" + std::to_string(percent));
    state_.percents[control] = percent;
  }
  void SetPosition(int left, int top) override {
    Note("SetPosition(" + std::to_string(left) + "," + std::to_string(top) + ")");
    ++Stats().positioned;
    state_.left = left;
    state_.top = top;
  }
  [[nodiscard]] int Height() const override { return state_.height; }
  void SetHeight(int height) override {
    Note("SetHeight(" + std::to_string(height) + ")");
    state_.height = height;
  }
  [[nodiscard]] int ToolbarHeight() const override { return kToolbarHeight; }
  void ShowAndRaise() override {
    Note("ShowAndRaise");
    state_.visible = true;
    state_.minimised = false;
  }
  void BringBack() override {
    if (!state_.minimised) return;
    Note("BringBack");
    state_.minimised = false;
  }
  void Close() override {
    Note("Close");
    state_.visible = false;
  }
  [[nodiscard]] bool IsShown() const override { return state_.visible; }
  [[nodiscard]] bool IsPartShown(TVisualsPart control) const override { return state_.Shown(control); }

  [[nodiscard]] const FakeWindowState& State() const noexcept { return state_; }
  [[nodiscard]] int Serial() const noexcept { return serial_; }
  // What a user can do without the component: drag the window, or hide a part of it.
  void MoveByUser(int left, int top) {
    state_.left = left;
    state_.top = top;
  }
  void HidePart(TVisualsPart control) { state_.shown[control] = false; }
  void MinimiseByUser() { state_.minimised = true; }

  // A user can click a button only on a visible window, while the button is shown and enabled.
  [[nodiscard]] bool CanClick(TVisualsButton button) const {
    return state_.visible && state_.Shown(PartOf(button)) && state_.Enabled(button);
  }
  void Click(TVisualsButton button) {
    Note(std::string("click ") + Name(button));
    switch (button) {
      case TVisualsButton::btnclose:
        btncloseClick(*this);
        break;
      case TVisualsButton::btnpause:
        btnpauseClick(*this);
        break;
      case TVisualsButton::btnResume:
        btnResumeClick(*this);
        break;
      case TVisualsButton::btnstep:
        btnstepClick(*this);
        break;
      case TVisualsButton::btnReplay:
        btnReplayClick(*this);
        break;
    }
  }

  // The window in use, or null.
  static FakeWindow* Current() { return dynamic_cast<FakeWindow*>(VisualsForm); }
  static std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
  }
  static void Note(std::string entry) { Journal().push_back(std::move(entry)); }
  static Counters& Stats() {
    static Counters counters;
    return counters;
  }
  // Windows not yet destroyed, in order of creation.
  static std::vector<FakeWindow*>& Live() {
    static std::vector<FakeWindow*> live;
    return live;
  }
  static void ResetRecords() {
    Journal().clear();
    Stats() = {};
  }
  static void DeleteLeftovers() {
    while (!Live().empty())
      delete Live().back();  // removes itself from its owner and from Live()
  }

 private:
  FakeWindowState state_;
  int serial_;
};

// Thrown when a run blocks for a message that no script provides.
struct NoScriptedMessage : std::runtime_error {
  NoScriptedMessage() : std::runtime_error("a run waits for a message, but none is scripted") {}
};

// A message pump with a queue of scripted messages. ProcessMessages dispatches everything queued, including
// what the dispatched messages post; WaitAndProcessMessages dispatches the next message. A blocking wait
// that finds the queue empty asks whenIdle for messages first, and fails the test when there are none.
class ScriptedPump final : public TMessagePump {
 public:
  void Post(std::function<void()> message) { queue_.push_back(std::move(message)); }

  void ProcessMessages() override {
    while (!queue_.empty())
      DispatchNext();
  }
  void WaitAndProcessMessages() override {
    ++waits_;
    if (queue_.empty() && whenIdle) whenIdle();
    if (queue_.empty()) {
      ADD_FAILURE() << "a run blocks in a wait with no message scripted";
      throw NoScriptedMessage();
    }
    DispatchNext();
  }

  [[nodiscard]] std::size_t Pending() const noexcept { return queue_.size(); }
  [[nodiscard]] int Waits() const noexcept { return waits_; }

  // Posts messages for a blocking wait that finds nothing queued: what a user does while the run waits.
  std::function<void()> whenIdle;

 private:
  void DispatchNext() {
    std::function<void()> message = std::move(queue_.front());
    queue_.pop_front();
    message();
  }

  std::deque<std::function<void()>> queue_;
  int waits_ = 0;
};

// A message that clicks the button on the window in use when it is dispatched.
inline std::function<void()> ClickOn(TVisualsButton button) {
  return [button] {
    FakeWindow* window = FakeWindow::Current();
    if (window == nullptr) {
      ADD_FAILURE() << "click on " << Name(button) << " without a window in use";
      return;
    }
    if (!window->CanClick(button)) {
      ADD_FAILURE() << "click on " << Name(button) << ", which cannot be clicked now";
      return;
    }
    window->Click(button);
  };
}

}  // namespace quirn::test
