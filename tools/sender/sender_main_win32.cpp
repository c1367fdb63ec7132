// belumira_sender: sends texts, delete and clear requests, window attach and
// detach requests and pictures to the plug-in over its pipe.
//
//   belumira_sender [--pipe NAME] [--wait MS] COMMAND...
//   belumira_sender --version         prints "belumira_sender VERSION"
//     text TEXT                       show TEXT (UTF-8 on the wire, 510 bytes at most)
//     delete TEXT                     remove TEXT from the screen and the queue
//     clear                           remove every text
//     attach HANDLE                   show the window HANDLE (decimal or 0x...) on the movie layer
//     detach                          stop showing it
//     picture FILE [W H [CHUNK]]      show the picture FILE, loaded at W x H (0: its own
//                                     size), its data sent in messages of CHUNK bytes
//     pause MS                        wait before the next command
//     partial-picture FILE BYTES      send only the first BYTES of FILE's data and hang
//                                     up (to see the plug-in drop it); must come last
//
// Exit codes: 0 sent, 2 bad command line or file, 3 no pipe (effect not running),
// 4 pipe busy until the wait ran out, 5 the pipe broke while sending.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "belumira_version.h"
#include "channel/wire_encoder.h"
#include "channel/wire_format.h"
#include "tools/pipe/pipe_client_win32.h"
#include "tools/pipe/pipe_writer.h"

using namespace belumira;

