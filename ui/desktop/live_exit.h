#pragma once

#include <QObject>
#include <optional>

#include "core/config/connection_info.h"

namespace zelmor {

// The tunnel's exit as the address service saw it after the tunnel came up, or none. The root
// state fills and clears it; views listen to `changed`.
class LiveExit : public QObject {
  Q_OBJECT

public:
  static const std::optional<ConnectionInfo>& info();
  static void setInfo(std::optional<ConnectionInfo> info);

  static LiveExit& notifier();
  static void resetForTesting();

signals:
  void changed();

private:
  using QObject::QObject;

  std::optional<ConnectionInfo> _info;
};

}  // namespace zelmor
