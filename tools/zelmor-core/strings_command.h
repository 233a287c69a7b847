#pragma once

#include <QStringList>

namespace zelmor::cli {

// `zelmor-core strings <code> <key> [args...]`: loads the language's table as the app does and
// prints the key's text formatted with the arguments (those that read as whole numbers are passed
// as numbers, so plural forms follow them). Arguments: everything after "strings".
int stringsCommand(const QStringList& arguments);

}  // namespace zelmor::cli
