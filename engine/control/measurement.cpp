/*
 * Copies model quantities into the PVs of gauges and regulators. Load turns each line of the
 * wiring file into a Wire whose names are already resolved to pointers and numbers, so Step only
 * reads, scales, clamps and stores. Those pointers aim into the element tables and the families'
 * own data, so neither may be reallocated between Load and the last Step. Transfer carries the
 * totals alone; everything else in a Wire comes from Load.
 */
#include "engine/control/measurement.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/load_error.h"
#include "engine/core/physical_constants.h"
#include "engine/core/tokens.h"
#include "platform/files.h"

namespace kestro {

namespace {

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A finite number that is the whole word.
bool ParseNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    // from_chars also accepts "inf" and "nan", hence the finite test; the end test refuses a word
    // such as "1.5x", of which only the front converts.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// The wire of the reader's current line.
class WireParser {
public:
    WireParser(const TokenReader& in, Model& model, ControlElements& elements,
               const std::array<CUnit*, kTypeCount + 1>& families)
        : in_(in), model_(model), elements_(elements), families_(families) {}

    CMeasurement::Wire Parse() {
        CMeasurement::Wire w;
        const std::string_view kind = Need(1);
        const std::string_view element = Need(2);
        if (kind == "GAUGE") {
            const int i = elements_.gauges.Find(element);
            if (i == 0) Fail("文件%s(第%d行)中的显示表%s错误!", element);
            w.target = &elements_.gauges[i].PV;
        } else if (kind == "REGULATOR") {
            const int i = elements_.regulators.Find(element);
            if (i == 0) Fail("文件%s(第%d行)中的调节器%s错误!", element);
            w.target = &elements_.regulators[i].PV;
        } else {
            Fail("文件%s(第%d行)中的关键字%s错误!", kind);
        }

        const std::string_view quantity = Need(3);
        // Ends as 6 for UNIT and X, which take two source words, and as 5 for the other
        // quantities.
        int next = 4; // first word after the source
        if (quantity == "UNIT") {
            w.quantity = CMeasurement::Quantity::Unit;
            const std::string_view unitName = Need(4);
            const std::string_view name = Need(5);
            const int unit = model_.sys.FindUnit(unitName);
            if (unit == 0) Fail("文件%s(第%d行)中的设备%s错误!", unitName);
            const TopologyUnit& u = model_.sys.units[unit];
            // The type is checked before it indexes the array. A unit without a family ends in the
            // same error as a quantity name its family does not know.
            const CUnit* family = u.type >= 1 && u.type <= kTypeCount ? families_[u.type] : nullptr;
            w.unitValue = family ? family->UnitQuantity(u.position, name) : nullptr;
            if (w.unitValue == nullptr) Fail("文件%s(第%d行)中的设备量%s错误!", name);
            next = 6;
        } else {
            if (quantity == "T")
                w.quantity = CMeasurement::Quantity::Temperature;
            else if (quantity == "P")
                w.quantity = CMeasurement::Quantity::Pressure;
            else if (quantity == "F")
                w.quantity = CMeasurement::Quantity::Flow;
            else if (quantity == "X")
                w.quantity = CMeasurement::Quantity::MolePercent;
            else if (quantity == "TOTAL")
                w.quantity = CMeasurement::Quantity::Total;
            else
                Fail("文件%s(第%d行)中的关键字%s错误!", quantity);
            const std::string_view stream = Need(4);
            w.stream = model_.streams.FindStream(stream);
            if (w.stream == 0) Fail("文件%s(第%d行)中的物流%s错误!", stream);
            next = 5;
            if (w.quantity == CMeasurement::Quantity::MolePercent) {
                const std::string_view component = Need(5);
                const int c = model_.basic.FindComponent(component);
                if (c == 0) Fail("文件%s(第%d行)中的组分%s错误!", component);
                // FindComponent counts from 1 and keeps 0 for "not found", while x is indexed from
                // 0.
                w.component = c - 1;
                next = 6;
            }
        }

        // [scale offset [lo hi]]
        const int numbers = in_.count() - next + 1;
        double value[4] = {};
        // Any other count is an error, and it also keeps the loop below from writing past
        // value[3].
        bool numeric = numbers == 0 || numbers == 2 || numbers == 4;
        for (int k = 0; numeric && k < numbers; ++k)
            numeric = ParseNumber(in_.word(next + k), value[k]);
        // Equal bounds are accepted; an inverted band is refused.
        if (numeric && numbers == 4 && !(value[2] <= value[3])) numeric = false;
        if (!numeric)
            ThrowLoadError("文件%s(第%d行)中的换算数据错误!", in_.fileName().c_str(),
                           in_.lineNumber());
        if (numbers >= 2) {
            w.scale = value[0];
            w.offset = value[1];
        }
        if (numbers == 4) {
            w.banded = true;
            w.lo = value[2];
            w.hi = value[3];
        }
        return w;
    }

private:
    std::string_view Need(int i) const {
        if (i > in_.count())
            ThrowLoadError("文件%s(第%d行)中缺少数据!", in_.fileName().c_str(), in_.lineNumber());
        return in_.word(i);
    }

