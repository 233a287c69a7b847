/*
 * Rethrows the stored exception to reach its message; a null pointer or a non-standard exception
 * falls through to the fixed text.
 */
#include "core/runtime/exception_text.h"

namespace zelmor {

QString exceptionText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (...) {
  }
  return QStringLiteral("unknown exception");
}

}  // namespace zelmor
