/*
 * Collects the app's state, settings, logs and the output of system commands as named text
 * entries, scrubs them, packs them in memory and saves one ZIP. An export first copies the
 * controller's facts; _export then builds the entries one after another, suspending while the
 * service or a command answers. The running flag and the command runner share one static State,
 * and the flag turns away a second export. Scrubbing must come after the last entry is added and
 * before packing. An exception raised on the way ends in exportFacts, which logs it and clears the
 * flag.
 */
#include "core/diagnostics/log_bundle.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <exception>

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/diagnostics/file_manager.h"
#include "core/diagnostics/process_command_runner.h"
#include "core/diagnostics/secret_scrubber.h"
#include "core/diagnostics/support_service.h"
#include "core/platform/bounded_json.h"
#include "core/platform/paths.h"
#include "core/platform/platform_locale.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/runtime/exception_text.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/update/app_update.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/connection_mode.h"
#include "core/vpn/protocol_settings.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

const QString logTag = QStringLiteral("logs");
// Printed in app-state.txt where a value is absent.
const QString null = QStringLiteral("null");

// Lives as long as the process and has no lock, which the event-loop thread rule makes sufficient.
// A null runner means that the process runner is made at the next command.
struct State {
  bool running = false;
  std::shared_ptr<CommandRunner> runner;
};

State& state() {
  static State instance;
  return instance;
}

std::shared_ptr<CommandRunner> runner() {
  if (!state().runner) state().runner = std::make_shared<ProcessCommandRunner>();
  return state().runner;
}

QString truth(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent text prints as the word null, which keeps it apart from a text that is present but
// empty.
QString orNull(const std::optional<QString>& text) {
  return text ? *text : null;
}

QString hostAndLocation(const ServerPtr& server) {
  return server ? server->hostname + QStringLiteral(" (") + server->location + QLatin1Char(')') : null;
}

// Pads the label to 24 columns and adds a space, so values line up: "busy" is followed by 21
// spaces. A label longer than 24 is not cut; it only pushes its value to the right.
QString line(const QString& label, const QString& value) {
  return label.leftJustified(24) + QLatin1Char(' ') + value + QLatin1Char('\n');
}

// A file read whole (its end when it is longer than the bound), decoded as UTF-8 with malformed
// sequences replaced; none when it cannot be read.
std::optional<QString> readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = file.size();
  // With the 16 MiB limit, a 20 MiB log is read from offset 4 MiB. The cut may fall inside a line
  // or a UTF-8 sequence, so the first characters can be damaged.
  if (size > LogBundle::fileLimit && !file.seek(size - LogBundle::fileLimit)) return std::nullopt;
  // The read is bounded as well, because a log may grow after its size was taken.
  return QString::fromUtf8(file.read(LogBundle::fileLimit));
}

// Gives the names in a fixed order, joined by commas: a server with vless over xhttp and with
// hysteria2 gives "vless-xhttp,hysteria2". A server with none of the three gives an empty text.
QString transports(const Server& server) {
  QStringList names;
  if (server.vless) {
    // The object check comes first because value() throws on other JSON types. Reading "network"
    // as Json rather than as a string lets a number or a missing member compare unequal instead of
    // throwing.
    const bool xhttp = server.vless->stream && server.vless->stream->is_object() &&
                       server.vless->stream->value("network", Json()) == "xhttp";
    names << (xhttp ? QStringLiteral("vless-xhttp") : QStringLiteral("vless"));
  }
  if (server.hysteria2) names << QStringLiteral("hysteria2");
  if (server.awg) names << QStringLiteral("awg");
  return names.join(QLatin1Char(','));
}

// Every text inside a JSON value.
void collectTexts(const Json& value, QStringList& into) {
  if (value.is_string()) {
    into << QString::fromStdString(value.get<std::string>());
  } else if (value.is_structured()) {
    // Iterating a JSON object yields its member values and not their names, so {"a": "x", "b":
    // ["y", 3]} adds x and y. Numbers, booleans and nulls add nothing.
    for (const Json& member : value)
      collectTexts(member, into);
  }
}

