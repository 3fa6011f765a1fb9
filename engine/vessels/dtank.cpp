#include "engine/vessels/dtank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/vessels/type15.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CDtank)

namespace {

constexpr double kWallThickness = 0.003;   // m
constexpr double kSteelDensity = 7800;     // kg/m3
constexpr double kLeastSize = 0.1;         // m: D, H and Hmax are at least this
constexpr double kLeastMolarVolume = 1e-6; // m3/kmol: floor of vL before dividing by it
constexpr double kEmptyLiquid = 1e-6;      // kmol: less liquid has no composition to show

double LiquidVolume(const CBasic& basic, const double* x) {
    return std::max(basic.vL(x), kLeastMolarVolume);
}

} // namespace

void CopyDrumContents(ValueSet& to, const ValueSet& from, int NC) {
    to.T = from.T;
    to.P = from.P;
    to.V = from.V;
    to.E = from.E;
    std::memcpy(to.x, from.x, sizeof(double) * static_cast<std::size_t>(NC));
}

template <class Record>
DrumOutlets LoadDrumContents(const Model& m, Record& r, const UnitRecord& u, int processCount) {
    const CBasic& basic = m.basic;
    const int n = u.streamCount;
    // 2. The first vapour and the first liquid outflow give the contents. Only process
    //    outflows count: a jacket outlet carries the service fluid, not the drum's contents.
    int vapourOut = 0;
    int liquidOut = 0;
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        if (s >= 0) continue;
        const double V = m.Current(-s).V;
        if (V > 0.5 && vapourOut == 0) vapourOut = -s;
        if (V < 0.5 && liquidOut == 0) liquidOut = -s;
    }
    if (liquidOut == 0) return DrumOutlets::NoLiquid;
    if (vapourOut == 0) return DrumOutlets::NoVapour;
    r.vapour = m.Current(vapourOut);
    r.liquid = m.Current(liquidOut);
    r.liquid.P = r.vapour.P;

    // 3. Phase bytes.
    for (int k = 0; k < n && k < kUnitStrm; ++k) {
        const int s = std::abs(u.streams[k]);
        r.phase[k] = m.Current(s).V > 0.5 ? 1 : 0;
    }

    // 4. Holdups, kmol, and the mean enthalpy, kJ/kmol.
    const double height = LiquidSpace(r);
    r.area = std::numbers::pi / 4 * r.D * r.D;
    r.wallMass = std::numbers::pi * r.D * height * kWallThickness * kSteelDensity;
    r.wallArea = std::numbers::pi * r.D * height;
    const double Tv = r.vapour.T;
    r.vapour.M = Tv > 0 ? r.area * (r.H - r.L) * r.vapour.P / (physics::kGasConstant * Tv) : 0.0;
    r.liquid.M = r.area * r.L / LiquidVolume(basic, r.liquid.x);
    r.M = r.liquid.M + r.vapour.M;
    r.E = (r.liquid.M * r.liquid.E + r.vapour.M * r.vapour.E) / (r.M + 1e-128);

    // 5. The jacket holds an eighth of the wall's mass of its fluid.
    if (r.jacket != 0 && n >= 2)
        r.Mj = 0.125 * r.wallMass / basic.Mw(m.Current(std::abs(u.streams[n - 2])).x);
    return DrumOutlets::Found;
}

void CDtank::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(static_cast<std::size_t>(count) + 1, DtankRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

int CDtank::ProcessStreams(int i) const {
    return DrumProcessStreams(records[i], units[i]);
}

void CDtank::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        if (line.count() < m.basic.NC + 9) ThrowLoadError("设备%s缺少参数!", name.c_str());
        static constexpr DrumLoadTexts kTexts = {"DTANK %s有夹套存在,物流顺序错误!",
                                                 "物流%s, 物流%s 和 DTANK %s 相态不匹配!",
                                                 "DTANK %s没有液相出料!", "DTANK %s没有气相出料!"};
        LoadDrumLine(m, line, units[i], name, kTexts, records[i]);
    });
}

int DrumProcessStreams(const DtankRecord& r, const UnitRecord& u) {
    return u.streamCount - (r.jacket != 0 ? 2 : 0);
}

