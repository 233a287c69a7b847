#pragma once

#include <QString>
#include <optional>

namespace zelmor {

// A tunnel transport, in this order; stored by member name.
enum class Transport { vless, hysteria2, awg };

// The name shown to users: "Stealth", "Turbo", "Ghost".
QString transportLabel(Transport transport);
// The member name: "vless", "hysteria2", "awg".
QString transportName(Transport transport);
// The transport of that exact member name, else none.
std::optional<Transport> transportNamed(const QString& name);

}  // namespace zelmor
