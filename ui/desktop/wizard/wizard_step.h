#pragma once

namespace zelmor {

// The setup wizard's steps in order; a step's position is its order number, 1 to 5.
enum class WizardStep { consent, connection, goal, permission, done };

namespace wizard_step {

inline constexpr int count = 5;

inline int position(WizardStep step) {
  return static_cast<int>(step) + 1;
}

// The step at a position, clamped to the first and the last.
inline WizardStep at(int position) {
  if (position < 1) position = 1;
  if (position > count) position = count;
  return static_cast<WizardStep>(position - 1);
}

}  // namespace wizard_step

}  // namespace zelmor
