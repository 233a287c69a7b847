#pragma once

#include <chrono>

#include "service/common/clock.h"

namespace brenvik {

using namespace std::chrono_literals;

// Every fixed wait of the service in one table. The defaults are the product's; tests and the demo
// shorten them through the ZELMOR_TIMING setting (see Settings), never through code of their own.
struct Timing {
  Duration watchTick = 2s;            // the watchdog's period
  Duration lonelyRelease = 30s;       // kill switch released this long after the last app left
  Duration aliveEvery = 60s;          // at most one "alive" line this often
  Duration snapshotAfterStart = 3s;   // "network with the tunnel up" block
  Duration snapshotAfterStop = 2s;    // "network after the tunnel" block
  Duration adapterGoneMax = 5s;       // waitAdapterGone gives up after this
  Duration adapterGonePoll = 100ms;   // and looks this often
  int adapterLookupTries = 50;        // applyFirewall looks for the adapter this many times
  Duration adapterLookupGap = 100ms;  // this far apart
  Duration pipeRetry = 1s;            // after a failed pipe instance
  Duration xrayAnswer = 30s;          // the worker's first line
  Duration xrayStop = 5s;             // the worker's exit after its input closed
  Duration xrayKill = 5s;             // the worker's exit after it was killed
  Duration xrayAdapterGrace = 10s;    // a new engine tunnel is alive without an adapter this long
  Duration resolveEach = 6s;          // one resolver question
  int waitStoppedPolls = 40;          // service manager: polls for "stopped"
  Duration waitStoppedGap = 250ms;    // and their gap
  Duration reinstallPause = 500ms;    // between deleting and creating the service
};

}  // namespace brenvik
