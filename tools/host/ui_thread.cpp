/*
 * Runs a second thread with a message-only window, through which other threads hand it work. Run
 * sends a message and blocks until HelperProc has called the task; Post queues a heap copy that
 * HelperProc frees. The constructor returns only once the window exists, and the destructor closes
 * it, which ends the loop, before joining the thread.
 */
#include "tools/host/ui_thread.h"

#include <objbase.h>
#include <prsht.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "tools/host/host_error.h"

namespace belumira {

namespace {
constexpr UINT kRunMessage = WM_APP + 0x50;
constexpr UINT kPostedMessage = WM_APP + 0x52;  // 0x51: ChooserAnswers::kAnswerMessage
constexpr wchar_t kHelperClass[] = L"BelumiraHostUiHelper";

struct Task {
  const std::function<void()>* body;
  std::string error;
  bool failed = false;
};
}  // namespace

UiThread::UiThread() {
  m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_ready == nullptr) throw HostError("CreateEventW failed");
  m_thread = std::thread([this] { Loop(); });
  // The wait also makes m_id and m_helper, written by the new thread, ready to read here.
  WaitForSingleObject(m_ready, INFINITE);
  CloseHandle(m_ready);
  m_ready = nullptr;
  if (m_helper == nullptr) {
    // Without a window Loop returns at once; a thread still joinable when its object is destroyed
    // would terminate the process.
    m_thread.join();
    throw HostError("the UI thread could not make its window");
  }
}

UiThread::~UiThread() {
  // Only the thread that created a window may destroy it, so the request is posted. WM_CLOSE leads
  // to WM_DESTROY, whose quit message ends Loop.
  if (m_helper != nullptr) PostMessageW(m_helper, WM_CLOSE, 0, 0);
  if (m_thread.joinable()) m_thread.join();
}

void UiThread::Run(const std::function<void()>& task) {
  // The task record can live on this stack because the send does not return before HelperProc is
  // done with it.
  Task t{&task, {}, false};
  // A sent message runs on the UI thread also inside a modal loop there.
  SendMessageW(m_helper, kRunMessage, 0, reinterpret_cast<LPARAM>(&t));
  // Exceptions must not cross the window procedure, so only the text comes back and the original
  // type is lost.
  if (t.failed) throw HostError(t.error);
}

void UiThread::Post(std::function<void()> task) {
  // The copy must outlive this call. After a successful post HelperProc owns it; after a failed
  // one it is still ours to delete.
  auto* posted = new std::function<void()>(std::move(task));
  if (!PostMessageW(m_helper, kPostedMessage, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
    throw HostError("PostMessageW to the UI thread failed");
  }
}

LRESULT CALLBACK UiThread::HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive during window creation, before Loop stores the pointer.
  auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kRunMessage: {
      auto* task = reinterpret_cast<Task*>(lParam);
      try {
        (*task->body)();
      } catch (const std::exception& error) {
        task->failed = true;
        task->error = error.what();
      }
      return 0;
    }
    case kPostedMessage: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
      try {
        (*task)();
      } catch (const std::exception&) {
        // A posted task has no one to report to.
      }
      return 0;
    }
    case ChooserAnswers::kAnswerMessage:
      if (self != nullptr) self->m_answers.Answer(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void UiThread::Loop() {
  m_id = GetCurrentThreadId();
  // The host initialises COM on its threads; the plug-in relies on it (the
  // file and folder choosers need it).
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHelperClass;
  RegisterClassExW(&wc);
  m_helper = CreateWindowExW(0, kHelperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (m_helper != nullptr) {
    SetWindowLongPtrW(m_helper, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_answers.Install(m_helper);
  }
  // Signalled on failure too, or the constructor would wait for ever.
  SetEvent(m_ready);
  if (m_helper != nullptr) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      HWND sheet = m_sheet.load();
      // A nonzero answer means the sheet has handled the message, so it must not be dispatched a
      // second time.
      if (sheet != nullptr && IsWindow(sheet) &&
          SendMessageW(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg)))
        continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    m_answers.Uninstall();
  }
  // Only a successful CoInitializeEx, S_FALSE included, needs its matching CoUninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace belumira