void LoadDrumLine(Model& m, const TokenReader& line, const UnitRecord& u, std::string_view name,
                  const DrumLoadTexts& texts, DtankRecord& r) {
    const std::string unit(name);
    const int NC = m.basic.NC;
    r = DtankRecord{};
    CopyName(r.name, sizeof r.name, unit); // fits: it matched a unit name
    // "%s%lf%lf%lf%lf%hd%hd%lf" from word 2: the first word that does not convert stops
    // the scan and the later fields stay 0; the factors are scanned one by one.
    FieldScanner scan(line, 3);
    (void)(scan.Double(r.D) && scan.Double(r.H) && scan.Double(r.Hmax) && scan.Double(r.L) &&
           scan.Short(r.jacket) && scan.Short(r.jacketFlash) && scan.Double(r.Uj));
    for (int c = 0; c < NC; ++c) ScanField(line, 10 + c, r.f[c]);

    const int n = u.streamCount;
    if (r.jacket != 0) {
        if (n < 2 || u.streams[n - 2] <= 0 || u.streams[n - 1] >= 0)
            ThrowLoadError(texts.jacketOrder, unit.c_str());
        const int in = u.streams[n - 2];
        const int out = -u.streams[n - 1];
        if (r.jacketFlash == 0 && m.Current(in).V != m.Current(out).V)
            ThrowLoadError(texts.jacketPhase, m.streams[in].name, m.streams[out].name,
                           unit.c_str());
    }
    // Fewer than two process streams leave no liquid or no vapour outlet: the outlet checks
    // below name it; the step refuses such a drum.
    const int processCount = DrumProcessStreams(r, u);

    // 1. Geometry.
    r.D = std::max(r.D, kLeastSize);
    r.Hmax = std::max(r.Hmax, kLeastSize);
    r.H = std::max({r.H, kLeastSize, r.Hmax});
    r.L = std::min(std::max(r.L, 0.0), 0.99 * r.Hmax);

    switch (LoadDrumContents(m, r, u, processCount)) {
    case DrumOutlets::NoLiquid:
        ThrowLoadError(texts.noLiquid, unit.c_str());
    case DrumOutlets::NoVapour:
        ThrowLoadError(texts.noVapour, unit.c_str());
    case DrumOutlets::Found:
        break;
    }
}

int CDtank::StepUnit(int i) {
    const int processCount = ProcessStreams(i);
    if (processCount < 2) {
        const std::string text = platform::GbkFormat("两相罐%s的物流总数不对", units[i].name);
        platform::FatalMessageBox(text, platform::ErrorCaption());
    }
    StepDrum(m, records[i], units[i], processCount, kDtankRules);
    return 0;
}

