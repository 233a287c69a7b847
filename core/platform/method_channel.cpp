/*
 * Dispatches a call to the handler registered under the channel's name, in one table shared by all
 * `MethodChannel` objects.
 */
#include "core/platform/method_channel.h"

#include <QHash>

namespace zelmor {

namespace {

QHash<QString, MethodChannel::Handler>& handlers() {
  // Built on first use, so static initialisation order does not matter.
  static QHash<QString, MethodChannel::Handler> table;
  return table;
}

}  // namespace

MethodResult MethodChannel::invoke(const QString& method, const QVariant& arguments) const {
  const auto handler = handlers().constFind(_name);
  // A default `MethodResult` has the kind `noHandler`.
  if (handler == handlers().constEnd()) return {};
  return (*handler)(method, arguments);
}

void MethodChannel::setHandlerForTesting(const QString& channel, Handler handler) {
  if (handler)
    handlers().insert(channel, std::move(handler));
  else
    handlers().remove(channel);
}

}  // namespace zelmor
