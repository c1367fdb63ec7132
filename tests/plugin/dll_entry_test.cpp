// Loads the built plug-in as the host does and checks the factory's answers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "base/vdj_plugin_interface.h"

namespace {

// Loads the DLL and looks up its factory around each test, so m_factory and whatever it makes can
// be used only until TearDown releases the library.
class PluginLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build copies the DLL beside this program.
    m_module = LoadLibraryW(L"BelumiraPlugin.dll");
    ASSERT_NE(m_module, nullptr) << GetLastError();
    // Through void(*)(): the one cast between function types g++ accepts quietly.
    m_factory = reinterpret_cast<DllGetClassObjectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, "DllGetClassObject")));
    ASSERT_NE(m_factory, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown even when a fatal failure in SetUp has skipped the test body, so the
    // module can be null here.
    if (m_module) FreeLibrary(m_module);
  }
  HMODULE m_module = nullptr;
  DllGetClassObjectFn m_factory = nullptr;
};

TEST_F(PluginLibrary, AnyDifferingIdentifierByteIsRefused) {
  // A non-null marker, so a refusal that wrote null to the out pointer would fail as well.
  void* const untouched = reinterpret_cast<void*>(0x5A5A5A5A);
  for (int which = 0; which < 2; ++which) {
    for (int byte = 0; byte < 16; ++byte) {
      // Fresh copies on each pass keep exactly one byte of one identifier wrong: 16 calls per
      // identifier, 32 in all.
      HostGuid classId = kPluginClassId;
      HostGuid interfaceId = kVideoFxInterfaceId;
      auto* bytes = reinterpret_cast<unsigned char*>(which == 0 ? &classId : &interfaceId);
      bytes[byte] ^= 0x01;
      void* object = untouched;
      EXPECT_EQ(static_cast<std::uint32_t>(m_factory(classId, interfaceId, &object)), 0x80040111u)
          << (which == 0 ? "class" : "interface") << " byte " << byte;
      EXPECT_EQ(object, untouched);
    }
  }
}

TEST_F(PluginLibrary, RightIdentifiersGiveAWorkingObject) {
  void* object = nullptr;
  ASSERT_EQ(m_factory(kPluginClassId, kVideoFxInterfaceId, &object), 0);
  ASSERT_NE(object, nullptr);
  auto* plugin = static_cast<IVdjPluginVideoFx*>(object);
  plugin->hInstance = m_module;
  PluginInfo info{};
  ASSERT_EQ(plugin->DescribePlugin(&info), 0);
  EXPECT_STREQ(info.PluginName, "Belumira VDJPlugin v2.44");
  ASSERT_NE(info.Bitmap, nullptr);
  BITMAP bitmap{};
  ASSERT_NE(GetObjectW(static_cast<HBITMAP>(info.Bitmap), sizeof bitmap, &bitmap), 0);
  EXPECT_EQ(bitmap.bmWidth, 64);
  EXPECT_EQ(bitmap.bmHeight, 64);
  // The object's code lives in the DLL, so the object goes before TearDown frees the library.
  EXPECT_EQ(plugin->ReleasePlugin(), 0);
}

TEST_F(PluginLibrary, ExportsOnlyTheFactoryUndecorated) {
  // A module handle is the address the image is mapped at, so the headers' relative addresses are
  // added to it.
  auto* base = reinterpret_cast<const unsigned char*>(m_module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  ASSERT_EQ(exports->NumberOfNames, 1u);
  // Counted apart from the names, because a function exported by ordinal alone has no name.
  EXPECT_EQ(exports->NumberOfFunctions, 1u);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // names[0] is itself a relative address; a decorated stdcall name such as _DllGetClassObject@12
  // would fail here.
  EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "DllGetClassObject");
}

}  // namespace
