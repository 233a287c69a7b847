#pragma once

#include "service/common/result.h"

namespace brenvik {

// The worker process of a proxy-engine tunnel ("brenvik xray-worker"): one line of standard input
// is the engine's document; the first line of standard output answers "ok" or "error <text>"; the
// end of standard input stops the engine. Fails only when no document arrived ("no config: ...").
Status runXrayWorker();

}  // namespace brenvik
