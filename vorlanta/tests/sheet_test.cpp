// The score sheet over the real station link: a fake engine answers the download with empty
// tables and MSG_SCORE_SHEET with its sheet in chunks, framed as link/contract/protocol.h says.

#include <gtest/gtest.h>

#include "link/contract/protocol.h"
#include "station_fixture.h"

namespace kestro::vorlanta {
namespace {

using testing_support::RunUntil;

class FakeEngine {
public:
    explicit FakeEngine(platform::PollLoop& loop) : listener_(loop) {
        listener_.onAccept = [this] {
            if (auto accepted = listener_.Accept()) {
                station_ = std::move(accepted);
                station_->onReceive = [this] { OnReceive(); };
            }
        };
        listener_.Listen(0, "127.0.0.1");
    }
    std::uint16_t port() const { return listener_.LocalPort(); }
    bool accepted() const { return station_ != nullptr; }
    bool joined() const { return joined_; }
    std::string sheet;
    std::vector<link::StationMessage> commands;

private:
    void Send(const void* data, std::size_t size) { station_->Send(data, size); }
    void OnReceive() {
        receiver_.Feed(*station_, [this](std::span<const std::uint8_t> unit) {
            link::StationMessage m = *link::DecodeMessage(unit);
            switch (m.code) {
            case link::MSG_PREPARE:
                m.code = link::MSG_PREPARED;
                Send(&m, sizeof m);
                break;
            case link::MSG_REG_NUM:
            case link::MSG_GAU_NUM:
            case link::MSG_MAN_NUM:
            case link::MSG_TSW_NUM: {
                const std::int32_t none = 0;
                Send(&m, sizeof m);
                Send(&none, sizeof none);
                break;
            }
            case link::MSG_JOIN:
                joined_ = true;
                break;
            case link::MSG_COMMAND:
                commands.push_back(m);
                break;
            case link::MSG_SCORE_SHEET: {
                Send(&m, sizeof m);
                std::string text = sheet;
                if (text.size() % link::kSheetChunk == 0) text += '\n';
                for (std::size_t at = 0; at < text.size(); at += link::kSheetChunk)
                    Send(text.data() + at, std::min(link::kSheetChunk, text.size() - at));
                break;
            }
            default:
                break;
            }
        });
    }

    platform::AsyncSocket listener_;
    std::unique_ptr<platform::AsyncSocket> station_;
    platform::UnitReceiver receiver_{link::kMessageBytes};
    bool joined_ = false;
};

std::string SheetText(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += i % 64 == 63 ? '\n' : static_cast<char>('A' + i % 26);
    return text;
}

class SheetDownload : public testing_support::StationFixture,
                      public testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        enginePort_ = engine_fake_.port();
        StationFixture::SetUp();
    }
    std::unique_ptr<EngineLink> MakeLink() override {
        auto link = MakeStationClientLink(loop_);
        link_ = link.get();
        return link;
    }
    EngineLink* link_ = nullptr;
    FakeEngine engine_fake_{loop_};
};

TEST_P(SheetDownload, ArrivesWholeInMarkTxt) {
    engine_fake_.sheet = SheetText(GetParam());
    StartAndWait(0);
    ASSERT_TRUE(RunUntil(loop_, [&] { return engine_fake_.accepted() && link_->connected(); }));
    Station().Command(kCmdScoreAndPause);
    Station().Command(kCmdViewSheet);
    ASSERT_TRUE(RunUntil(loop_, [&] { return !view_.sheets.empty(); }));
    const std::string stored = testing_support::ReadFile(folder_.path() / "mark.txt");
    // Whole: the sheet, and the one "\n" that closes a text of whole chunks.
    std::string expected = engine_fake_.sheet;
    if (expected.size() % link::kSheetChunk == 0) expected += '\n';
    EXPECT_EQ(stored, expected);
    ASSERT_EQ(engine_fake_.commands.size(), 1u);
    EXPECT_EQ(engine_fake_.commands[0].index, 6);
    EXPECT_EQ(engine_fake_.commands[0].value, 2.0f);
    EXPECT_TRUE(boxes_.messages().empty());
    // Commands and the sheet only: the station never joins.
    EXPECT_FALSE(engine_fake_.joined());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SheetDownload, testing::Values(1024u, 2048u + 10u, 100u),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

} // namespace
} // namespace kestro::vorlanta
