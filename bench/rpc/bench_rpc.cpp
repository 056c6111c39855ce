// The remote call's cost over its floor: a call to a trivial handler against
// a bare loopback TCP round trip, the processor time the client spends on a
// call against a minimal client, and the packet codec against the JSON
// library parsing the same bytes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

#include <boost/json.hpp>

#include "common/tcp_rtt.h"
#include "data/packet.h"
#include "data/packet_json.h"
#include "lean_wire.h"
#include "rpc/client.h"
#include "rpc/jsonrpc.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "rtl/datetime.h"

namespace {

using namespace orcev;
using namespace orcev::bench;
namespace json = boost::json;

// A budget list the size the budget query answers.
std::shared_ptr<TDataPacket> BudgetList(size_t rows) {
    auto p = std::make_shared<TDataPacket>(std::vector<TPacketField>{
        {"CDFILIAL", TFieldType::FixedChar, 4},
        {"NRORCAEVENTO", TFieldType::String, 10},
        {"NRSEQORCAEVE", TFieldType::String, 2},
        {"NMCLIENTE", TFieldType::String, 60},
        {"DTEVENTO", TFieldType::DateTime, 0},
        {"VRTOTAL", TFieldType::Float, 0},
        {"QTCONVIDADOS", TFieldType::Integer, 0},
        {"IDSITUACAO", TFieldType::String, 1},
    });
    p->Reserve(rows);
    char number[16];
    for (size_t i = 0; i < rows; ++i) {
        std::snprintf(number, sizeof number, "%010zu", 1000000 + i);
        p->AppendRow({Variant("0001"), Variant(number), Variant("01"),
                      Variant("Cliente de Eventos São João Nº " + std::to_string(i % 997)),
                      Variant(EncodeDate(2026, 1 + i % 12, 1 + i % 28)),
                      Variant(1234.5 + static_cast<double>(i % 1000) * 0.37),
                      Variant(static_cast<int64_t>(50 + i % 400)), Variant(i % 7 ? "A" : "C")});
    }
    return p;
}

// A server whose one method answers like a lock query, at once.
struct LockQueryServer {
    LockQueryServer() {
        using K = rpc::ArgKind;
        registry.Add("Bench", "VerifCntGerada", {K::Text, K::Text, K::Text, K::Text, K::Text},
                     [](const rpc::CallContext&, std::vector<Variant>&) { return Variant("OK"); });
        server.Listen("127.0.0.1", 0);
        server.Start();
    }

    rpc::ObjectRegistry registry;
    rpc::HttpServer server{registry, rpc::ServerOptions{}};
};

// The call against the bare round trip awaited the same way (the client
// polls briefly, then sleeps; the answering side sleeps), and beside it the
// bare round trip with both sides sleeping. Each pair of sides on the same
// two CPUs: the caller on one, the server's worker and the echo process on
// the other.
void RoundTrip(LoopbackEcho& echo, const CpuPair& cpus) {
    cpus.PinAnswerer();
    LockQueryServer lock;  // its worker starts on the answering CPU
    cpus.PinCaller();
    rpc::HttpServer& server = lock.server;
    rpc::RpcConnection client;
    client.SetPort(server.Port());
    client.Open();
    const auto spin = rpc::RpcConnection::kDefaultSpinWait;
    bool ok = true;
    auto stats = TimeInterleaved(
        20000, 20, [&] { echo.RoundTrip(spin); }, [&] { echo.RoundTrip(); },
        [&] {
            Variant v = client.Call("Bench", "VerifCntGerada",
                                    {Variant("0001"), Variant("0000012345"), Variant("01"),
                                     Variant("0000001234"), Variant("1")});
            ok = ok && !v.IsError();
        });
    server.Stop();
    cpus.Unpin();
    const LatencyStats &bare = stats[0], &sleeping = stats[1], &call = stats[2];
    if (!ok)
        std::printf("rpc: calls failed\n");
    std::printf("pinned: %s\n", cpus.Describe().c_str());
    PrintLatency("bare loopback TCP round trip, 64 B", bare);
    PrintLatency("the same, both sides sleeping", sleeping);
    PrintLatency("rpc round trip (trivial handler)", call);
    PrintGoal("rpc-rtt", call.median_us, "us", "tcp-rtt-64B", bare.median_us, "us", "<=", 2.0);
    PrintGoal("rpc-rtt-p99", call.p99_us, "us", "tcp-rtt-64B-p99", bare.p99_us, "us", "<=", 3.0);
}

double ThreadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The calling thread's processor time per lock query, the load program's
// common call, through the desktop's connection and through the minimal
// client, in alternating blocks against the same server. The connection
// sleeps for its answer as the load program's desktops do, so that it is
// charged for its own work only.
void ClientCpu() {
    LockQueryServer lock;
    rpc::HttpServer& server = lock.server;

    const std::vector<Variant> args = {Variant("0001"), Variant("0000012345"), Variant("01"),
                                       Variant("0000001234"), Variant("1")};
    const rpc::EncodedParams encoded(args);
    const std::string& args_json = encoded.Json();

    rpc::RpcConnection client;
    client.SetPort(server.Port());
    client.SetSpinWait(std::chrono::microseconds(0));
    LeanWire lean("127.0.0.1", server.Port(), "Bench");
    bool ok = true;
    auto check = [&ok](const Variant& v) {
        ok = ok && v.Type() == TVarType::String && v.AsString() == "OK";
    };
    struct Figure {
        const char* what;
        std::function<void()> call;
        std::vector<double> cpu_us, wall_us;
    };
    Figure figures[] = {
        {"RpcConnection::CallEncoded",
         [&] { check(client.CallEncoded("Bench", "VerifCntGerada", encoded)); },
         {},
         {}},
        {"RpcConnection::Call",
         [&] { check(client.Call("Bench", "VerifCntGerada", args)); },
         {},
         {}},
        {"ref minimal client", [&] { check(lean.Call("VerifCntGerada", args_json)); }, {}, {}},
    };
    // Many short blocks, in turn forwards and backwards, so that the
    // machine's other work weighs on every figure alike.
    constexpr int kBlocks = 40, kCalls = 300;
    constexpr size_t kFigures = std::size(figures);
    for (Figure& f : figures)
        for (int i = 0; i < kCalls; ++i) f.call();  // warm-up
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t k = 0; k < kFigures; ++k) {
            Figure& f = figures[b % 2 ? kFigures - 1 - k : k];
            auto t0 = std::chrono::steady_clock::now();
            double c0 = ThreadCpuUs();
            for (int i = 0; i < kCalls; ++i) f.call();
            double c1 = ThreadCpuUs();
            auto t1 = std::chrono::steady_clock::now();
            f.cpu_us.push_back((c1 - c0) / kCalls);
            f.wall_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() /
                                kCalls);
        }
    }
    server.Stop();
    if (!ok)
        std::printf("client cpu: calls failed\n");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (Figure& f : figures)
        std::printf("%-40s client cpu %6.2f us/call  round trip %6.2f us\n", f.what,
                    median(f.cpu_us), median(f.wall_us));
    std::fflush(stdout);
    // The same work as the minimal client: params encoded beforehand.
    PrintGoal("rpc-client-cpu", median(figures[0].cpu_us), "us", "minimal-client-cpu",
              median(figures[2].cpu_us), "us", "<=", 1.10);
    // With the params encoded on each call, as the desktop calls.
    PrintGoal("rpc-client-cpu-variant-params", median(figures[1].cpu_us), "us",
              "minimal-client-cpu", median(figures[2].cpu_us), "us", "<=", 1.20);
}

