#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/runtime/completion.h"

namespace zelmor {

// Runs blocking work (a pipe exchange, a process run, compression) on Qt's thread pool and
// resumes the caller on the event loop with its result, or with what it threw. The work must not
// touch the app's stores; it gets what it needs by value. A bound on its time is the caller's,
// through `withTimeout`: work that overruns runs on and its result is dropped.
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work&>> {
  using Result = std::invoke_result_t<Work&>;
  struct Outcome {
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    std::exception_ptr error;
  };
  auto slot = Completion<Result>::make();
  auto job = std::make_shared<Work>(std::move(work));
  QPointer<QCoreApplication> loop = QCoreApplication::instance();
  QThreadPool::globalInstance()->start([job, slot, loop] {
    auto outcome = std::make_shared<Outcome>();
    try {
      if constexpr (std::is_void_v<Result>) {
        (*job)();
      } else {
        outcome->value.emplace((*job)());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    // Completed on the event loop's thread, where its awaiters live.
    if (loop)
      QMetaObject::invokeMethod(
          loop.data(),
          [slot, outcome] {
            if (outcome->error) {
              slot->fail(outcome->error);
            } else if constexpr (std::is_void_v<Result>) {
              slot->complete();
            } else {
              slot->complete(std::move(*outcome->value));
            }
          },
          Qt::QueuedConnection);
  });
  co_return co_await wait(slot);
}

}  // namespace zelmor
