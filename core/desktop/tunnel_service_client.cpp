#include "core/desktop/tunnel_service_client.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "core/app_log.h"
#include "core/desktop/pipe_failure.h"
#include "core/desktop/win_pipe.h"
#include "core/desktop_settings.h"
#include "core/platform/bounded_json.h"
#include "core/runtime/completion.h"
#include "core/runtime/exception_text.h"
#include "core/runtime/tasks.h"
#include "core/runtime/timer.h"

namespace zelmor {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The raw values of a status answer, compared to tell a change from a repeat.
struct StatusTriple {
  std::string state;
  std::optional<json> since;
  std::optional<std::string> error;
  bool blocking = false;
  bool operator==(const StatusTriple&) const = default;
};

const StatusTriple notAnswering{"disconnected", std::nullopt, "service", false};

struct ClientState {
  std::shared_ptr<WinPipe> pipe;
  qint64 nextId = 1;
  // The number of the latest queued call.
  qint64 lastQueued = 0;
  // The tail of the call chain: a call starts once the one before it has finished.
  std::shared_ptr<Completion<>> queue;
  std::unique_ptr<TunnelStatusStream> stream;
  std::unique_ptr<Timer> timer;
  bool polling = false;
  std::optional<StatusTriple> lastStatus;
  // Set by resetForTesting: calls still running on this state log and emit nothing.
  bool retired = false;

  ClientState() : queue(Completion<>::make()) { queue->complete(); }
};

std::shared_ptr<ClientState>& current() {
  static auto state = std::make_shared<ClientState>();
  return state;
}

void log(const ClientState& state, const QString& text) {
  if (!state.retired) AppLog::log(QStringLiteral("service"), text);
}

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The methods whose exchanges are not logged: the poll and the sampler would flood the log,
// "note" would echo the log into itself, "logs" answers are large.
bool isQuiet(const std::string& method) {
  return method == "status" || method == "traffic" || method == "note" || method == "logs";
}

Clock::Duration timeoutOf(const std::string& method) {
  const bool slow = method == "start" || method == "startAwg" || method == "logs" || method == "diag";
  return slow ? TunnelServiceClient::longTimeout : TunnelServiceClient::shortTimeout;
}

QString millisSince(Clock::Instant start) {
  return QString::number(elapsedSince(start).count());
}

// {key: value, ...}: how an answer object is printed in log lines.
QString printed(const json& value) {
  if (value.is_object()) {
    QStringList members;
    for (const auto& [key, member] : value.items())
      members << fromUtf8(key) + QStringLiteral(": ") + printed(member);
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
  if (value.is_array()) {
    QStringList elements;
    for (const json& element : value)
      elements << printed(element);
    return QLatin1Char('[') + elements.join(QStringLiteral(", ")) + QLatin1Char(']');
  }
  if (value.is_string()) return fromUtf8(value.get<std::string>());
  return fromUtf8(value.dump());
}

// A JSON number cut towards zero to a 64-bit integer; anything else is the wrong type.
qint64 cutToInteger(const json& value, const char* name) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : static_cast<qint64>(number);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    if (std::isfinite(number) && std::fabs(number) < 9.2e18) return static_cast<qint64>(number);
  }
  throw PipeFailure(std::string("\"") + name + "\" is not a number");
}

// One request and its answer on the kept connection, opening it when there is none.
QCoro::Task<json> exchange(std::shared_ptr<ClientState> state, std::string method, ordered_json members) {
  if (!state->pipe) {
    state->pipe = co_await WinPipe::open();
    if (!state->pipe) throw PipeFailure("ZelmorTunnel is not running");
  }
  const qint64 id = state->nextId++;
  const Clock::Instant started = Clock::current().monotonicNow();
  ordered_json request;
  request["id"] = id;
  request["method"] = method;
  for (auto& [key, value] : members.items())
    request[key] = std::move(value);
  const std::string line = request.dump(-1, ' ', false, json::error_handler_t::replace);

  const QString name = fromUtf8(method);
  std::string answerLine;
  try {
    answerLine = co_await state->pipe->exchange(line, timeoutOf(method));
  } catch (...) {
    if (!isQuiet(method))
      log(*state, name + QStringLiteral(": NO ANSWER after ") + millisSince(started) +
                      QStringLiteral(" ms: ") + exceptionText(std::current_exception()));
    throw;
  }

  // An answer nested too deep is no answer either.
  json answer = parseBoundedJson<json>(answerLine);
  if (answer.is_discarded()) throw PipeFailure("the answer is not JSON");
  if (!answer.is_object()) throw PipeFailure("the answer is not an object");
  const auto error = answer.find("error");
  if (error == answer.end()) {
    if (!isQuiet(method))
      log(*state, name + QStringLiteral(": ok (") + millisSince(started) + QStringLiteral(" ms)"));
    co_return answer;
  }
  if (!error->is_string()) throw PipeFailure("the answer's \"error\" is not text");
  // A status answer's error is the tunnel's last error: data for the poll, not a failure.
  if (method == "status") co_return answer;
  const std::string text = error->get<std::string>();
  log(*state, name + QStringLiteral(": ERROR ") + fromUtf8(text) + QStringLiteral(" (") +
                  millisSince(started) + QStringLiteral(" ms)"));
  throw PipeFailure(text);
}