template <class Record>
DrumPressures StepDrumContents(Model& m, Record& r, const UnitRecord& u, int processCount,
                               const DrumRules& rules) {
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    ValueSet& vap = r.vapour;
    ValueSet& liq = r.liquid;
    double* y = vap.x;
    double* x = liq.x;

    // 1. Gas volume m3, liquid molar volume m3/kmol, vapour share.
    const double Vg = std::max((r.H - r.L) * r.area, 1e-32);
    const double vm = LiquidVolume(basic, x);
    double J = vap.M / (vap.M + liq.M + 1e-64);

    // 2. Component and phase balances over the process streams, kmol.
    const double oldMV = vap.M;
    const double oldML = liq.M;
    double sumV = 0; // kmol/h
    double sumL = 0;
    double dv[kMaxComponents]; // kmol/h per component
    double dl[kMaxComponents];
    std::fill_n(dv, NC, 0.0);
    std::fill_n(dl, NC, 0.0);
    // The temperatures of what the step brings, K: the contents as they were, the inflows and
    // (below) the jacket's medium.
    double hottest = vap.T;
    double coldest = vap.T;
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        const ValueSet& v = m.Current(std::abs(s));
        const double F = (s > 0 ? 1.0 : -1.0) * m.streams[std::abs(s)].F;
        if (F == 0) continue;
        if (F > 0) {
            hottest = std::max(hottest, v.T);
            coldest = std::min(coldest, v.T);
        }
        const double FV = v.V * F;
        const double FL = (1 - v.V) * F;
        sumV += FV;
        sumL += FL;
        for (int c = 0; c < NC; ++c) {
            dv[c] += FV * v.x[c];
            dl[c] += FL * v.x[c];
        }
    }
    // An empty phase keeps the composition it last had (equal fractions would be shown).
    double lastY[kMaxComponents];
    double lastX[kMaxComponents];
    std::copy_n(y, NC, lastY);
    std::copy_n(x, NC, lastX);
    for (int c = 0; c < NC; ++c) {
        y[c] = std::max(oldMV * y[c] + dt * dv[c], 0.0);
        x[c] = std::max(oldML * x[c] + dt * dl[c], 0.0);
    }
    basic.NormaliseOr(y, lastY);
    basic.NormaliseOr(x, lastX);
    vap.M = std::max(oldMV + dt * sumV, 1e-16);
    liq.M = std::max(oldML + dt * sumL, 0.0);
    const double A = vap.M + liq.M - (oldMV + oldML);
    r.M = vap.M + liq.M;
    double M = r.M;

    // 3. Heat capacities, kJ/(kmol K).
    const double CpL = basic.Cp(x, 0);
    const double CpV = basic.Cp(y, 1);
    const double Cpm = CpL + (CpV - CpL) * J;

    // 4. Jacket.
    double T = vap.T;
    const double lastQ = r.Q; // kJ/h
    r.Q = 0;
    if (r.jacket != 0) {
        const int n = u.streamCount;
        const int in = u.streams[n - 2];
        const int out = -u.streams[n - 1];
        const double Fj = m.streams[in].F;
        const JacketSide side{.T = T,
                              .heat = M * Cpm,
                              .Mj = r.Mj,
                              .UA = r.Uj * r.wallArea,
                              .lmtd = rules.lmtd,
                              .limit = JacketLimit::BySign,
                              .flash = r.jacketFlash != 0 ? &basic : nullptr,
                              .Pout = m.streams[out].Pfr,
                              .lastQ = rules.relaxJacketDuty ? &lastQ : nullptr};
        r.Q = JacketDuty(side, m.Current(in), m.Current(out), Fj, dt);
        if (Fj > 0) {
            hottest = std::max(hottest, m.Current(in).T);
            coldest = std::min(coldest, m.Current(in).T);
        }
        StepJacketOutlet(basic, m.Next(out), m.Current(in), m.Current(out), Fj, m.streams[out].Pfr,
                         r.Q, r.Mj, dt, r.jacketFlash != 0);
    }

    // 5. Energy, kJ/kmol; the wall takes its share of the change.
    double S = 0; // kJ/h
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        const double F = m.streams[std::abs(s)].F;
        S += (s > 0 ? 1.0 : -1.0) * (m.Current(std::abs(s)).E - r.E) * F;
    }
    const double heat = M * Cpm;
    const double dEfree = (S - r.Q) * dt / (M + 1e-16); // the change without the wall, kJ/kmol
    const double dE = heat / (heat + 0.5 * r.wallMass * physics::kSteelHeatCapacity) * dEfree;
    r.E += dE;

    // 6. Interphase transfer, kmol, positive from vapour to liquid. What condenses warms the
    //    contents by its latent heat (lambda K per kmol) and so raises K (by K a Tc / T2 per
    //    K): that term of the denominator keeps a small holdup, whose temperature the latent
    //    heat of one step's transfer would swing past the equilibrium, from flipping between
    //    condensing and boiling every step. For a drum of ordinary holdup it is negligible.
    const double lambda = std::max(vap.E - liq.E, 0.0) / (M * Cpm + 1e-16); // K/kmol
    double N[kMaxComponents];
    double Ntot = 0;
    double gamma[kMaxComponents]; // activity coefficients in the liquid
    basic.Gamma(T, x, gamma);
    for (int c = 0; c < NC; ++c) {
        const double K = basic.K(c, vap.P, T) * r.f[c] * gamma[c];
        const Component& k = basic.components[c];
        const double warming = std::max(K * x[c] * k.a * k.Tc / (T * T) * lambda, 0.0);
        double Nc = 0.5 * (y[c] - K * x[c]) / (K / (liq.M + 1e-8) + 1 / (vap.M + 1e-32) + warming);
        if (Nc > 0) Nc = std::min(Nc, CDtank::kTransferLimit * vap.M * y[c]);
        if (Nc < 0) Nc = std::max(Nc, -CDtank::kTransferLimit * liq.M * x[c]);
        N[c] = Nc;
        Ntot += Nc;
    }

    // 7. Temperature estimate, K.
    const double estimate =
        dE - (Ntot / (M + 1e-16) - vap.M * A / (M * M + 1e-16)) * (vap.E - liq.E); // kJ/kmol
    if (rules.offsetDenominators)
        T += estimate / (Cpm + 1e-16);
    else if (Cpm != 0)
        T += estimate / Cpm;
    T = std::max(T, 9.0);

    // 8. Apply the transfer.
    std::copy_n(y, NC, lastY);
    std::copy_n(x, NC, lastX);
    double MV = 0;
    double ML = 0;
    for (int c = 0; c < NC; ++c) {
        y[c] = vap.M * y[c] - N[c];
        x[c] = liq.M * x[c] + N[c];
        MV += y[c];
        ML += x[c];
    }
    vap.M = MV;
    liq.M = std::max(ML, 0.0);
    basic.NormaliseOr(y, lastY);
    basic.NormaliseOr(x, lastX);
    // The traces that condense into an empty drum are no liquid worth showing: below
    // kEmptyLiquid the liquid keeps the composition it last had.
    if (liq.M < kEmptyLiquid) std::copy_n(lastX, NC, x);
    r.M = M = vap.M + liq.M;
    J = vap.M / (M + 1e-64);

    // 9. Temperature from the mean enthalpy E (kJ/kmol), from the last temperature T0 (K); the
    //    phases' enthalpies follow (EL, EV).
    const auto temperatureOf = [&](double E, double T0, double& EL, double& EV) {
        if (J >= 1) {
            EV = basic.H(T0, y, 1);
            return basic.TfromH(E, y, 1);
        }
        if (J <= 0) return basic.TfromH(E, x, 0);
        const double w = liq.M * CpL / (liq.M * CpL + vap.M * CpV + 1e-128);
        double t = T0;
        for (int pass = 0; pass < 14; ++pass) {
            EL = basic.H(t, x, 0);
            EV = (E - EL * (1 - J)) / J;
            const double t1 = (1 - w) * basic.TfromH(EV, y, 1) + w * t;
            const bool done = std::fabs(t1 - t) < 1e-12;
            t = t1;
            if (done) break;
        }
        return t;
    };
    const double Tlast = T;
    const double ELlast = liq.E, EVlast = vap.E;
    T = temperatureOf(r.E, Tlast, liq.E, vap.E);
    //    The wall's share is taken off the mean enthalpy; when much of the holdup changes phase
    //    or is replaced within the step (a drained drum that a feed refills), the mean then
    //    stays near the last one while the share of liquid moves, and the one temperature of
    //    both phases went far beyond anything the step brings (210 K above the jacket's steam).
    //    The temperature stays within what the step brings and what it would reach without
    //    the wall (which a flash may take below everything that flows in).
    if (T > hottest || T < coldest) {
        double EL = ELlast, EV = EVlast;
        const double Tfree = temperatureOf(r.E - dE + dEfree, Tlast, EL, EV);
        const double lo = std::min(coldest, Tfree), hi = std::max(hottest, Tfree);
        if (T < lo || T > hi) {
            T = std::clamp(T, lo, hi);
            liq.E = basic.H(T, x, 0);
            vap.E = basic.H(T, y, 1);
            r.E = J * vap.E + (1 - J) * liq.E;
        }
    }
    vap.T = liq.T = T;

    // 10. Temperature floor.
    if (T < rules.leastTemperature) {
        T = vap.T = liq.T = rules.leastTemperature;
        if (rules.floorSetsEnthalpies) {
            vap.E = basic.H(T, y, 1);
            liq.E = basic.H(T, x, 0);
            r.E = (vap.M * vap.E + liq.M * liq.E) / (M + 1e-128);
        }
    }

    // 11. Level m and pressures kPa.
    r.L = std::min(vm * liq.M / r.area, r.H - rules.levelMargin);
    vap.P = vap.M * physics::kGasConstant * T / (rules.offsetDenominators ? Vg + 1e-16 : Vg);
    const double head = basic.Mw(x) * liq.M * physics::kGravityKpa / r.area;
    liq.P = vap.P + head;
    // A full drum pushes back: the extra pressure rises over kFullDrumBand below the full
    // level (as a step it would shut and open the inflows every other step).
    const double full = LiquidSpace(r) - rules.fullMargin; // m
    const double Ptop =
        vap.P +
        CDtank::kFullDrumPressure *
            std::clamp((r.L - (full - CDtank::kFullDrumBand)) / CDtank::kFullDrumBand, 0.0, 1.0);
    const double Pbottom = Ptop + head;
    if (rules.enthalpiesAtLevel) {
        liq.E = basic.H(T, x, 0);
        vap.E = basic.H(T, y, 1);
    }

    return {Ptop, Pbottom};
}

