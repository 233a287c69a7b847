#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/desktop/service_process.h"
#include "tests/support/dev_world_process.h"
#include "tests/ui/desktop/x11/pipe_status.h"
#include "tests/ui/desktop/x11/x11_observer.h"
#include "tests/ui/run_until.h"

namespace zelmor::testing {

// The real `zelmor_vpn` started as the user's session would, on the test's X display, its files in
// the test's folder; with `startWorld`, against the demo world and a `brenvik run` on one
// simulated machine.
class DesktopLaunch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_desktop";
    ASSERT_TRUE(_x.connected());
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("service"))));
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("run"))));
    QFile::setPermissions(_dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  void TearDown() override {
    if (_app.state() != QProcess::NotRunning) {
      _app.terminate();
      if (!_app.waitForFinished(10'000)) {
        _app.kill();
        _app.waitForFinished();
      }
    }
    if (_world) {
      EXPECT_TRUE(_world->stop());
    }
    if (_service) _service->stop();
  }

  // The tunnel service and the demo world on one simulated machine, and the app's configuration
  // pointing at the world.
  void startWorld() {
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.filePath(QStringLiteral("service")).toStdString());
    ASSERT_TRUE(_service->start()) << _service->output();
    _world.emplace();
    ASSERT_TRUE(_world->start(_dir.filePath(QStringLiteral("world")),
                              {QStringLiteral("--sim-dir"), _dir.filePath(QStringLiteral("service/sim"))}));
    ASSERT_TRUE(_world->writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  // The preferences an earlier run left.
  void prefer(const nlohmann::json& values) {
    const QString path = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(values.dump()));
  }

  // Starts the app as the user's session would, its files in the test's folder.
  void launch(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_CONFIG"), _dir.filePath(QStringLiteral("zelmor.conf")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), _dir.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    // An English-speaking user, whatever the machine running the tests speaks.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
      environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    if (_service)
      environment.insert(QStringLiteral("ZELMOR_PIPE"), QString::fromStdString(_service->socketPath()));
    _app.setProcessEnvironment(environment);
    _app.setProcessChannelMode(QProcess::ForwardedChannels);
    _app.start(QStringLiteral(ZELMOR_VPN_PATH), arguments);
    ASSERT_TRUE(_app.waitForStarted());
  }

  // The app started as an onboarded user who connects by hand starts it, with the preferences of
  // `more` on top; its 1200 x 780 window once that holds the keyboard.
  std::optional<xcb_window_t> launchApp(const nlohmann::json& more = nlohmann::json::object()) {
    nlohmann::json values = {{"isOnboardingPassed", true},
                             {"privacyAnswered", true},
                             {"analyticsConsent", false},
                             {"desktop.connectOnLaunch", false}};
    values.update(more);
    prefer(values);
    launch({});
    const std::optional<xcb_window_t> window = windowOfSize(QSize(1200, 780));
    if (!window || !runUntil([&] { return _x.activeWindow() == *window; })) return std::nullopt;
    return window;
  }

  QString appLog() const {
    QFile log(_dir.filePath(QStringLiteral("local/Zelmor/logs/app.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  // The app's one mapped top-level window of that size, once there.
  std::optional<xcb_window_t> windowOfSize(QSize size) {
    std::optional<xcb_window_t> found;
    runUntil(
        [&] {
          for (const xcb_window_t window : _x.viewableWindowsOf(_app.processId()))
            if (_x.geometry(window).size() == size) found = window;
          return found.has_value() || _app.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    return found;
  }

  // The bodies of the support requests the world received, in their members' order.
  std::vector<nlohmann::ordered_json> supportTickets() const {
    std::vector<nlohmann::ordered_json> tickets;
    QFile received(_dir.filePath(QStringLiteral("world/received.jsonl")));
    if (!received.open(QIODevice::ReadOnly)) return tickets;
    for (const QByteArray& line : received.readAll().split('\n')) {
      const auto request = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
      if (request.is_object() && request.value("path", "").ends_with("/support") && request.contains("body"))
        tickets.push_back(request["body"]);
    }
    return tickets;
  }

  // The answers to support requests the app logged.
  int supportAnswers() const {
    static const QRegularExpression answered(QStringLiteral("POST \\S+ /support: 201 in "));
    int count = 0;
    for (const QString& line : appLog().split(u'\n'))
      if (answered.match(line).hasMatch()) ++count;
    return count;
  }

  // The preferences as the app wrote them last; an empty object while unreadable.
  nlohmann::json stored() const {
    QFile file(_dir.filePath(QStringLiteral("config/Zelmor/preferences.json")));
    if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
    const nlohmann::json value = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
  }

  // A value of the preferences the app stored; null when absent.
  nlohmann::json preference(const char* key) const {
    const nlohmann::json values = stored();
    return values.contains(key) ? values[key] : nlohmann::json();
  }

  QString pipeStatus() const { return pipeStatusOf(_service->socketPath()); }

  static void key(const char* keys) {
    ASSERT_EQ(X11Observer::xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}), 0);
  }
  static void type(const char* text) {
    ASSERT_EQ(X11Observer::xdotool({QStringLiteral("type"), QString::fromUtf8(text)}), 0);
  }

  // The lines of the app's log that start a run, and those that end one.
  QStringList runLines(const QString& mark = QStringLiteral("▶ RUN ")) const {
    return appLog().split(u'\n').filter(mark);
  }
  qsizetype runEnds() const { return runLines(QStringLiteral("■ RUN END")).size(); }

  // The mean brightness (0-255) of what the window shows; a dialog's dim takes a large part of it
  // away.
  double brightness(xcb_window_t window) {
    const QImage image = _x.image(window).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
      const uchar* line = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x)
        sum += line[x];
    }
    return sum / (double(image.width()) * image.height());
  }

  QTemporaryDir _dir;
  X11Observer _x;
  std::optional<ServiceProcess> _service;
  std::optional<DevWorldProcess> _world;
  QProcess _app;
};

}  // namespace zelmor::testing
