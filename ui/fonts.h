#pragma once

namespace zelmor {

// The app's text font, Poppins, is carried in the app's resources and registered at start-up.
class Fonts {
public:
  // Registers every bundled font once; returns how many font files were accepted.
  static int install();
};

}  // namespace zelmor
