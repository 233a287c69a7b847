#pragma once

#include <string>

#include "service/common/result.h"

namespace brenvik {

// The machine's groups, as installation needs them.
class GroupAccounts {
public:
  virtual ~GroupAccounts() = default;
  virtual bool exists(const std::string& group) = 0;
  virtual Status create(const std::string& group) = 0;
  virtual bool isMember(const std::string& user, const std::string& group) = 0;
  virtual Status addMember(const std::string& user, const std::string& group) = 0;
};

// The system's account database, changed through groupadd and usermod.
GroupAccounts& systemGroupAccounts();

}  // namespace brenvik
