#pragma once
// The pages, built into the program from tools/web/page/ (and the system's
// QR code script) at build time.
#include <cstddef>

namespace belumira {

struct PageAsset {
  const char* path;  // "/operator.js"
  const char* contentType;
  const unsigned char* data;
  std::size_t size;
};

extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

}  // namespace belumira
