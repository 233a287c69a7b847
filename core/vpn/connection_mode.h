#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

#include "core/vpn/transport.h"

namespace zelmor {

// The connection mode the user chooses, in this order; stored by member name ("auto", "ghost",
// "stealth", "turbo"). `automatic` is the member named "auto", a word C++ keeps for itself.
enum class ConnectionMode { automatic, ghost, stealth, turbo };

namespace connection_mode {

inline constexpr std::array<ConnectionMode, 4> all{ConnectionMode::automatic, ConnectionMode::ghost,
                                                   ConnectionMode::stealth, ConnectionMode::turbo};

// How the mode rates, each from 1 to 3.
struct Ratings {
  int speed = 0;
  int stealth = 0;
  int battery = 0;

  bool operator==(const Ratings& other) const = default;
};

// The mode's colour as ARGB, one for the light theme and one for the dark.
struct Tint {
  quint32 light = 0;
  quint32 dark = 0;

  bool operator==(const Tint& other) const = default;
};

QString name(ConnectionMode mode);
// The member of that exact name; none for any other text.
std::optional<ConnectionMode> fromName(const QString& name);

// The caption shown in a monospaced font, e.g. "VLESS · Hysteria 2".
QString protocolLine(ConnectionMode mode);
Ratings ratings(ConnectionMode mode);
// The transports the mode allows, in the order it tries them outside restricted countries.
std::vector<Transport> transports(ConnectionMode mode);
// The icon the views draw: "magicWand", "blurredDots", "crossedOutEye", "lightningBolt".
QString icon(ConnectionMode mode);
Tint tint(ConnectionMode mode);

// Localised texts in the current language.
QString title(ConnectionMode mode);
QString tagline(ConnectionMode mode);
QString details(ConnectionMode mode);

}  // namespace connection_mode

}  // namespace zelmor
