/*
 * Drives the simulated tunnel engine through its text configuration interface and reads the result
 * back as state text, log lines and adapter counters. The fixture creates a simulated adapter and
 * hands it to a device, which a test then configures with ipcSet and brings up. A JSON world file
 * in the simulation directory decides which endpoints answer, with which keys and how much
 * traffic. It has to be written before up. Tests that loop over cases close the device and build a
 * new one each time.
 */
#include "service/platform/sim/sim_awg_engine.h"

#include <gmock/gmock.h>

#include "service/net/adapters.h"
#include "service/platform/sim/sim_adapter_driver.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each key is 64 hex digits of a single letter, so a short prefix is enough to spot a key that
// leaked into a message, and the three cannot be confused.
const std::string kPrivate(64, 'a');
const std::string kPublic(64, 'b');
const std::string kShared(64, 'c');

class SimAwgEngineTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    auto created = sim::SimAdapterDriver(simDir()).create("Zelmor", "WireGuard", 1280);
    ASSERT_TRUE(created.ok());
    // Both callbacks append to the same list, so the leak check below covers the two log channels
    // at once.
    AwgLogger logger{[this](std::string_view line) { lines.emplace_back(line); },
                     [this](std::string_view line) { lines.emplace_back(line); }};
    device = sim::SimAwgEngine(simDir()).makeDevice(std::move(created).value(), logger);
  }

  // Declared before the device, so it is destroyed after it and a line logged during the device's
  // destruction still has somewhere to go.
  std::vector<std::string> lines;
  std::unique_ptr<AwgDevice> device;
};

TEST_F(SimAwgEngineTest, EveryKeyOfTheListsIsUnderstood) {
  // Device keys come first. The public_key line opens a peer, and what follows belongs to that
  // peer. Some values are ranges, such as h2=2-30 and the keepalive interval 25-35.
  const std::string text =
      "private_key=" + kPrivate +
      "\nlisten_port=0\nfwmark=0\nreplace_peers=true\njc=4\njmin=40\njmax=70\ns1=0\ns2=0\n"
      "s3=10\ns4=20\nh1=1\nh2=2-30\nh3=3\nh4=4\ni1=<b 0xf6ab>\ni2=x\ni3=x\ni4=x\ni5=x\n"
      "rekey_timeout=5\nrekey_after_time=120\nreject_after_time=180\nkeepalive_timeout=10\n"
      "max_handshake_attempts=3\ndisable_cookies=false\nrandom_trailers=true\n"
      "header_protection_key=hp\ncontent_padding_addition=8\n"
      "public_key=" +
      kPublic + "\nremove=false\nupdate_only=false\nendpoint=198.51.100.7:51820\npreshared_key=" + kShared +
      "\npersistent_keepalive_interval=25-35\nreplace_allowed_ips=true\nallowed_ip=0.0.0.0/0\n"
      "allowed_ip=::/0\nprotocol_version=1\n";
  // The second ipcSet runs only when the first has failed, because gtest evaluates the streamed
  // message on failure alone.
  ASSERT_TRUE(device->ipcSet(text).ok()) << device->ipcSet(text).error().message();
  const std::string state = device->ipcGet().value();
  EXPECT_THAT(state, HasSubstr("public_key=" + kPublic + "\n"));
  // The device was never brought up, so the peer is listed without a handshake.
  EXPECT_THAT(state, HasSubstr("last_handshake_time_sec=0\n"));
  EXPECT_THAT(state, HasSubstr("endpoint=198.51.100.7:51820\n"));
}

