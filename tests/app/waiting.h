#pragma once

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` has passed; whether
// it held.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
// Delivers what is queued now (notices, deferred deletions).
void deliverPosted();
