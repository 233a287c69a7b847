/*
 * Installs a lambda as the test observer of `Analytics` on construction and an empty one on
 * destruction; in between, each call appends the event's name and properties to one vector, in
 * order of arrival.
 */
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "core/analytics/analytics.h"

namespace zelmor::testing {

// Records every event that `Analytics` hands on while it lives.
class EventRecorder {
public:
  struct Event {
    QString name;
    Analytics::Properties properties;
  };

  EventRecorder() {
    Analytics::observeForTesting([this](const QString& name, const Analytics::Properties& properties) {
      events.push_back({name, properties});
    });
  }
  ~EventRecorder() { Analytics::observeForTesting({}); }
  // The observer holds the address of this object, and a copy's destructor would remove it while
  // the original still records.
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  std::vector<QString> names() const {
    std::vector<QString> list;
    for (const Event& event : events)
      list.push_back(event.name);
    return list;
  }

  std::vector<Event> events;
};

}  // namespace zelmor::testing
