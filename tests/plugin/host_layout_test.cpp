// Calls every slot of the plug-in object through its vtable by index, with a
// slot table written from the host's binary layout rather than from our
// header, and checks the field offsets the host writes to.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/process_state.h"
#include "plugin_test_support.h"
#include "tools/host/host_layout.h"

using namespace belumira;
using namespace belumira::hostlayout;

namespace {

#if defined(_WIN32) && !defined(_WIN64)
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

// The host's view: a __stdcall function taking the object first.
using Slot0 = std::int32_t(HOST_CALL*)(void*);
using SlotPtr = std::int32_t(HOST_CALL*)(void*, void*);
using SlotInt = std::int32_t(HOST_CALL*)(void*, std::int32_t);
using SlotDraw = std::int32_t(HOST_CALL*)(void*, void*, void*);

template <typename Fn>
Fn SlotOf(void* object, int index) {
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[index]);
}

struct PluginUnderTest {
  plugintest::Rig rig;
  void* object = nullptr;
  PluginUnderTest() {
    // As the host holds it: a pointer to the video-effect interface.
    IVdjPluginVideoFx* fx = new SMSTicker(rig.Platform());
    object = fx;
  }
};

TEST(HostLayout, EverySlotByIndex) {
  PluginUnderTest p;
  p.rig.OpenLog("layout.log");
  void* o = p.object;
  EXPECT_EQ(SlotOf<Slot0>(o, kOnHostLoad)(o), 0);
  PluginInfo info{};
  EXPECT_EQ(SlotOf<SlotPtr>(o, kDescribePlugin)(o, &info), 0);
  EXPECT_STREQ(info.PluginName, "Belumira VDJPlugin v2.44");
  EXPECT_EQ(SlotOf<SlotInt>(o, kOnHostParameter)(o, 3), 0);
  void* window = nullptr;
  EXPECT_EQ(static_cast<std::uint32_t>(SlotOf<SlotPtr>(o, kProvideSettingsWindow)(o, &window)), 0x80004001u);
  EXPECT_EQ(SlotOf<Slot0>(o, kOnDXInit)(o), 0);
  EXPECT_EQ(SlotOf<Slot0>(o, kOnStartEffect)(o), 0);
  HostVertex quad[4] = {};
  EXPECT_EQ(SlotOf<SlotDraw>(o, kDrawFrame)(o, reinterpret_cast<void*>(0x42), quad), 0);
  EXPECT_EQ(p.rig.device->lastVertices, quad);
  EXPECT_EQ(SlotOf<Slot0>(o, kOnStopEffect)(o), 0);
  EXPECT_EQ(Process().g_runState, RunState::Stopped);
  EXPECT_EQ(SlotOf<Slot0>(o, kOnDXClose)(o), 0);
  EXPECT_EQ(Process().g_pDevice, nullptr);
  EXPECT_EQ(SlotOf<Slot0>(o, kReleasePlugin)(o), 0);
  const auto log = p.rig.LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Plugin closed");
}

TEST(HostLayout, SlotThreeIsTheDeletingDestructor) {
  PluginUnderTest p;
  p.rig.OpenLog("destructor.log");
  EXPECT_EQ(SlotOf<SlotInt>(p.object, kDestructor)(p.object, 1), 0);
  EXPECT_EQ(p.rig.LogMessages().back(), "Plugin closed");
}

#if defined(_WIN32) && !defined(_WIN64)
TEST(HostLayout, FieldOffsetsOn32BitWindows) {
  PluginUnderTest p;
  auto* bytes = static_cast<unsigned char*>(p.object);
  // The host writes the module handle and the device at their offsets.
  void* module = reinterpret_cast<void*>(0x10000000);
  void* device = reinterpret_cast<void*>(0x0BADF00D);
  std::memcpy(bytes + kFieldInstance, &module, 4);
  std::memcpy(bytes + kFieldDevice, &device, 4);
  auto* fx = static_cast<IVdjPluginVideoFx*>(p.object);
  EXPECT_EQ(fx->hInstance, module);
  EXPECT_EQ(static_cast<void*>(fx->D3DDevice), device);
  EXPECT_EQ(sizeof(IVdjPluginVideoFx), 40u);
  EXPECT_EQ(sizeof(PluginInfo), 20u);
  SlotOf<Slot0>(p.object, kReleasePlugin)(p.object);
}
#endif

TEST(HostLayout, Identifiers) {
  const unsigned char classBytes[16] = {0xFE, 0x80, 0x14, 0x2E, 0xF4, 0x4F, 0x39, 0x45,
                                        0x90, 0xB3, 0x64, 0x5F, 0x5D, 0x86, 0xF9, 0x3B};
  const unsigned char fxBytes[16] = {0x34, 0xE9, 0xD1, 0x9A, 0xCE, 0x31, 0xE8, 0x4B,
                                     0xB3, 0xEE, 0x1E, 0x1F, 0x1C, 0x94, 0x55, 0x10};
  static_assert(sizeof(HostGuid) == 16);
  EXPECT_EQ(std::memcmp(&kPluginClassId, classBytes, 16), 0);
  EXPECT_EQ(std::memcmp(&kVideoFxInterfaceId, fxBytes, 16), 0);
}

}  // namespace
