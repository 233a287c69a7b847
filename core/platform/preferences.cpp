#include "core/platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "core/app_log.h"
#include "core/platform/bounded_json.h"
#include "core/platform/paths.h"
#include "core/runtime/clock.h"

namespace zelmor {

namespace {

using Json = nlohmann::json;

struct Store {
  bool loaded = false;
  QString path;
  Json values = Json::object();
};

Store& store() {
  static Store instance;
  return instance;
}

std::string utf8(const QString& text) {
  return text.toStdString();
}
QString fromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

const Json* find(const QString& key) {
  const Store& s = store();
  if (!s.loaded) return nullptr;
  const auto it = s.values.find(utf8(key));
  return it == s.values.end() ? nullptr : &*it;
}

QString defaultPath() {
  return Paths::config() + QStringLiteral("/Zelmor/preferences.json");
}

bool writeFile() {
  const Store& s = store();
  const QFileInfo info(s.path);
  if (!QDir().mkpath(info.absolutePath())) {
    AppLog::quietFailure(QStringLiteral("Preferences"), QStringLiteral("creating ") + info.absolutePath(),
                         QStringLiteral("cannot create the folder"));
    return false;
  }
  QSaveFile file(s.path);
  if (!file.open(QIODevice::WriteOnly)) {
    AppLog::quietFailure(QStringLiteral("Preferences"), QStringLiteral("writing ") + s.path,
                         file.errorString());
    return false;
  }
  // The store holds identifiers and the user's e-mail address: readable by the user alone.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::string text = s.values.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    AppLog::quietFailure(QStringLiteral("Preferences"), QStringLiteral("writing ") + s.path,
                         file.errorString());
    return false;
  }
  return true;
}

bool put(const QString& key, Json value) {
  Store& s = store();
  if (!s.loaded) return false;
  s.values[utf8(key)] = std::move(value);
  return writeFile();
}

// Moves a file that cannot be read aside as "<name>.bad-<stamp>", so the next write does not
// replace the user's answers for good, and keeps only the newest copies. The stamp is UTC with a
// fixed width ("20260304T050607089Z", then "-001" and up within one millisecond), so names sort by
// time and hold no character a file system refuses. Returns the copy's name, or the null text when
// the file could not be moved.
QString keepUnreadable(const QString& path) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + QStringLiteral(".bad-");
  const QString stamp = Clock::current().now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
  QString name = prefix + stamp;
  for (int n = 1; folder.exists(name) && n < 1000; ++n)
    name = prefix + stamp + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
  if (!QFile::rename(path, folder.filePath(name))) return {};

  // Only names of this form are ours to remove.
  const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                QStringLiteral("[0-9]{8}T[0-9]{9}Z(-[0-9]{3})?$"));
  QStringList copies;
  for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (ours.match(entry).hasMatch()) copies.append(entry);
  std::sort(copies.begin(), copies.end());
  for (qsizetype i = 0; i + Preferences::keptUnreadableCopies < copies.size(); ++i)
    QFile::remove(folder.filePath(copies[i]));
  return name;
}

// The one line for a file that cannot be read, which is moved aside before anything replaces it.
void refuseFile(const QString& path, const QString& error) {
  const QString kept = keepUnreadable(path);
  AppLog::quietFailure(QStringLiteral("Preferences"), QStringLiteral("reading ") + path,
                       error + (kept.isNull() ? QStringLiteral("; no copy could be kept")
                                              : QStringLiteral("; kept as ") + kept));
}

QString realText(double value) {
  // nlohmann prints the shortest text that reads back and keeps ".0" on whole numbers.
  return fromUtf8(Json(value).dump());
}

}  // namespace

void Preferences::load(const QString& filePath) {
  Store& s = store();
  s = Store{};
  s.loaded = true;
  s.path = filePath.isEmpty() ? defaultPath() : filePath;
  QFile file(s.path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    refuseFile(s.path, file.errorString());
    return;
  }
  const QByteArray bytes = file.readAll();
  // A file written earlier is outside input too: one nested too deep cannot be read either.
  Json parsed = parseBoundedJson<Json>(bytes);
  if (parsed.is_discarded() || !parsed.is_object()) {
    file.close();
    refuseFile(s.path, QStringLiteral("not a JSON object"));
    return;
  }
  s.values = std::move(parsed);
}

bool Preferences::isLoaded() {
  return store().loaded;
}

QString Preferences::filePath() {
  return store().path;
}

std::optional<bool> Preferences::boolValue(const QString& key) {
  const Json* value = find(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<qint64> Preferences::intValue(const QString& key) {
  const Json* value = find(key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Values past the signed range come from a hand-edited file; they do not fit the type.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return value->get<qint64>();
}

std::optional<double> Preferences::realValue(const QString& key) {
  const Json* value = find(key);
  if (!value || !value->is_number_float()) return std::nullopt;
  return value->get<double>();
}

std::optional<QString> Preferences::textValue(const QString& key) {
  const Json* value = find(key);
  if (!value || !value->is_string()) return std::nullopt;
  return fromUtf8(value->get_ref<const std::string&>());
}

std::optional<QStringList> Preferences::textListValue(const QString& key) {
  const Json* value = find(key);
  if (!value || !value->is_array()) return std::nullopt;
  QStringList list;
  for (const Json& item : *value) {
    if (!item.is_string()) return std::nullopt;
    list.append(fromUtf8(item.get_ref<const std::string&>()));
  }
  return list;
}

bool Preferences::setBool(const QString& key, bool value) {
  return put(key, Json(value));
}

bool Preferences::setInt(const QString& key, qint64 value) {
  return put(key, Json(static_cast<std::int64_t>(value)));
}

bool Preferences::setReal(const QString& key, double value) {
  // JSON has no form for NaN or the infinities: such a value could not be read back.
  if (!std::isfinite(value)) return false;
  return put(key, Json(value));
}

bool Preferences::setText(const QString& key, const QString& value) {
  return put(key, Json(utf8(value)));
}

bool Preferences::setTextList(const QString& key, const QStringList& value) {
  Json list = Json::array();
  for (const QString& item : value)
    list.push_back(utf8(item));
  return put(key, std::move(list));
}

bool Preferences::remove(const QString& key) {
  Store& s = store();
  if (!s.loaded) return false;
  s.values.erase(utf8(key));
  return writeFile();
}

bool Preferences::contains(const QString& key) {
  return find(key) != nullptr;
}

QStringList Preferences::keys() {
  QStringList result;
  if (!store().loaded) return result;
  for (const auto& item : store().values.items())
    result.append(fromUtf8(item.key()));
  result.sort();
  return result;
}

QString Preferences::canonicalText(const QString& key) {
  const Json* value = find(key);
  if (!value) return {};
  if (value->is_boolean()) return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value->is_number_integer()) return fromUtf8(value->dump());
  if (value->is_number_float()) return realText(value->get<double>());
  if (value->is_string()) return fromUtf8(value->get_ref<const std::string&>());
  if (const auto list = textListValue(key))
    return QLatin1Char('[') + list->join(QStringLiteral(", ")) + QLatin1Char(']');
  // A value of no supported type (left by a hand-edited file): its JSON text.
  return fromUtf8(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Preferences::resetForTesting(const QString& filePath) {
  Store& s = store();
  s = Store{};
  if (filePath.isEmpty()) return;
  s.loaded = true;
  s.path = filePath;
}

}  // namespace zelmor