// Queues the call behind every earlier one; a failure drops the connection, so a late or stray
// answer can never be read as the answer to the next request. The call's number is written to
// `number` (when given) before the call first waits.
QCoro::Task<json> call(std::string method, ordered_json members = ordered_json::object(),
                       qint64* number = nullptr) {
  const std::shared_ptr<ClientState> state = current();
  ++state->lastQueued;
  if (number) *number = state->lastQueued;
  const std::shared_ptr<Completion<>> previous = state->queue;
  const auto turn = Completion<>::make();
  state->queue = turn;
  co_await wait(previous);

  std::exception_ptr failure;
  json answer;
  try {
    answer = co_await exchange(state, std::move(method), std::move(members));
  } catch (...) {
    failure = std::current_exception();
    if (state->pipe) {
      state->pipe->close();
      state->pipe.reset();
    }
  }
  turn->complete();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

// The kill-switch and LAN settings as they stand when the operation is called.
void addFirewallMembers(ordered_json& members) {
  members["killSwitch"] = DesktopSettings::killSwitch();
  members["lan"] = DesktopSettings::lanAccess();
}

TunnelStatusStream& streamOf(ClientState& state);

QCoro::Task<> pollOnce() {
  const std::shared_ptr<ClientState> state = current();
  if (state->polling) co_return;  // a tick that finds a poll under way is skipped
  state->polling = true;
  qint64 number = 0;
  try {
    const json answer = co_await call("status", ordered_json::object(), &number);
    std::string stateText = "disconnected";
    if (const auto found = answer.find("state"); found != answer.end()) {
      if (!found->is_string()) throw PipeFailure("\"state\" is not text");
      stateText = found->get<std::string>();
    }
    std::optional<json> since;
    std::optional<QDateTime> sinceTime;
    if (const auto found = answer.find("since"); found != answer.end()) {
      sinceTime = QDateTime::fromMSecsSinceEpoch(cutToInteger(*found, "since"));
      since = *found;
    }
    std::optional<std::string> error;
    if (const auto found = answer.find("error"); found != answer.end()) error = found->get<std::string>();
    // Only a true "blocking" counts; the service never sends false, and nothing else means it.
    const auto blockingMember = answer.find("blocking");
    const bool blocking =
        blockingMember != answer.end() && blockingMember->is_boolean() && blockingMember->get<bool>();

    StatusTriple triple{stateText, since, error, blocking};
    if (state->lastStatus != triple && !state->retired) {
      log(*state, QStringLiteral("state ") + fromUtf8(stateText) +
                      (error ? QStringLiteral(" (") + fromUtf8(*error) + QLatin1Char(')') : QString()));
      state->lastStatus = std::move(triple);
      TunnelStatus status{tunnelStateFromName(fromUtf8(stateText)), std::nullopt, sinceTime};
      if (error) status.error = fromUtf8(*error);
      status.blocking = blocking;
      status.call = number;
      emit streamOf(*state).status(status);
    }
  } catch (...) {
    if (state->lastStatus != notAnswering && !state->retired) {
      log(*state, QStringLiteral("NOT ANSWERING: ") + exceptionText(std::current_exception()));
      state->lastStatus = notAnswering;
      try {
        TunnelStatus status{TunnelState::disconnected, QStringLiteral("service"), {}};
        status.call = number;
        emit streamOf(*state).status(status);
      } catch (...) {
        // A listener's failure must not leave the poll marked as running.
      }
    }
  }
  state->polling = false;
}

void startPolling() {
  ClientState& state = *current();
  if (!state.timer) {
    state.timer = std::make_unique<Timer>([] { spawn(pollOnce()); });
    state.timer->startPeriodic(TunnelServiceClient::pollInterval);
  }
  spawn(pollOnce());
}

TunnelStatusStream& streamOf(ClientState& state) {
  if (!state.stream) state.stream = std::make_unique<TunnelStatusStream>(startPolling);
  return *state.stream;
}

// For operations whose failure is their own default result.
template <typename T, typename Read>
QCoro::Task<T> orDefault(std::string method, T fallback, Read read) {
  try {
    const json answer = co_await call(std::move(method));
    co_return read(answer);
  } catch (...) {
    co_return fallback;
  }
}

}  // namespace

TunnelStatusStream& TunnelServiceClient::status() {
  return streamOf(*current());
}

QCoro::Task<std::pair<qint64, qint64>> TunnelServiceClient::traffic() {
  return orDefault<std::pair<qint64, qint64>>("traffic", {0, 0}, [](const json& answer) {
    const auto counter = [&answer](const char* name) -> qint64 {
      const auto found = answer.find(name);
      return found == answer.end() ? 0 : cutToInteger(*found, name);
    };
    return std::pair<qint64, qint64>(counter("rx"), counter("tx"));
  });
}

