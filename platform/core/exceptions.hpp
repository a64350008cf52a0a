// platform/core/exceptions.hpp
// The exception family of the whole system. Every failure that reaches a user carries a
// Portuguese message and nothing else: the class tells the layer, the text tells the user.
#pragma once

#include <stdexcept>
#include <string>

namespace zelt {

// Base of every exception the system raises on purpose (message only).
class EZeltException : public std::runtime_error {
 public:
  explicit EZeltException(const std::string& msg) : std::runtime_error(msg) {}
};

// XML text that does not parse, or a tree operation that cannot be done.
class EZeltXmlException : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// A failure of the fiscal document layer (access key, signing, city look-up, hashes): one
// message text, kept unchanged. Lives here, below every fiscal library, so that the model
// utilities and the later security and service layers raise and catch the same class.
class EZeltDFeException : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// Text that does not convert to the number or date asked for.
class EConvertError : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// An index outside an owning list.
class EListError : public std::out_of_range {
 public:
  explicit EListError(const std::string& msg) : std::out_of_range(msg) {}
};

}  // namespace zelt
