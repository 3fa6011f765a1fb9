#include "engine/control/valve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/control/manu.h"
#include "engine/control/reg.h"
#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/core/model.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr float kClosedG = 1e-32f; // conductance of a closed valve, (kg/h)^2/kPa
constexpr float kClosedR = 9.999999e31f;
constexpr double kNoFlow = 0.0001;  // mass flows below this are taken as 0, kg/h
constexpr double kUnlimited = 1e16; // Fmax of a stream nobody limits, kmol/h
constexpr int kMaxMembers = 31;
constexpr int kMaxValveName = 11;

bool IsDash(std::string_view word) {
    return word == "-";
}

// Split-range selection applied to an opening 0..1.
float SplitRange(std::uint8_t split, float s) {
    switch (split) {
    case 1:
        return s < 0.5f ? 2 * s : 1.0f;
    case 2:
        return s < 0.5f ? 1 - 2 * s : 0.0f;
    case 3:
        return s > 0.5f ? 2 * s - 1 : 0.0f;
    case 4:
        return s > 0.5f ? 2 - 2 * s : 1.0f;
    default:
        return s;
    }
}

// Openings below this follow a straight line from the closed valve to the characteristic's
// value here.
constexpr float kLeastCharacteristicOpening = 0.01f;

// Valve characteristic for an opening s > 0; the range ability is 100. The curves pass 1 % of
// the full conductance at s = 0: below kLeastCharacteristicOpening a straight line joins them
// to the closed valve, so that the smallest opening a regulator gives passes a small flow, not
// a jump to 1 % (which, at its output's lower clamp, would open and shut the valve every step).
float Characteristic(std::uint8_t characteristic, float s) {
    if (characteristic >= 1 && characteristic <= 4 && s < kLeastCharacteristicOpening)
        return Characteristic(characteristic, kLeastCharacteristicOpening) * s /
               kLeastCharacteristicOpening;
    switch (characteristic) {
    case 1:
        return (99 * s + 1) / 100;
    case 2:
        return std::pow(100.0f, s - 1);
    case 3: {
        const float u = 9 * s + 1; // 9 = sqrt(100) - 1
        return u * u / 100;
    }
    case 4:
        return std::sqrt(9999 * s + 1) / 100;
    default:
        return s;
    }
}

// Valves one step of a group may visit: the group, its members, theirs... counted with
// repeats. A valve may sit in two groups or twice in one, so nested groups can multiply the work
// of a step without end (31 members of 31 members ...); MAX_VALVE bounds it.
constexpr std::int64_t kMaxStepVisits = 1200;

// Visits of one step of valve j (at most kMaxStepVisits + 1), memoised in `visits`. The member
// lists must be acyclic and their numbers within 1..visits.size() - 1.
std::int64_t StepVisits(const std::vector<ValveRecord>& rec, int j,
                        std::vector<std::int64_t>& visits) {
    if (visits[j] != 0) return visits[j];
    std::int64_t n = 1;
    if (rec[j].type & CValve::kGroupBit)
        for (int k = 0; k < kMaxMembers && rec[j].members[k] != 0 && n <= kMaxStepVisits; ++k)
            n += StepVisits(rec, rec[j].members[k], visits);
    return visits[j] = std::min(n, kMaxStepVisits + 1);
}

// The first of valves 1..count whose step would visit more than kMaxStepVisits valves, 0 if none.
int FirstUnboundedGroup(const std::vector<ValveRecord>& rec, int count) {
    std::vector<std::int64_t> visits(count + 1, 0);
    for (int j = 1; j <= count; ++j)
        if (StepVisits(rec, j, visits) > kMaxStepVisits) return j;
    return 0;
}

} // namespace

void CValve::Allocate(const std::vector<std::string>& names) {
    ElementTable<ValveRecord>::Allocate(names);
    for (ValveRecord& v : rec) {
        v.p[0] = v.p[1] = v.p[2] = 1;
        v.p[3] = v.p[4] = 0;
    }
    for (int k = 0; k < 4; ++k) sources[k].assign(count + 1, k < 3 ? &kOne : &kZero);
}