// Decides by the setting's name alone, without looking at its value. The words match anywhere and
// in either case, so a harmless name such as "keyboardLayout" is masked too, while
// "privacyAnswered" is shown because it holds none of them. The three prefixes are case-sensitive
// and cover whole groups of settings whatever follows. A new setting that holds a secret needs a
// name that matches here.
bool masked(const QString& key) {
  static const QRegularExpression secretWord(
      QStringLiteral("key|secret|token|private|psk|sign|password|email|mail|message|uuid|code"),
      QRegularExpression::CaseInsensitiveOption);
  return secretWord.match(key).hasMatch() || key.startsWith(QStringLiteral("device.awg")) ||
         key.startsWith(QStringLiteral("device.registration")) || key.startsWith(QStringLiteral("support."));
}

QStringList appLogNames() {
  return {QStringLiteral("app.log.1"), QStringLiteral("app.log")};
}

// The order here is the order of the entries in the archive, wherever each text comes from. The
// names double as file names on disk and as keys into the service's answer.
QStringList serviceLogNames() {
  return {QStringLiteral("tunnel.log.1"), QStringLiteral("tunnel.log"), QStringLiteral("xray.log.1"),
          QStringLiteral("xray.log"), QStringLiteral("crash.log")};
}

// One command entry: its runs, one after another, their texts joined with "\n".
struct BundleCommand {
  QString entry;
  std::vector<std::pair<QString, QStringList>> runs;
  // Counts for each run on its own: the two runs of windows/route-print.txt may take 20 s each, 40
  // s together.
  std::chrono::milliseconds timeout;
};

