#include "engine/control/reg.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

namespace {
constexpr std::int16_t kFrozen = 127; // control_type: no control action, MV is held
} // namespace

void CReg::Allocate(const std::vector<std::string>& names) {
    table.Allocate(names);
    count = table.count;
    e1.assign(static_cast<std::size_t>(count) + 1, 0.0f);
    e2.assign(static_cast<std::size_t>(count) + 1, 0.0f);
}

void CReg::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        // first, name, auto, cascade, aux_flag, master, PV, SV, MV, lo, hi, LL, HI, LO, HH, Kp,
        // Ti, Td, unit, text, control_type, reverse
        const std::string_view name = line.word(2);
        const int i = table.Find(name);
        CountDefinition(defined, i);
        RegRecord& r = table.rec[i];
        FieldScanner scan(line, 3);
        scan.Byte(r.auto_);
        scan.Byte(r.cascade);
        scan.Byte(r.aux_flag);
        std::string_view masterName = "-";
        scan.Word(masterName);
        for (float* field :
             {&r.PV, &r.SV, &r.MV, &r.lo, &r.hi, &r.LL, &r.HI, &r.LO, &r.HH, &r.Kp, &r.Ti, &r.Td})
            scan.Float(*field);
        std::string_view word;
        if (scan.Word(word)) CopyText(r.unit, sizeof r.unit, word); // first 5 characters
        if (scan.Word(word)) CopyText(r.text, sizeof r.text, word); // first 9 characters
        scan.Short(r.control_type);
        scan.Byte(r.reverse);

        r.master = 0;
        e1[i] = e2[i] = 0;
        if (masterName != "-") {
            const int master = table.Find(masterName);
            if (master == 0) ThrowLoadError("调节器%s的串级调节器错误", std::string(name).c_str());
            r.master = static_cast<std::int16_t>(master);
        }
        // The law divides by the range and by Ti: a regulator without both would put
        // infinities into its output and every valve it drives.
        if (i != 0 && (!(r.hi != r.lo) || !std::isfinite(r.hi - r.lo) || !(r.Ti > 0)))
            ThrowLoadError("调节器%s的量程或积分时间错误!", std::string(name).c_str());
    });
}

int CReg::StepUnit(int i) {
    RegRecord& r = table.rec[i];
    if (r.cascade != 0 && r.master > 0 && r.master <= count)
        r.SV = r.lo + (r.hi - r.lo) * table.rec[r.master].MV;
    if (r.control_type == kFrozen) return 0;

    const float ts = static_cast<float>(m.clock.stepSeconds); // s
    float e = (r.PV - r.SV) / (r.hi - r.lo);
    if (r.reverse != 0) e = -e;
    const float delta = e - e1[i];
    const float delta2 = delta - (e1[i] - e2[i]);
    e2[i] = e1[i];
    e1[i] = e;
    if (r.auto_ != 0) {
        float mv = r.MV + r.Kp * (delta + e * ts / r.Ti + r.Td * delta2 / ts);
        if (mv < 0.0f)
            mv = 0.0f;
        else if (mv > 1.0f)
            mv = 1.0f;
        r.MV = mv;
    }
    return 0;
}

void CReg::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(table.rec, 0, count);
    s.Records(e1, 0, count);
    s.Records(e2, 0, count);
    if (s.mode() != StateStream::Mode::Restore || !s.ok()) return;
    // The step follows the master numbers: an image whose numbers do not fit this model is
    // refused.
    for (int i = 1; i <= count; ++i)
        if (table.rec[i].master < 0 || table.rec[i].master > count) {
            s.Fail();
            return;
        }
}

} // namespace kestro
