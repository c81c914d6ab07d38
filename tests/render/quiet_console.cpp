#include <host/core/console.h>

#include <gtest/gtest.h>

namespace {

// Render end writes a console line; the tests that look at it capture it, the rest stay quiet.
class QuietConsole : public ::testing::Environment {
public:
    void SetUp() override {
        previous_ = host::setConsoleSink([](const host::ConsoleLine&) {});
    }
    void TearDown() override { host::setConsoleSink(previous_); }

private:
    host::ConsoleSink previous_;
};

const auto* const quietConsole = ::testing::AddGlobalTestEnvironment(new QuietConsole);

} // namespace