// The system's commands in the bundle's order. The machine's equivalents of the Windows ones:
// "ip" for ipconfig, route print and the adapters, resolvectl for DNS, the journal for the events;
// the service manager's "sc" has none and fails as a missing program does.
std::vector<BundleCommand> bundleCommands() {
  const QString ip = QStringLiteral("ip");
  const QString sc = QStringLiteral("sc");
  const QString service = QStringLiteral("ZelmorTunnel");
  return {
      {QStringLiteral("windows/ipconfig.txt"),
       {{ip, {QStringLiteral("-details"), QStringLiteral("address"), QStringLiteral("show")}}},
       LogBundle::commandTimeout},
      {QStringLiteral("windows/route-print.txt"),
       {{ip,
         {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"), QStringLiteral("all")}},
        {ip,
         {QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
          QStringLiteral("all")}}},
       LogBundle::commandTimeout},
      {QStringLiteral("windows/service.txt"),
       {{sc, {QStringLiteral("query"), service}},
        {sc, {QStringLiteral("qc"), service}},
        {sc, {QStringLiteral("qfailure"), service}}},
       LogBundle::commandTimeout},
      {QStringLiteral("windows/adapters.txt"),
       {{ip,
         {QStringLiteral("-statistics"), QStringLiteral("-details"), QStringLiteral("link"),
          QStringLiteral("show")}},
        {QStringLiteral("resolvectl"), {QStringLiteral("status")}}},
       LogBundle::commandTimeout},
      {QStringLiteral("windows/events.txt"),
       {{QStringLiteral("journalctl"),
         {QStringLiteral("--no-pager"), QStringLiteral("--since=-3d"),
          QStringLiteral("--grep=zelmor|brenvik"), QStringLiteral("--case-sensitive=false"),
          QStringLiteral("--lines=200")}}},
       LogBundle::eventsTimeout},
  };
}

}  // namespace

// Copies everything in one go without suspending, so the facts agree with one another although the
// connection may change while the export waits. The failure is turned into its name here, which
// lets the rest of the bundle work with plain text.
ControllerFacts ControllerFacts::of(const ConnectionController& controller) {
  ControllerFacts facts;
  facts.status = controller.status();
  facts.busy = controller.busy();
  if (controller.lastFailure()) facts.lastFailure = connectFailureName(*controller.lastFailure());
  facts.activeServer = controller.activeServer();
  facts.activeTransport = controller.activeTransport();
  facts.activeEntry = controller.activeEntry();
  facts.selected = controller.selected();
  facts.suggested = controller.suggested();
  return facts;
}

// A start at 14:05:07 gives a name ending in "-140507.zip". Two exports stamped with the same
// second share a name, and the later one replaces the earlier file.
QString LogBundle::fileName(const QDateTime& localTime) {
  return QStringLiteral("Zelmor-logs-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
         QStringLiteral(".zip");
}

QString LogBundle::readme(const QDateTime& localTime) {
  const std::pair<const char*, const char*> groups[] = {
      {"app-state.txt", "what the app knows now: connection, server, mode, region, servers"},
      {"settings.txt", "the app's stored settings (secrets masked)"},
      {"app/app.log",
       "the app's journal: every connection run and attempt, traffic checks, API calls, errors"},
      {"service/diag.txt", "the VPN service now: version, tunnel, the network as Windows has it"},
      {"service/tunnel.log",
       "the service's journal: starts and stops, network snapshots, network changes, sleep and wake"},
      {"service/xray.log", "the proxy engine's own log, for Stealth, Turbo and Double VPN"},
      {"service/crash.log", "service crashes, if any"},
      {"windows/*",
       "ipconfig /all, route print, adapters, DNS, proxy, the service's registration, system events"},
  };
  QString text = QStringLiteral("Zelmor VPN for Windows \u2014 logs\n");
  text += QStringLiteral("Exported %1, Zelmor %2 (%3).\n\n")
              .arg(localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), AppInfo::version(),
                   AppInfo::build());
  // Names are padded to 21 columns: "service/tunnel.log" has 18 characters and gets three spaces.
  // A name of 21 or more would touch its description.
  for (const auto& [name, description] : groups)
    text += QString::fromLatin1(name).leftJustified(21) + QString::fromUtf8(description) + QLatin1Char('\n');
  return text + QStringLiteral("\nNo VPN keys, passwords, API token or e-mail inside.\n");
}

// The facts come by value because the coroutine suspends, and a reference to the caller's object
// could be dangling when it resumes.
QCoro::Task<QString> LogBundle::appState(ControllerFacts facts) {
  const QDateTime now = Clock::current().now();
  const std::optional<QString> country = Region::country();
  const std::optional<UpdateInfo> offer = AppUpdate::info();
  // The one suspension in this method. What is read below it is read in a single stretch on the
  // event loop; the time, country and update offer above date from before the wait.
  const std::optional<QString> serviceVersion = co_await TunnelServiceClient::coreVersion();
  // Only an id already known: the bundle never makes one.
  const std::optional<QString> installId = DeviceIdentity::knownInstallId();

  QString text;
  text += line(QStringLiteral("app"),
               QStringLiteral("%1 (%2) release").arg(AppInfo::version(), AppInfo::build()));
  text += line(QStringLiteral("windows"), QSysInfo::prettyProductName());
  text += line(QStringLiteral("processors"), QString::number(QThread::idealThreadCount()));
  text += line(QStringLiteral("locale"),
               PlatformLocale::name() + QStringLiteral(", app language ") + AppInfo::language());
  text += line(
      QStringLiteral("time"),
      QStringLiteral("%1 (%2, %3)").arg(now.toString(), now.timeZoneAbbreviation(), AppInfo::timeZone()));
  // The install id names the device to the API: a credential, shown only as present.
  text += line(QStringLiteral("install id"), installId ? SecretScrubber::mask : null);
  text += line(QStringLiteral("device registered"), truth(DeviceIdentity::registration().has_value()));
  // An unknown country prints "null restricted=false": the country test stops the lookup from
  // running without a value.
  text += line(QStringLiteral("region"), orNull(country) + QStringLiteral(" restricted=") +
                                             truth(country && Region::blocksIKEv2(*country)));
  // A preference that was never stored prints false, just like one stored as false. The same holds
  // for the onboarding and double vpn lines.
  text += line(QStringLiteral("consent"),
               truth(Preferences::boolValue(QStringLiteral("privacyAnswered")).value_or(false)));
  text += line(QStringLiteral("onboarding passed"),
               truth(Preferences::boolValue(QStringLiteral("isOnboardingPassed")).value_or(false)));
  text += line(QStringLiteral("tunnel"),
               tunnelStateName(facts.status.state) + QStringLiteral(" error=") + orNull(facts.status.error) +
                   QStringLiteral(" since=") +
                   (facts.status.since ? facts.status.since->toString(Qt::ISODateWithMs) : null));
  text += line(QStringLiteral("busy"), truth(facts.busy));
  text += line(QStringLiteral("last failure"), orNull(facts.lastFailure));
  text += line(QStringLiteral("server in use"), hostAndLocation(facts.activeServer));
  text +=
      line(QStringLiteral("transport"), facts.activeTransport ? transportName(*facts.activeTransport) : null);
  text += line(QStringLiteral("entry (double)"), facts.activeEntry ? facts.activeEntry->hostname : null);
  text += line(QStringLiteral("selected"), hostAndLocation(facts.selected));
  text += line(QStringLiteral("suggested"), hostAndLocation(facts.suggested));
  text += line(QStringLiteral("mode"), QStringLiteral("%1 (effective %2)")
                                           .arg(connection_mode::name(ProtocolSettings::mode()),
                                                connection_mode::name(ProtocolSettings::effectiveMode())));
  // True only when the remote flag is on and the keys are present. The flag is tested first, so
  // the keys are not looked up while it is off.
  text += line(QStringLiteral("ghost available"),
               truth(RemoteConfig::flag(QStringLiteral("awg")) && AwgIdentity::keys().has_value()));
  text +=
      line(QStringLiteral("double vpn"),
           truth(Preferences::boolValue(QStringLiteral("protocols.doubleHop")).value_or(false)) +
               QStringLiteral(" entry ") + orNull(Preferences::textValue(QStringLiteral("protocols.entry"))));
  const std::optional<Transport> lastWorking = ProtocolSettings::lastWorking();
  text += line(QStringLiteral("last working transport"), lastWorking ? transportName(*lastWorking) : null);
  // An offer alone does not count as available: its build must be higher than the running one.
  // With current build 120, an offer of 120 prints false and one of 121 prints true.
  text += line(QStringLiteral("update"),
               QStringLiteral("%1 required=%2 available=%3")
                   .arg(updateStateName(AppUpdate::state()), truth(AppUpdate::isRequired()),
                        truth(offer && offer->latestBuild > AppUpdate::currentBuild())));
  text += line(QStringLiteral("service version"), orNull(serviceVersion));

  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  const QSet<QString> unreachable = RegionalAccess::unreachableHosts();
  text += QStringLiteral("\nservers (%1):\n").arg(servers.size());
  for (const ServerPtr& server : servers) {
    // The widths are minimums, so a longer host name shifts the rest of its row and is not cut.
    // The load test asks whether there is a value, so a load of zero prints "load=0" and not null.
    text += QStringLiteral("  ") + server->hostname.leftJustified(28) + QLatin1Char(' ') +
            server->location.leftJustified(22) + QLatin1Char(' ') + transports(*server).leftJustified(28) +
            QStringLiteral(" load=") + (server->load ? QString::number(*server->load) : null) +
            QStringLiteral(" hidden=") + truth(server->hidden);
    if (unreachable.contains(server->hostname)) text += QStringLiteral(" UNREACHABLE-HERE");
    text += QLatin1Char('\n');
  }
  text += QStringLiteral("\napp network interfaces:\n");
  const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
  // Says so in words, so that an empty list is not taken for a section that was cut off.
  if (interfaces.isEmpty()) text += QStringLiteral("  no network interfaces could be listed\n");
  for (const QNetworkInterface& interface : interfaces) {
    QStringList addresses;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      addresses << entry.ip().toString();
    text += QStringLiteral("  ") + interface.humanReadableName() + QStringLiteral(": ") +
            addresses.join(QStringLiteral(", ")) + QLatin1Char('\n');
  }
  co_return text;
}

// Writes one "key = value" line for each stored preference. The server list is tested before the
// mask, so a name starting with "servers.cache" gets the pointer to app-state.txt even if it also
// contains a masked word.
QString LogBundle::settings() {
  QString text;
  for (const QString& key : Preferences::keys()) {
    QString value;
    if (key == QStringLiteral("servers.list") || key.startsWith(QStringLiteral("servers.cache"))) {
      value = QStringLiteral("(the server list: names in app-state.txt)");
    } else if (masked(key)) {
      value = SecretScrubber::mask;
    } else {
      value = Preferences::canonicalText(key);
      // The size is read before the assignment takes effect, so the note tells the full length: a
      // value of 5200 characters keeps its first 4000 and ends with "… (5200 chars)".
      if (value.size() > 4000)
        value = value.left(4000) + QStringLiteral("\u2026 (%1 chars)").arg(value.size());
    }
    text += key + QStringLiteral(" = ") + value + QLatin1Char('\n');
  }
  return text;
}

// Takes "network" out of the answer and prints it after the rest, below a blank line. For
// {"state": "up", "network": "a\nb"} the object comes first without its network member, then a and
// b on two lines. An answer that is not an object, such as an array, is treated like no answer.
QString LogBundle::serviceDiag(const std::optional<nlohmann::json>& answer) {
  if (!answer || !answer->is_object())
    return QStringLiteral("The service did not answer (not installed, stopped, or crashed).");
  // A copy, because the member is erased from it below and the caller's answer is const.
  nlohmann::json object = *answer;
  nlohmann::json network;
  if (const auto it = object.find("network"); it != object.end()) {
    network = *it;
    object.erase(it);
  }
  // The replace handler matters: by default dump() throws on malformed UTF-8, and a single bad
  // byte from the service would then end the whole export.
  const auto dump = [](const nlohmann::json& value, int indent) {
    return QString::fromStdString(value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  // A string is written as it is, because dumping it would add quotes and turn its line breaks
  // into \n escapes. A missing or null member gives an empty text, and other types are dumped like
  // the object.
  const QString networkText = network.is_string() ? QString::fromStdString(network.get<std::string>())
                              : network.is_null() ? QString()
                                                  : dump(network, 2);
  return dump(object, 2) + QStringLiteral("\n\n") + networkText;
}

// Gives text in every outcome, so a command that fails still leaves its trace in the bundle. On
// failure the output gathered so far is dropped and just the error follows the command line.
QCoro::Task<QString> LogBundle::run(QString program, QStringList arguments,
                                    std::chrono::milliseconds timeout) {
  QString text = QStringLiteral("> ") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                 QLatin1Char('\n');
  CommandOutput output;
  try {
    // Holds its own reference for the length of the wait, so replacing the runner meanwhile cannot
    // destroy the one that is working.
    const std::shared_ptr<CommandRunner> commands = runner();
    output = co_await commands->run(program, arguments, timeout);
  } catch (...) {
    output.error = exceptionText(std::current_exception());
  }
  if (!output.ok()) co_return text + QStringLiteral("\nFAILED: ") + output.error;
  text += QString::fromUtf8(output.out);
  if (!output.err.isEmpty()) text += QStringLiteral("\n[stderr] ") + QString::fromUtf8(output.err);
  co_return text;
}

// Writes into a libzip buffer source instead of a file and reads the finished bytes back from it.
// Once the archive is open the buffer has two references, the archive's and this method's, and
// each way out must release both. Closing or discarding the archive releases the first,
// zip_source_free the second.
std::optional<QByteArray> LogBundle::zip(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!archive) {
    // The failed open did not take the source over, so it is still ours to free.
    zip_source_free(buffer);
    return std::nullopt;
  }
  zip_source_keep(buffer);  // read back after the archive is closed
  bool ok = true;
  for (const Entry& entry : entries) {
    // The final 0 tells libzip not to free the data, which it borrows from the entry without
    // copying. It is read during zip_close, so the entries must stay alive and unchanged until
    // then.
    zip_source_t* content = zip_source_buffer(archive, entry.content.constData(),
                                              static_cast<zip_uint64_t>(entry.content.size()), 0);
    const QByteArray name = entry.name.toUtf8();
    // With the overwrite flag, a second entry of the same name replaces the first instead of
    // failing.
    const zip_int64_t index =
        content ? zip_file_add(archive, name.constData(), content, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
      // zip_file_add takes the source over only on success, so after a failure it has to be freed
      // here.
      if (content) zip_source_free(content);
      ok = false;
      break;
    }
    // The last argument, 0, picks the default compression level, not "no compression".
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
      ok = false;
  }
  if (!ok) {
    zip_discard(archive);
    zip_source_free(buffer);
    return std::nullopt;
  }
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(archive);
    zip_source_free(buffer);
    return std::nullopt;
  }
  std::optional<QByteArray> bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    QByteArray read(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    // A short read counts as a failure: bytes stays empty, and a truncated archive is not
    // returned.
    if (zip_source_read(buffer, read.data(), stat.size) == static_cast<zip_int64_t>(stat.size))
      bytes = std::move(read);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

// The desktop and downloads folders are taken only if they exist already. The temporary folder is
// the last resort and is created when absent; should that fail, opening the file in _export
// reports it.
QString LogBundle::targetFolder() {
  for (const QString& folder : {Paths::desktop(), Paths::downloads()})
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  const QString temp = Paths::temp();
  QDir().mkpath(temp);
  return temp;
}

// Gathers the values to mask from the configuration, the saved e-mail, the device's identity, its
// keys and the server list. A new kind of secret that can reach a log or a command's output has to
// be added here too.
QCoro::Task<SecretScrubber> LogBundle::secrets() {
  SecretScrubber scrubber;
  scrubber.add(AppConfig::accessToken());
  scrubber.add(AppConfig::analyticsApiKey());
  scrubber.add(SupportService::savedEmail());
  if (const std::optional<QString> id = DeviceIdentity::knownInstallId()) scrubber.add(*id);
  if (const std::optional<Registration> registration = DeviceIdentity::registration())
    scrubber.add(registration->secret);
  // The stored registration also holds the device's own transport credentials.
  const SecureRead stored = co_await SecureStore::read(QStringLiteral("device.registration"));
  if (stored.text) {
    // What is stored may not parse to an object, so its shape is checked before the lookups. The
    // texts are collected at whatever depth they sit under the two members.
    const Json object = parseBoundedJson(stored.text->toUtf8());
    if (object.is_object()) {
      QStringList texts;
      if (const auto it = object.find("secret"); it != object.end()) collectTexts(*it, texts);
      if (const auto it = object.find("credentials"); it != object.end()) collectTexts(*it, texts);
      for (const QString& text : texts)
        scrubber.add(text);
    }
  }
  // The preshared key is added in two forms, as the stored text and as the bytes decoded from its
  // Base64.
  if (const std::optional<AwgKeys> keys = AwgIdentity::keys()) {
    scrubber.addKey(keys->privateKey);
    scrubber.add(keys->presharedKey);
    scrubber.addKey(QByteArray::fromBase64(keys->presharedKey.toLatin1()));
  }
  for (const ServerPtr& server : ServerCatalog::servers()) {
    if (server->vless) scrubber.add(server->vless->uuid);
    if (server->hysteria2) scrubber.add(server->hysteria2->password);
  }
  co_return scrubber;
}

// Not a coroutine itself: it reads the controller before the export starts and passes on a copy,
// so the controller is not used after a suspension.
QCoro::Task<std::optional<QString>> LogBundle::exportBundle(ConnectionController& controller) {
  return exportFacts(ControllerFacts::of(controller));
}

QCoro::Task<std::optional<QString>> LogBundle::exportFacts(ControllerFacts facts) {
  // No suspension lies between this test and the next line, so two calls on the event loop cannot
  // both pass.
  if (state().running) co_return std::nullopt;
  state().running = true;
  AppLog::log(logTag, QStringLiteral("export started"));
  std::optional<QString> path;
  // Everything thrown is caught, because an exception that escaped would leave the running flag
  // set and block each later export.
  try {
    path = co_await _export(std::move(facts));
  } catch (...) {
    AppLog::error(logTag, exceptionText(std::current_exception()), QString());
    path.reset();
  }
  state().running = false;
  co_return path;
}

// Entries are added in the order the archive lists them, with waits between them. A failed write
// throws to exportFacts, while a failed packing returns none directly.
QCoro::Task<std::optional<QString>> LogBundle::_export(ControllerFacts facts) {
  // Taken once, so the README and the file name show the same moment however long the export
  // lasts.
  const QDateTime now = Clock::current().now();
  std::vector<Entry> entries;
  const auto add = [&entries](const QString& name, const QString& text) {
    entries.push_back({name, text.toUtf8()});
  };
  add(QStringLiteral("README.txt"), readme(now));
  add(QStringLiteral("app-state.txt"), co_await appState(facts));
  add(QStringLiteral("settings.txt"), settings());

  // A null folder means no app logs to read. A file that cannot be read is skipped and gets no
  // entry.
  const QString appFolder = AppLog::folder();
  if (!appFolder.isNull())
    for (const QString& name : appLogNames())
      if (const std::optional<QString> text = readText(appFolder + QLatin1Char('/') + name))
        add(QStringLiteral("app/") + name, *text);

  add(QStringLiteral("service/diag.txt"), serviceDiag(co_await TunnelServiceClient::diag()));

  const QString serviceFolder = Paths::programData() + QStringLiteral("/Zelmor");
  const QStringList serviceLogs = serviceLogNames();
  // Disk comes first. The service is asked for its logs only when at least one file could not be
  // read.
  QStringList missing;
  std::vector<std::pair<QString, QString>> fromDisk;
  for (const QString& name : serviceLogs) {
    const QString file = serviceFolder + QLatin1Char('/') + name;
    const std::optional<QString> text = QFileInfo(file).isFile() ? readText(file) : std::nullopt;
    if (text)
      fromDisk.emplace_back(name, *text);
    else
      missing << name;
  }
  QMap<QString, QString> answered;
  if (!missing.isEmpty()) answered = co_await TunnelServiceClient::logs();
  // Walks the names again to keep their order when the sources are mixed. If just tunnel.log is
  // unreadable, it comes from the service's answer and xray.log still comes from disk. A log found
  // in neither place gets no entry.
  for (const QString& name : serviceLogs) {
    const auto onDisk = std::find_if(fromDisk.begin(), fromDisk.end(),
                                     [&name](const auto& log) { return log.first == name; });
    if (onDisk != fromDisk.end())
      add(QStringLiteral("service/") + name, onDisk->second);
    else if (answered.contains(name))
      add(QStringLiteral("service/") + name, answered.value(name));
  }

  // Commands run one at a time, and the runs of one entry are joined in their listed order.
  for (const BundleCommand& command : bundleCommands()) {
    QStringList outputs;
    for (const auto& [program, arguments] : command.runs)
      outputs << co_await run(program, arguments, command.timeout);
    add(command.entry, outputs.join(QLatin1Char('\n')));
  }

  // Collected after the waiting is over, so a secret that arrived while the commands ran also goes
  // to the scrubber. An entry added below the loop would go into the archive unscrubbed.
  const SecretScrubber scrubber = co_await secrets();
  for (Entry& entry : entries)
    entry.content = scrubber.scrub(entry.content);

  const std::optional<QByteArray> bytes = zip(entries);
  if (!bytes) co_return std::nullopt;
  const QString path = targetFolder() + QLatin1Char('/') + fileName(now);
  // QSaveFile writes to a temporary file and puts it under the final name at commit, so a failure
  // midway leaves no half-written ZIP there.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  // Narrowed to the owner before the first byte is written, not after the content is already on
  // disk.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(*bytes) != bytes->size() || !file.commit())
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  AppLog::log(logTag, QStringLiteral("export saved: %1 (%2 bytes)").arg(path).arg(bytes->size()));
  // Comes after the commit, since the file does not exist under this name before it.
  FileManager::showItem(path);
  co_return path;
}

// A null runner brings the process runner back at the next command.
void LogBundle::setCommandRunnerForTesting(std::shared_ptr<CommandRunner> runner) {
  state().runner = std::move(runner);
}

// Replacing the whole State also clears the running flag, so the next export is accepted.
void LogBundle::resetForTesting() {
  state() = State{};
  FileManager::setShowForTesting({});
}

}  // namespace zelmor
