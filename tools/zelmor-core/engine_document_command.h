#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

// zelmor-core engine-document --servers FILE --exit HOST --transport T [--entry HOST --entry-transport T]
// Prints the proxy-engine document for those hops on one line, with the routing the desktop shell
// installs (split tunnelling and the LAN setting from the preferences). Errors go to standard
// error with exit code 1; arguments it cannot use, 2.
QCoro::Task<int> engineDocumentCommand(QStringList options);
