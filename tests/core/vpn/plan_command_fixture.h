#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/support/core_command_environment.h"
#include "tests/support/core_command_run.h"
#include "tests/support/dev_world_command_fixture.h"

namespace zelmor::testing {

// `zelmor-core` against the demo world as a process, with an app folder and a preference file of
// the test's own that each case fills before the command starts, as an earlier run left them.
class PlanCommandFixture : public DevWorldCommandFixture {
protected:
  using Json = nlohmann::ordered_json;

  using Run = CommandRun;

  // Sets these preferences (a null value removes one), keeping the others that are stored.
  void prefer(const Json& values) {
    const QString path = _dir.filePath(QStringLiteral("config/Zelmor/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    Json stored = Json::object();
    if (QFile in(path); in.open(QIODevice::ReadOnly)) stored = Json::parse(in.readAll().toStdString());
    for (const auto& [key, value] : values.items()) {
      if (value.is_null())
        stored.erase(key);
      else
        stored[key] = value;
    }
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray::fromStdString(stored.dump()));
  }

  // One case's stored choices: the country, the mode, the last working transport and the split
  // switch (a null text: absent).
  void given(const char* country, const char* mode, const char* lastWorking, bool split) {
    const auto text = [](const char* value) { return value ? Json(value) : Json(); };
    prefer({{"region.country", text(country)},
            {"protocols.mode", text(mode)},
            {"protocols.lastWorking", text(lastWorking)},
            {"split.settings", Json{{"enabled", split}}.dump()}});
  }

  // Runs `zelmor-core <arguments>` in the environment a user's session gives it (the keyring's
  // bus too, unless `noKeyring`).
  Run command(const QStringList& arguments, bool noKeyring) {
    QProcessEnvironment environment =
        coreCommandEnvironment(_dir.path(), noKeyring ? CommandKeyring::none : CommandKeyring::session);
    environment.insert(QStringLiteral("TEMP"), _dir.filePath(QStringLiteral("temp")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return runCoreCommand(arguments, environment);
  }

  Run plan(bool noKeyring) { return command({QStringLiteral("plan")}, noKeyring); }

  // One planning case: the stored choices, the mode line it prints and some servers' lines.
  struct PlanCase {
    const char* name;
    const char* country;
    const char* mode;
    const char* lastWorking;
    bool split;
    const char* modeLine;
    std::vector<QString> servers;
  };

  // Stores the case's choices and plans into `run`: all visible servers of the demo world are
  // listed, after the mode line and the offered `modes`, and the case's servers read as it says.
  void planCase(const PlanCase& row, bool noKeyring, const char* modes, Run& run) {
    given(row.country, row.mode, row.lastWorking, row.split);
    run = plan(noKeyring);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2 + 27);  // the visible servers of the demo world
    EXPECT_EQ(run.lines[0], QLatin1String(row.modeLine));
    EXPECT_EQ(run.lines[1], QStringLiteral("modes ") + QLatin1String(modes));
    for (const QString& expected : row.servers) {
      const QString host = expected.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('.'), 0, 0);
      EXPECT_EQ(serverLine(run.lines, host.toLatin1().constData()), expected);
    }
  }

  // The line of one server of the demo world.
  static QString serverLine(const QStringList& lines, const char* host) {
    const QString start = QStringLiteral("server %1.demo.zelmor.example ").arg(QLatin1String(host));
    for (const QString& line : lines)
      if (line.startsWith(start)) return line;
    return {};
  }

  // The line the command prints for that server: its plan, entry city's server, load and region.
  static QString line(const char* host, const char* plan, const char* entry, const char* load,
                      const char* region) {
    const QString entryHost = QLatin1String(entry) == QLatin1String("none")
                                  ? QStringLiteral("none")
                                  : QStringLiteral("%1.demo.zelmor.example").arg(QLatin1String(entry));
    return QStringLiteral("server %1.demo.zelmor.example plan %2 entry %3 load %4 region %5")
        .arg(QLatin1String(host), QLatin1String(plan), entryHost, QLatin1String(load), QLatin1String(region));
  }
};

}  // namespace zelmor::testing
