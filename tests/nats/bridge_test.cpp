// Copyright (c) 2026 The Velmora Tessaryn authors
// SPDX-License-Identifier: BSL-1.0

#include "nats/connection.h"
#include "nats/follower.h"
#include "nats/nats_exception.h"
#include "nats/publisher.h"
#include "nats/server.h"
#include "support/thrown.h"
#include "tessaryn/stream.h"
#include "tessaryn/stream_repository.h"
#include "tessaryn/stream_type.h"
#include "tessaryn/stream_type_collection.h"
#include "tessaryn/stream_type_repository.h"

#include <Poco/Logger.h>
#include <Poco/Net/ServerSocket.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nats/nats.h>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::nats {
namespace {

using namespace core::tessaryn;
using namespace std::chrono_literals;

// A process with streams: types, streams and a connection.
struct Peer {
    explicit Peer(const test::NatsServer& server) : connection(server.GetUrl()) {}

    Stream& AddStream(const std::string& path, const utils::Version& version = {1, 0, 0}) {
        StreamTypeCollection& tank = *types.Add("plant/Tank");
        StreamType* type = tank.GetPtr(version);
        if (type == nullptr) {
            type = &tank.Add(version).Add("level", Double, 1).Add("note", String, 0);
        }
        return *streams.AddStream(path, type, 100000);
    }

    Stream& Find(const std::string& path) { return streams.GetStream(path); }

    StreamTypeRepository types{Poco::Logger::root(), '/'};
    StreamRepository streams{Poco::Logger::root(), '/'};
    Connection connection;
};

void PushLevel(Stream& stream, int level) {
    Sample sample(stream.GetStreamType(), Poco::Timestamp());
    sample.Set(0, 0, static_cast<double>(level));
    sample.Set(1, std::to_string(level));
    stream.PushNew(new Sample(Restamped(std::move(sample), Poco::Timestamp(level * 1000LL))));
}

// The levels of a stream, whose times and notes are those of their levels.
std::vector<int> LevelsOf(Stream& stream) {
    std::vector<int> levels;
    stream.GetAllInPushOrder([&](const std::vector<Sample*>& samples) {
        for (const Sample* sample : samples) {
            const int level = static_cast<int>(sample->GetDouble(0, 0));
            EXPECT_EQ(sample->GetTimeStamp(), Poco::Timestamp(level * 1000LL));
            EXPECT_EQ(sample->GetString(1), std::to_string(level));
            levels.push_back(level);
        }
    });
    return levels;
}

std::vector<int> UpTo(int last) {
    std::vector<int> levels;
    for (int level = 1; level <= last; ++level) {
        levels.push_back(level);
    }
    return levels;
}

// Waits for a number of pushes; if they do not come, the test's time limit ends it.
void WaitFor(const Follower& follower, std::uint64_t pushed) {
    while (follower.GetStatistics().pushed < pushed) {
        std::this_thread::yield();
    }
}

class BridgeTest : public testing::Test {
  protected:
    FollowerOptions FromTheBeginning() {
        FollowerOptions options;
        options.start = Start::all;
        options.takesOwn = true;
        return options;
    }

    test::NatsServer server;
    Peer source{server};
    Peer target{server};
};

TEST_F(BridgeTest, DestroysSubscriptionsWhileMessagesArriveForThem) {
    const std::jthread sender([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            natsConnection_PublishString(source.connection.Get(), "flood", "message");
        }
    });
    for (int i = 0; i < 300; ++i) {
        natsSubscription* subscription = nullptr;
        natsMsg* message = nullptr;
        ASSERT_EQ(natsConnection_SubscribeSync(&subscription, target.connection.Get(), "flood"),
                  NATS_OK);
        ASSERT_EQ(natsSubscription_NextMsg(&message, subscription, 60000), NATS_OK);
        natsMsg_Destroy(message);
        target.connection.Destroy(subscription);
    }
}

