// Copyright (c) 2026 The Velmora Tessaryn authors
// SPDX-License-Identifier: BSL-1.0

#pragma once

#include <string>
#include <string_view>

namespace velmora::tool {

/// The parts of a URL such as nats://tank:secret@10.0.0.1:4222,10.0.0.2/plant.>.
struct NatsAddress {
    /// The URLs of the servers, with user and password, for the client library.
    std::string urls;
    /// The URLs without these, for messages.
    std::string shown;
    /// The text behind the slash; empty if there is none.
    std::string subject;
};

/// Whether a text begins like the URL of a NATS server.
bool IsNatsAddress(std::string_view text);

/// \throws CommandError when the URL or its subject is malformed; the message has neither user nor
/// password
NatsAddress ParseNatsAddress(std::string_view text);

/// The text, with user and password of all URLs of NATS servers replaced by "***".
std::string WithoutCredentials(std::string_view text);

}  // namespace velmora::tool