QCoro::Task<bool> TunnelServiceClient::isAvailable() {
  return orDefault<bool>("version", false, [](const json&) { return true; });
}

QCoro::Task<std::optional<QString>> TunnelServiceClient::coreVersion() {
  return orDefault<std::optional<QString>>("version", std::nullopt,
                                           [](const json& answer) -> std::optional<QString> {
                                             const auto found = answer.find("version");
                                             if (found == answer.end()) return std::nullopt;
                                             if (!found->is_string()) return std::nullopt;
                                             return fromUtf8(found->get<std::string>());
                                           });
}

QCoro::Task<QMap<QString, QString>> TunnelServiceClient::logs() {
  return orDefault<QMap<QString, QString>>("logs", {}, [](const json& answer) {
    QMap<QString, QString> files;
    const auto found = answer.find("files");
    if (found == answer.end()) return files;
    if (!found->is_object()) return QMap<QString, QString>();
    for (const auto& [name, text] : found->items())
      files.insert(fromUtf8(name), text.is_string() ? fromUtf8(text.get<std::string>()) : printed(text));
    return files;
  });
}

QCoro::Task<std::optional<json>> TunnelServiceClient::diag() {
  return orDefault<std::optional<json>>("diag", std::nullopt,
                                        [](const json& answer) -> std::optional<json> { return answer; });
}

void TunnelServiceClient::note(const QString& text) {
  ordered_json members = ordered_json::object();
  members["note"] = text.toStdString();
  spawn([](ordered_json members) -> QCoro::Task<> {
    try {
      co_await call("note", std::move(members));
    } catch (...) {
    }
  }(std::move(members)));
}

QCoro::Task<> TunnelServiceClient::stop() {
  const std::shared_ptr<ClientState> state = current();
  try {
    co_await call("stop");
  } catch (...) {
  }
  if (!state->retired) spawn(pollOnce());
}

namespace {

// The service's "killSwitchError" beside a started tunnel, made fit for one log line: control
// characters become blanks and a long text is cut. Anything but a non-empty text is none.
std::optional<QString> killSwitchErrorOf(const json& answer) {
  const auto found = answer.find("killSwitchError");
  if (found == answer.end() || !found->is_string()) return std::nullopt;
  QString text = fromUtf8(found->get<std::string>()).left(TunnelServiceClient::killSwitchErrorLimit);
  for (QChar& character : text)
    if (character.category() == QChar::Other_Control || character == QChar::LineSeparator ||
        character == QChar::ParagraphSeparator)
      character = QLatin1Char(' ');
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// A start request of either kind: its failure is logged and swallowed, and one poll follows.
QCoro::Task<TunnelServiceClient::Started> sendStart(std::string method, ordered_json members) {
  const std::shared_ptr<ClientState> state = current();
  TunnelServiceClient::Started started;
  try {
    const json answer = co_await call(method, std::move(members), &started.call);
    started.killSwitchError = killSwitchErrorOf(answer);
  } catch (...) {
    log(*state, fromUtf8(method) + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
  }
  if (!state->retired) spawn(pollOnce());
  co_return started;
}

}  // namespace

QCoro::Task<TunnelServiceClient::Started> TunnelServiceClient::start(QString config) {
  ordered_json members = ordered_json::object();
  members["config"] = config.toStdString();
  addFirewallMembers(members);
  return sendStart("start", std::move(members));
}

QCoro::Task<TunnelServiceClient::Started> TunnelServiceClient::startAwg(QStringList addresses, int mtu,
                                                                        QString uapi) {
  ordered_json members = ordered_json::object();
  members["uapi"] = uapi.toStdString();
  members["addresses"] = ordered_json::array();
  for (const QString& address : addresses)
    members["addresses"].push_back(address.toStdString());
  members["mtu"] = mtu;
  members["dns"] = ordered_json::array();
  addFirewallMembers(members);
  return sendStart("startAwg", std::move(members));
}

QCoro::Task<std::optional<json>> TunnelServiceClient::firewall() {
  const std::shared_ptr<ClientState> state = current();
  try {
    ordered_json members = ordered_json::object();
    addFirewallMembers(members);
    json answer = co_await call("firewall", std::move(members));
    log(*state, QStringLiteral("firewall: ") + printed(answer));
    co_return answer;
  } catch (...) {
    log(*state, QStringLiteral("firewall failed: ") + exceptionText(std::current_exception()));
  }
  co_return std::nullopt;
}

qint64 TunnelServiceClient::lastQueuedCall() {
  return current()->lastQueued;
}

void TunnelServiceClient::resetForTesting() {
  std::shared_ptr<ClientState>& state = current();
  state->timer.reset();
  state->retired = true;
  if (state->pipe) state->pipe->close();
  state = std::make_shared<ClientState>();
}

}  // namespace zelmor
