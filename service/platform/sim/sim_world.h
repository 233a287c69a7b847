#pragma once

#include <string>

namespace brenvik::sim {

// The world outside the simulated machine, from "world.json" of its folder (all members optional):
//   "offline": true: the machine's network reaches nothing beyond the machine, through any interface
// A missing or unreadable file is a world that is online.
struct SimWorld {
  bool offline = false;

  static SimWorld read(const std::string& dir);
};

}  // namespace brenvik::sim