TEST_F(BridgeTest, CarriesStreamsWithTheirTypesTimesAndPaths) {
    Publisher publisher(source.connection, source.streams, {"plant/>"});
    Stream& odd = source.AddStream("plant/line 1/a.b");
    PushLevel(odd, 1);
    Stream& tank = source.AddStream("plant/tank", {1, 0, 1});
    ASSERT_TRUE(publisher.Flush(60s));
    PushLevel(odd, 2);
    PushLevel(tank, 7);
    source.AddStream("elsewhere/tank");
    PushLevel(source.Find("elsewhere/tank"), 1);
    ASSERT_TRUE(publisher.Flush(60s));
    EXPECT_EQ(publisher.GetStatistics().acknowledged, 2U);

    FollowerOptions options = FromTheBeginning();
    const Follower follower(target.connection, target.types, target.streams, {"plant.>"}, options);
    WaitFor(follower, 2);
    EXPECT_THAT(LevelsOf(target.Find("plant/line 1/a.b")), testing::ElementsAre(2));
    EXPECT_THAT(LevelsOf(target.Find("plant/tank")), testing::ElementsAre(7));
    EXPECT_EQ(target.streams.GetStreamPtr("elsewhere/tank"), nullptr);
    EXPECT_TRUE(target.Find("plant/tank").GetStreamType()->HasSameLayout(*tank.GetStreamType()));
    EXPECT_EQ(target.Find("plant/tank").GetStreamType(),
              target.types.Get("plant/Tank").GetPtr({1, 0, 1}));

    // Newest only, into a stream that exists with an older version.
    Peer other(server);
    Stream& older = *other.streams.AddStream(
        "plant/tank", &other.types.Add("plant/Tank")->Add({0, 9, 0}).Add("level", Double, 1), 10);
    PushLevel(tank, 8);
    ASSERT_TRUE(publisher.Flush(60s));
    options.start = Start::newest;
    const Follower newest(other.connection, other.types, other.streams, {"plant.tank"}, options);
    WaitFor(newest, 1);
    older.GetLatest([](const Sample& sample) {
        EXPECT_EQ(sample.GetDouble(0, 0), 8);
        EXPECT_EQ(sample.GetTimeStamp(), Poco::Timestamp(8000));
    });
}

TEST_F(BridgeTest, LosesAndRepeatsNothingWhenTheServerIsKilled) {
    constexpr int count = 6000;
    Stream& tank = source.AddStream("plant/tank");
    PublisherOptions options;
    options.capacity = count;
    options.maxInFlight = 500;
    options.acknowledgeWithin = 1s;
    Publisher publisher(source.connection, source.streams, {"plant/*"}, options);
    const Follower follower(target.connection, target.types, target.streams, {"plant.>"},
                            FromTheBeginning());
    for (int level = 1; level <= count; ++level) {
        PushLevel(tank, level);
        if (level % 2000 == 500) {
            while (publisher.GetStatistics().acknowledged + 400 < static_cast<unsigned>(level)) {
                std::this_thread::yield();
            }
            server.Kill();
            server.Start();
        }
    }
    ASSERT_TRUE(publisher.Flush(120s));
    WaitFor(follower, count);
    // The copy has a ring of 1,000.
    EXPECT_EQ(LevelsOf(target.Find("plant/tank")).front(), count - 999);
    EXPECT_EQ(follower.GetStatistics().missing, 0U);
    EXPECT_EQ(publisher.GetStatistics().acknowledged, static_cast<unsigned>(count));
    EXPECT_EQ(publisher.GetStatistics().queues.dropped, 0U);
}

TEST_F(BridgeTest, ContinuesWherePublisherAndFollowerEnded) {
    Stream& tank = source.AddStream("plant/tank");
    std::map<std::string, Position> positions;
    FollowerOptions options = FromTheBeginning();
    options.durable = "recorder";
    options.getPosition = [&](const std::string& path) -> std::optional<Position> {
        const auto place = positions.find(path);
        return place == positions.end() ? std::nullopt : std::optional(place->second);
    };
    options.onPushed = [&](const std::string& path, const exchange::FrameHeader& header) {
        positions[path] = {header.channel, header.sequence};
    };
    std::uint64_t pushed = 0;
    for (int round = 0; round < 3; ++round) {
        Publisher publisher(source.connection, source.streams, {"plant/*"});
        const ResumePoint point = publisher.Resume("plant/tank");
        std::optional<Follower> follower(std::in_place, target.connection, target.types,
                                         target.streams, std::vector<std::string>{"plant.>"},
                                         options);
        EXPECT_LE(point.sequence, 300U * round);
        EXPECT_EQ(point.time, Poco::Timestamp(static_cast<std::int64_t>(point.sequence) * 1000));
        // Some of these were already published.
        for (int level = static_cast<int>(point.sequence) + 1; level <= 300 * (round + 1);
             ++level) {
            PushLevel(tank, level);
        }
        ASSERT_TRUE(publisher.Flush(60s));
        // The follower ends when only some samples are acknowledged.
        WaitFor(*follower, round == 2 ? 900 - pushed : 100);
        EXPECT_EQ(follower->GetStatistics().missing, 0U);
        follower.reset();
        pushed = positions["plant/tank"].sequence;
    }
    EXPECT_EQ(LevelsOf(target.Find("plant/tank")), UpTo(900));
}

