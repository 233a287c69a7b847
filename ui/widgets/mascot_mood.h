#pragma once

namespace zelmor {

// What the mascot shows. The order is the index of the pose table and of the per-mood motion.
enum class MascotMood { idle, happy, wave, celebrate, worried, sleepy, peek };

}  // namespace zelmor
