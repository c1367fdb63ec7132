// belumira_template_timing: a template load as the drawing thread runs it at
// a device rebuild (read, check, parse with MSXML, apply), for each hostile
// file of the size cap, beside the program's own template and a plain read
// of a file of the cap's size in the same run. Run by `make bench` under
// Wine; not a test. Prints one table of medians.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "hostile_templates.h"
#include "msxml_store_rig.h"

using namespace belumira;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MedianMs(int reps, const std::function<void()>& run, double* worst) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = Clock::now();
    run();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  *worst = t.back();
  return t[t.size() / 2];
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  {
    settingstest::MsxmlStoreRig rig;
    TemplateStore& store = rig.store;
    const fs::path folder = rig.MadeFolder();
    constexpr int kReps = 7;
    std::printf("template load on the rebuild path (read, check, MSXML parse, apply), median of %d, ms\n", kReps);
    std::printf("%-24s %9s %10s %10s  %s\n", "file", "bytes", "median", "worst", "outcome");
    double worst = 0;
    if (!store.SaveTemplate(u"own template")) return 2;
    const double own = MedianMs(
        kReps, [&] { store.LoadTemplate(u"own template", ColorKeyWait::Never); }, &worst);
    std::printf("%-24s %9s %10.2f %10.2f  %s (reference)\n", "own template", "", own, worst, "loaded");
    // A plain read of a file of the cap's size: what the disk and Wine cost.
    const fs::path plain = folder / "plain read.bin";
    std::ofstream(plain, std::ios::binary) << std::string(kMaxTemplateBytes, 'x');
    std::vector<char> buffer(kMaxTemplateBytes);
    const double read = MedianMs(
        kReps,
        [&] {
          std::ifstream in(plain, std::ios::binary);
          in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        },
        &worst);
    std::printf("%-24s %9zu %10.2f %10.2f  %s (reference)\n", "plain read of 1 MiB", kMaxTemplateBytes, read, worst,
                "read");
    fs::remove(plain);
    double slowest = 0;
    for (const settingstest::HostileTemplate& file : settingstest::HostileTemplates()) {
      const fs::path path = folder / (std::string(file.name) + ".qtp");
      std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
      bool loaded = false;
      const double ms = MedianMs(
          kReps, [&] { loaded = store.LoadTemplate(settingstest::AsciiName(file.name), ColorKeyWait::Never); }, &worst);
      slowest = std::max(slowest, worst);
      std::printf("%-24s %9zu %10.2f %10.2f  %s\n", file.name, file.bytes.size(), ms, worst,
                  loaded ? "loaded" : "refused");
      std::error_code ignored;
      fs::remove(path, ignored);
    }
    store.DeleteTemplate(u"own template");
    std::printf("slowest hostile load %.2f ms: %.1f x the own template, %.1f x the plain read\n", slowest,
                slowest / own, slowest / read);
  }
  CoUninitialize();
  return 0;
}
