/*
 * Passes a single command through a file: one function overwrites the record at offset 0, the
 * other reads it and zeroes it, so that it is carried out once. A kind of 0 means that nothing is
 * pending, so 0 cannot be sent as a command.
 */
#include "link/contract/command_file.h"

#include <cstring>

#include "platform/files.h"

namespace kestro::command {

bool WriteCommandRecord(const std::filesystem::path& file, std::int16_t kind,
                        std::int32_t argument) {
    platform::File f = platform::File::Open(
        file, platform::kRead | platform::kWrite | platform::kCreate | platform::kRegular,
        platform::Share::NoRestriction);
    if (!f) return false;
    unsigned char record[6];
    std::memcpy(record, &kind, 2);
    std::memcpy(record + 2, &argument, 4);
    return f.WriteAt(0, record, sizeof record);
}

std::optional<PendingCommand> TakeCommandRecord(const std::filesystem::path& file) {
    platform::File f = platform::File::Open(file, platform::kRead | platform::kWrite |
                                                      platform::kCreate | platform::kRegular);
    if (!f) return std::nullopt;
    unsigned char head[4];
    if (!f.ReadAt(0, head, sizeof head)) return std::nullopt; // nothing written yet
    // Exchange files are regular files, never followed through a link.
    PendingCommand command;
    std::memcpy(&command.kind, head, 2);
    // On a little-endian machine an argument of 70000 arrives as 70000 - 65536 = 4464.
    std::memcpy(&command.argument, head + 2, 2); // the low 16 bits of the int32 argument
    if (command.kind == 0) return std::nullopt;
    const unsigned char zeros[4] = {};
    f.WriteAt(0, zeros, sizeof zeros);
    return command;
}

} // namespace kestro::command
