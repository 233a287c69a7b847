#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "service/pipe/pipe_json.h"
#include "service/platform/pipe_socket.h"
#include "service/server.h"

namespace brenvik {

// How "start" and "startAwg" bring their tunnel up from the request; both are set (the service's
// are startXrayTunnel and startAwgTunnel).
struct TunnelKinds {
  using Start = std::function<Result<std::shared_ptr<Tunnel>>(const PipeRequest&)>;
  Start xray;
  Start awg;
};

// The pipe to the app, in front of the tunnel state machine (Server); TunnelService is the service handler.
// The accept loop, one thread per connection, the line protocol and its ten methods.
class PipeServer {
public:
  // Connections served at once, as the pipe's instance limit; a client beyond it is closed unanswered.
  static constexpr std::size_t kMaxConnections = 255;

  PipeServer(Server& server, TunnelKinds kinds, std::string path = pipePath(),
             PipeAccess access = PipeAccess::current());
  // Ends every open connection and waits for its thread.
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Binds the socket; the server's close() then wakes the accept loop through it.
  Status listen();
  const std::string& path() const { return _path; }
  // The accept loop; returns once the server is closing.
  void serve();

  // One method's answer object; a crash inside the method becomes {"error":"internal: ..."}.
  struct MethodAnswer {
    nlohmann::json object;
    std::optional<std::uint64_t> statusErrorEpoch;  // for "status": which last error it shows
  };
  MethodAnswer dispatchSafe(const PipeRequest& request);
  MethodAnswer dispatch(const PipeRequest& request);
  // The answer line (with its "\n") to one request line, logged by the request log policy.
  std::string answerLine(std::string_view line);

  // Tests: a function that each connection's thread runs once the connection is counted (a test's
  // own build of the program overflows the stack there). The service itself never sets one.
  static void setConnectionHookForTesting(void (*hook)());

private:
  struct Client {
    PipeConnection connection;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void handle(Client& client, pid_t pid);
  void serveLines(PipeConnection& connection);
  void reapFinished();
  nlohmann::json diag();
  nlohmann::json logs();
  // Whether a "status" answer showing this last error is logged: only the first time it is shown.
  bool firstShowing(std::uint64_t errorEpoch);

  Server& _server;
  TunnelKinds _kinds;
  std::string _path;
  PipeAccess _access;
  PipeListener _listener;

  std::mutex _clientsMutex;
  std::list<std::unique_ptr<Client>> _clients;
  bool _refusing = false;  // the accept loop's own: clients are refused since the last one served

  std::mutex _statusLogMutex;
  std::optional<std::uint64_t> _loggedStatusEpoch;
};

}  // namespace brenvik
