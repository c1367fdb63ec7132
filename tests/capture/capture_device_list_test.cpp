// The device list built over a fake enumeration: which devices are kept, at
// which positions, and what each step's failure does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/plugin_error.h"
#include "capture/capture_device_list.h"
#include "capture/capture_device_set.h"

namespace {

using namespace belumira;

using belumira::CaptureDevice;
using belumira::CaptureDeviceList;
using belumira::CaptureEnumeration;

// Tests the building of the camera list over a scripted enumeration, then the CaptureDeviceSet
// that builds it when first needed. A FakeMoniker tells how one device behaves, and
// FakeEnumeration steps through them, answers for the current one and counts opens, closes and
// devices made. A device that does not bind, has no name or raises is left out, and the rest close
// up. The set gets a factory for enumerations, so a test can count its listings and see whether
// one is reused, tried again or left to finish late.
struct FakeMoniker {
  bool binds = true;
  bool named = true;
  std::u16string name;
  const char* raises = nullptr;  // MakeDevice raises this text
};

// Carries the name into the device itself, so a test can tell that Entry(i) and Name(i) speak of
// the same camera.
struct Tagged : CaptureDevice {
  explicit Tagged(std::u16string n) : name(std::move(n)) {}
  std::u16string name;
};

class FakeEnumeration : public CaptureEnumeration {
 public:
  explicit FakeEnumeration(std::vector<FakeMoniker> monikers, bool opens = true)
      : m_monikers(std::move(monikers)), m_opens(opens) {}
  Opened Open() override {
    ++opens;
    // Failed and empty are different answers: a failed open leaves the old list and is tried again
    // at the next need, while an empty one is a result and is kept.
    if (!m_opens) return Opened::kFailed;
    return m_monikers.empty() ? Opened::kEmpty : Opened::kDevices;
  }
  bool NextMoniker() override {
    // With two monikers the first call makes m_next 1 and Current() gives item 0; the third makes
    // it 3 and ends the walk.
    ++m_next;
    return m_next <= static_cast<int>(m_monikers.size());
  }
  bool BindFilter() override {
    if (duringBind) duringBind();
    return Current().binds;
  }
  bool ReadFriendlyName(std::u16string& name) override {
    if (!Current().named) return false;
    name = Current().name;
    return true;
  }
  std::unique_ptr<CaptureDevice> MakeDevice() override {
    // Counted before the throw, so made includes the attempts that raise.
    ++made;
    if (Current().raises != nullptr) throw PluginError(Current().raises);
    return std::make_unique<Tagged>(Current().name);
  }
  void Close() override { ++closes; }
  ThreadScope CallScope() const override { return {}; }
  void PinCode() override { ++*pins; }

  int opens = 0, closes = 0, made = 0;
  // Runs inside every bind (on the listing's thread): a driver taking its time.
  std::function<void()> duringBind;
  // Shared, so a test can read the count while the enumeration belongs to the listing.
  std::shared_ptr<std::atomic<int>> pins = std::make_shared<std::atomic<int>>(0);

