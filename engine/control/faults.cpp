/*
 * Turns the lines of a fault file into a list of actions and forces their values onto valves,
 * streams, regulators, switches and manual operators. Load fills actions_ and a state_ list with
 * the same indices, and must run before a fault can start. Apply starts a fault's timer and Step
 * advances it; both go through ApplyDue, which saves the old value, marks the action applied and
 * writes the new one. Step then writes the applied values again, until fault 1 puts the saved ones
 * back. A negative timer means that the fault is not running.
 */
#include "engine/control/faults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "platform/files.h"

namespace kestro {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached when the open
// failed.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Regulator control_type that stops the control action (the output is held).
constexpr std::int16_t kFrozenControl = 127;

// Slack of the delay comparison: the timer sums step hours, h.
constexpr double kDelaySlackHours = 1e-9;

// Parses the line the reader currently stands on, so one parser serves the whole file. The code
// after a Fail call relies on it not returning.
class FaultParser : public DataLineParser {
public:
    FaultParser(const TokenReader& in, Model& model, ControlElements& elements)
        : DataLineParser(in), model_(model), elements_(elements) {}

    CFaults::Action Parse() {
        CFaults::Action a;
        const std::string_view number = Need(1);
        int fault = 0;
        // Number 1 is refused because Apply reserves it for restoring.
        if (!ParseWholeInt(number, fault) || fault < 2 || fault > CFaults::kMaxFault)
            Fail("文件%s(第%d行)中的事故号%s错误!", number);
        a.fault = fault;
        const std::string_view delay = Need(2);
        double seconds = 0;
        if (!ParseFiniteNumber(delay, seconds) || seconds < 0)
            Fail("文件%s(第%d行)中的延时%s错误!", delay);
        // Timers add up step hours, so the delay is kept in hours as well: 90 s becomes 0.025.
        a.delayHours = seconds / 3600;

        const std::string_view kind = Need(3);
        const std::string_view name = Need(4);
        // Number of the last word the action uses; each branch sets it, and the check at the end
        // rejects the first word beyond it.
        int words = 0;
        if (kind == "VALVE") {
            a.index = elements_.valves.Find(name);
            if (a.index == 0) Fail("文件%s(第%d行)中的阀门%s错误!", name);
            Keyword(5, "KSCALE");
            a.target = CFaults::Target::ValveScale;
            a.value = Number(6);
            words = 6;
        } else if (kind == "STREAM") {
            a.index = model_.streams.FindStream(name);
            if (a.index == 0) Fail("文件%s(第%d行)中的物流%s错误!", name);
            const std::string_view end = Need(5);
            words = 6;
            if (end == "PFR") {
                a.target = CFaults::Target::StreamPfr;
            } else if (end == "PTO") {
                a.target = CFaults::Target::StreamPto;
            } else if (end == "X") {
                a.target = CFaults::Target::StreamFraction;
                const std::string_view component = Need(6);
                // The lookup counts from 1 and x from 0, hence the subtraction; a component that
                // is not found ends up at -1.
                a.component = model_.basic.FindComponent(component) - 1;
                if (a.component < 0) Fail("文件%s(第%d行)中的组分%s错误!", component);
                // The component name pushes the value one word further, from 6 to 7.
                words = 7;
            } else {
                Fail("文件%s(第%d行)中的关键字%s错误!", end);
            }
            a.value = Number(words);
            // PutFraction gives the other components 1 - value to share, which would turn negative
            // above 1.
            if (a.target == CFaults::Target::StreamFraction && (a.value < 0 || a.value > 1))
                Fail("文件%s(第%d行)中的数据%s错误!", in_.word(words));
        } else if (kind == "REGULATOR") {
            a.index = elements_.regulators.Find(name);
            if (a.index == 0) Fail("文件%s(第%d行)中的调节器%s错误!", name);
            Keyword(5, "FREEZE");
            a.target = CFaults::Target::Regulator;
            words = 5;
            // Without the sixth word holdOutput stays false, and Put then leaves MV alone both
            // when freezing and when restoring.
            if (in_.count() >= 6) {
                a.holdOutput = true;
                a.value = Number(6);
                if (a.value < 0 || a.value > 1) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(6));
                words = 6;
            }
        } else if (kind == "SWITCH") {
            a.index = elements_.switches.Find(name);
            if (a.index == 0) Fail("文件%s(第%d行)中的开关%s错误!", name);
            const std::string_view state = Need(5);
            if (state == "OFF")
                a.value = 0;
            else if (state == "ON")
                a.value = 1;
            else
                Fail("文件%s(第%d行)中的关键字%s错误!", state);
            a.target = CFaults::Target::Switch;
            words = 5;
        } else if (kind == "MANUAL") {
            a.index = elements_.manuals.Find(name);
            if (a.index == 0) Fail("文件%s(第%d行)中的手操器%s错误!", name);
            a.target = CFaults::Target::Manual;
            a.value = Number(5);
            if (a.value < 0 || a.value > 1) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(5));
            words = 5;
        } else {
            Fail("文件%s(第%d行)中的关键字%s错误!", kind);
        }
        if (in_.count() > words) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(words + 1));
        return a;
    }

