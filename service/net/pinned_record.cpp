/*
 * Keeps a list of pinned routes in a JSON file so that it outlives the process. Each public call
 * takes one process-wide mutex, reads the whole file through load, changes the list in memory and
 * writes it back whole through store if needed; nothing is cached between calls. load and store
 * take no lock themselves, so they must run with the mutex held. Trouble with the file is not
 * reported to the caller: a record that cannot be read counts as empty.
 */
#include "service/net/pinned_record.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "service/common/log.h"
#include "service/common/write_all.h"

namespace brenvik {

namespace {

constexpr const char* kRecordFile = "pinned-routes.json";
constexpr const char* kRecordDraft = "pinned-routes.json.new";
// A record of a handful of routes is a few hundred bytes; anything much larger was not written by us.
constexpr off_t kMaxRecordBytes = 64 * 1024;

// A local static is built on first use, so the mutex is ready however early the first call comes.
std::mutex& recordMutex() {
  static std::mutex mutex;
  return mutex;
}

// The file's text when it is a plain file of this service of a sane size; empty otherwise.
std::string readRecordFile(const std::string& folder) {
  const std::string path = folder + "/" + kRecordFile;
  // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat info {};
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // below.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      info.st_size <= kMaxRecordBytes) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // A read may give fewer bytes than asked for, hence the loop. If the file ends early or a read
    // fails, the resize after it cuts off the part that was not filled.
    while (done < text.size()) {
      const ssize_t n = read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  close(fd);
  return text;
}

}  // namespace

std::vector<PinnedRecord::Route> PinnedRecord::load() {
  const auto folder = checkedLogDir();
  if (!folder) return {};
  // Written by an earlier run, so read as outside input: every entry is checked, and what does not
  // read is dropped.
  const nlohmann::json record = nlohmann::json::parse(readRecordFile(folder.value()), nullptr, false);
  std::vector<Route> routes;
  // The parse throws nothing: bad or empty text gives a discarded value, which is no object and so
  // ends here with no routes.
  if (!record.is_object() || !record.contains("routes") || !record["routes"].is_array()) return routes;
  for (const nlohmann::json& item : record["routes"]) {
    if (!item.is_object()) continue;
    const auto luid = item.find("luid");
    const auto destination = item.find("destination");
    const auto gateway = item.find("gateway");
    if (luid == item.end() || !luid->is_number_unsigned() || destination == item.end() ||
        !destination->is_string() || gateway == item.end() || !gateway->is_string())
      continue;
    const auto prefix = IpPrefix::parse(destination->get<std::string>());
    const auto via = IpAddress::parse(gateway->get<std::string>());
    if (!prefix || !prefix->isHost() || !via) continue;
    routes.push_back(Route{luid->get<Luid>(), *prefix, *via});
  }
  return routes;
}

void PinnedRecord::store(const std::vector<Route>& routes) {
  const auto folder = checkedLogDir();
  if (!folder) return;
  const std::string path = folder.value() + "/" + kRecordFile;
  // An empty list is stored as no file at all, which load reads back as empty.
  if (routes.empty()) {
    unlink(path.c_str());
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const Route& route : routes) {
    list.push_back({{"luid", route.luid},
                    {"destination", route.destination.toString()},
                    {"gateway", route.gateway.toString()}});
  }
  const std::string text = nlohmann::json{{"routes", std::move(list)}}.dump() + "\n";
  // Written aside and renamed over the record, so a crash leaves the old record or the new one.
  const std::string draft = folder.value() + "/" + kRecordDraft;
  // A draft left by a crash would make the exclusive create below fail.
  unlink(draft.c_str());
  const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = writeAll(fd, text) == text.size();
  // Flushed before the rename; otherwise a power cut could leave the record's name on a file whose
  // data never reached the disk.
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!written || !synced || rename(draft.c_str(), path.c_str()) != 0) unlink(draft.c_str());
}

void PinnedRecord::add(const Route& route) {
  std::lock_guard lock(recordMutex());
  std::vector<Route> routes = load();
  // A route already recorded is not written twice, which also saves rewriting the file.
  if (std::find(routes.begin(), routes.end(), route) != routes.end()) return;
  routes.push_back(route);
  store(routes);
}

void PinnedRecord::remove(const Route& route) {
  std::lock_guard lock(recordMutex());
  std::vector<Route> routes = load();
  if (std::erase(routes, route) > 0) store(routes);
}

std::vector<PinnedRecord::Route> PinnedRecord::routes() {
  std::lock_guard lock(recordMutex());
  return load();
}

int PinnedRecord::removeLeftovers(NetStack& stack) {
  std::lock_guard lock(recordMutex());
  const std::vector<Route> recorded = load();
  if (recorded.empty()) {
    // Also clears away a file in which no entry was usable.
    store({});
    return 0;
  }
  std::vector<Route> failed;
  int removed = 0;
  for (const Route& route : recorded) {
    // Read afresh for each route, so the table reflects the deletions made earlier in this loop.
    const auto table = stack.routes(familyOf(route.destination.address()));
    if (!table) {
      failed.push_back(route);
      continue;
    }
    const bool stillThere = std::any_of(table.value().begin(), table.value().end(), [&](const RouteRow& row) {
      return row.luid == route.luid && row.destination == route.destination && row.nextHop == route.gateway;
    });
    // A route already gone is neither counted nor kept, so it falls out of the record.
    if (!stillThere) continue;
    if (auto deleted = stack.deleteRoute(route.luid, route.destination, route.gateway); !deleted) {
      logf("left over from an earlier run: pinned route {} NOT removed: {}", route.destination,
           deleted.error());
      failed.push_back(route);
      continue;
    }
    ++removed;
  }
  // Only the failures are written back. With three routes recorded, one gone, one deleted and one
  // refused, the result is 1 and the record keeps the refused one.
  store(failed);
  return removed;
}

}  // namespace brenvik
