// Copyright (c) 2026 The Velmora Tessaryn authors
// SPDX-License-Identifier: BSL-1.0

// Streams of several processes through a NATS server.

#include "nats/server.h"
#include "process.h"
#include "storage/history.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>

namespace velmora::tool {
namespace {

using test::NatsServer;
using testing::HasSubstr;
using testing::Not;

// Rows a second apart, with the numbers from `first` to `last`.
std::string Rows(int first, int last) {
    std::ostringstream rows;
    rows << "time,n,name\n";
    for (int n = first; n <= last; ++n) {
        rows << "2026-01-01T" << std::setfill('0') << std::setw(2) << n / 3600 << ":"
             << std::setw(2) << n / 60 % 60 << ":" << std::setw(2) << n % 60 << "Z," << n << ",row "
             << n << "\n";
    }
    return rows.str();
}

// The numbers of the next lines that a process prints.
std::vector<int> ReadNumbers(Process& watch, std::size_t count) {
    std::vector<int> numbers;
    while (numbers.size() < count) {
        const std::string line = watch.ReadLine();
        const std::size_t place = line.find(" n=");
        if (place == std::string::npos) {
            ADD_FAILURE() << "unexpected: " << line;
            break;
        }
        numbers.push_back(std::stoi(line.substr(place + 3)));
    }
    return numbers;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

Outcome Publish(const NatsServer& server, const std::string& rest) {
    return RunTool("publish " + rest + " --to " + server.GetUrl());
}

TEST(PublishCommand, BringsFilesOfSeveralProcessesToAllThatFollow) {
    const Folder folder;
    const NatsServer server;
    const std::string first = folder.Write("first.csv", Rows(1, 300));
    const std::string second = folder.Write("second.csv", Rows(1, 200));
    const std::string url = server.GetUrl() + "/plant.>";
    Process one("publish " + first + " --as plant/first --to " + server.GetUrl());
    Process other("publish " + second + " --prefix plant --to " + server.GetUrl());
    Process watch("watch " + url + " --nats-start all --output ndjson");
    Process record("record " + url + " --nats-start all --to " + folder.PathOf("plant.db"));
    for (Process* const each : {&one, &other}) {
        const Outcome run = each->Wait();
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.err, HasSubstr(" acknowledged, 0 duplicates, 0 repeated\n"));
    }
    std::multiset<std::string> lines;
    for (int i = 0; i < 500; ++i) {
        lines.insert(watch.ReadLine());
    }
    std::multiset<std::string> expected;
    for (const auto& [file, stream] : {std::pair(first, "plant/first"), {second, "plant/second"}}) {
        std::istringstream out(
            RunTool("watch " + file + " --as " + stream + " --output ndjson").out);
        for (std::string line; std::getline(out, line);) {
            expected.insert(line);
        }
    }
    EXPECT_EQ(lines, expected);
    kill(watch.GetId(), SIGTERM);
    EXPECT_EQ(watch.Wait().status, 0);

    // The samples in a history of the files, in the same order.
    const std::string direct = folder.PathOf("direct.db");
    RunTool("record " + first + " --as plant/first --to " + direct);
    RunTool("record " + second + " --as plant/second --to " + direct);
    const std::string rows = " --speed 0 --output ndjson --stream ";
    const auto replay = [&](const std::string& history, const std::string& stream) {
        return RunTool("replay " + folder.PathOf(history) + rows + stream).out;
    };
    for (const std::string stream : {"plant/first", "plant/second"}) {
        const std::string wanted = replay("direct.db", stream);
        std::string found;
        while ((found = replay("plant.db", stream)).size() < wanted.size()) {
        }
        EXPECT_EQ(found, wanted);
    }
    kill(record.GetId(), SIGTERM);
    const Outcome recorded = record.Wait();
    EXPECT_EQ(recorded.status, 0);
    EXPECT_THAT(recorded.err, HasSubstr("recorded 500 samples of 500"));
}

TEST(PublishCommand, RepeatsNothingOfAFileThatWasPublished) {
    const Folder folder;
    const NatsServer server;
    const std::string file = folder.Write("tank.csv", Rows(1, 100));
    Process watch("watch " + server.GetUrl() + " --nats-start all");
    EXPECT_THAT(Publish(server, file).err, HasSubstr("\n100 acknowledged, 0 duplicates"));
    EXPECT_THAT(Publish(server, file).err,
                HasSubstr("\n0 acknowledged, 0 duplicates, 0 repeated; 100 published before\n"));
    folder.Write("tank.csv", Rows(1, 130));
    EXPECT_THAT(Publish(server, file).err, HasSubstr("\n30 acknowledged, 0 duplicates, 0 repeated; "
                                                     "100 published before\n"));
    EXPECT_EQ(ReadNumbers(watch, 130), Range(1, 130));
    // Another file for the stream: all of it is sent, although its samples have the numbers of the
    // former ones.
    folder.Write("tank.csv", Rows(131, 300));
    const Outcome other = Publish(server, file);
    EXPECT_THAT(other.err, HasSubstr("the server has other samples of stream 'tank'"));
    EXPECT_THAT(other.err, HasSubstr("\n170 acknowledged, 0 duplicates"));
    EXPECT_EQ(ReadNumbers(watch, 170), Range(131, 300));
}

TEST(PublishCommand, ContinuesAfterItWasKilled) {
    const Folder folder;
    const NatsServer server;
    const int last = 30'000;
    const std::string file = folder.Write("tank.csv", Rows(1, last));
    Process watch("watch " + server.GetUrl() + " --nats-start all");
    std::vector<int> numbers;
    {
        // The end of the block kills it.
        const Process killed("publish " + file + " --to " + server.GetUrl());
        numbers = ReadNumbers(watch, 1000);
    }
    const Outcome run = Publish(server, file);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<int> rest = ReadNumbers(watch, last - numbers.size());
    numbers.insert(numbers.end(), rest.begin(), rest.end());
    EXPECT_EQ(numbers, Range(1, last));
    // No sample arrives twice.
    Publish(server, folder.Write("end.csv", Rows(last + 1, last + 1)) + " --as tank");
    EXPECT_EQ(ReadNumbers(watch, 1), Range(last + 1, last + 1));
}

TEST(PublishCommand, WaitsForAServerAndEndsInOrder) {
    const Folder folder;
    std::optional<NatsServer> server(std::in_place);
    const std::string url = server->GetUrl();
    server->Kill();
    Process publish("publish - --as plant/tank --to " + url);
    EXPECT_THAT(publish.ReadErrorLine(),
                HasSubstr("warning: no NATS server answers at " + url + "; it is tried on"));
    server->Start();
    publish.Write(Rows(1, 10));
    Process watch("watch " + url + "/plant.* --nats-start all");
    EXPECT_EQ(ReadNumbers(watch, 10), Range(1, 10));
    server->Kill();
    server->Start();
    publish.Write("2026-01-01T00:01:00Z,60,x\n");
    EXPECT_EQ(ReadNumbers(watch, 1), Range(60, 60));
    kill(publish.GetId(), SIGINT);
    const Outcome run = publish.Wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("11 rows read\n11 acknowledged, 0 duplicates"));
    EXPECT_THAT(run.err, HasSubstr("; interrupted\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("no NATS server answers")));
}

TEST(PublishCommand, ShowsItsCertificateAndAsksForThatOfTheServer) {
    const Folder folder;
    const std::string certificate = folder.PathOf("certificate.pem");
    const std::string key = folder.PathOf("key.pem");
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
        "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + certificate + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const NatsServer server({"--tls", "--tlscert", certificate, "--tlskey", key, "--tlsverify",
                             "--tlscacert", certificate});
    const std::string publish = "publish " + folder.Write("tank.csv", Rows(1, 3)) + " --to tls://" +
                                server.GetUrl().substr(7) + " --nats-ca " + certificate;
    const Outcome run = RunTool(publish + " --nats-cert " + certificate + " --nats-key " + key);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("3 acknowledged"));
    ExpectFailure(publish, "tls://127.0.0.1:");
}

