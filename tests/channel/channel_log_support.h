#pragma once
// A log file of the test's own, read back as messages (with their value,
// without time and line).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"

namespace belumira::channeltest {

class TestLog {
 public:
  TestLog() {
    LogClose();
    // The log appends when reopened in a process, and other checkouts run
    // the same tests in the same folder: a fresh file each time.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_path = ::testing::TempDir() + std::to_string(stamp) + "_channel_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(m_path.c_str());
    LogOpenPath(m_path.c_str());
  }
  ~TestLog() {
    LogClose();
    std::remove(m_path.c_str());
  }
  TestLog(const TestLog&) = delete;
  TestLog& operator=(const TestLog&) = delete;

  std::vector<std::string> Messages() const {
    std::ifstream in(m_path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("), ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }
  long Count(const std::string& message) const {
    const auto all = Messages();
    return static_cast<long>(std::count(all.begin(), all.end(), message));
  }
  long CountStartingWith(const std::string& prefix) const {
    const auto all = Messages();
    return static_cast<long>(
        std::count_if(all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
  }

 private:
  std::string m_path;
};

}  // namespace belumira::channeltest
