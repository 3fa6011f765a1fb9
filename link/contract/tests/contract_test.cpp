// The station contract: a station message is decoded only from exactly its 16 bytes, and the
// command file holds one pending record that the run loop takes once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/contract/command_file.h"
#include "link/contract/commands.h"
#include "link/contract/protocol.h"

namespace kestro {
namespace {

TEST(StationMessageDecoder, TakesExactlyOneMessage) {
    // Four distinct fields, three of them non-zero, so that a swapped or dropped field shows up in
    // the checks below.
    const link::StationMessage sent{0, link::MSG_COMMAND, command::kFault, 3.5f};
    // One byte more than a message, so that the 17-byte span tried below stays inside the array.
    std::uint8_t bytes[link::kMessageBytes + 1] = {};
    // Encode takes a reference to an array of exactly 16 bytes; the cast gives it the first 16 of
    // the 17.
    link::Encode(sent, reinterpret_cast<std::uint8_t(&)[link::kMessageBytes]>(bytes));
    const std::optional<link::StationMessage> whole =
        link::DecodeMessage(std::span(bytes, link::kMessageBytes));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->close, 0);
    EXPECT_EQ(whole->code, link::MSG_COMMAND);
    EXPECT_EQ(whole->index, command::kFault);
    EXPECT_EQ(whole->value, 3.5f);
    // Sizes 0, 4, 15 and 17: both neighbours of the right length are refused, so a longer buffer
    // is not cut down to its first message.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{4}, link::kMessageBytes - 1, link::kMessageBytes + 1})
        EXPECT_FALSE(link::DecodeMessage(std::span(bytes, size)).has_value()) << size << " bytes";
}

class CommandFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the string must be writable and holds the
        // folder's real name afterwards.
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "cmd_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(CommandFile, TheNewestRecordIsTakenOnceWithTheLow16BitsOfItsArgument) {
    const std::filesystem::path file = dir_ / "cmd1";
    EXPECT_FALSE(command::TakeCommandRecord(file).has_value()); // created, still empty
    ASSERT_TRUE(command::WriteCommandRecord(file, command::kSpeed, 3));
    // 0x10002 is 65538; its low 16 bits are 2, the argument expected back.
    ASSERT_TRUE(command::WriteCommandRecord(file, command::kSaveState, 0x10002));
    // Two writes leave 6 bytes, so the second record replaced the first instead of being appended.
    EXPECT_EQ(std::filesystem::file_size(file), 6u);
    const std::optional<command::PendingCommand> taken = command::TakeCommandRecord(file);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, command::kSaveState);
    EXPECT_EQ(taken->argument, 2);
    // The first take used the record up; a second one must not run the command again.
    EXPECT_FALSE(command::TakeCommandRecord(file).has_value());
}

TEST_F(CommandFile, AFolderThatIsMissingLosesTheCommand) {
    // The parent folder is never created, so neither call can open the file, and both report that
    // by their results.
    const std::filesystem::path file = dir_ / "missing" / "cmd1";
    EXPECT_FALSE(command::WriteCommandRecord(file, command::kScoring, command::kScoreAndPause));
    EXPECT_FALSE(command::TakeCommandRecord(file).has_value());
}

} // namespace
} // namespace kestro