TEST_F(BridgeTest, StartsAtTheConfiguredPosition) {
    Stream& tank = source.AddStream("plant/tank");
    Publisher publisher(source.connection, source.streams, {"plant/*"});
    for (int level = 1; level <= 5; ++level) {
        PushLevel(tank, level);
    }
    ASSERT_TRUE(publisher.Flush(60s));
    // The server uses the clock of this machine.
    std::this_thread::sleep_for(5ms);
    const Poco::Timestamp between;
    std::this_thread::sleep_for(5ms);
    for (int level = 6; level <= 8; ++level) {
        PushLevel(tank, level);
    }
    ASSERT_TRUE(publisher.Flush(60s));
    struct Row {
        Start start;
        int first;
    };
    // The description of the type has the number 1 in the JetStream stream.
    for (const Row& row : {Row{Start::newest, 8}, Row{Start::all, 1}, Row{Start::time, 6},
                           Row{Start::sequence, 4}, Row{Start::now, 9}}) {
        Peer peer(server);
        FollowerOptions options = FromTheBeginning();
        options.start = row.start;
        options.time = between;
        options.sequence = 5;
        const Follower follower(peer.connection, peer.types, peer.streams, {"plant.>"}, options);
        const int last = 8 + (row.start == Start::now ? 1 : 0);
        const auto hasLast = [&] {
            const Stream* const stream = peer.streams.GetStreamPtr("plant/tank");
            return stream != nullptr && !stream->IsEmpty() &&
                   LevelsOf(peer.Find("plant/tank")).back() >= last;
        };
        while (!hasLast()) {
            if (row.start == Start::now) {
                // Publishes repeatedly, since it is unknown when the server has created the
                // consumer.
                PushLevel(tank, 9);
                ASSERT_TRUE(publisher.Flush(60s));
            }
            std::this_thread::yield();
        }
        EXPECT_EQ(LevelsOf(peer.Find("plant/tank")).front(), row.first);
        EXPECT_EQ(follower.GetStatistics().missing, 0U);
    }
}

TEST_F(BridgeTest, ContinuesAfterTheJetStreamStreamWasDeleted) {
    const auto deleteStream = [&] {
        jsCtx* context = nullptr;
        ASSERT_EQ(natsConnection_JetStream(&context, target.connection.Get(), nullptr), NATS_OK);
        EXPECT_EQ(js_DeleteStream(context, "velmora", nullptr, nullptr), NATS_OK);
        jsCtx_Destroy(context);
    };
    Publisher publisher(source.connection, source.streams, {">"});
    Stream& tank = source.AddStream("plant/tank");
    publisher.Rescan();
    const auto push = [&](int first, int last) {
        for (int level = first; level <= last; ++level) {
            PushLevel(tank, level);
        }
        ASSERT_TRUE(publisher.Flush(60s));
    };
    FollowerOptions options = FromTheBeginning();
    Position position;
    std::mutex pause;
    options.onPushed = [&](const std::string& /*path*/, const exchange::FrameHeader& header) {
        const std::lock_guard lock(pause);
        position = {header.channel, header.sequence};
    };
    options.getPosition = [&](const std::string& /*path*/) { return position; };
    std::optional<Follower> follower(std::in_place, target.connection, target.types, target.streams,
                                     std::vector<std::string>{">"}, options);
    push(1, 50);
    WaitFor(*follower, 50);
    {
        // The follower notices the new JetStream stream only when that has more messages than it
        // received.
        const std::lock_guard lock(pause);
        push(51, 51);
        while (LevelsOf(target.Find("plant/tank")).size() < 51) {
            std::this_thread::yield();
        }
        deleteStream();
        push(52, 110);
    }
    WaitFor(*follower, 110);
    EXPECT_GE(publisher.GetStatistics().refused, 1U);
    EXPECT_EQ(publisher.GetStatistics().acknowledged, 110U);
    EXPECT_GE(follower->GetStatistics().restarts, 1U);
    EXPECT_EQ(follower->GetStatistics().missing, 0U);
    EXPECT_EQ(LevelsOf(target.Find("plant/tank")), UpTo(110));

    // Samples that were not received are lost with it, and counted.
    follower.reset();
    push(111, 160);
    deleteStream();
    push(161, 170);
    follower.emplace(target.connection, target.types, target.streams, std::vector<std::string>{">"},
                     options);
    WaitFor(*follower, 10);
    EXPECT_EQ(follower->GetStatistics().missing, 50U);
    std::vector<int> levels = UpTo(110);
    for (int level = 161; level <= 170; ++level) {
        levels.push_back(level);
    }
    EXPECT_EQ(LevelsOf(target.Find("plant/tank")), levels);
}

