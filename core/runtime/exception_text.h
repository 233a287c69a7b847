#pragma once

#include <exception>

#include <QString>

namespace zelmor {

// The message of a caught exception for logs and error results; "unknown exception" when it
// carries none (or there is none).
QString exceptionText(const std::exception_ptr& error);

}  // namespace zelmor
