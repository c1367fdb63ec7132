#pragma once
// A fresh file name in the test's temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace belumira::testsupport {

// Unique per call (a steady-clock stamp in the name); any file of that name
// is removed first.
inline std::string UniqueTempPath(const std::string& name) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string path = ::testing::TempDir() + std::to_string(stamp) + "_" + name;
  std::remove(path.c_str());
  return path;
}

}  // namespace belumira::testsupport