 private:
  // Asked before the first NextMoniker, the index is -1 cast to a huge size_t, and at() throws
  // instead of reading out of bounds.
  const FakeMoniker& Current() const { return m_monikers.at(static_cast<std::size_t>(m_next - 1)); }
  std::vector<FakeMoniker> m_monikers;
  bool m_opens;
  int m_next = 0;
};

struct ListCase {
  const char* name;
  std::vector<FakeMoniker> monikers;
  std::vector<std::u16string> expected;  // names at positions 0, 1, ...
};

class DeviceListTable : public testing::TestWithParam<ListCase> {};

TEST_P(DeviceListTable, KeepsTheUsableDevicesAtContiguousPositions) {
  const ListCase& c = GetParam();
  FakeEnumeration enumeration(c.monikers);
  CaptureDeviceList list;
  // A walk that ends with no usable device answers kNone even when there were monikers, as in
  // allLeftOut.
  EXPECT_EQ(list.Build(enumeration),
            c.expected.empty() ? CaptureDeviceList::Built::kNone : CaptureDeviceList::Built::kFound);
  ASSERT_EQ(list.Count(), static_cast<std::int32_t>(c.expected.size()));
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Name(i).name, c.expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(list.Name(i).index, i);
    EXPECT_EQ(static_cast<Tagged&>(list.Entry(i)).name, c.expected[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(list.Entry(i).inUse);
  }
  // Closed exactly once, also when a device raised on the way.
  EXPECT_EQ(enumeration.closes, 1);
}

// Positions follow the devices kept, not the monikers: in secondWithoutName, C is the third
// moniker but sits at position 1. Equal names are not merged; sameNameTwice keeps both, told apart
// by position.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceListTable,
    testing::Values(
        ListCase{"none", {}, {}},
        ListCase{"secondWithoutName", {{true, true, u"A"}, {true, false, u"B"}, {true, true, u"C"}}, {u"A", u"C"}},
        ListCase{"sameNameTwice", {{true, true, u"Cam"}, {true, true, u"Cam"}}, {u"Cam", u"Cam"}},
        ListCase{"filterDoesNotBind", {{false, true, u"A"}, {true, true, u"B"}}, {u"B"}},
        ListCase{"initFilterRaises", {{true, true, u"A", "Filter::InitFilter"}, {true, true, u"B"}}, {u"B"}},
        ListCase{"pinInfoRaises",
                 {{true, true, u"A"}, {true, true, u"B", "IPin::QueryPinInfo"}, {true, true, u"C"}},
                 {u"A", u"C"}},
        ListCase{"allLeftOut", {{true, false, u""}, {true, true, u"X", "Filter::InitFilter"}}, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(DeviceList, ALongNameIsCutTo256Characters) {
  const std::u16string longName(300, u'x');
  FakeEnumeration enumeration({{true, true, longName}});
  CaptureDeviceList list;
  ASSERT_EQ(list.Build(enumeration), CaptureDeviceList::Built::kFound);
  EXPECT_EQ(list.Name(0).name, std::u16string(256, u'x'));
}

TEST(DeviceList, NoEnumeratorLeavesTheListAsItWas) {
  CaptureDeviceList list;
  FakeEnumeration first({{true, true, u"A"}});
  ASSERT_EQ(list.Build(first), CaptureDeviceList::Built::kFound);
  FakeEnumeration broken({{true, true, u"B"}}, false);
  EXPECT_EQ(list.Build(broken), CaptureDeviceList::Built::kFailed);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Name(0).name, u"A");
  // No device is made after a failed open, but the enumeration is still closed.
  EXPECT_EQ(broken.made, 0);
  EXPECT_EQ(broken.closes, 1);
}

TEST(DeviceSet, BuildsAtTheFirstNeedOnlyOnceAndOpensNothingOutOfRange) {
  int enumerations = 0;
  belumira::CaptureDeviceSet set(
      [&] {
        ++enumerations;
        return std::make_unique<FakeEnumeration>(std::vector<FakeMoniker>{{true, true, u"A"}});
      },
      [](CaptureDevice&) { return std::unique_ptr<belumira::CaptureGraph>(); });
  EXPECT_EQ(enumerations, 0);  // nothing at construction (the DLL's load)
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(enumerations, 1);
  ASSERT_EQ(set.Names().size(), 1u);
  EXPECT_EQ(set.Open(-1, false, false, {}), nullptr);
  EXPECT_EQ(set.Open(1, false, false, {}), nullptr);
}

// A first need that cannot reach the system's enumerator (no COM on that
// thread) is not the list for ever: the next need tries again, and the
// failure is logged once. A list that was made, even empty, is kept.
TEST(DeviceSet, AFailedFirstListingIsTriedAgainAtTheNextNeed) {
  const std::string logPath = ::testing::TempDir() + "device_set_retry.log";
  // A file left by an earlier run could hold the line already and spoil the count below.
  std::remove(logPath.c_str());
  LogOpenPath(logPath.c_str());
  int enumerations = 0;
  belumira::CaptureDeviceSet set(
      [&] {
        ++enumerations;
        // Twice the enumerator cannot be had, then it lists one device.
        return std::make_unique<FakeEnumeration>(std::vector<FakeMoniker>{{true, true, u"A"}}, enumerations > 2);
      },
      [](CaptureDevice&) { return std::unique_ptr<belumira::CaptureGraph>(); });
  // Count and Names are both needs, so the two failed attempts come one from each; the third need
  // lists A and the fourth reuses that list.
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(set.Names().size(), 0u);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(enumerations, 3);
  // Closed before the file is read back, so the log is complete.
  LogClose();
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  const std::string line = "Capture devices could not be listed, tried again at the next need";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
}

TEST(DeviceSet, AnEmptyListIsKept) {
  int enumerations = 0;
  belumira::CaptureDeviceSet set(
      [&] {
        ++enumerations;
        return std::make_unique<FakeEnumeration>(std::vector<FakeMoniker>{});
      },
      [](CaptureDevice&) { return std::unique_ptr<belumira::CaptureGraph>(); });
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(enumerations, 1);
}

TEST(DeviceSet, OneSetPerProcessWhileAnyoneHoldsIt) {
  auto none = [] { return std::unique_ptr<CaptureEnumeration>(); };
  auto noGraph = [](CaptureDevice&) { return std::unique_ptr<belumira::CaptureGraph>(); };
  auto a = belumira::AcquireCaptureDevices(none, noGraph);
  auto b = belumira::AcquireCaptureDevices(none, noGraph);
  EXPECT_EQ(a, b);
  // A weak pointer watches the set without keeping it alive.
  std::weak_ptr<belumira::CaptureDeviceSet> gone = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(gone.expired());  // destroyed with its last holder
}

// A device whose filter does not bind in time (a driver that hangs): the
// need returns at the listing's deadline with no devices, and a later need,
// once the listing is done, finds its list.
TEST(DeviceSet, AListingThatDoesNotReturnInTimeIsLeftToFinishAndTakenLater) {
  std::promise<void> let;
  // Once set, a shared future stays ready for every waiter, so after the first bind is let go the
  // second passes at once.
  std::shared_future<void> answer = let.get_future().share();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  auto pins = std::make_shared<std::atomic<int>>(0);
  int enumerations = 0;
  auto set = std::make_unique<belumira::CaptureDeviceSet>(
      [&] {
        ++enumerations;
        auto e = std::make_unique<FakeEnumeration>(std::vector<FakeMoniker>{{true, true, u"A"}, {true, true, u"B"}});
        // Captured as copies, because the listing may outlast the need that began it.
        e->duringBind = [entered, answer] {
          *entered = true;
          answer.wait();
        };
        e->pins = pins;
        return e;
      },
      [](CaptureDevice&) { return std::unique_ptr<belumira::CaptureGraph>(); });
  set->SetListWait(std::chrono::milliseconds(50));
  // On another thread, so that a Count() that does not return fails the test after 20 seconds
  // instead of hanging it.
  auto first = std::async(std::launch::async, [&] { return set->Count(); });
  const bool returned = first.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The destructor of a std::async future waits for its task, so leaving the test with Count()
  // still blocked would hang here.
  if (!returned) let.set_value();  // so the test ends either way
  ASSERT_TRUE(returned) << "the need waited for the driver";
  EXPECT_EQ(first.get(), 0);
  EXPECT_TRUE(*entered);
  EXPECT_EQ(pins->load(), 1);
  EXPECT_EQ(set->Count(), 0);  // still binding: no second listing
  EXPECT_EQ(enumerations, 1);

  // Both binds now go through; the loop below keeps asking until the late list is taken over.
  let.set_value();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (set->Count() != 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(set->Count(), 2);
  ASSERT_EQ(set->Names().size(), 2u);
  EXPECT_EQ(set->Names()[1].name, u"B");
  // Still one: the list came from the listing that was late, not from a new one.
  EXPECT_EQ(enumerations, 1);
}

}  // namespace
