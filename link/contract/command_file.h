#pragma once
// The command file: one pending command record of 6 bytes at offset 0, int16 kind then int32
// argument (link/contract/commands.h). The engine's server and tools write it; the run loop
// takes it on every tick. A newer record overwrites one not yet taken.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestro::command {

// The record as the run loop reads it: the kind and the low 16 bits of the argument.
struct PendingCommand {
    std::int16_t kind = 0;
    std::int16_t argument = 0;
};

// Writes the record (the file is created when missing, opened without sharing restriction);
// false when the file cannot be opened or written, and the command is lost.
bool WriteCommandRecord(const std::filesystem::path& file, std::int16_t kind,
                        std::int32_t argument);

// Reads the pending record and clears its kind and argument; nothing when the file cannot be
// opened, holds no record yet, or its kind is 0 (taken already).
std::optional<PendingCommand> TakeCommandRecord(const std::filesystem::path& file);

} // namespace kestro::command
