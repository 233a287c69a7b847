#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The machine's packet-filtering platform as the kill switch sees it: dynamic sessions,
// transactions, providers, sublayers and filters with typed conditions, application ids and the
// groups of the process token. Every call returns 0 or the platform's failure code.
namespace brenvik {

using PlatformCode = std::uint32_t;

// Codes of the platform that the service and the simulated platform use.
inline constexpr PlatformCode kPlatformOk = 0;
inline constexpr PlatformCode kErrorPathNotFound = 3;
inline constexpr PlatformCode kErrorAccessDenied = 5;
inline constexpr PlatformCode kErrorInvalidHandle = 6;
inline constexpr PlatformCode kErrorNoSuchGroup = 1319;
inline constexpr PlatformCode kFwpProviderNotFound = 0x80320005;
inline constexpr PlatformCode kFwpLayerNotFound = 0x80320006;
inline constexpr PlatformCode kFwpSubLayerNotFound = 0x80320007;
inline constexpr PlatformCode kFwpAlreadyExists = 0x80320009;
inline constexpr PlatformCode kFwpTxnInProgress = 0x8032000B;
inline constexpr PlatformCode kFwpNoTxnInProgress = 0x8032000D;
inline constexpr PlatformCode kFwpTypeMismatch = 0x80320025;

// The system's text of a code, as the platform's message table words it.
std::string platformCodeText(PlatformCode code);

struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const Guid&) const = default;
  std::string toString() const;
};

// A security identifier: the identifier authority and the sub-authorities.
struct Sid {
  std::array<std::uint8_t, 6> authority{};
  std::vector<std::uint32_t> subAuthorities;

  bool operator==(const Sid&) const = default;
  // At least one and at most 15 sub-authorities.
  bool valid() const;
  // "S-1-5-80-…"
  std::string toString() const;
  static std::optional<Sid> parse(const std::string& text);
};

inline constexpr std::array<std::uint8_t, 6> kNtAuthority{0, 0, 0, 0, 0, 5};
inline constexpr std::uint32_t kServiceIdBaseRid = 80;

// Group attributes of a token.
inline constexpr std::uint32_t kGroupMandatory = 0x1;
inline constexpr std::uint32_t kGroupEnabledByDefault = 0x2;
inline constexpr std::uint32_t kGroupEnabled = 0x4;
inline constexpr std::uint32_t kGroupOwner = 0x8;

struct TokenGroup {
  Sid sid;
  std::uint32_t attributes = 0;
  bool operator==(const TokenGroup&) const = default;
};

// The access right that lets a filter's user condition match a process.
inline constexpr std::uint32_t kFwpActrlMatchFilter = 0x1;

enum class TrusteeType { user, group };
enum class AccessMode { grant, deny };

struct AccessEntry {
  Sid trustee;
  TrusteeType trusteeType = TrusteeType::group;
  AccessMode mode = AccessMode::grant;
  std::uint32_t access = 0;
  std::uint32_t inheritance = 0;
  bool operator==(const AccessEntry&) const = default;
};

struct SecurityDescriptor {
  std::uint8_t revision = 1;
  bool selfRelative = false;
  bool daclPresent = false;
  bool daclDefaulted = false;
  std::vector<AccessEntry> dacl;
  bool operator==(const SecurityDescriptor&) const = default;
};

struct DisplayData {
  std::string name;
  std::string description;
  bool operator==(const DisplayData&) const = default;
};

inline constexpr std::uint32_t kSessionFlagDynamic = 0x1;
inline constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFF;
inline constexpr std::uint32_t kFilterFlagClearActionRight = 0x8;

struct SessionOptions {
  DisplayData display;
  std::uint32_t flags = 0;
  std::uint32_t txnWaitTimeoutMs = 0;
};

struct Provider {
  Guid key;
  DisplayData display;
  std::uint32_t flags = 0;
};

struct SubLayer {
  Guid key;
  DisplayData display;
  std::uint32_t flags = 0;
  Guid providerKey;
  std::uint16_t weight = 0;
};

// Outgoing connections and accepted incoming ones, per family.
enum class FilterLayer { connectV4, recvAcceptV4, connectV6, recvAcceptV6 };

enum class ConditionField {
  appId,           // the application id of the process
  userId,          // the process token, matched against a security descriptor
  flags,           // the packet's condition flags
  localInterface,  // the LUID of the local interface
  protocol,
  localPort,   // the ICMP type for ICMP
  remotePort,  // the ICMP code for ICMP
  remoteAddress,
  localAddress,
};

inline constexpr std::uint32_t kConditionFlagIsLoopback = 0x1;

enum class MatchType { equal, flagsAllSet };

struct V4AddrMask {
  std::uint32_t address = 0;  // host byte order
  std::uint32_t mask = 0;     // host byte order
  bool operator==(const V4AddrMask&) const = default;
};

struct V6AddrMask {
  std::array<std::uint8_t, 16> address{};
  std::uint8_t prefixLength = 0;
  bool operator==(const V6AddrMask&) const = default;
};

using ByteArray16 = std::array<std::uint8_t, 16>;
using ByteBlob = std::vector<std::uint8_t>;

// The value of a condition; the alternative is its data type.
using ConditionValue = std::variant<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, ByteArray16,
                                    ByteBlob, SecurityDescriptor, V4AddrMask, V6AddrMask>;

struct FilterCondition {
  ConditionField field = ConditionField::flags;
  MatchType match = MatchType::equal;
  ConditionValue value;
  bool operator==(const FilterCondition&) const = default;
};

enum class FilterAction { permit, block };

struct Filter {
  DisplayData display;
  std::uint32_t flags = 0;
  Guid providerKey;
  FilterLayer layer = FilterLayer::connectV4;
  Guid subLayerKey;
  std::uint8_t weight = 0;
  FilterAction action = FilterAction::block;
  std::vector<FilterCondition> conditions;
  bool operator==(const Filter&) const = default;
};

using EngineHandle = std::uint64_t;

class FilterPlatform {
public:
  virtual ~FilterPlatform() = default;

  // Opens a session on the local machine; `handle` receives it.
  virtual PlatformCode engineOpen(const SessionOptions& session, EngineHandle& handle) = 0;
  // A dynamic session takes everything it added with it.
  virtual PlatformCode engineClose(EngineHandle handle) = 0;
  virtual PlatformCode transactionBegin(EngineHandle handle, std::uint32_t flags) = 0;
  virtual PlatformCode transactionCommit(EngineHandle handle) = 0;
  virtual PlatformCode transactionAbort(EngineHandle handle) = 0;
  virtual PlatformCode providerAdd(EngineHandle handle, const Provider& provider) = 0;
  virtual PlatformCode subLayerAdd(EngineHandle handle, const SubLayer& subLayer) = 0;
  virtual PlatformCode filterAdd(EngineHandle handle, const Filter& filter, std::uint64_t& id) = 0;
  // The application id of an executable, given by its full path.
  virtual PlatformCode appIdFromFileName(const std::string& path, ByteBlob& appId) = 0;
  // The groups of the current process's token, in the token's order.
  virtual PlatformCode currentTokenGroups(std::vector<TokenGroup>& groups) = 0;
};

// The machine's filtering platform, opened for this process: what its dynamic sessions add goes
// with the sessions, and with the object at the latest.
std::unique_ptr<FilterPlatform> makeFilterPlatform();

}  // namespace brenvik