    // Copies the word because a string_view need not end in NUL, which the %s format requires.
    [[noreturn]] void Fail(const char* utf8Format, std::string_view word) const {
        ThrowLoadError(utf8Format, in_.fileName().c_str(), in_.lineNumber(),
                       std::string(word).c_str());
    }

    const TokenReader& in_;
    Model& model_;
    ControlElements& elements_;
    const std::array<CUnit*, kTypeCount + 1>& families_;
};

} // namespace

void CMeasurement::Load(Model& model, ControlElements& elements,
                        const std::array<CUnit*, kTypeCount + 1>& families) {
    model_ = &model;
    // Cleared before the file is opened, so a reload without a file leaves no old wires.
    wires_.clear();
    // The owner closes the file on every way out, also when the parser throws.
    std::unique_ptr<std::FILE, CloseFile> file(
        platform::OpenRegularForReading(model.sys.Resolve(kFileName)));
    if (!file) {
        // Absent: none. There but not readable (no regular file, no permission): a load error.
        if (errno == ENOENT || errno == ENOTDIR) return;
        ThrowLoadError("无法打开文件%s!", kFileName);
    }
    TokenReader in(file.get(), kFileName);
    WireParser parser(in, model, elements, families);
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        if (in.IsSectionMark()) break;
        wires_.push_back(parser.Parse());
    }
}

void CMeasurement::Step() {
    if (model_ == nullptr) return;
    // Index of the value set the units wrote in this step.
    const std::int16_t newest = model_->clock.next;
    const double stepHours = model_->clock.stepHours;
    for (Wire& w : wires_) {
        double q = 0;
        if (w.quantity == Quantity::Unit) {
            q = *w.unitValue;
        } else {
            const StreamRecord& r = model_->streams.records[w.stream];
            const ValueSet& v = r.set[newest];
            switch (w.quantity) {
            case Quantity::Temperature:
                q = v.T - physics::kCelsiusZero;
                break;
            case Quantity::Pressure:
                q = v.P;
                break;
            case Quantity::Flow:
                q = r.F;
                break;
            case Quantity::MolePercent:
                q = 100 * v.x[w.component];
                break;
            case Quantity::Total:
                // A flow of 120 kmol/h with a step of 0.01 h adds 1.2 kmol. Passing the limit
                // drops the whole total, not just the excess. Each wire keeps its own total, even
                // when two share a stream.
                w.total += stepHours * r.F;
                if (w.total > kTotalLimit) w.total = 0;
                q = w.total;
                break;
            case Quantity::Unit:
                break;
            }
        }
        // With scale 1.8 and offset 32, q = 100 gives 212; a band of 0..200 then cuts it to 200.
        double value = w.scale * q + w.offset;
        if (w.banded) value = value < w.lo ? w.lo : value > w.hi ? w.hi : value;
        *w.target = static_cast<float>(value);
    }
}

void CMeasurement::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(wires_.size()));
    // Stops before the totals when the wire count did not match or the stream had already failed,
    // as the values could not be paired with these wires.
    if (!s.ok()) return;
    // Totals go in wire order without any key, so the order of lines in the wiring file matters to
    // a restore.
    for (Wire& w : wires_)
        if (w.quantity == Quantity::Total) s.Value(w.total);
}

} // namespace kestro
