#pragma once

#include <QString>

namespace zelmor {

// What the captive-portal probe found: the detection page as expected, something else answering
// in its place, or no answer at all.
enum class InternetState { online, captive, offline };

// The state's name ("captive").
QString internetStateName(InternetState state);

}  // namespace zelmor
