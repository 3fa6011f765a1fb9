#pragma once
// CProcedureChecks: the plant's procedure checks, which decide the plain rules of the rule file.
// They are data of the plant model, read at load from the optional file "checks.dat" in the
// model folder; without that file there are none and the plain rules are never violated.
//
// "checks.dat": one check per line; blank lines and lines whose first word begins with "/" are
// skipped; a line whose first word begins with "$" ends the file. Words are separated by blanks
// or tabs:
//
//     <rule>  ORDER     <first switch> <then switch>
//         violated when <then switch> turns on while <first switch> has never been on
//     <rule>  BAND      <step switch> <instrument> <lo> <hi>
//         violated when, the first time <step switch> turns on, the instrument's value is
//         below lo or above hi
//     <rule>  INTERVAL  <instrument> <from> <to> <minutes>
//         violated when the value, after first crossing <from>, first crosses <to> less than
//         <minutes> of simulated time later (rising when to > from, falling otherwise)
//     <rule>  REACHED   <switch>
//     <rule>  REACHED   <instrument> <level>
//         a step of the exercise: violated for as long as <switch> has never been on (the
//         instrument's value has never reached <level>); unlike the other forms it is decided
//         anew at every evaluation, so a sheet written before the step is reached deducts it
//         and one written after does not
//
// <rule> names a plain rule of the rule file; an instrument is a gauge, else a regulator (its
// PV), else a manual operator (its output), looked up in that order. Names compare without
// regard to case, keywords exactly. Each check but REACHED decides once: a violation sets the
// rule's violated flag. Switch states and values seen before the first completed step are taken as
// the starting point, not as a change.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/model.h"
#include "engine/core/state_stream.h"

namespace kestro {

class CMark;

class CProcedureChecks {
public:
    static constexpr const char* kFileName = "checks.dat";
    // The checks' state fills three work blocks of 2048 bytes.
    static constexpr int kBlockBytes = 2048;
    static constexpr int kMaxChecks = 3 * kBlockBytes / 24;

    enum class Form : std::uint8_t { Order, Band, Interval, Reached };

    struct Check {
        Form form = Form::Order;
        int rule = 0;                 // plain rule record of the mark
        int switchA = 0;              // ORDER first, BAND step switch, REACHED switch
        int switchB = 0;              // ORDER then-switch
        const float* value = nullptr; // the instrument's value
        double lo = 0;                // BAND band; INTERVAL from and to levels; REACHED level
        double hi = 0;
        double limitHours = 0; // INTERVAL, h
    };

    // Run state of one check, 24 bytes.
    struct CheckState {
        double time;           // INTERVAL: simulated time of the first crossing, h
        double lastValue;      // INTERVAL: value at the previous evaluation
        std::uint8_t previous; // remembered state of the watched switch
        std::uint8_t seen;     // ORDER: the first switch has been on; REACHED: the step
        std::uint8_t started;  // INTERVAL: the first level was crossed
        std::uint8_t done;     // the check has decided
        std::uint8_t pad[4];
    };
    static_assert(sizeof(CheckState) == 24);

    // Reads the checks of the model folder (none without the file). Throws LoadError naming
    // the file and line.
    void Load(Model& model, ControlElements& elements, CMark& mark);
    // One evaluation; sets the violated flags of the mark's plain rules. Allocates nothing.
    void Run();
    // The three work blocks; restored times and values must be finite.
    void Transfer(StateStream& s);

    const std::vector<Check>& list() const { return checks_; }

private:
    Model* model_ = nullptr;
    ControlElements* elements_ = nullptr;
    CMark* mark_ = nullptr;
    std::vector<Check> checks_;
    std::array<CheckState, kMaxChecks> state_{};
};

} // namespace kestro
