// SPDX-License-Identifier: MIT
// ShortString, TStringList, TComponent and the Application pump.
#include <gtest/gtest.h>

#include <string>

#include "platform/application.h"
#include "platform/component_base.h"
#include "platform/short_string.h"
#include "platform/string_list.h"

namespace quirn {
namespace {

// Checks the platform types through their public calls: strings that stop at 255 characters, a
// list of such strings, components that own others, and the message pump behind the global
// Application. Each string or list test builds its own objects, while the component tests read
// destruction order from a log that their components share. The Application tests work on one
// global object, so a pump installed there has to be taken out again.
TEST(ShortString, AssignmentAndConcatenationKeepFirst255) {
  ShortString s(std::string(300, 'a'));
  EXPECT_EQ(s.size(), 255u);
  s = "abc";
  // Only 252 of the 300 characters fit after the three already there.
  s += std::string(300, 'b');
  EXPECT_EQ(s.str(), "abc" + std::string(252, 'b'));
  // 1 + 254 characters already make 255, so "zz" is dropped whole and index 254 holds the last
  // 'y'.
  ShortString t = ShortString("x") + std::string(254, 'y') + "zz";
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t[254], 'y');
  t.push_back('!');
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t[254], 'y');
}

TEST(ShortString, HoldsAnyByteAndCompares) {
  std::string bytes;
  // Stops at code 254, which gives exactly 255 characters, the NUL at the front included.
  for (int code = 0; code < 255; ++code)
    bytes.push_back(static_cast<char>(code));
  ShortString s(bytes);
  EXPECT_EQ(s.view(), bytes);
  ShortString copy = s;
  EXPECT_EQ(copy, s);
  // As a signed char, 0xE9 would be -23 and sort before 'a' (97).
  EXPECT_LT(ShortString("a"), ShortString("\xe9"));  // compares as unsigned codes
  s.assign(s.view().substr(10));                     // overlapping source
  EXPECT_EQ(s.view(), std::string_view(bytes).substr(10));
}

TEST(StringList, KeepsOrderAndDuplicatesAndReusesStorage) {
  TStringList list;
  list.Add("b");
  list.Add("a");
  list.Add("b");
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Get(0), "b");
  EXPECT_EQ(list.Get(1), "a");
  EXPECT_EQ(list.Get(2), "b");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  list.Add(std::string(256, 'z'));
  EXPECT_EQ(list.Get(0), std::string(255, 'z'));
  const char* storage = list.Get(0).data();
  list.Clear();
  list.Add(std::string(255, 'y'));  // refilling as much as before reuses the storage
  // Both sides are const char*, so this compares addresses, not text.
  EXPECT_EQ(list.Get(0).data(), storage);
}

TEST(StringList, EntriesSurviveTheStorageGrowing) {
  TStringList list;
  for (int i = 0; i < 1000; ++i)
    list.Add(std::to_string(i) + std::string(200, 'x'));
  // Stops the test here on a wrong count, before Get(999) relies on it.
  ASSERT_EQ(list.Count(), 1000u);
  EXPECT_EQ(list.Get(0), "0" + std::string(200, 'x'));
  EXPECT_EQ(list.Get(999), "999" + std::string(200, 'x'));
}

class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, std::string& log, char name) : TComponent(owner), log_(log), name_(name) {}
  // Runs before the base class destructor, so an owner's letter precedes those of components
  // destroyed there.
  ~Tracked() override { log_ += name_; }

 private:
  std::string& log_;
  char name_;
};

TEST(Component, OwnerDestroysOwnedInReverseOrder) {
  std::string log;
  auto* owner = new Tracked(nullptr, log, 'O');
  new Tracked(owner, log, 'a');
  auto* b = new Tracked(owner, log, 'b');
  // Owned by b, so it does not add to the owner's count of 2.
  new Tracked(b, log, 'c');
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete owner;
  EXPECT_EQ(log, "Obca");  // each logs before its own components go, the newest first
}

TEST(Component, DestroyedComponentLeavesItsOwner) {
  std::string log;
  // Declared after the log, since its destructor still writes to it at the end of the test.
  Tracked owner(nullptr, log, 'O');
  delete new Tracked(&owner, log, 'a');
  EXPECT_EQ(owner.ComponentCount(), 0);
}

class CountingPump : public TMessagePump {
 public:
  void ProcessMessages() override { ++processed; }
  void WaitAndProcessMessages() override { ++waited; }
  int processed = 0;
  int waited = 0;
};

TEST(Application, ForwardsToTheInstalledPumpOnly) {
  Application.ProcessMessages();  // no pump: nothing happens
  CountingPump pump;
  Application.InstallPump(&pump);
  Application.ProcessMessages();
  Application.WaitAndProcessMessages();
  // The pump is a local, so Application must let go of it before the test returns.
  Application.InstallPump(nullptr);
  Application.ProcessMessages();
  EXPECT_EQ(pump.processed, 1);
  EXPECT_EQ(pump.waited, 1);
}

TEST(Application, ExeNameIsThisProgram) {
  std::string name = Application.ExeName();
  EXPECT_NE(name.find("quirn_platform_tests"), std::string::npos) << name;
  EXPECT_EQ(name.front(), '/');
}

}  // namespace
}  // namespace quirn