TEST_F(SimAwgEngineTest, UnknownKeysAndBadValuesFailWithoutTellingTheValue) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Line numbers count from 1 within the text. In the second case jc is a device key, but it comes
  // after public_key and is looked up among the peer keys. The third key keeps its length of 64,
  // 63 letters a and one z, so only the digit check can refuse it. An endpoint must be a numeric
  // address, and the range "25-" lacks its upper end.
  const std::vector<Case> cases = {
      {"private_key=" + kPrivate + "\nwhatever=1\n", "line 2: unknown device key whatever"},
      {"public_key=" + kPublic + "\njc=4\n", "line 2: unknown peer key jc"},
      {"private_key=" + kPrivate.substr(1) + "z\n", "line 1: bad value for private_key"},
      {"public_key=" + kPublic + "\nendpoint=example.com:443\n", "line 2: bad value for endpoint"},
      {"public_key=" + kPublic + "\npersistent_keepalive_interval=25-\n",
       "line 2: bad value for persistent_keepalive_interval"},
      {"jc\n", "line 1: no key=value"},
  };
  for (const Case& c : cases) {
    const auto set = device->ipcSet(c.text);
    ASSERT_FALSE(set.ok()) << c.text;
    EXPECT_EQ(set.error().message(), c.error);
    // The third case holds 63 letters a, so ten of them in the message would mean that the value
    // was repeated.
    EXPECT_THAT(set.error().message(), Not(HasSubstr(kPrivate.substr(0, 10))));
  }
}

TEST_F(SimAwgEngineTest, TheWorldDecidesHandshakeAndTraffic) {
  testing::writeFileText(simDir() + "/awg-world.json",
                         R"({"endpoints": {"198.51.100.7:51820": {"received": 4096, "sent": 1024},
                             "203.0.113.9:51820": {"answers": false}}})");
  // Each public_key line starts another peer, so this text sets up two: one whose endpoint answers
  // and one that stays silent.
  ASSERT_TRUE(device
                  ->ipcSet("private_key=" + kPrivate + "\npublic_key=" + kPublic +
                           "\nendpoint=198.51.100.7:51820\npublic_key=" + std::string(64, 'd') +
                           "\nendpoint=203.0.113.9:51820\n")
                  .ok());
  ASSERT_TRUE(device->up().ok());
  const std::string state = device->ipcGet().value();
  // The world file speaks from the device's side: "received" becomes rx_bytes and "sent" becomes
  // tx_bytes.
  EXPECT_THAT(state, HasSubstr("tx_bytes=1024\nrx_bytes=4096\n"));
  // These four lines belong to the silent peer, which has neither a handshake nor traffic.
  EXPECT_THAT(state,
              HasSubstr("last_handshake_time_sec=0\nlast_handshake_time_nsec=0\ntx_bytes=0\nrx_bytes=0\n"));
  EXPECT_THAT(state, Not(HasSubstr(kPrivate)));
  EXPECT_EQ(adapterTraffic(network).received, 4096u);
  for (const std::string& line : lines)
    EXPECT_THAT(line, Not(HasSubstr(kPublic.substr(0, 10))));
  // Closing the device also takes its adapter away, and reading the state afterwards is an error.
  device->close();
  EXPECT_FALSE(adapterLUID(network).has_value());
  EXPECT_FALSE(device->ipcGet().ok());
}

TEST_F(SimAwgEngineTest, AServerThatNamesItsKeysAnswersOnlyThoseKeys) {
  const std::string other(64, '9');
  testing::writeFileText(simDir() + "/awg-world.json",
                         R"({"endpoints": {"198.51.100.7:51820": {"keys": {"publicKey": ")" + kPublic +
                             R"(", "presharedKey": ")" + kShared + R"(", "devicePrivateKey": ")" + kPrivate +
                             R"("}}}})");
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  auto upper = [](std::string key) {
    for (char& c : key)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  };
  const struct {
    const char* name;
    std::string privateKey, publicKey, sharedKey;
    bool answers;
  } cases[] = {
      {"the keys it knows", kPrivate, kPublic, kShared, true},
      {"the same keys in upper case", upper(kPrivate), upper(kPublic), upper(kShared), true},
      {"another device key", other, kPublic, kShared, false},
      {"another server key", kPrivate, other, kShared, false},
      {"another preshared key", kPrivate, kPublic, other, false},
      {"no preshared key", kPrivate, kPublic, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Close removes the adapter, which frees the name "Zelmor" for the one created next. The first
    // round closes the device made in SetUp.
    device->close();
    auto created = sim::SimAdapterDriver(simDir()).create("Zelmor", "WireGuard", 1280);
    ASSERT_TRUE(created.ok());
    device = sim::SimAwgEngine(simDir()).makeDevice(std::move(created).value(), AwgLogger{});
    // An absent key leaves the whole line out, so that case tests a peer without a preshared key
    // and not an empty value.
    const std::string shared = c.sharedKey.empty() ? "" : "\npreshared_key=" + c.sharedKey;
    ASSERT_TRUE(device
                    ->ipcSet("private_key=" + c.privateKey + "\npublic_key=" + c.publicKey + shared +
                             "\nendpoint=198.51.100.7:51820\n")
                    .ok());
    ASSERT_TRUE(device->up().ok());
    const std::string state = device->ipcGet().value();
    // There is a single peer, so a missing zero line means that its handshake time is set. For a
    // wrong key the line is found, the left side is false, and that has to equal answers.
    EXPECT_EQ(state.find("last_handshake_time_sec=0\n") == std::string::npos, c.answers) << state;
  }
}

