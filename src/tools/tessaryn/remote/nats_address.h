// Copyright (c) 2026 The Velmora Tessaryn authors
// SPDX-License-Identifier: BSL-1.0

#pragma once

#include <string>
#include <string_view>

namespace velmora::tool {

/// What a URL such as nats://tank:secret@10.0.0.1:4222,10.0.0.2/plant.> names.
struct NatsAddress {
    /// Of the servers, with user and password, for the client library.
    std::string urls;
    /// Of the servers, without them, for messages.
    std::string shown;
    /// What follows the slash; empty for nothing.
    std::string subject;
};

/// Whether a text begins as the URL of a NATS server does.
bool IsNatsAddress(std::string_view text);

/// \throws CommandError when the URL or its subject is malformed; the message has neither user nor
/// password
NatsAddress ParseNatsAddress(std::string_view text);

/// A text with "***" for user and password of each URL of a NATS server in it.
std::string WithoutCredentials(std::string_view text);

}  // namespace velmora::tool
