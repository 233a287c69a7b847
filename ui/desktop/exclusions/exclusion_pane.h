#pragma once

#include <QHashFunctions>
#include <QString>

namespace zelmor {

// Which detail the exclusions page shows: the apps, the own sites, the universal presets, or one
// preset by its id. Two preset panes are equal when their ids are.
struct ExclusionPane {
  enum class Kind { apps, sites, universal, preset };
  Kind kind = Kind::apps;
  QString presetId;  // for `preset` only

  static ExclusionPane apps() { return {Kind::apps, {}}; }
  static ExclusionPane sites() { return {Kind::sites, {}}; }
  static ExclusionPane universal() { return {Kind::universal, {}}; }
  static ExclusionPane preset(QString id) { return {Kind::preset, std::move(id)}; }

  bool operator==(const ExclusionPane&) const = default;
};

inline size_t qHash(const ExclusionPane& pane, size_t seed = 0) {
  return pane.kind == ExclusionPane::Kind::preset ? ::qHash(pane.presetId, seed)
                                                  : ::qHash(static_cast<int>(pane.kind), seed);
}

}  // namespace zelmor
