#pragma once
// The live objects a template reaches and a template store over them, real
// MSXML and the prefix's documents folder: the Windows template programs'
// set-up. The calling thread initialises COM before it saves or loads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "layers/capture_frame.h"
#include "layers/image_frame.h"
#include "layers/layer_platform_win32.h"
#include "settings/msxml_document_win32.h"
#include "settings/template_files.h"
#include "settings/template_store.h"
#include "ticker/ticker.h"

namespace belumira::settingstest {

struct MsxmlStoreRig {
  explicit MsxmlStoreRig(std::shared_ptr<TemplateFiles> templateFiles = MakeTemplateFilesWin32())
      : files(std::move(templateFiles)) {}

  // The store's folder, made when it is missing.
  std::filesystem::path MadeFolder() {
    const std::filesystem::path folder(reinterpret_cast<const wchar_t*>(store.TemplateFolder().c_str()));
    std::filesystem::create_directories(folder);
    return folder;
  }

  ImageFrame image{MakeWin32LayerPlatform()};
  Ticker ticker{[] { return 96; }};
  CaptureFrame camera;
  std::atomic<std::int32_t> inv{0};
  std::shared_ptr<TemplateFiles> files;
  TemplateStore store{files, [] { return MakeMsxmlDocument(); },
                      TemplateTargets{&image, &ticker, &camera, &inv, nullptr}};
};

// A template name of plain ASCII as the store takes it.
inline std::u16string AsciiName(const char* name) {
  return std::u16string(name, name + std::char_traits<char>::length(name));
}

}  // namespace belumira::settingstest
