/*
 * Keeps one set of prefixes in memory for the whole process, behind its own mutex; it starts
 * empty, notePinned changes it and pinnedHere looks prefixes up.
 */
#include "service/net/pinned_set.h"

#include <mutex>
#include <set>

namespace brenvik {

namespace {

struct Pinned {
  std::mutex mutex;
  std::set<IpPrefix> prefixes;
};

Pinned& pinned() {
  static Pinned instance;
  return instance;
}

}  // namespace

bool pinnedHere(const IpPrefix& prefix) {
  Pinned& set = pinned();
  std::lock_guard lock(set.mutex);
  return set.prefixes.count(prefix) > 0;
}

// Nothing is counted: noting a prefix twice and clearing it once leaves it unpinned.
void notePinned(const IpPrefix& prefix, bool isPinned) {
  Pinned& set = pinned();
  std::lock_guard lock(set.mutex);
  if (isPinned) {
    set.prefixes.insert(prefix);
  } else {
    set.prefixes.erase(prefix);
  }
}

void PinnedSet::resetForTesting() {
  Pinned& set = pinned();
  std::lock_guard lock(set.mutex);
  set.prefixes.clear();
}

}  // namespace brenvik
