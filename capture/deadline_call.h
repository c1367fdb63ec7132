#pragma once
// A call into code that may never return (a driver's), made on a thread of
// its own and waited for until a deadline. Past the deadline the caller goes
// on: the thread is left to finish alone, and once the call returns it runs
// `afterLate`, which holds whatever the call still uses (so nothing it
// touches is freed under it). `pinCode` runs before the caller goes on, so
// the code the thread runs stays loaded.
//
// Threads: the caller waits; `call` and then (when late) `afterLate` run on
// the new thread, inside `scope` when one is given (a platform's set-up of
// that thread, such as COM).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace belumira {

using ThreadScope = std::function<void(const std::function<void()>& body)>;

// The call's result when it returned by `deadline`; nothing when it did not.
// When no thread can be made, the call is made here and waited for.
std::optional<std::int32_t> CallWithin(std::function<std::int32_t()> call, std::function<void()> afterLate,
                                       std::chrono::steady_clock::time_point deadline,
                                       const std::function<void()>& pinCode, const ThreadScope& scope);

}  // namespace belumira
