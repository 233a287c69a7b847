/*
 * Accepts connections, gives each its own thread and answers its JSON request lines one at a time.
 * listen() must succeed before serve(), which runs the accept loop until the Server is closing;
 * the wake function handed to the Server ends a blocked accept by connecting to the same path. On
 * a client's thread a line goes from serveLines through answerLine to dispatchSafe and dispatch,
 * and the answer returns the same way. The accept loop and the destructor share the client list
 * under _clientsMutex; a client's thread only raises its own done flag and is joined by one of
 * those two.
 */
#include "service/pipe/pipe_server.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/recovered.h"
#include "service/common/settings.h"
#include "service/common/signal_stack.h"
#include "service/common/text_format.h"
#include "service/common/version.h"
#include "service/diag.h"
#include "service/net/net_snapshot.h"
#include "service/pipe/line_reader.h"

namespace brenvik {

namespace {

constexpr std::uint64_t kLogTailBytes = 3 * 1024 * 1024;
constexpr std::size_t kPanicStackBytes = 65536;
constexpr const char* kLogFiles[] = {"tunnel.log", "tunnel.log.1", "xray.log", "xray.log.1", "crash.log"};

// Built on first use and shared by the client threads. It carries no id, because it answers lines
// that gave no usable request.
const std::string& badRequestLine() {
  static const std::string line = encodeJson({{"error", "bad request"}}) + "\n";
  return line;
}

std::atomic<void (*)()> connectionHook{nullptr};

// These methods leave no log line when they succeed; an answer with an "error" member is handled
// before this is asked.
bool quietWhenOk(const std::string& method) {
  return method == "status" || method == "traffic" || method == "version" || method == "logs";
}

}  // namespace

PipeServer::PipeServer(Server& server, TunnelKinds kinds, std::string path, PipeAccess access)
    : _server(server), _kinds(std::move(kinds)), _path(std::move(path)), _access(access) {}

// serve() must have returned, since its loop uses the members torn down here. Every connection is
// shut down before the first join, so the threads wind down together; joining first could wait on
// a client that simply stays connected.
PipeServer::~PipeServer() {
  _server.setWake(nullptr);
  std::list<std::unique_ptr<Client>> clients;
  {
    std::lock_guard lock(_clientsMutex);
    clients.swap(_clients);
  }
  for (auto& client : clients)
    client->connection.shutdown();
  for (auto& client : clients)
    client->thread.join();
  _listener.close();
}

Status PipeServer::listen() {
  auto listener = PipeListener::listen(_path, _access);
  if (!listener) return wrap("pipe", listener.error());
  _listener = std::move(listener).value();
  _server.setWake([path = _path] {
    // Connecting once wakes the accept loop, which then sees that the server is closing.
    auto woken = connectPipe(path);
    (void)woken;
  });
  return {};
}

void PipeServer::serve() {
  while (!_server.closing()) {
    auto accepted = _listener.accept();
    // Connections that ended give their place back before this one is counted.
    reapFinished();
    if (!accepted) {
      logf("pipe: {}", accepted.error());
      // Without this pause a lasting accept failure would spin the loop and flood the log.
      serviceClock().waitFor(Settings::timing().pipeRetry, [this] { return _server.closing(); });
      continue;
    }
    // The connection that wakes the loop on close is no client: it is dropped unlogged.
    if (_server.closing()) break;
    PipeConnection connection = std::move(accepted).value();
    const auto peer = connection.peer();
    // A peer whose identity cannot be read is refused like one without access, and is logged as
    // pid 0, uid -1.
    if (!peer || !_access.allows(peer.value())) {
      logf("pipe: refused pid {} uid {}", peer ? peer.value().pid : 0,
           peer ? static_cast<long long>(peer.value().uid) : -1LL);
      continue;
    }
    // With 254 entries one more client is served, with 255 it is refused. The count cannot grow
    // once the lock is released, because only this loop adds clients.
    std::size_t open = 0;
    {
      std::lock_guard lock(_clientsMutex);
      open = _clients.size();
    }
    if (open >= kMaxConnections) {
      // As a pipe whose instances are all in use: the client is closed unanswered, and one line
      // tells of the whole burst.
      if (!_refusing) {
        logf("pipe: All pipe instances are busy. ({} open; closing pid {} and any more until one ends)", open,
             peer.value().pid);
      }
      _refusing = true;
      continue;
    }
    _refusing = false;
    auto client = std::make_unique<Client>();
    client->connection = std::move(connection);
    // The thread keeps this reference. It stays good because the list holds pointers: moving the
    // unique_ptr or splicing its node leaves the Client where it is.
    Client& served = *client;
    std::lock_guard lock(_clientsMutex);
    try {
      served.thread = std::thread([this, &served, pid = peer.value().pid] {
        const SignalStack signalStack;
        handle(served, pid);
      });
    } catch (const std::system_error& failure) {
      logf("pipe: {}", failure.what());  // out of threads: this client goes, the loop stays
      continue;
    }
    _clients.push_back(std::move(client));
  }
}

void PipeServer::setConnectionHookForTesting(void (*hook)()) {
  connectionHook.store(hook);
}

// Moves ended clients to a local list under the lock and joins them after releasing it. done is
// raised shortly before a thread returns, so a join may still wait for its last log lines.
void PipeServer::reapFinished() {
  std::list<std::unique_ptr<Client>> finished;
  {
    std::lock_guard lock(_clientsMutex);
    for (auto it = _clients.begin(); it != _clients.end();) {
      if ((*it)->done) {
        // Taken before the splice, which carries the node into the other list; ++it afterwards
        // would walk that list instead of _clients.
        auto next = std::next(it);
        finished.splice(finished.end(), _clients, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (auto& client : finished)
    client->thread.join();
}

void PipeServer::handle(Client& client, pid_t pid) {
  const int open = _server.connectionOpened();
  logf("pipe: app connected (pid {}, {} open)", pid, open);
  std::optional<CrashReport> crash;
  if (const auto hook = connectionHook.load()) hook();
  try {
    serveLines(client.connection);
  } catch (...) {
    // Described here because the exception is current only inside the handler; the report is
    // logged after the connection has been counted out.
    crash = describeCurrentException();
  }
  // Marked before the count falls, so whoever sees the lower count also finds this place free; the
  // reaper joins the thread, so what follows still runs on a live client.
  client.done = true;
  _server.connectionClosed();
  logf("pipe: app disconnected (pid {})", pid);
  if (crash) logCrash("pipe client", *crash);
  // The descriptor itself is closed when the thread is reaped, so nobody else can be handed its number.
  client.connection.shutdown();
}

// Answers each line before reading the next, so answers leave in request order. The break for a
// complete line leaves only the switch; the other outcomes and a failed write end the connection.
void PipeServer::serveLines(PipeConnection& connection) {
  LineReader reader(connection);
  std::string line;
  while (true) {
    switch (reader.next(line)) {
      case LineReader::Outcome::line:
        break;
      case LineReader::Outcome::tooLong:
        // Answered, so the client can tell an oversized request from a broken pipe.
        (void)connection.writeAll(badRequestLine());
        return;
      case LineReader::Outcome::end:
      case LineReader::Outcome::failed:
        return;
    }
    if (!connection.writeAll(answerLine(line))) return;
  }
}

std::string PipeServer::answerLine(std::string_view line) {
  auto request = decodeRequest(line);
  if (!request) return badRequestLine();
  const PipeRequest& req = request.value();
  nlohmann::json answer = {{"id", req.id}};
  const SteadyTime began = serviceClock().now();
  MethodAnswer result = dispatchSafe(req);
  const long long ms = wholeMilliseconds(serviceClock().now() - began);
  // The method's members are laid over the id, so one named "id" would replace the request's own.
  for (auto& [key, value] : result.object.items())
    answer[key] = value;

  const auto error = answer.find("error");
  if (error != answer.end()) {
    // Only an answer with an epoch can count as repeated; errors of other methods are logged each
    // time.
    const bool repeated = result.statusErrorEpoch && !firstShowing(*result.statusErrorEpoch);
    if (!repeated) {
      logf("request {}: ERROR {} ({} ms)", escapeControls(req.method),
           error->is_string() ? error->get<std::string>() : error->dump(), ms);
    }
  } else if (!quietWhenOk(req.method)) {
    logf("request {}: ok ({} ms)", escapeControls(req.method), ms);
  }
  return encodeJson(answer) + "\n";
}

// Remembers just the latest epoch: 4, 4, 5, 4 gives true, false, true, true. Comparing and storing
// under one lock keeps two connections from both logging the same error.
bool PipeServer::firstShowing(std::uint64_t errorEpoch) {
  std::lock_guard lock(_statusLogMutex);
  if (_loggedStatusEpoch == errorEpoch) return false;
  _loggedStatusEpoch = errorEpoch;
  return true;
}

// Since an exception becomes an ordinary "error" answer, answerLine still sends it with the
// request's id and the connection goes on to its next line.
PipeServer::MethodAnswer PipeServer::dispatchSafe(const PipeRequest& request) {
  const PipeRequest copy = request;
  try {
    return dispatch(copy);
  } catch (...) {
    const CrashReport crash = describeCurrentException();
    logCrash(escapeControls(copy.method), crash, kPanicStackBytes);
    return {{{"error", "internal: " + crash.value}}, std::nullopt};
  }
}

PipeServer::MethodAnswer PipeServer::dispatch(const PipeRequest& request) {
  const std::string& method = request.method;
  if (method == "status") {
    Server::StatusAnswer status = _server.status();
    return {std::move(status.answer), status.errorEpoch};
  }
  if (method == "traffic") {
    const Traffic traffic = _server.traffic();
    return {{{"rx", traffic.received}, {"tx", traffic.sent}}, std::nullopt};
  }
  if (method == "version") return {{{"version", kServiceVersion}}, std::nullopt};
  if (method == "logs") return {logs(), std::nullopt};
  if (method == "diag") return {diag(), std::nullopt};
  if (method == "note") {
    if (!request.note.empty()) logf("app: {}", loggedNote(request.note));
    return {{{"ok", true}}, std::nullopt};
  }
  if (method == "stop") {
    _server.stop("app");
    return {{{"ok", true}}, std::nullopt};
  }
  if (method == "start" || method == "startAwg") {
    const bool xray = method == "start";
    // The firewall choices are applied before the tunnel is started. A choice missing from the
    // request is passed on as an empty optional, not as false.
    _server.setFirewall(request.killSwitch, request.lan);
    const TunnelKinds::Start& kind = xray ? _kinds.xray : _kinds.awg;
    // The lambda refers to the request, so it may be called only while this call runs.
    return {_server.start(xray ? "xray" : "awg", request.note, [&] { return kind(request); }), std::nullopt};
  }
  if (method == "firewall") {
    _server.setFirewall(request.killSwitch, request.lan);
    return {_server.firewallStatus(), std::nullopt};
  }
  return {{{"error", "unknown method"}}, std::nullopt};
}

// A log without a readable tail is left out; with none at all, "files" is an empty object rather
// than null. Five full tails of 3145728 bytes make 15728640 bytes before JSON escaping.
nlohmann::json PipeServer::logs() {
  nlohmann::json files = nlohmann::json::object();
  for (const char* name : kLogFiles) {
    if (auto tail = readTail(logPath(name), kLogTailBytes)) files[name] = std::move(*tail);
  }
  return {{"files", std::move(files)}};
}

// State, uptime and tunnel come from one diagState() call, while the network and firewall are
// asked separately and may show a slightly later moment.
nlohmann::json PipeServer::diag() {
  const Server::DiagState state = _server.diagState();
  nlohmann::json answer = {
      {"version", kServiceVersion},
      {"xray_log", kXrayLogLevel},
      {"toolchain", toolchainText()},
      {"os", osVersion()},
      {"uptime_s", state.uptime.count()},
      {"state", state.state},
      {"last_error", state.lastError},
      {"clients", state.clients},
      {"log_dir", logDir()},
      {"network", netSnapshot(_server.netStack())},
      {"firewall", _server.firewallStatus()},
  };
  // "tunnel" is absent when there is none; an unset start time is written as an empty text.
  if (state.tunnel) {
    const Traffic traffic = state.tunnel->traffic();
    answer["tunnel"] = {
        {"kind", state.kind},
        {"since", state.since ? rfc3339(*state.since) : std::string()},
        {"rx", traffic.received},
        {"tx", traffic.sent},
        {"health", state.tunnel->health()},
    };
  }
  return answer;
}

}  // namespace brenvik
