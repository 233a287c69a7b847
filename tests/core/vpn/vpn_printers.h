#pragma once

#include <ostream>

#include "core/vpn/connection_mode.h"
#include "core/vpn/transport.h"
#include "tests/l10n/qstring_printer.h"

namespace zelmor {

// Lets GoogleTest print transports and modes by name when an expectation fails.
inline void PrintTo(Transport transport, std::ostream* out) {
  *out << transportName(transport).toStdString();
}

inline void PrintTo(ConnectionMode mode, std::ostream* out) {
  *out << connection_mode::name(mode).toStdString();
}

}  // namespace zelmor
