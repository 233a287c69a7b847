/*
 * Checks that GateTun holds its first read until open() or close() is called, and otherwise hands
 * calls on to the simulated adapter it owns. The held read runs on a second thread through
 * readAsync(), while the test thread works the gate and then collects the result from the future.
 * open() ends that read with zero packets, close() with the device-closed error.
 */
#include "service/tunnel/awg_gate.h"

#include <future>

#include <gtest/gtest.h>

#include "service/net/adapters.h"
#include "service/platform/sim/sim_adapter_driver.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

class AwgGateTest : public testing::SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    auto created = sim::SimAdapterDriver(simDir()).create("Zelmor", "WireGuard", 1420);
    ASSERT_TRUE(created.ok());
    auto device = std::move(created).value();
    // Taken before the device moves into the gate, which owns it from then on; the pointer is
    // valid only as long as the device is.
    adapter = dynamic_cast<sim::SimAdapterDevice*>(device.get());
    gate = std::make_unique<GateTun>(std::move(device));
  }

  std::future<Result<std::size_t>> readAsync() {
    // The future's destructor waits for the read, so a test must open or close the gate before
    // leaving. `packets` belongs to the reading thread until get() returns.
    return std::async(std::launch::async, [this] { return gate->read(packets); });
  }

  sim::SimAdapterDevice* adapter = nullptr;
  std::unique_ptr<GateTun> gate;
  std::vector<std::string> packets;
};

TEST_F(AwgGateTest, TheFirstReadWaitsForOpenThenReadsPassToTheAdapter) {
  adapter->inject("early packet");
  auto first = readAsync();
  // The held read does not take the packet that is already waiting.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate->open();
  const auto opened = first.get();
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), 0u);
  // The injected packet arrives only now, since the held read returned without asking the adapter
  // for it.
  const auto second = gate->read(packets);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(packets, std::vector<std::string>{"early packet"});
  gate->open();  // once only: no effect
  EXPECT_EQ(gate->mtu().value(), 1420u);
  EXPECT_EQ(gate->name().value(), "Zelmor");
  EXPECT_EQ(gate->write({"a", "b"}).value(), 2u);
  EXPECT_EQ(adapter->written(), 2u);
}

TEST_F(AwgGateTest, CloseReleasesTheHeldReadWithTheClosedErrorAndRemovesTheAdapter) {
  auto first = readAsync();
  ASSERT_TRUE(gate->close().ok());
  const auto closed = first.get();
  ASSERT_FALSE(closed.ok());
  EXPECT_TRUE(closed.error().hasCode(kErrorDeviceClosed));
  EXPECT_FALSE(adapterLUID(network).has_value());
  // Later reads meet the closed device itself.
  EXPECT_TRUE(gate->read(packets).error().hasCode(kErrorDeviceClosed));
  EXPECT_TRUE(gate->close().ok());
}

TEST_F(AwgGateTest, AReadAfterCloseIsNotHeld) {
  ASSERT_TRUE(gate->close().ok());
  EXPECT_TRUE(gate->read(packets).error().hasCode(kErrorDeviceClosed));
}

}  // namespace
}  // namespace brenvik