TEST_F(BridgeTest, DoesNotGoRoundInCircles) {
    Stream& tank = source.AddStream("plant/tank");
    FollowerOptions options;
    options.start = Start::all;
    Publisher publisher(source.connection, source.streams, {"plant/*"});
    const Follower follower(source.connection, source.types, source.streams, {"plant.>"}, options);
    Publisher relay(target.connection, target.streams, {"plant/*"});
    const Follower other(target.connection, target.types, target.streams, {"plant.>"},
                         FromTheBeginning());
    for (int level = 1; level <= 50; ++level) {
        PushLevel(tank, level);
    }
    ASSERT_TRUE(publisher.Flush(60s));
    WaitFor(other, 50);
    while (follower.GetStatistics().own < 50) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(relay.Flush(60s));
    EXPECT_EQ(relay.GetStatistics().acknowledged, 0U);
    EXPECT_EQ(LevelsOf(tank), UpTo(50));
    EXPECT_EQ(LevelsOf(target.Find("plant/tank")), UpTo(50));
}

TEST(Bridge, NeverHoldsAPusherUpWithoutAServer) {
    std::string url;
    {
        const test::NatsServer gone;
        url = gone.GetUrl();
    }
    Connection connection(url);
    EXPECT_FALSE(connection.IsConnected());
    StreamTypeRepository types(Poco::Logger::root(), '/');
    StreamRepository streams(Poco::Logger::root(), '/');
    StreamType& type =
        types.Add("Tank")->Add({1, 0, 0}).Add("level", Double, 1).Add("note", String, 0);
    Stream& tank = *streams.AddStream("tank", &type, 10);
    PublisherOptions options;
    options.capacity = 100;
    Publisher publisher(connection, streams, {"*"}, options);
    for (int level = 1; level <= 1000; ++level) {
        PushLevel(tank, level);
    }
    EXPECT_FALSE(publisher.Flush(1ms));
    EXPECT_GE(publisher.GetStatistics().queues.dropped, 899U);
    EXPECT_EQ(publisher.GetStatistics().acknowledged, 0U);
}

TEST(Bridge, FindsAServerThatEndedTheFirstConnection) {
    Poco::Net::ServerSocket dying(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string port = std::to_string(dying.address().port());
    std::thread server([&] {
        dying.acceptConnection().close();
        dying.close();
    });
    Connection connection("nats://127.0.0.1:" + port);
    server.join();
    const test::NatsServer back({"-p", port});
    while (!connection.IsConnected()) {
        std::this_thread::yield();
    }
}

TEST(Bridge, RefusesWrongCredentialsWithoutNamingThem) {
    const test::NatsServer server({"--user", "tank", "--pass", "right"});
    const std::string port = server.GetUrl().substr(server.GetUrl().rfind(':'));
    const std::string message = test::MessageOf<NatsException>(
        [&] { const Connection connection("nats://tank:wr0ng@127.0.0.1" + port); });
    EXPECT_THAT(message, testing::HasSubstr("credentials"));
    EXPECT_THAT(message, testing::Not(testing::HasSubstr("wr0ng")));
}

}  // namespace
}  // namespace velmora::nats
