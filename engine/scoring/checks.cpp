/*
 * Reads a list of procedure checks from a model file and tests them against the running plant,
 * marking scoring rules as violated. Load turns each line into a check holding a rule number,
 * switch numbers and direct pointers to instrument values, and must come before Run. Run compares
 * the present readings with what state_ kept from earlier evaluations, because most forms react to
 * a change and not to a level. State entry k belongs to check k, so the order of the checks must
 * match any saved state that Transfer restores.
 */
#include "engine/scoring/checks.h"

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
#include "engine/scoring/mark.h"
#include "platform/files.h"

namespace kestro {

namespace {

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Turns one line into a check: word 1 names the rule, word 2 the form, and the form decides how
// the rest is read. Names are resolved here, so an unknown one fails at load and not during a run.
class CheckParser : public DataLineParser {
public:
    CheckParser(const TokenReader& in, ControlElements& elements, CMark& mark)
        : DataLineParser(in), elements_(elements), mark_(mark) {}

    CProcedureChecks::Check Parse() {
        CProcedureChecks::Check c;
        const std::string_view rule = Need(1);
        c.rule = mark_.Find(rule);
        if (c.rule == 0 || mark_.KindOf(c.rule) != RuleKind::Plain)
            Fail("文件%s(第%d行)中的规则%s错误!", rule);
        const std::string_view form = Need(2);
        int words = 0;
        if (form == "ORDER") {
            c.form = CProcedureChecks::Form::Order;
            c.switchA = Switch(3);
            c.switchB = Switch(4);
            words = 4;
        } else if (form == "BAND") {
            c.form = CProcedureChecks::Form::Band;
            c.switchA = Switch(3);
            c.value = Instrument(4);
            c.lo = Number(5);
            c.hi = Number(6);
            if (!(c.lo <= c.hi)) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(6));
            words = 6;
        } else if (form == "INTERVAL") {
            c.form = CProcedureChecks::Form::Interval;
            c.value = Instrument(3);
            c.lo = Number(4);
            c.hi = Number(5);
            const double minutes = Number(6);
            // Equal limits are refused because the sign of hi - lo gives the direction of the
            // crossing.
            if (minutes < 0 || c.lo == c.hi) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(6));
            // The file gives minutes while the clock runs in hours: 30 becomes 0.5.
            c.limitHours = minutes / 60;
            words = 6;
        } else if (form == "REACHED") {
            c.form = CProcedureChecks::Form::Reached;
            // The word count picks the variant: three words mean a switch, more mean an instrument
            // and its threshold. Run tells them apart by whether value is null.
            if (in_.count() <= 3) {
                c.switchA = Switch(3);
                words = 3;
            } else {
                c.value = Instrument(3);
                c.lo = Number(4);
                words = 4;
            }
        } else {
            Fail("文件%s(第%d行)中的关键字%s错误!", form);
        }
        // Surplus words are an error, so a mistyped line is not accepted in part.
        if (in_.count() > words) Fail("文件%s(第%d行)中的数据%s错误!", in_.word(words + 1));
        return c;
    }

private:
    int Switch(int i) const {
        const std::string_view name = Need(i);
        const int s = elements_.switches.Find(name);
        if (s == 0) Fail("文件%s(第%d行)中的开关%s错误!", name);
        return s;
    }

    // Searches gauges, then regulators, then manuals, and the first match wins. The check keeps
    // the returned address, so these elements must not move while the checks are in use.
    const float* Instrument(int i) const {
        const std::string_view name = Need(i);
        if (const int g = elements_.gauges.Find(name)) return &elements_.gauges[g].PV;
        if (const int r = elements_.regulators.Find(name)) return &elements_.regulators[r].PV;
        if (const int m = elements_.manuals.Find(name)) return &elements_.manuals[m].value;
        Fail("文件%s(第%d行)中的显示表/调节器%s错误!", name);
    }

    ControlElements& elements_;
    CMark& mark_;
};

} // namespace

