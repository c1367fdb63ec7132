#include "tools/host/watchdog.h"

#include <windows.h>

#include <cstdio>

namespace belumira {

namespace {
// winedbg shows only the Windows side of a thread inside a Unix library
// (Mesa, libX11). When scripts/wine-run.sh watches (BELUMIRA_NATIVE_STACKS: a
// Unix folder), it answers a request file with gdb's stacks of this process
// and of the X server, taken before winedbg attaches (one tracer at a time).
void WriteNativeStacks(const std::wstring& path) {
  wchar_t unixFolder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"BELUMIRA_NATIVE_STACKS", unixFolder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring folder = L"Z:" + std::wstring(unixFolder, length);
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  const std::wstring done = folder + L"\\done";
  HANDLE request = CreateFileW((folder + L"\\request").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (request == INVALID_HANDLE_VALUE) return;
  CloseHandle(request);
  // gdb takes a few seconds a process; a watcher that is gone costs 60 s.
  for (int waited = 0; waited < 600 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++waited)
    Sleep(100);
  std::wstring nativePath = path;
  const size_t dot = nativePath.rfind(L'.');
  nativePath.insert(dot == std::wstring::npos ? nativePath.size() : dot, L"-native");
  if (CopyFileW((folder + L"\\stacks.txt").c_str(), nativePath.c_str(), FALSE))
    std::printf("  native stacks (gdb): %ls\n", nativePath.c_str());
}

// winedbg attaches to this process, prints "bt all" (every thread's stack,
// with our functions' names from the binaries' debug information) into the
// file and detaches. There is no winedbg on Windows: nothing is written.
void WriteStacks(const std::wstring& path) {
  WriteNativeStacks(path);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::wstring command = L"winedbg.exe --command \"bt all\" " + std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                     &process)) {
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    std::printf("  every thread's stack%s: %ls\n", waited == WAIT_OBJECT_0 ? "" : " (debugger did not finish)",
                path.c_str());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(file);
}
}  // namespace

Watchdog::Watchdog() : m_thread([this] { Run(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_quit = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void Watchdog::Arm(const std::string& what, double seconds) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = true;
    m_what = what;
    m_seconds = seconds;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  }
  m_changed.notify_all();
}

void Watchdog::SetStackFile(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stackFile = path;
}

void Watchdog::Disarm() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_armed = false;
}

void Watchdog::Run() {
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_quit) {
    if (!m_armed) {
      m_changed.wait(guard);
      continue;
    }
    if (m_changed.wait_until(guard, m_deadline) == std::cv_status::timeout && m_armed &&
        std::chrono::steady_clock::now() >= m_deadline) {
      std::printf("FAILED %s: did not finish within %.0f s; ending the harness\n", m_what.c_str(), m_seconds);
      std::fflush(stdout);
      if (!m_stackFile.empty()) WriteStacks(m_stackFile);
      std::fflush(stdout);
      // Not ExitProcess: the stuck thread may hold the loader lock, and the
      // plug-in's detach handler would then wait for ever.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

}  // namespace belumira