namespace {

enum Exit { kSent = 0, kUsage = 2, kNoPipe = 3, kBusy = 4, kBroken = 5 };

struct Step {
  enum Kind { Text, Delete, Clear, Attach, Detach, Picture, Pause, PartialPicture } kind;
  std::string text;                // UTF-8
  std::vector<std::uint8_t> data;  // picture file
  std::uint32_t a = 0, b = 0;      // attach: handle; picture: width, height; pause: ms; partial: bytes
  std::uint32_t chunk = 65536;
  explicit Step(Kind k) : kind(k) {}
};

int Fail(int code, const std::wstring& message) {
  std::fwprintf(stderr, L"belumira_sender: %ls\n", message.c_str());
  return code;
}

bool ToUtf8(const std::wstring& w, std::string& out) {
  out.clear();
  if (w.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr) == n;
}

bool ParseNumber(const std::wstring& s, std::uint32_t& value) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const unsigned long long v = std::wcstoull(s.c_str(), &end, 0);
  if (*end != 0 || errno != 0 || v > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

bool IsNumber(const std::wstring& s) {
  std::uint32_t v;
  return ParseNumber(s, v);
}

bool ReadFileBytes(const std::wstring& path, std::vector<std::uint8_t>& out) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  out.clear();
  std::uint8_t buf[65536];
  std::size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
    if (out.size() > kMaxPictureBytesOnWire) {
      ok = false;
      break;
    }
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Returns 0 and fills `steps`, or an exit code after a message.
int Parse(int argc, wchar_t** argv, std::wstring& pipe, DWORD& waitMs, std::vector<Step>& steps) {
  int i = 1;
  auto need = [&](int count) { return i + count < argc; };
  for (; i < argc; ++i) {
    const std::wstring a = argv[i];
    std::uint32_t v = 0;
    if (a == L"--pipe" && need(1)) {
      pipe = argv[++i];
    } else if (a == L"--wait" && need(1) && ParseNumber(argv[i + 1], v)) {
      waitMs = v;
      ++i;
    } else if ((a == L"text" || a == L"delete") && need(1)) {
      Step s{a == L"text" ? Step::Text : Step::Delete};
      if (!ToUtf8(argv[++i], s.text)) return Fail(kUsage, std::wstring(L"text is not valid Unicode: ") + argv[i]);
      if (s.text.size() > WireEncoder::kMaxText) return Fail(kUsage, L"text longer than 510 bytes of UTF-8");
      steps.push_back(std::move(s));
    } else if (a == L"clear") {
      steps.push_back(Step{Step::Clear});
    } else if (a == L"detach") {
      steps.push_back(Step{Step::Detach});
    } else if (a == L"attach" && need(1)) {
      Step s{Step::Attach};
      if (!ParseNumber(argv[++i], s.a)) return Fail(kUsage, std::wstring(L"not a window handle: ") + argv[i]);
      steps.push_back(std::move(s));
    } else if (a == L"pause" && need(1)) {
      Step s{Step::Pause};
      if (!ParseNumber(argv[++i], s.a)) return Fail(kUsage, std::wstring(L"not a time in ms: ") + argv[i]);
      steps.push_back(std::move(s));
    } else if (a == L"picture" && need(1)) {
      Step s{Step::Picture};
      const std::wstring file = argv[++i];
      if (!ReadFileBytes(file, s.data)) return Fail(kUsage, L"cannot read picture file, or it is over 32 MiB: " + file);
      if (need(2) && IsNumber(argv[i + 1]) && IsNumber(argv[i + 2])) {
        ParseNumber(argv[++i], s.a);
        ParseNumber(argv[++i], s.b);
        if (need(1) && IsNumber(argv[i + 1])) {
          ParseNumber(argv[++i], s.chunk);
          if (s.chunk == 0) return Fail(kUsage, L"the chunk size must be above 0");
        }
      }
      steps.push_back(std::move(s));
    } else if (a == L"partial-picture" && need(2)) {
      Step s{Step::PartialPicture};
      const std::wstring file = argv[++i];
      if (!ReadFileBytes(file, s.data)) return Fail(kUsage, L"cannot read picture file, or it is over 32 MiB: " + file);
      if (!ParseNumber(argv[++i], s.a) || s.a >= s.data.size())
        return Fail(kUsage, std::wstring(L"partial-picture needs fewer bytes than the file has: ") + argv[i]);
      steps.push_back(std::move(s));
      if (i + 1 < argc) return Fail(kUsage, L"partial-picture must be the last command");
    } else {
      return Fail(kUsage, L"unknown command or missing argument: " + a + L" (see the head of sender_main_win32.cpp)");
    }
  }
  if (steps.empty())
    return Fail(kUsage, L"nothing to send; commands: text delete clear attach detach picture pause partial-picture");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring pipeName = L"\\\\.\\pipe\\belumira";
  DWORD waitMs = 5000;
  std::vector<Step> steps;
  if (argc == 2 && std::wcscmp(argv[1], L"--version") == 0) {
    std::printf("belumira_sender %s\n", BELUMIRA_VERSION);
    return kSent;
  }
  if (int code = Parse(argc, argv, pipeName, waitMs, steps); code != 0) return code;

  wire::KeyBlock key;
  if (!belumira::RandomBytes(key.data(), key.size())) return Fail(kUsage, L"no random key from the system");

  belumira::PipeClientWin32 pipe(pipeName);
  switch (pipe.Open(waitMs)) {
    case PipeClient::OpenResult::Connected:
      break;
    case PipeClient::OpenResult::NotFound:
      return Fail(kNoPipe, L"pipe " + pipeName + L" not found: is the Belumira effect running?");
    case PipeClient::OpenResult::Busy:
      return Fail(kBusy, L"pipe " + pipeName + L" still busy after " + std::to_wstring(waitMs) + L" ms");
    case PipeClient::OpenResult::Failed:
      return Fail(kNoPipe, L"cannot open pipe " + pipeName + L" (error " + std::to_wstring(pipe.LastError()) + L")");
  }

  belumira::PipeWriter writer(pipe, key);
  if (!writer.KeyBlock())
    return Fail(kBroken, L"pipe " + pipeName + L" broke (error " + std::to_wstring(pipe.LastError()) + L")");
  int sent = 0;
  for (const Step& s : steps) {
    bool ok = true;
    switch (s.kind) {
      case Step::Text:
        ok = writer.Text(s.text);
        break;
      case Step::Delete:
        ok = writer.DeleteText(s.text);
        break;
      case Step::Clear:
        ok = writer.Clear();
        break;
      case Step::Attach:
        ok = writer.Attach(s.a);
        break;
      case Step::Detach:
        ok = writer.Detach();
        break;
      case Step::Pause:
        Sleep(s.a);
        continue;
      case Step::Picture:
        ok = writer.Picture(s.a, s.b, s.data.data(), s.data.size(), s.chunk);
        break;
      case Step::PartialPicture:
        ok = writer.PartialPicture(s.data.data(), s.data.size(), s.a);
        break;
    }
    if (!ok)
      return Fail(kBroken,
                  L"pipe " + pipeName + L" broke while sending (error " + std::to_wstring(pipe.LastError()) + L")");
    ++sent;
  }
  pipe.Finish();
  std::wprintf(L"belumira_sender: %d message(s) sent\n", sent);
  return kSent;
}