void CProcedureChecks::Load(Model& model, ControlElements& elements, CMark& mark) {
    model_ = &model;
    elements_ = &elements;
    mark_ = &mark;
    checks_.clear();
    // Progress from an earlier load must not carry over to new checks at the same positions.
    state_.fill(CheckState{});
    std::unique_ptr<std::FILE, CloseFile> file(
        platform::OpenRegularForReading(model.sys.Resolve(kFileName)));
    if (!file) {
        // Absent: none. There but not readable (no regular file, no permission): a load error.
        if (errno == ENOENT || errno == ENOTDIR) return;
        ThrowLoadError("无法打开文件%s!", kFileName);
    }
    TokenReader in(file.get(), kFileName);
    CheckParser parser(in, elements, mark);
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (in.IsSectionMark()) break;
        if (checks_.size() >= static_cast<std::size_t>(kMaxChecks))
            ThrowLoadError("文件%s(第%d行)中的检查太多(最多%d条)!", in.fileName().c_str(),
                           in.lineNumber(), kMaxChecks);
        checks_.push_back(parser.Parse());
    }
}

void CProcedureChecks::Run() {
    if (model_ == nullptr || checks_.empty()) return;
    const bool firstStep = model_->sys.tickCount == 0;
    const double now = model_->clock.simHours;
    const CTswitch& switches = elements_->switches;
    const auto violate = [this](const Check& c) { mark_->rules[c.rule].violated = 1; };
    for (std::size_t k = 0; k < checks_.size(); ++k) {
        const Check& c = checks_[k];
        CheckState& st = state_[k];
        switch (c.form) {
        case Form::Order: {
            const std::uint8_t then = switches.Read(c.switchB);
            // Taking the present position as the previous one keeps a switch that is already on at
            // the start from counting as just switched on.
            if (firstStep) st.previous = then;
            // A is read before B's edge is tested, so both going on in the same step counts as the
            // right order.
            if (switches.Read(c.switchA)) st.seen = 1;
            // Only a rise by one counts, 0 to 1 giving 1 and 1 to 0 giving -1; done lets just the
            // first rise decide.
            if (!st.done && then - st.previous == 1) {
                st.done = 1;
                if (!st.seen) violate(c);
            }
            st.previous = then;
            break;
        }
        case Form::Band: {
            const std::uint8_t step = switches.Read(c.switchA);
            if (firstStep) st.previous = step;
            if (!st.done && step - st.previous == 1) {
                st.done = 1;
                // The value is judged once, at the moment the switch goes on; both limits belong
                // to the band.
                const double v = *c.value;
                if (v < c.lo || v > c.hi) violate(c);
            }
            st.previous = step;
            break;
        }
        case Form::Interval: {
            const double v = *c.value;
            // A crossing needs an earlier value, so the first step only stores one.
            if (!firstStep) {
                const bool rising = c.hi > c.lo;
                const auto crossed = [&](double level) {
                    return rising ? (st.lastValue < level && v >= level)
                                  : (st.lastValue > level && v <= level);
                };
                // With lo 100 and hi 200, readings 90, 120, 210 start the timing at 120 and end it
                // at 210. A jump from 90 to 210 does both in one step, giving zero elapsed time,
                // which violates any limit above zero.
                if (!st.started && crossed(c.lo)) {
                    st.started = 1;
                    st.time = now;
                }
                if (st.started && !st.done && crossed(c.hi)) {
                    st.done = 1;
                    if (now - st.time < c.limitHours) violate(c);
                }
            }
            st.lastValue = v;
            break;
        }
        case Form::Reached: {
            // Decided anew at every evaluation: the sheet counts the steps not reached at the
            // moment it is written, so that an exercise ended early loses them.
            if (c.value != nullptr ? *c.value >= c.lo : switches.Read(c.switchA) != 0) st.seen = 1;
            // seen is never cleared here, so falling back below the threshold later does not undo
            // the result.
            mark_->rules[c.rule].violated = st.seen ? 0 : 1;
            break;
        }
        }
    }
}

// Only the progress is saved, as raw bytes; the checks themselves come from Load.
void CProcedureChecks::Transfer(StateStream& s) {
    // Ties the state's size to the stream's block layout, so a changed CheckState or check limit
    // stops the build.
    static_assert(sizeof(state_) == 3 * kBlockBytes);
    s.Bytes(state_.data(), sizeof state_);
    if (s.mode() != StateStream::Mode::Restore || !s.ok()) return;
    // A NaN restored as lastValue would make both crossing comparisons false, hiding a crossing.
    for (const CheckState& st : state_)
        if (!std::isfinite(st.time) || !std::isfinite(st.lastValue)) s.Fail();
}

} // namespace kestro
