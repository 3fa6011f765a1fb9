#pragma once
// CFaults: the plant's faults behind command kind 5. They are data of the plant model, read at
// load from the optional file "faults.dat" in the model folder; without that file every fault
// number does nothing. Fault 1 restores every quantity a fault changed and stops the timers.
//
// "faults.dat": one action per line; blank lines and lines whose first word begins with "/"
// are skipped; a line whose first word begins with "$" ends the file. Words are separated by
// blanks or tabs:
//
//     <fault 2..64>  <delay s>  <action>
//
//     VALVE     <valve>     KSCALE <scale>   the valve's conductance scale
//     STREAM    <stream>    PFR|PTO <kPa>    a stream's pressure at its source or destination
//                                            end (meant for the plant's boundary streams)
//     STREAM    <stream>    X <component> <mole fraction>
//                                            a boundary stream's composition: the component
//                                            takes the fraction, the others share the rest in
//                                            their proportions (a supply that changes)
//     REGULATOR <regulator> FREEZE [<MV>]    control_type 127: the output is held (at MV,
//                                            a fraction 0..1, when given)
//     SWITCH    <switch>    OFF|ON           the switch forced off (or on)
//     MANUAL    <operator>  <value>          a manual operator's output, 0..1
//
// A fault starts its timer when command 5 names it (again only after fault 1); each action
// falls due when the timer reaches its delay in simulated seconds (0: at once) and from then
// holds its value at every step until fault 1 puts back the value the quantity had before the
// first action on it. Keywords are exact (upper case); names compare without regard to case.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/control/elements.h"
#include "engine/core/model.h"
#include "engine/core/state_stream.h"

namespace kestro {

class CFaults {
public:
    static constexpr const char* kFileName = "faults.dat";
    static constexpr int kMaxFault = 64;

    CFaults() { timers_.fill(-1); }

    enum class Target : std::uint8_t {
        ValveScale,
        StreamPfr,
        StreamPto,
        StreamFraction,
        Regulator,
        Switch,
        Manual
    };

    struct Action {
        int fault = 0;         // 2..64
        double delayHours = 0; // h
        Target target = Target::ValveScale;
        int index = 0;     // element or stream number
        int component = 0; // StreamFraction: component 0..NC-1
        double value = 0;  // the value held (regulator: MV when holdOutput)
        bool holdOutput = false;
    };

    // Run state of one action, 24 bytes.
    struct ActionState {
        double original;       // the quantity before the fault (regulator: control_type)
        double originalOutput; // regulator: MV before the fault
        std::uint8_t applied;
        std::uint8_t pad[7];
    };

    // Reads the faults of the model folder (none without the file). Throws LoadError naming
    // the file and line.
    void Load(Model& model, ControlElements& elements);
    // Command 5: fault n (1 restores, 2..64 start); other n do nothing.
    void Apply(int n);
    // Advances the running faults' timers by the step (h), applies what falls due and holds
    // the applied values. Allocates nothing.
    void Step(double stepHours);
    // The action count (a restore must find it unchanged), the timers and the actions' state.
    void Transfer(StateStream& s);

    const std::vector<Action>& actions() const { return actions_; }
    // Elapsed time of fault n since it started, h; negative while it is not running.
    double Timer(int n) const { return timers_[n]; }

private:
    void Restore();
    void ApplyDue(int n);
    // Takes the original value (shared with an earlier action on the same quantity).
    void Capture(std::size_t a);
    void Hold(const Action& a);
    void Put(const Action& a, double value, double output);
    // A composition x whose component takes value, the others the rest in their proportions.
    void PutFraction(double* x, int component, double value) const;
    double Read(const Action& a) const;

    Model* model_ = nullptr;
    ControlElements* elements_ = nullptr;
    std::vector<Action> actions_;
    std::vector<ActionState> state_;
    std::array<double, kMaxFault + 1> timers_{};
};

} // namespace kestro
