#pragma once

#include <QString>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/vpn/xray_config.h"

namespace zelmor::testing {

// Documents of every shape the app sends: both transports, single and double hop, a server's stream
// and mux overrides, and routing of both modes. Their servers are this machine ("localhost",
// "127.0.0.1"), so a real service resolves them at once.
struct EngineDocumentCase {
  std::string name;
  std::optional<XrayRouting> routing;  // none: no routing hook
  TunnelHop exit;
  std::optional<TunnelHop> entry;

  // Installs this case's routing hook (or none) and builds the document.
  QString build() const;
};

// GoogleTest prints a case by its name, not by its bytes.
inline void PrintTo(const EngineDocumentCase& documentCase, std::ostream* out) {
  *out << documentCase.name;
}

std::vector<EngineDocumentCase> engineDocumentCases();

}  // namespace zelmor::testing