private:
    void Keyword(int i, std::string_view expected) const {
        const std::string_view word = Need(i);
        if (word != expected) Fail("文件%s(第%d行)中的关键字%s错误!", word);
    }

    Model& model_;
    ControlElements& elements_;
};

} // namespace

// Clears the previous faults before opening the file, so a model folder without one ends up with
// no actions and no running timers. Values already forced are not put back here.
void CFaults::Load(Model& model, ControlElements& elements) {
    model_ = &model;
    elements_ = &elements;
    actions_.clear();
    state_.clear();
    timers_.fill(-1);
    std::unique_ptr<std::FILE, CloseFile> file(
        platform::OpenRegularForReading(model.sys.Resolve(kFileName)));
    // errno has to be examined before another library call can overwrite it.
    if (!file) {
        // Absent: none. There but not readable (no regular file, no permission): a load error.
        if (errno == ENOENT || errno == ENOTDIR) return;
        ThrowLoadError("无法打开文件%s!", kFileName);
    }
    TokenReader in(file.get(), kFileName);
    FaultParser parser(in, model, elements);
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (in.IsSectionMark()) break;
        actions_.push_back(parser.Parse());
    }
    // Sized once the list is complete, one zeroed state per action, so that later steps need no
    // allocation.
    state_.assign(actions_.size(), ActionState{});
}

void CFaults::Apply(int n) {
    if (model_ == nullptr || n < 1 || n > kMaxFault) return;
    if (n == 1) {
        Restore();
        return;
    }
    // A timer keeps running after its last action was applied, so repeating the command changes
    // nothing until Restore sets it back to -1.
    if (timers_[n] >= 0) return; // running already
    bool defined = false;
    for (const Action& a : actions_) defined = defined || a.fault == n;
    if (!defined) return;
    timers_[n] = 0;
    // Actions with delay 0 take effect now instead of waiting for the next Step.
    ApplyDue(n);
}

void CFaults::Step(double stepHours) {
    if (actions_.empty()) return;
    for (int n = 2; n <= kMaxFault; ++n) {
        if (timers_[n] < 0) continue;
        timers_[n] += stepHours;
        ApplyDue(n);
    }
    // Rewrites the values at each step because other parts of the model may have changed them.
    // When applied actions share a quantity, the later one in the file wins.
    for (std::size_t a = 0; a < actions_.size(); ++a)
        if (state_[a].applied) Hold(actions_[a]);
}

void CFaults::ApplyDue(int n) {
    for (std::size_t a = 0; a < actions_.size(); ++a) {
        const Action& action = actions_[a];
        if (action.fault != n || state_[a].applied) continue;
        // Summed steps can fall just short of the delay through rounding: ten steps of 1 s may
        // total slightly less than 10 s / 3600. The slack of 1e-9 h, 3.6 microseconds, keeps the
        // action from slipping to the next step.
        if (timers_[n] + kDelaySlackHours < action.delayHours) continue;
        // Must come before Hold, which overwrites the very value being saved.
        Capture(a);
        state_[a].applied = 1;
        Hold(action);
    }
}

// If another applied action already forces the same quantity, its saved original is copied, since
// the model now holds a forced value. With a KSCALE of 1, fault 2 setting 0.5 and fault 3 then
// setting 0, both save 1, and Restore returns to 1.
void CFaults::Capture(std::size_t a) {
    const Action& action = actions_[a];
    for (std::size_t b = 0; b < actions_.size(); ++b) {
        const Action& other = actions_[b];
        if (b != a && state_[b].applied && other.target == action.target &&
            other.index == action.index && other.component == action.component) {
            state_[a].original = state_[b].original;
            state_[a].originalOutput = state_[b].originalOutput;
            return;
        }
    }
    state_[a].original = Read(action);
    // Saved even when this action sets no MV, because a later FREEZE on the same regulator may
    // copy it.
    state_[a].originalOutput =
        action.target == Target::Regulator ? elements_->regulators[action.index].MV : 0;
}

