#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/analytics/analytics.h"
#include "core/analytics/connection_reports.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/funnel.h"
#include "core/protection_stats.h"
#include "core/servers/latency_probe.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/network_check.h"
#include "core/vpn/xray_config.h"
#include "tests/core/analytics/event_recorder.h"
#include "tests/core/desktop/fake_tunnel_service.h"
#include "tests/core/platform/fake_tcp_connector.h"
#include "tests/core/vpn/protocol_fixture.h"
#include "tests/core/vpn/tunnel_network.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace zelmor::testing {

// A connection controller over the real pipe client and a fake tunnel service, with the network
// check's traffic going through the fake's tunnel, on virtual time. Time moves only while every
// request the app has sent is answered or held by the service.
class ConnectionFixture : public ProtocolFixture {
protected:
  using Start = FakeTunnelService::Start;

  void SetUp() override {
    ProtocolFixture::SetUp();
    ProtectionStats::resetForTesting();
    DesktopSettings::resetForTesting();
    DesktopSettings::load();
    Preferences::setBool(QStringLiteral("analyticsConsent"), true);
    Preferences::setBool(QStringLiteral("privacyAnswered"), true);
    Analytics::load();
    Funnel::load();
    ConnectionReports::resetForTesting();
    country(QStringLiteral("DE"));
    remote(Json::object(), false);
    _http->script(firstBase + QStringLiteral("/app"), {FakeHttpClient::answer(200, remoteText())});
    list({server("de-1", "Berlin", {"vless", "hysteria2"})});
    NetworkCheck::setClientFactoryForTesting([this] { return _network.client(); });
    // The servers' latency probes: hosts without a script refuse at once.
    LatencyProbe::resetForTesting();
    LatencyProbe::setConnectorForTesting(_tcp);
  }

  void TearDown() override {
    // A failed scenario shows what the run and the service did.
    if (HasFailure()) {
      for (const QString& tag :
           {QStringLiteral("connect"), QStringLiteral("tunnel"), QStringLiteral("service")})
        for (const QString& line : appLogLines(tag))
          std::fprintf(stderr, "[%s] %s\n", qPrintable(tag), qPrintable(line));
      if (_service)
        for (const std::string& method : _service->calls())
          std::fprintf(stderr, "[call] %s\n", method.c_str());
    }
    if (_controller) _controller->dispose();
    TunnelServiceClient::resetForTesting();
    settle();
    _controller.reset();
    XrayConfig::routingHook = {};
    ConnectionReports::resetForTesting();
    NetworkCheck::resetForTesting();
    LatencyProbe::resetForTesting();
    ProtectionStats::resetForTesting();
    _network.route(nullptr);
    _service.reset();
    ProtocolFixture::TearDown();
  }

  static QByteArray remoteText() { return QByteArray(R"({"flags":{"awg":false}})"); }

  // The stored list, fetched just now.
  void list(const std::vector<Json>& servers) {
    Preferences::setText(QStringLiteral("servers.list"), QString::fromStdString(Json(servers).dump()));
    Preferences::setInt(QStringLiteral("servers.listFetchedAt"), _clock.now().toMSecsSinceEpoch());
    ServerCatalog::resetForTesting();
    ServerCatalog::load();
  }

  ServerPtr byHost(const QString& host) const {
    for (const ServerPtr& server : ServerCatalog::servers())
      if (server->hostname == host) return server;
    return nullptr;
  }

  ConnectionController& controller() {
    if (!_controller) {
      _controller = std::make_unique<ConnectionController>();
      settle();
    }
    return *_controller;
  }

  // Lets the pipe's threads and the event loop finish whatever they can without time moving:
  // done when no worker runs beyond the requests the service holds.
  void settle() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const QDeadlineTimer guard(std::chrono::seconds(20));
    QTimer wake;
    wake.start(std::chrono::milliseconds(1));
    int quiet = 0;
    // Quiet three looks in a row: a worker that just finished has posted its result by then. Each
    // look hands out every posted event itself: an event loop pass may serve a due timer or a socket
    // before the posted events, and a worker's result left waiting would let virtual time move on.
    while (quiet < 3) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
      const int held = _service ? _service->held() : 0;
      if (pool->activeThreadCount() <= held) {
        ++quiet;
        continue;
      }
      quiet = 0;
      if (guard.hasExpired()) {
        ADD_FAILURE() << "the pipe did not settle";
        return;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  // Moves virtual time from one due call to the next, settling after each, until `done`; false
  // when `limit` of virtual time passes first.
  bool runUntil(const std::function<bool()>& done, Clock::Duration limit = std::chrono::minutes(10)) {
    const Clock::Duration end = _clock.elapsed() + limit;
    settle();
    while (!done()) {
      if (_clock.elapsed() >= end || !_clock.advanceToNext()) return false;
      settle();
    }
    return true;
  }

  // Moves virtual time by `duration`, settling after every due call on the way.
  void advance(Clock::Duration duration) {
    const Clock::Duration end = _clock.elapsed() + duration;
    settle();
    for (std::optional<Clock::Duration> next = _clock.untilNext(); next && _clock.elapsed() + *next <= end;
         next = _clock.untilNext()) {
      _clock.advanceToNext();
      settle();
    }
    _clock.advance(end - _clock.elapsed());
    settle();
  }

  // Connects and runs the run to its end.
  void connectToEnd(ServerPtr from = nullptr, QString source = QStringLiteral("button")) {
    TaskProbe<> run(controller().connect(std::move(from), std::move(source)));
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
    ASSERT_FALSE(run.failed());
  }

  void service(std::vector<Start> starts = {}) {
    _service.emplace(_pipePath.toStdString());
    _service->script(std::move(starts));
    _network.route(&*_service);
  }

  static QStringList connectLines() { return appLogLines(QStringLiteral("connect")); }
  static QStringList tunnelLines() { return appLogLines(QStringLiteral("tunnel")); }
  static QStringList serviceLines() { return appLogLines(QStringLiteral("service")); }

  // The events tracked, without the context properties every event carries.
  std::vector<std::pair<QString, Json>> events() const {
    std::vector<std::pair<QString, Json>> list;
    for (const EventRecorder::Event& event : _events.events) {
      Json properties = event.properties;
      properties.erase("timezone");
      properties.erase("device_region");
      list.emplace_back(event.name, properties);
    }
    return list;
  }
  std::vector<Json> events(const QString& name) const {
    std::vector<Json> list;
    for (const auto& [eventName, properties] : events())
      if (eventName == name) list.push_back(properties);
    return list;
  }
  std::vector<QString> eventNames() const { return _events.names(); }

  // The queued connection reports of one kind ("attempt", "run").
  static std::vector<Json> reports(const std::string& kind) {
    std::vector<Json> list;
    for (const Json& event : ConnectionReports::_readQueue())
      if (event.value("kind", "") == kind) list.push_back(event);
    return list;
  }

  QString _pipePath = _dir.filePath(QStringLiteral("pipe"));
  ScopedEnv _pipeEnv{"ZELMOR_PIPE", _pipePath.toUtf8()};
  std::optional<FakeTunnelService> _service;
  EventRecorder _events;
  TunnelNetwork _network;
  std::shared_ptr<FakeTcpConnector> _tcp = std::make_shared<FakeTcpConnector>();
  std::unique_ptr<ConnectionController> _controller;
};

}  // namespace zelmor::testing