template <class Record>
void StepDrum(Model& m, Record& r, const UnitRecord& u, int processCount, const DrumRules& rules) {
    const auto [Ptop, Pbottom] = StepDrumContents(m, r, u, processCount, rules);
    const int NC = m.basic.NC;
    const double dt = m.clock.stepHours;
    const ValueSet& vap = r.vapour;
    const ValueSet& liq = r.liquid;

    // 12. Streams.
    int nV = 0;
    int nL = 0;
    for (int k = 0; k < processCount; ++k) {
        if (u.streams[k] >= 0) continue;
        if (r.phase[k] == 1)
            ++nV;
        else
            ++nL;
    }
    const double FmaxV = rules.outletShare > 0 ? rules.outletShare * vap.M / dt
                                               : vap.M / (2.0 * std::max(nV, 1)) / dt;
    const double FmaxL = rules.outletShare > 0 ? rules.outletShare * liq.M / dt
                                               : liq.M / (2.0 * std::max(nL, 1)) / dt;
    for (int k = 0; k < processCount; ++k) {
        const int s = u.streams[k];
        if (s > 0) {
            m.streams[s].Pto = Ptop;
            continue;
        }
        StreamRecord& out = m.streams[-s];
        if (r.phase[k] == 1) {
            out.Pfr = Ptop;
            out.Fmax = FmaxV;
            CopyDrumContents(m.Next(-s), vap, NC);
        } else {
            out.Pfr = Pbottom;
            out.Fmax = FmaxL;
            CopyDrumContents(m.Next(-s), liq, NC);
        }
    }
}

template DrumOutlets LoadDrumContents(const Model&, DtankRecord&, const UnitRecord&, int);
template DrumOutlets LoadDrumContents(const Model&, Type15Record&, const UnitRecord&, int);
template DrumPressures StepDrumContents(Model&, DtankRecord&, const UnitRecord&, int,
                                        const DrumRules&);
template void StepDrum(Model&, DtankRecord&, const UnitRecord&, int, const DrumRules&);
template void StepDrum(Model&, Type15Record&, const UnitRecord&, int, const DrumRules&);

std::span<std::uint8_t> CDtank::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CDtank::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const DtankRecord& r = records[i];
    if (quantity == "LEVEL") return &r.L;
    if (quantity == "P") return &r.vapour.P;
    if (quantity == "PBOTTOM") return &r.liquid.P;
    if (quantity == "T") return &r.vapour.T;
    if (quantity == "HOLDUP") return &r.M;
    if (quantity == "HOLDUP_V") return &r.vapour.M;
    if (quantity == "HOLDUP_L") return &r.liquid.M;
    if (quantity == "Q") return &r.Q;
    return nullptr;
}

void CDtank::Transfer(StateStream& s) {
    TransferRecords(s, records);
}

} // namespace kestro
