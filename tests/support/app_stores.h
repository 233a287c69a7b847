#pragma once

namespace zelmor::testing {

// Returns every store of the app to its just-constructed state, from the pipe client and the
// server stores down to the app's settings, the preference store (closed) and the app log (off),
// then deletes what they let go of on the event loop (the HTTP client). A fixture's TearDown
// calls it, so that no test leaves state to the next; a SetUp that opens its own preference file
// and log calls it first.
void resetAppStores();

}  // namespace zelmor::testing
