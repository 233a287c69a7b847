#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace zelmor {

// A server's latency as the views show it: whole milliseconds, or none when there is no
// measurement or no answer, and whether a measurement is running.
class Latency {
public:
  Latency() = default;
  Latency(std::optional<int> milliseconds, bool measuring)
      : _milliseconds(milliseconds), _measuring(measuring) {}

  // A measured value.
  static Latency ms(int milliseconds) { return Latency(milliseconds, false); }
  // A measurement that is running.
  static Latency running() { return Latency(std::nullopt, true); }
  // No measurement or no answer.
  static Latency none() { return Latency(); }

  std::optional<int> milliseconds() const { return _milliseconds; }
  bool measuring() const { return _measuring; }

  // `green` below 120 ms, `amber` up to 249 ms, `coral` from 250 ms, `ink` without a value.
  QColor tint() const;
  // "···" while measuring, "—" without a value, else the localised milliseconds.
  QString label() const;
  // The badge's lit signal bars: 3 below 120 ms, 2 below 250 ms, 1 from 250 ms, 0 without a value.
  int litBars() const;

  bool operator==(const Latency& other) const = default;

private:
  std::optional<int> _milliseconds;
  bool _measuring = false;
};

}  // namespace zelmor
