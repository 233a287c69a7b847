# One interface target carries the language level, warnings and Qt definitions for every target.
add_library(zelmor_common INTERFACE)
target_compile_features(zelmor_common INTERFACE cxx_std_20)
target_compile_options(zelmor_common INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2)
target_compile_definitions(zelmor_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)

option(ZELMOR_WERROR "Treat warnings as errors" OFF)
if(ZELMOR_WERROR)
  target_compile_options(zelmor_common INTERFACE -Werror)
endif()

option(ZELMOR_HARDENING "Hardening definitions (needs an optimised build)" OFF)
if(ZELMOR_HARDENING)
  target_compile_definitions(zelmor_common INTERFACE
    _FORTIFY_SOURCE=2 _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
endif()

option(ZELMOR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZELMOR_SANITIZE)
  target_compile_options(zelmor_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zelmor_common INTERFACE -fsanitize=address,undefined)
endif()