double CFaults::Read(const Action& a) const {
    switch (a.target) {
    case Target::ValveScale:
        return elements_->valves[a.index].KSCALE;
    case Target::StreamPfr:
        return model_->streams[a.index].Pfr;
    case Target::StreamPto:
        return model_->streams[a.index].Pto;
    case Target::StreamFraction:
        return model_->Current(a.index).x[a.component];
    case Target::Regulator:
        return elements_->regulators[a.index].control_type;
    case Target::Switch:
        return elements_->switches.Read(a.index);
    case Target::Manual:
        return elements_->manuals[a.index].value;
    }
    return 0;
}

// Serves both Hold and Restore. The output argument matters only for a regulator whose action
// gives an MV.
void CFaults::Put(const Action& a, double value, double output) {
    switch (a.target) {
    case Target::ValveScale:
        elements_->valves[a.index].KSCALE = static_cast<float>(value);
        break;
    case Target::StreamPfr:
        model_->streams[a.index].Pfr = value;
        break;
    case Target::StreamPto:
        model_->streams[a.index].Pto = value;
        break;
    case Target::StreamFraction:
        // Both value sets: a boundary stream has no unit that writes its next one.
        for (ValueSet* set : {&model_->Current(a.index), &model_->Next(a.index)})
            PutFraction(set->x, a.component, value);
        break;
    case Target::Regulator:
        elements_->regulators[a.index].control_type = static_cast<std::int16_t>(value);
        if (a.holdOutput) elements_->regulators[a.index].MV = static_cast<float>(output);
        break;
    case Target::Switch:
        elements_->switches.Write(a.index, static_cast<std::uint8_t>(value));
        break;
    case Target::Manual:
        elements_->manuals[a.index].value = static_cast<float>(value);
        break;
    }
}

// Rescales the other components in place so that the sum is 1. With x = {0.9, 0.1}, component 1
// and value 0.4, rest is 0.9, scale is 0.6 / 0.9, and x becomes {0.6, 0.4}.
void CFaults::PutFraction(double* x, int component, double value) const {
    const int NC = model_->basic.NC;
    double rest = 0;
    for (int c = 0; c < NC; ++c)
        if (c != component) rest += x[c];
    // The others keep their proportions (a stream of the one component alone keeps them as
    // they are): putting the old fraction back gives the old composition.
    const double scale = rest > 0 ? (1 - value) / rest : 1.0;
    for (int c = 0; c < NC; ++c) x[c] = c == component ? value : x[c] * scale;
}

// For a regulator the forced quantity is control_type, so the action's own value travels as the
// output instead.
void CFaults::Hold(const Action& a) {
    if (a.target == Target::Regulator)
        Put(a, kFrozenControl, a.value);
    else
        Put(a, a.value, 0);
}

// Actions on one quantity carry the same original, so putting it back more than once does no harm.
// Clearing the state lets a fault be started afresh, and resetting the timers also cancels actions
// not yet due.
void CFaults::Restore() {
    for (std::size_t a = 0; a < actions_.size(); ++a) {
        if (!state_[a].applied) continue;
        Put(actions_[a], state_[a].original, state_[a].originalOutput);
        state_[a] = ActionState{};
    }
    timers_.fill(-1);
}

// Saves or restores depending on the stream's mode. State is matched to actions by index alone, so
// the count is checked before anything else is transferred. Restored values are not written to the
// model here; the next Step holds them.
void CFaults::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(actions_.size()));
    if (!s.ok()) return;
    s.Bytes(timers_.data(), sizeof timers_);
    // The last index is inclusive, and size() - 1 would wrap around for an empty list.
    if (!state_.empty()) s.Records(state_, 0, state_.size() - 1);
    if (s.mode() != StateStream::Mode::Restore || !s.ok()) return;
    for (double t : timers_)
        if (!std::isfinite(t)) s.Fail();
    // Only a restore gets this far; it rejects saved values that are not finite and applied flags
    // other than 0 or 1.
    for (const ActionState& st : state_)
        if (!std::isfinite(st.original) || !std::isfinite(st.originalOutput) || st.applied > 1)
            s.Fail();
}

} // namespace kestro