void CValve::Link(Model* model, CReg* regulators, CManu* manuals) {
    model_ = model;
    reg_ = regulators;
    manu_ = manuals;
    unknownKindText_ = platform::Utf8ToGbk("不可知的管网特性值!");
    errorCaption_ = platform::ErrorCaption();
}

// ---------------------------------------------------------------------------------------------
// Parameters

void CValve::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    // Every record has its four sources, also when the table was not allocated by name.
    for (int k = 0; k < 4; ++k)
        if (sources[k].size() < rec.size()) sources[k].resize(rec.size(), k < 3 ? &kOne : &kZero);
    ForEachSectionLine(in, [&](TokenReader& line) { ReadLine(line, defined); });
    // Members may be defined after their groups: the work of a step is known once the section
    // is read.
    if (const int j = FirstUnboundedGroup(rec, count))
        ThrowLoadError("文件%s中阀%s的子阀错误!", in.fileName().c_str(),
                       std::string(NameOf(j)).c_str());
}

void CValve::ReadLine(TokenReader& in, std::uint8_t* defined) {
    const std::string name(in.word(2));
    if (name.size() > kMaxValveName)
        ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", in.fileName().c_str(),
                       in.lineNumber(), name.c_str(), kMaxValveName);
    // A name that is no valve selects the spare record 0: the line is read in full but reaches
    // no real valve.
    const int j = Find(name);
    CountDefinition(defined, j);

    ValveRecord& v = rec[j];
    std::int16_t type = 0;
    std::int16_t phase = 0;
    if (in.count() < 4 || !ScanShort(in.word(3), type) || !ScanShort(in.word(4), phase))
        ThrowLoadError("阀%s缺少数据!", name.c_str());
    v.type = static_cast<std::uint8_t>(type);
    v.phase = static_cast<std::uint8_t>(phase);

    const std::string inletName(in.word(5));
    const int inlet = model_->streams.FindStream(inletName);
    if (inlet == 0) ThrowLoadError("阀%s的入口物流%s错误!", name.c_str(), inletName.c_str());
    const std::string outletName(in.word(6));
    const int outlet = IsDash(outletName) ? inlet : model_->streams.FindStream(outletName);
    if (outlet == 0) ThrowLoadError("阀%s的出口物流%s错误!", name.c_str(), outletName.c_str());
    v.inlet = static_cast<std::int16_t>(inlet);
    v.outlet = static_cast<std::int16_t>(outlet);

    if (v.type & kGroupBit) {
        ReadMembers(in, j, name);
        // After loading every parallel law starts from equal last-step differences.
        v.DP = 1.0f;
    } else {
        ReadControlValve(in, j, name);
    }
}

void CValve::ReadMembers(TokenReader& in, int j, std::string_view name) {
    ValveRecord& v = rec[j];
    const std::string nameText(name);
    const char* file = in.fileName().c_str();
    if (in.count() < 9) ThrowLoadError("文件%s中阀%s缺少子阀!", file, nameText.c_str());

    std::fill(std::begin(v.members), std::end(v.members), std::int16_t{0});
    int n = 0;
    int field = 7;
    for (; field <= in.count(); ++field) {
        const std::string_view word = in.word(field);
        if (IsDash(word)) break;
        if (n == kMaxMembers) ThrowLoadError("文件%s中阀%s的子阀过多!", file, nameText.c_str());
        const int member = Find(word);
        if (member == 0) ThrowLoadError("文件%s中阀%s的子阀错误!", file, nameText.c_str());
        v.members[n++] = static_cast<std::int16_t>(member);
    }
    // A group without members would pass nothing and hide the mistake.
    if (n == 0) ThrowLoadError("文件%s中阀%s缺少子阀!", file, nameText.c_str());
    v.TAU = 0;
    if (field < in.count()) {
        float tau = 0;
        if (ScanField(in, field + 1, tau)) v.TAU = tau;
    }
    // A group reaching itself would recurse without end in every step.
    if (j != 0 && ContainsItself(j))
        ThrowLoadError("文件%s中阀%s的子阀错误!", file, nameText.c_str());
}

