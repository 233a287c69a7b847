/*
 * Reads the simulated world's settings from a JSON file and keeps the defaults for what it does
 * not find there.
 */
#include "service/platform/sim/sim_world.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "service/common/json_member.h"

namespace brenvik::sim {

SimWorld SimWorld::read(const std::string& dir) {
  SimWorld world;
  std::ifstream file(dir + "/world.json");
  if (!file) return world;
  // Parsing with exceptions turned off gives a discarded value for malformed text instead of
  // throwing.
  const nlohmann::json value = nlohmann::json::parse(file, nullptr, false);
  if (const nlohmann::json* offline = jsonMember(value, "offline");
      offline != nullptr && offline->is_boolean())
    world.offline = offline->get<bool>();
  return world;
}

}  // namespace brenvik::sim
