#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/app_theme.h"

namespace zelmor::gallery {

// How one frame of a drawing is made: the general keys theme, still, scale and t, and the
// drawing's own keys, read through typed getters that note every value they cannot use.
class FrameOptions {
public:
  AppTheme::Choice theme = AppTheme::Choice::light;
  bool still = false;       // the platform asks for reduced motion
  double scale = 1;         // device pixel ratio
  std::optional<double> t;  // seconds since the drawing was made; settled when absent

  // Reads key=value arguments; false (with `errors`) for one that is not of that form or whose
  // general value is out of range.
  bool parse(const QStringList& arguments);
  void set(const QString& key, const QString& value) { _keys.insert(key, value); }

  QString text(const QString& key, const QString& fallback);
  bool flag(const QString& key, bool fallback);
  double number(const QString& key, double fallback, double min, double max);

  // The drawing's keys that no getter asked for.
  QStringList unread() const;
  const QStringList& errors() const { return _errors; }
  void addError(const QString& error) { _errors.append(error); }

private:
  QMap<QString, QString> _keys;
  QStringList _read;
  QStringList _errors;
};

}  // namespace zelmor::gallery