bool CValve::ContainsItself(int j) const {
    std::vector<std::uint8_t> seen(count + 1, 0);
    std::vector<int> open{j};
    while (!open.empty()) {
        const int g = open.back();
        open.pop_back();
        if (!(rec[g].type & kGroupBit)) continue;
        for (int k = 0; k < kMaxMembers && rec[g].members[k] != 0; ++k) {
            const int member = rec[g].members[k];
            if (member == j) return true;
            if (member < 0 || member > count || seen[member]) continue;
            seen[member] = 1;
            open.push_back(member);
        }
    }
    return false;
}

void CValve::ReadControlValve(TokenReader& in, int j, std::string_view name) {
    ValveRecord& v = rec[j];
    const std::string nameText(name);
    std::int16_t characteristic = 0, split = 0, reverse = 0;
    float F0 = 0, DP0 = 0, X0 = 0, DPADD = 0, PA = 0, PB = 0, TAU = 0, KSCALE = 0;
    const bool complete = in.count() >= 21 && ScanShort(in.word(11), characteristic) &&
                          ScanShort(in.word(12), split) && ScanShort(in.word(13), reverse) &&
                          ScanField(in, 14, F0) && ScanField(in, 15, DP0) &&
                          ScanField(in, 16, X0) && ScanField(in, 17, DPADD) &&
                          ScanField(in, 18, PA) && ScanField(in, 19, PB) &&
                          ScanField(in, 20, TAU) && ScanField(in, 21, KSCALE);
    if (!complete) ThrowLoadError("阀%s缺少数据!", nameText.c_str());
    v.characteristic = static_cast<std::uint8_t>(characteristic);
    v.split = static_cast<std::uint8_t>(split);
    v.reverse = static_cast<std::uint8_t>(reverse);
    v.DPADD = DPADD;
    v.PA = PA;
    v.PB = PB;
    v.TAU = TAU;
    v.KSCALE = KSCALE;

    // Design point: F0 kmol/h through DP0 kPa at full opening.
    if (!(F0 > 1e-8f)) F0 = 1e-8f;
    DP0 = std::fabs(DP0) + 1e-8f;
    X0 = std::clamp(X0, 0.0f, 1.0f);
    v.DP = 1.0f;

    CStrm& st = model_->streams;
    StreamRecord& inlet = st[v.inlet];
    StreamRecord& outlet = st[v.outlet];
    const ValueSet& xin = model_->Current(v.inlet);
    const ValueSet& xout = model_->Current(v.outlet);
    const CBasic& basic = model_->basic;
    inlet.Mw = basic.Mw(xin.x);
    outlet.Mw = basic.Mw(xout.x);

    // Design molar volume, m3/kmol, and density, kg/m3.
    const double vg =
        v.phase != 0 ? (xout.T + xin.T) * physics::kGasConstant / (outlet.Pfr + inlet.Pto) : 0.0;
    const double vl = v.phase != 1 ? basic.vL(xin.x) : 0.0;
    const double volume = vl + (vg - vl) * xin.V;
    const double rho0 = std::fabs(volume) < 1e-64 ? 0.0 : inlet.Mw / volume;
    if (!(std::fabs(volume) >= 1e-64 && rho0 > 1e-16 && rho0 < 1e16))
        ThrowLoadError("物流%s相态错误或阀%s相态错误!", inlet.name, nameText.c_str());
    const double k = std::sqrt(std::fabs(rho0 * DP0)) / (F0 * inlet.Mw);
    v.a = static_cast<float>(std::sqrt(X0) * k);
    v.b = static_cast<float>(std::sqrt(1 - X0) * k);

    // Opening sources: a regulator's output or a manual operator's value.
    for (int k4 = 0; k4 < 4; ++k4) {
        const std::string source(in.word(7 + k4));
        if (IsDash(source)) {
            sources[k4][j] = k4 < 3 ? &kOne : &kZero;
            continue;
        }
        if (const int r = reg_ ? reg_->Find(source) : 0) {
            sources[k4][j] = &(*reg_)[r].MV;
        } else if (const int m = manu_ ? manu_->Find(source) : 0) {
            sources[k4][j] = &(*manu_)[m].value;
        } else {
            ThrowLoadError("阀%s的控制器是%s?", nameText.c_str(), source.c_str());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Step

void CValve::Step() {
    constexpr std::uint8_t both = kUpFromInlet | kDownFromOutlet;
    for (int j = 1; j <= count; ++j) {
        if ((rec[j].type & both) != both) continue;
        Prepare(j);
        Flow(j, 0.0);
    }
}

void CValve::Prepare(int j) {
    const ValveRecord& v = rec[j];
    if (v.type & kGroupBit) {
        PrepareGroup(j);
    } else if ((v.type & kKindMask) <= 1) {
        PrepareSingle(j);
    } else {
        // Kinds 2 and 3 are no valve law; the valve keeps its last conductance.
        platform::MessageBox(unknownKindText_, errorCaption_, platform::Icon::None);
    }
}

void CValve::PrepareSingle(int j) {
    ValveRecord& v = rec[j];
    const CStrm& st = model_->streams;
    const ValueSet& xin = model_->Next(v.inlet);
    const ValueSet& xout = model_->Next(v.outlet);
    const double Mw = st[v.inlet].Mw;

    // Density of the fluid in the valve, kg/m3, from the values written in this step.
    double rho;
    if (v.phase == 0) {
        rho = Mw / model_->basic.vL(xin.x);
    } else if (v.phase == 1) {
        rho = (xout.P + xin.P) * Mw / ((xout.T + xin.T) * physics::kGasConstant);
    } else {
        const double V = std::clamp(xin.V, 0.0, 1.0);
        const double vl = model_->basic.vL(xin.x);
        rho = Mw / (vl + ((xout.T + xin.T) * physics::kGasConstant / (xout.P + xin.P) - vl) * V);
    }
    // A vanished composition or temperature would give an infinite or undefined conductance.
    if (!(rho > 1e-16)) rho = 1e-16;
    if (rho > 1e16) rho = 1e16;

    const int kind = v.type & kKindMask;
    float s = v.s;
    if (kind == 0) {
        s = (*sources[3][j] + *sources[2][j]) * *sources[1][j] * *sources[0][j];
        s = std::clamp(s, 0.0f, 1.0f);
        if (v.PA > 1) v.DPADD = v.Pup * (v.PA - 1);
        s = SplitRange(v.split, s);
        if (v.reverse) s = 1 - s;
        if (s > 0) s = Characteristic(v.characteristic, s);
    } else {
        // Pressure-actuated: opens above PA, closes below PB, holds in between.
        const float dpLast = v.Pup - v.Pdown;
        if (v.PA < dpLast)
            s = 1;
        else if (dpLast < v.PB)
            s = 0;
    }
    v.s = s;

    const bool passageClosed = v.p[0] == 0 || v.p[1] == 0 || (v.p[2] | v.p[3] | v.p[4]) == 0;
    if (passageClosed || s < 1e-16f) {
        v.G = kClosedG;
        v.R = kClosedR;
    } else {
        const double m = kind == 0 ? double(s) * v.a : 0.0;
        const double q = s / (m + v.b);
        const double t = std::max(q * q * rho, 1e-32);
        double G = double(v.KSCALE) * v.KSCALE * t;
        const double w = double(*sources[3][j]) + *sources[2][j] - 1;
        if (w > 0) G *= 1 + 0.5 * w;
        // A zero scale would make R infinite and a series group's pressures undefined.
        v.G = std::max(static_cast<float>(G), kClosedG);
        v.R = 1 / v.G;
    }

    if (v.type & kUpFromInlet) v.Pup = static_cast<float>(st[v.inlet].Pfr);
    if (v.type & kDownFromOutlet) v.Pdown = static_cast<float>(st[v.outlet].Pto);
}

void CValve::PrepareGroup(int j) {
    ValveRecord& v = rec[j];
    const int kind = v.type & kKindMask;
    const CStrm& st = model_->streams;
    if (kind != 4) {
        if (v.type & kUpFromInlet) v.Pup = static_cast<float>(st[v.inlet].Pfr);
        if (v.type & kDownFromOutlet) v.Pdown = static_cast<float>(st[v.outlet].Pto);
    }
    int n = 0;
    for (; n < kMaxMembers && v.members[n] != 0; ++n) Prepare(v.members[n]);
    if (n == 0) return;

    if (kind == 4) {
        // Series: the resistances add.
        double R = 1e-32;
        double dpAdd = 0;
        for (int k = 0; k < n; ++k) {
            R += rec[v.members[k]].R;
            dpAdd += rec[v.members[k]].DPADD;
        }
        v.R = static_cast<float>(R);
        v.G = static_cast<float>(1 / R);
        v.DPADD = static_cast<float>(dpAdd);
        if (v.type & kUpFromInlet) v.Pup = rec[v.members[0]].Pup;
        if (v.type & kDownFromOutlet) v.Pdown = rec[v.members[n - 1]].Pdown;
        return;
    }

    // Parallel: the square roots of the conductances add, weighted by the members' share of the
    // last step's pressure difference.
    const double groupDP = std::max(double(v.DP), 1e-32);
    double c = 1e-32;
    float dpAdd = 0;
    float lowestDown = rec[v.members[0]].Pdown;
    float highestUp = rec[v.members[0]].Pup;
    for (int k = 0; k < n; ++k) {
        const ValveRecord& m = rec[v.members[k]];
        c += std::sqrt(std::max(double(m.DP), 1e-32) * m.G / groupDP);
        dpAdd = std::max(dpAdd, m.DPADD);
        lowestDown = std::min(lowestDown, m.Pdown);
        highestUp = std::max(highestUp, m.Pup);
    }
    c = std::max(c, 1e-16);
    v.G = static_cast<float>(c * c);
    v.R = static_cast<float>(1 / (c * c));
    v.DPADD = dpAdd;
    if (kind == 6) v.Pdown = lowestDown;
    if (kind == 7) v.Pup = std::max(highestUp, 1e-32f);
}

double CValve::Flow(int j, double assigned) {
    ValveRecord& v = rec[j];
    CStrm& st = model_->streams;
    StreamRecord& inlet = st[v.inlet];
    StreamRecord& outlet = st[v.outlet];
    const int kind = v.type & kKindMask;
    const double dP = double(v.Pup) - v.Pdown + v.DPADD; // kPa

    constexpr std::uint8_t both = kUpFromInlet | kDownFromOutlet;
    double W; // kg/h
    if ((v.type & both) == both) {
        W = std::sqrt(double(v.G) * std::max(dP, 1e-32));
        if (v.TAU != 0 && W > kNoFlow) {
            // First-order lag over one step.
            const double x = model_->clock.stepSeconds / v.TAU;
            const double D = x * (x + 2);
            const double Wold = inlet.F * inlet.Mw;
            W = Wold + D / (D + 2) * (W - Wold);
        }
        W = std::min(W, inlet.Mw * inlet.Fmax);
        if (inlet.from == 0) inlet.Fmax = kUnlimited;
    } else {
        W = assigned;
    }

    if (v.inlet != v.outlet) {
        inlet.Pto = v.Pup;
        outlet.Pfr = v.Pdown;
    } else if (kind == 6) {
        inlet.Pto = v.Pup;
    } else if (kind == 7) {
        inlet.Pfr = v.Pdown;
    }

    double memberMoles = -1; // kmol/h, of a parallel group's members
    if (v.type & kGroupBit) {
        int n = 0;
        while (n < kMaxMembers && v.members[n] != 0) ++n;
        if (kind == 4) {
            // Series: one flow; each member takes its share of the pressure drop.
            float up = v.Pup;
            for (int k = 0; k < n; ++k) {
                ValveRecord& m = rec[v.members[k]];
                m.Pup = up;
                if (k + 1 < n)
                    m.Pdown = static_cast<float>(m.Pup + m.DPADD - dP * m.R / v.R);
                else
                    m.Pdown = v.Pdown;
                up = m.Pdown;
                Flow(v.members[k], W);
            }
        } else if (n > 0) {
            // Parallel: one pressure difference; the member flows add.
            const double groupDP = std::max(double(v.DP), 1e-32);
            double total = 0;
            memberMoles = 0;
            for (int k = 0; k < n; ++k) {
                const int mj = v.members[k];
                ValveRecord& m = rec[mj];
                const double Wm =
                    std::sqrt(std::max(double(m.DP), 1e-32) / groupDP * m.G / v.G) * W;
                if (!(m.type & kUpFromInlet)) {
                    m.Pup = v.Pup;
                    st[m.inlet].Pfr = v.Pup;
                }
                if (!(m.type & kDownFromOutlet)) {
                    m.Pdown = v.Pdown;
                    st[m.outlet].Pto = v.Pdown;
                }
                total += Flow(mj, Wm);
                memberMoles += st[m.inlet].F;
            }
            // The group's inlet gives no more than it may: the members share the cut, so that
            // what leaves the node between them is what enters it.
            if (memberMoles > inlet.Fmax) {
                const double share = inlet.Fmax / memberMoles;
                for (int k = 0; k < n; ++k) {
                    const ValveRecord& m = rec[v.members[k]];
                    st[m.inlet].F *= share;
                    if (m.outlet != m.inlet) st[m.outlet].F *= share;
                }
                total *= share;
                memberMoles = inlet.Fmax;
            }
            W = total;
        }
    }

    W = std::min(W, inlet.Mw * inlet.Fmax);
    if (W < kNoFlow) W = 0;
    v.DP = static_cast<float>(dP);
    // A parallel group's inlet carries the moles its members carry: the members' inlets leave
    // a node that hands on its inlet's composition (and molar mass) a step late, so the group's
    // mass over its inlet's molar mass would make or lose moles at the node.
    inlet.F = memberMoles >= 0 && W > 0 ? memberMoles : W / inlet.Mw;
    // The outlet carries the inlet's material: the same molar flow. (Its Mw follows the inlet's
    // composition a step late through a unit between them; W / outlet.Mw would make or lose
    // moles whenever the composition changes.)
    outlet.F = inlet.F;
    return W;
}

void CValve::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int32_t>(count));
    s.Records(rec, 0, count);
    // The step follows the stream and member numbers of the records: an image whose numbers do
    // not fit this model is refused.
    if (s.mode() == StateStream::Mode::Restore && s.ok() && !RecordsUsable()) s.Fail();
}

bool CValve::RecordsUsable() const {
    const int streams = model_ ? model_->streams.count : 0;
    for (int j = 1; j <= count; ++j) {
        const ValveRecord& v = rec[j];
        if (v.inlet < 1 || v.inlet > streams || v.outlet < 1 || v.outlet > streams) return false;
        if (!(v.type & kGroupBit)) continue;
        for (int k = 0; k < kMaxMembers && v.members[k] != 0; ++k)
            if (v.members[k] < 1 || v.members[k] > count) return false;
        if (ContainsItself(j)) return false;
    }
    return FirstUnboundedGroup(rec, count) == 0;
}

} // namespace kestro
