#pragma once

#include <QString>

namespace zelmor {

// A random version-4 UUID from the system's secure random source, in upper-case hexadecimal
// grouped 8-4-4-4-12 (36 characters): event ids, run ids (lower-cased), the analytics id, the
// install id and support ticket ids.
QString randomUuid();

}  // namespace zelmor
