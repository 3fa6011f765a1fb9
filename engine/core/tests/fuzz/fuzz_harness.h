#pragma once
// Fuzz harnesses of the engine's model-file readers. Each target turns one input into model files
// (or a state image), loads them and, when they load, runs the model a few ticks. Bad input must
// end in a LoadError; anything else leaves the target: a crash, a sanitizer report, or an
// exception other than LoadError (HarnessFinding for the checks the harness makes itself).
//
// The same functions run under libFuzzer (fuzz_entry.cpp) and in the corpus replay test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestro::fuzz {

// A check of the harness that failed: the input found a fault that is no crash.
class HarnessFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct FuzzTarget {
    const char* name; // also the folder of its seed corpus
    const char* about;
    void (*run)(const std::uint8_t* data, std::size_t size);
};

// Every target, in a fixed order.
std::span<const FuzzTarget> Targets();
// The target of that name, nullptr if none.
const FuzzTarget* FindTarget(std::string_view name);

// The model files a "model" input is split into, in input order.
enum ModelPart { kIndexPart, kBasicPart, kProcessPart, kStreamPart, kUnitPart, kWiringPart };
constexpr int kModelParts = 6;

// One part of a "model" input: the test plant's file, no file at all, or the given text.
struct Part {
    enum class Kind { Plant, Absent, Text };
    Kind kind = Kind::Plant;
    std::string text;
};
using ModelParts = std::array<Part, kModelParts>;

// Splits a "model" input into its parts. Parts are separated by lines "%%%%"; a part that is
// exactly "=" (a line alone) takes the test plant's file, "-" writes no file; parts the input
// does not reach take the test plant's file, and text after the sixth part is ignored.
ModelParts SplitModelInput(std::string_view input);

// The demo plant's files a "plant" input is split into, in input order (the data index stays
// the demo plant's). With the test plant's property, topology, stream and unit files as text,
// an input reaches the families the demo plant has no unit of (NODE).
enum PlantPart {
    kPlantBasic,
    kPlantProcess,
    kPlantStream,
    kPlantUnit,
    kPlantWiring,
    kPlantFaults,
    kPlantChecks,
    kPlantRules
};
constexpr int kPlantParts = 8;
using PlantParts = std::array<Part, kPlantParts>;

// Splits a "plant" input as SplitModelInput does; "=" and the parts not reached take the demo
// plant's file.
PlantParts SplitPlantInput(std::string_view input);

// Writes the parts into a fresh model folder, loads it and runs it (ticks, the time lines of the
// view, a state save and restore that must give back the same image).
void RunModelParts(const ModelParts& parts);

} // namespace kestro::fuzz