void Codec() {
    auto packet = BudgetList(100000);
    std::string bytes;
    EncodePacket(*packet, bytes);
    double mb = static_cast<double>(bytes.size()) / 1e6;
    std::string response = R"({"jsonrpc":"2.0","id":1,"result":{"$packet":)" + bytes + "}}";
    std::printf("packet of %zu rows, %.1f MB of JSON\n", packet->RowCount(), mb);

    std::string out;
    json::value dom = json::parse(bytes);
    // Each round times every operation once, so drift weighs on all alike.
    std::vector<double> encode_t, serialize_t, parse_t, decode_t, direct_t, answer_t;
    auto time = [](std::vector<double>& into, auto&& op) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        into.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    };
    for (int round = 0; round < 8; ++round) {
        time(encode_t, [&] {
            out.clear();
            EncodePacket(*packet, out);
        });
        time(serialize_t, [&] { out = json::serialize(dom); });
        time(parse_t, [&] { json::value v = json::parse(bytes); });
        time(decode_t, [&] { auto p = PacketFromJson(json::parse(bytes)); });
        time(direct_t, [&] { auto p = DecodePacket(bytes); });
        time(answer_t, [&] { Variant v = rpc::ParseResponseBody(response, 1, 64); });
    }
    auto median = [](std::vector<double> t) {
        t.erase(t.begin());  // the warm-up round
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    double encode = median(encode_t), serialize = median(serialize_t), parse = median(parse_t),
           decode = median(decode_t), direct = median(direct_t), answer = median(answer_t);

    auto line = [&](const char* what, double ms) {
        std::printf("%-44s %8.1f ms  %7.1f MB/s\n", what, ms, mb / (ms / 1000));
    };
    line("encode EncodePacket", encode);
    line("ref json::serialize of the same document", serialize);
    line("decode json::parse + PacketFromJson", decode);
    line("decode DecodePacket", direct);
    line("decode a whole response (client path)", answer);
    line("ref json::parse of the same bytes", parse);
    std::fflush(stdout);
    // Throughput against the parser reading the same bytes: decoding an
    // answer at least as fast as merely parsing it, encoding at least half.
    auto rate = [mb](double ms) { return mb / (ms / 1000); };
    PrintGoal("packet-codec", rate(answer), "MB/s", "json-parse", rate(parse), "MB/s", ">=", 1.0);
    PrintGoal("packet-encode", rate(encode), "MB/s", "json-parse", rate(parse), "MB/s", ">=", 0.5);
}

}  // namespace

int main() {
    // Before any thread: the reference forks, its process on the answering
    // CPU.
    CpuPair cpus;
    cpus.PinAnswerer();
    LoopbackEcho echo(64);
    cpus.Unpin();
    RoundTrip(echo, cpus);
    ClientCpu();
    Codec();
    return 0;
}
