/*
 * Turns an errno value into an exception carrying the system's message.
 */
#include "protocol/SocketError.h"

#include <cstring>

SocketError::SocketError(int code) : std::runtime_error(std::strerror(code)), code_(code) {}
