#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace zelmor::cli {

// `zelmor-core netcheck`: the network check on the probe hosts of the app configuration, printed
// as "internet <online|captive|offline>", "traffic <true|false>" and "network <kind>".
// `zelmor-core netcheck --explainer`: only "explainer <true|false>", whether a connect would show
// the VPN-permission explainer now (from the stored remote configuration, the preferences and the
// tunnel service). Arguments it cannot use: exit code 2.
QCoro::Task<int> netcheckCommand(QStringList options);

}  // namespace zelmor::cli