TEST_F(SimAwgEngineTest, TheAdapterRecordsTheEndpointDialledAndWhetherItAnswers) {
  struct Case {
    const char* name;
    std::string world;  // "awg-world.json"
    std::string endpoint;
    bool answers;
    std::uint64_t received;
  };
  // An endpoint that no entry covers answers and carries 0 bytes. The "*" entry applies only when
  // the endpoint has no entry of its own. The silent case lists 300 bytes but expects 0, because
  // traffic needs an answer.
  const std::vector<Case> cases = {
      {"an endpoint that is not listed", R"({"endpoints": {}})", "198.51.100.7:51820", true, 0},
      {"a listed endpoint", R"({"endpoints": {"198.51.100.7:51820": {"received": 300}}})",
       "198.51.100.7:51820", true, 300},
      {"a silent endpoint", R"({"endpoints": {"198.51.100.7:51820": {"answers": false, "received": 300}}})",
       "198.51.100.7:51820", false, 0},
      {"\"*\" covers the endpoints not listed",
       R"({"endpoints": {"*": {"answers": false}, "203.0.113.9:51820": {"received": 5}}})",
       "198.51.100.7:51820", false, 0},
      {"a listed endpoint wins over \"*\"",
       R"({"endpoints": {"*": {"answers": false}, "[2001:db8::7]:51820": {"received": 9}}})",
       "[2001:db8::7]:51820", true, 9},
      {"a server that knows other keys does not answer",
       R"({"endpoints": {"*": {"keys": {"publicKey": ")" + std::string(64, '9') + R"("}}}})",
       "198.51.100.7:51820", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->close();
    auto created = sim::SimAdapterDriver(simDir()).create("Zelmor", "WireGuard", 1280);
    ASSERT_TRUE(created.ok());
    // The LUID is read now because the adapter is moved into the device on the next line.
    const Luid luid = created.value()->luid();
    device = sim::SimAwgEngine(simDir()).makeDevice(std::move(created).value(), AwgLogger{});
    testing::writeFileText(simDir() + "/awg-world.json", c.world);
    // The first peer's endpoint is the one dialled.
    ASSERT_TRUE(device
                    ->ipcSet("private_key=" + kPrivate + "\npublic_key=" + kPublic + "\nendpoint=" +
                             c.endpoint + "\npublic_key=" + kShared + "\nendpoint=192.0.2.99:51820\n")
                    .ok());
    ASSERT_TRUE(device->up().ok());
    auto state = network.state().value();
    const sim::SimInterface* adapter = state.find(luid);
    ASSERT_NE(adapter, nullptr);
    // The endpoint is recorded even when the server stays silent; only the flag differs.
    EXPECT_EQ(adapter->server, (sim::SimServer{c.endpoint, c.answers}));
    EXPECT_EQ(adapterTraffic(network).received, c.received);
  }
}

TEST_F(SimAwgEngineTest, AWorldThatRefusesTheDeviceFailsUp) {
  // The device already exists at this point, so the refusal must come from up itself, with the
  // world's text passed on unchanged.
  testing::writeFileText(simDir() + "/awg-world.json", R"({"upError": "bind: address in use"})");
  const auto up = device->up();
  ASSERT_FALSE(up.ok());
  EXPECT_EQ(up.error().message(), "bind: address in use");
}

}  // namespace
}  // namespace brenvik
