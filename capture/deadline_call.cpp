/*
 * Runs a call on a new thread and waits for it until a deadline. Caller and thread share one
 * Shared block, kept alive by whichever lasts longer, and its lock settles the race: either the
 * result is in before the caller gives up, or the caller marks the call late and hands over
 * `afterLate`.
 */
#include "capture/deadline_call.h"

#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/thread_annotations.h"

namespace belumira {

namespace {
struct Shared {
  // Written before the thread starts, then the thread's alone.
  std::function<std::int32_t()> call;
  Mutex lock;
  std::condition_variable returned;
  bool done TS_GUARDED_BY(lock) = false;
  bool late TS_GUARDED_BY(lock) = false;
  std::int32_t result TS_GUARDED_BY(lock) = 0;
  std::function<void()> afterLate TS_GUARDED_BY(lock);
};

void RunCall(Shared& shared) {
  const std::int32_t result = shared.call();
  std::function<void()> rest;
  {
    MutexLock guard(shared.lock);
    shared.result = result;
    shared.done = true;
    // `late` is set under this lock only while `done` is false, so a call that returned in time
    // leaves `rest` empty.
    if (shared.late) rest = std::move(shared.afterLate);
    shared.returned.notify_all();
  }
  if (rest) rest();
  // What the call held goes here, inside the thread's scope.
  shared.call = nullptr;
}
}  // namespace

std::optional<std::int32_t> CallWithin(std::function<std::int32_t()> call, std::function<void()> afterLate,
                                       std::chrono::steady_clock::time_point deadline,
                                       const std::function<void()>& pinCode, const ThreadScope& scope) {
  auto shared = std::make_shared<Shared>();
  shared->call = std::move(call);
  std::thread thread;
  try {
    thread = std::thread([shared, scope] {
      const std::function<void()> body = [&shared] { RunCall(*shared); };
      if (scope)
        scope(body);
      else
        body();
    });
  } catch (const std::system_error&) {
    // The lambda never ran, so `shared->call` is still whole. The deadline does not apply here and
    // `afterLate` is not run.
    return shared->call();
  }
  bool done = false;
  std::int32_t result = 0;
  {
    MutexLock guard(shared->lock);
    // Loops over spurious wake-ups. `done` is read again after a timeout, so a result that arrives
    // right at the deadline still counts.
    while (!shared->done && guard.WaitUntil(shared->returned, deadline) != std::cv_status::timeout) {
    }
    done = shared->done;
    result = shared->result;
    if (!done) {
      shared->late = true;
      shared->afterLate = std::move(afterLate);
    }
  }
  if (done) {
    thread.join();
    return result;
  }
  if (pinCode) pinCode();
  thread.detach();
  return std::nullopt;
}

}  // namespace belumira
