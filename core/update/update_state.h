#pragma once

#include <QString>

namespace zelmor {

// Where the app's update stands in this run.
enum class UpdateState { none, available, downloading, ready, installing, failed };

// "none", "available", ...: for the diagnostics bundle and the command-line tool.
QString updateStateName(UpdateState state);

}  // namespace zelmor
