// The framework's failure family. Everything a handler throws ends in the standard error
// display; these classes carry the message it shows.
#pragma once

#include <stdexcept>
#include <string>

class Exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  Exception(const Exception&) = default;
  Exception(Exception&&) = default;
  Exception& operator=(const Exception&) = default;
  Exception& operator=(Exception&&) = default;
  virtual ~Exception() = default;

  std::string Message;
};

// A system resource (such as the notification-area icon) could not be had.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// The stored form description is malformed; the message names the line.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// The text the standard error display shows for a failure's message: a "." is added to a
// non-empty message whose last character sorts after ".".
std::string ErrorDisplayText(const std::string& message);
