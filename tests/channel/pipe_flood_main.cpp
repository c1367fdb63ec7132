// belumira_pipe_flood: what senders flooding the real pipe make the plug-in
// hold, one sender against four at once, alternated three times in one run.
// Each round, every sender sends 4 pictures of 12 MiB and 60 texts; nothing
// drains the queues, as when the host draws no frames. Prints, per round,
// the process's private memory at its peak over the round's start, the most
// picture bytes arriving at once and waiting, and the time. Run by
// `make bench` under Wine; not a test.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/ipc_channel.h"
#include "channel/picture_block.h"

using namespace belumira;

namespace {

std::wstring HereFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The process's committed private memory, region by region (Wine answers
// 0 for PrivateUsage).
double PrivateMiB() {
  std::uint64_t bytes = 0;
  MEMORY_BASIC_INFORMATION info{};
  for (auto* at = static_cast<std::uint8_t*>(nullptr); VirtualQuery(at, &info, sizeof info) == sizeof info;) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) bytes += info.RegionSize;
    auto* next = static_cast<std::uint8_t*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::wstring PictureFile() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"belumira_flood_picture.bin";
  std::vector<char> bytes(12u << 20, 'p');
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

struct Round {
  double peakMiB = 0, seconds = 0;
  std::uint64_t arriving = 0, waiting = 0;
  bool ok = true;
};

Round Flood(int senders, const std::wstring& file) {
  Round r;
  const double before = PrivateMiB();
  const auto start = std::chrono::steady_clock::now();
  {
    IPCChannel channel([] { return MakeWin32PipeServer(); }, Win32GlobalMemory());
    std::vector<PROCESS_INFORMATION> processes;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE quiet = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    for (int k = 0; k < senders; ++k) {
      std::wstring command = L"\"" + HereFolder() + L"belumira_sender.exe\" --wait 30000";
      for (int i = 0; i < 4; ++i) {
        command += L" picture \"" + file + L"\" 0 0 65536";
        for (int t = 0; t < 15; ++t) command += L" text t" + std::to_wstring(k) + L"_" + std::to_wstring(i * 15 + t);
      }
      STARTUPINFOW si{};
      si.cb = sizeof si;
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdOutput = quiet;
      si.hStdError = quiet;
      PROCESS_INFORMATION pi{};
      if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        r.ok = false;
        continue;
      }
      processes.push_back(pi);
    }
    for (bool running = true; running;) {
      running = false;
      for (const PROCESS_INFORMATION& pi : processes)
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) running = true;
      r.peakMiB = std::max(r.peakMiB, PrivateMiB() - before);
      r.waiting = std::max(r.waiting, channel.WaitingPictureBytes());
      Sleep(5);
    }
    for (const PROCESS_INFORMATION& pi : processes) {
      DWORD code = 1;
      GetExitCodeProcess(pi.hProcess, &code);
      if (code != 0) r.ok = false;
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    if (quiet != INVALID_HANDLE_VALUE) CloseHandle(quiet);
    r.arriving = channel.PeakArrivingPictureBytes();
    r.peakMiB = std::max(r.peakMiB, PrivateMiB() - before);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

}  // namespace

int main() {
  const std::wstring file = PictureFile();
  if (file.empty()) return 2;
  std::printf("pipe flood: 4 pictures of 12 MiB and 60 texts per sender, queues not drained\n");
  std::printf("%-10s %14s %16s %16s %9s\n", "senders", "private MiB", "arriving MiB", "waiting MiB", "seconds");
  std::vector<double> one, four;
  bool ok = true;
  for (int rep = 0; rep < 3; ++rep) {
    for (int senders : {1, 4}) {
      const Round r = Flood(senders, file);
      ok = ok && r.ok;
      (senders == 1 ? one : four).push_back(r.peakMiB);
      std::printf("%-10d %14.1f %16.1f %16.1f %9.2f%s\n", senders, r.peakMiB, r.arriving / 1048576.0,
                  r.waiting / 1048576.0, r.seconds, r.ok ? "" : "  (a sender failed)");
    }
  }
  std::sort(one.begin(), one.end());
  std::sort(four.begin(), four.end());
  std::printf("median peak private memory: one sender %.1f MiB, four %.1f MiB, ratio %.2f; bound 32 + 64 MiB\n", one[1],
              four[1], four[1] / one[1]);
  DeleteFileW(file.c_str());
  return ok ? 0 : 1;
}