TEST(PublishCommand, SaysWhatIsWrong) {
    const Folder folder;
    const std::string file = folder.Write("tank.csv", Rows(1, 1));
    const std::string publish = "publish " + file + " --to ";
    const struct {
        std::string line;
        std::string reason;
    } cases[] = {
        {publish + "10.0.0.1:4222", "--to '10.0.0.1:4222' is not the URL of a NATS server"},
        {publish + "nats://", "has the host ''"},
        {publish + "nats://127.0.0.1:70000", "'127.0.0.1' has the port '70000'"},
        {publish + "nats://127.0.0.1:42x", "the port '42x', not a number from 1 to 65535"},
        {publish + "nats://127.0.0.1,b?d", "has the host 'b?d'"},
        {publish + "nats://127.0.0.1/plant", "--prefix"},
        {publish + "nats://127.0.0.1 --nats-creds /none",
         "cannot read the credentials '/none': No"},
        {publish + "nats://127.0.0.1 --nats-key " + file, "the NATS key needs its certificate"},
        {publish + "nats://127.0.0.1 --nats-ca " + file,
         "cannot use the certificates of authorities"},
        {publish + "nats://127.0.0.1 --nats-stream a.b", "the JetStream stream 'a.b' has"},
        {"watch nats://127.0.0.1/plant..tank", "'plant..tank' has an empty name in column 7"},
        {"watch nats://127.0.0.1/plant/tank", "has '/' in column 6; \".\" separates"},
        {"watch nats://127.0.0.1/plant.>.a", "has '>' in column 7; it stands alone"},
        {"watch nats://127.0.0.1/pl=C3=A4nt.a%b", "has '%' in column 13"},
        {"watch nats://127.0.0.1/> " + file, "it must be the last one"},
        {"watch nats://127.0.0.1/> --nats-start yesterday", "'yesterday' is neither newest,"},
        {"convert nats://127.0.0.1/> " + file, "a file is converted"},
        // User and password are never shown.
        {"watch nats://tank:s3cret@127.0.0.1:x/>", "'127.0.0.1' has the port 'x'"},
        {"watch nats://tank:s3/cret@127.0.0.1/>", "a password with a slash"},
        {"watch nats://tank:s3cret@a,tank:s3cret@127.0.0.1/a..b", "an empty name"},
        {"nats://tank:s3cret@127.0.0.1", "there is no command 'nats://***@127.0.0.1'"},
        {"publish " + file + " --to=nats://tank:s3cret@127.0.0.1/x", "--prefix"}};
    for (const auto& each : cases) {
        ExpectFailure(each.line, each.reason);
        if (each.line.find("cret") != std::string::npos) {
            EXPECT_THAT(RunTool(each.line).err, Not(HasSubstr("cret")));
        }
    }

    const NatsServer closed({"--user", "tank", "--pass", "right"});
    const std::string port = closed.GetUrl().substr(closed.GetUrl().rfind(':'));
    const Outcome run = RunTool(publish + "nats://tank:s3cret@127.0.0.1" + port);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("nats://127.0.0.1" + port));
    EXPECT_THAT(run.err, HasSubstr("credentials"));
    EXPECT_THAT(run.err, Not(HasSubstr("s3cret")));
    EXPECT_EQ(RunTool("publish " + file + " --to nats://tank:right@127.0.0.1" + port).status, 0);

    const NatsServer plain(
        {"-c", folder.Write("conf", "accounts { A { users [ { user: a, password: b } ] } }\n")});
    const std::string url = "nats://a:b@" + plain.GetUrl().substr(7);
    for (const std::string& line : {"publish " + file + " --to " + url, "watch " + url}) {
        ExpectFailure(line, plain.GetUrl() + " has no JetStream; nats-server -js turns it on");
    }
}

}  // namespace
}  // namespace velmora::tool
