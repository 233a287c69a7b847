/*
 * Answers questions about a connection mode. Name, caption, ratings, icon and colours come from
 * one constant table with a row per mode; transports and localised texts come from a switch per
 * question. Nothing here keeps changing state, so the calls need no order, and the texts are asked
 * of L10n on each call.
 */
#include "core/vpn/connection_mode.h"

#include "l10n/l10n.h"

namespace zelmor::connection_mode {

namespace {

// The texts stay plain literals; each accessor converts its own column to a QString.
struct Facts {
  const char* name;
  const char* protocolLine;  // UTF-8
  Ratings ratings;
  const char* icon;
  Tint tint;
};

const Facts& facts(ConnectionMode mode) {
  static const Facts table[] = {
      {"auto", "VLESS · Hysteria 2", {3, 3, 2}, "magicWand", {0xFF3E5EFF, 0xFF5B7BFF}},
      {"ghost", "AmneziaWG 3.1", {3, 3, 3}, "blurredDots", {0xFF7C5CFF, 0xFF9D85FF}},
      {"stealth", "VLESS · Reality", {2, 3, 2}, "crossedOutEye", {0xFF2B3040, 0xFF6E79A3}},
      {"turbo", "Hysteria 2 · QUIC", {3, 2, 1}, "lightningBolt", {0xFFF2991A, 0xFFFFB547}},
  };
  // The enum value is the row, so rows must keep the enum's order: stealth has value 2 and takes
  // the third row. A new mode without a row would read past the end.
  return table[static_cast<int>(mode)];
}

}  // namespace

QString name(ConnectionMode mode) {
  return QString::fromLatin1(facts(mode).name);
}

// Compares with the table's names, so case matters: "ghost" gives a mode, "Ghost" none.
std::optional<ConnectionMode> fromName(const QString& text) {
  for (const ConnectionMode mode : all)
    if (name(mode) == text) return mode;
  return std::nullopt;
}

QString protocolLine(ConnectionMode mode) {
  // Needs fromUtf8, unlike the names and icons: the middle dot is two bytes in UTF-8 and
  // fromLatin1 would turn it into two characters.
  return QString::fromUtf8(facts(mode).protocolLine);
}

Ratings ratings(ConnectionMode mode) {
  return facts(mode).ratings;
}

std::vector<Transport> transports(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::automatic:
      return {Transport::vless, Transport::hysteria2};
    case ConnectionMode::ghost:
      return {Transport::awg};
    case ConnectionMode::stealth:
      return {Transport::vless};
    case ConnectionMode::turbo:
      return {Transport::hysteria2};
  }
  // Reached only by a value outside the enum, which then allows no transport.
  return {};
}

QString icon(ConnectionMode mode) {
  return QString::fromLatin1(facts(mode).icon);
}

Tint tint(ConnectionMode mode) {
  return facts(mode).tint;
}

QString title(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::automatic:
      return L10n::protocolsAutoTitle();
    case ConnectionMode::ghost:
      return L10n::protocolsGhostTitle();
    case ConnectionMode::stealth:
      return L10n::protocolsStealthTitle();
    case ConnectionMode::turbo:
      return L10n::protocolsTurboTitle();
  }
  return {};
}

QString tagline(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::automatic:
      return L10n::protocolsAutoTagline();
    case ConnectionMode::ghost:
      return L10n::protocolsGhostTagline();
    case ConnectionMode::stealth:
      return L10n::protocolsStealthTagline();
    case ConnectionMode::turbo:
      return L10n::protocolsTurboTagline();
  }
  return {};
}

QString details(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::automatic:
      return L10n::androidProtocolsAutoDetails();
    case ConnectionMode::ghost:
      return L10n::protocolsGhostDetails();
    case ConnectionMode::stealth:
      return L10n::protocolsStealthDetails();
    case ConnectionMode::turbo:
      return L10n::protocolsTurboDetails();
  }
  return {};
}

}  // namespace zelmor::connection_mode
