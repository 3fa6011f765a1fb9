#include "engine/exchangers/theat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/exchangers/unit_data_file.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CTheat)

namespace {

constexpr int kLeastStreams = 8;
constexpr int kMostStreams = 12;
constexpr double kLeastSize = 0.1; // m, the least of every G
constexpr double kGas = physics::kGasConstant;
constexpr double kHalfGas = kGas / 2;    // for a sum of two temperatures
constexpr double kAirMw = 28.84;         // kg/kmol
constexpr double kLag = 5;               // s, the burning lag
constexpr double kLeastFuel = 0.0001;    // kmol of fuel in the radiant box
constexpr double kLeastOxidant = 0.0001; // mole fraction
constexpr double kWattToKjPerHour = 3600 * 0.001;
constexpr double kLeastTemperature = 10; // K
constexpr double kWall = 0.003 * 7800;   // kg/m2: 3 mm steel

// Sign of topology position p (0-based): the feeds, the flue gas, then in/out pairs.
bool Inflow(int p) {
    return p < 3 || (p >= 4 && p % 2 == 0);
}

// (a/100)^4 - (b/100)^4 of two temperatures in K.
double Radiation(double a, double b) {
    a /= 100;
    b /= 100;
    return a * a * a * a - b * b * b * b;
}

// A gas-to-metal transfer Q (kJ/h) taken implicitly over the step dt (h): the gas of heat
// capacity gas (kJ/K) and the metal (kJ/K) move towards each other without crossing, and never
// by more than half of their difference.
double Implicit(double Q, double Tgas, double Tmetal, double gas, double metal, double dt) {
    const double dT = Tgas - Tmetal;
    if (dT == 0 || Q == 0) return 0;
    const double k = Q / dT; // kJ/(h K)
    if (!(k > 0)) return 0;
    double q = Q / (1 + dt * k * (1 / (gas + 1e-6) + 1 / metal));
    const double half = 0.5 * dT * gas * metal / (gas + metal + 1e-6) / dt;
    if (std::fabs(q) > std::fabs(half)) q = half;
    return q;
}

// The text after the first colon of a line, up to the next blank ("%[^:]:%s").
std::string AfterColon(const TokenReader& line) {
    const std::string& text = line.line();
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return {};
    std::size_t from = text.find_first_not_of(" \t", colon + 1);
    if (from == std::string::npos) return {};
    const std::size_t to = text.find_first_of(" \t", from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

} // namespace

void CTheat::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, TheatRecord{});
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CTheat::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(2));
        const int i = DefineUnit(*this, name, defined);
        const UnitRecord& u = units[i];
        if (u.streamCount < kLeastStreams)
            ThrowLoadError("THEAT %s 必须至少有8条物流!", name.c_str());
        for (int p = 0; p < std::min<int>(u.streamCount, kMostStreams); ++p)
            if ((u.streams[p] > 0) != Inflow(p) || u.streams[p] == 0)
                ThrowLoadError("THEAT %s 物流顺序错误!", name.c_str());

        // "%s%lf%lf%lf%lf%lf%lf%hd%hd%lf%lf%lf%lf%lf%lf%lf%lf%s" from the second field.
        TheatRecord r;
        FieldScanner scan(line, 3);
        bool scanned = true;
        for (double& g : r.G) scanned = scanned && scan.Double(g);
        scanned = scanned && scan.Short(r.passFlag1) && scan.Short(r.passFlag2);
        for (double& c : r.C) scanned = scanned && scan.Double(c);
        std::string_view file;
        if (!scanned || !scan.Word(file)) ThrowLoadError("THEAT %s 缺少设备参数!", name.c_str());
        if (kLeastStreams + 2 * (r.passFlag1 + r.passFlag2) != u.streamCount)
            ThrowLoadError("THEAT %s 在不同文件中物流数目不匹配!", name.c_str());

        std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
        if (!CopyName(r.combustionFile, sizeof r.combustionFile, file))
            ThrowLoadError("THEAT %s 的燃烧文件名%s超过%d个字符!", name.c_str(),
                           std::string(file).c_str(),
                           static_cast<int>(sizeof r.combustionFile) - 1);
        for (double& g : r.G) g = std::max(g, kLeastSize);
        r.G[5] *= 2;
        for (double& c : r.C) c = std::max(c, 0.0);
        r.area1 = kPi * r.G[0] * r.G[1];
        r.volume1 = 50 * (kPi / 4) * r.G[0] * r.G[0] * r.G[1];
        r.volume2 = 50 * (kPi / 4) * r.G[2] * r.G[2] * r.G[3];
        r.metal1 = r.area1 * kWall;
        r.metal2 = kPi * r.G[2] * r.G[3] * kWall;
        ReadCombustionFile(r);

        // The zones, the metal and the stack start from the flue gas.
        const ValueSet& flue = m.Current(-u.streams[3]);
        const double T = std::max(flue.T, kLeastTemperature);
        const double P = flue.P > 0 ? flue.P : m.sys.referenceP;
        const double volumes[2] = {r.volume1, r.volume2};
        for (int z = 0; z < 2; ++z) {
            ValueSet& zone = r.zone[z];
            zone = flue;
            zone.T = T;
            zone.P = P;
            zone.V = 1;
            zone.E = m.basic.H(T, zone.x, 1);
            zone.M = volumes[z] * P / (kGas * T);
            r.Tm[z] = r.Tbefore[z] = T;
        }
        r.Tstack = T;
        r.P = P;
        // A switch section read before this one has set the switch bytes already.
        std::memcpy(&r.lit, &records[i].lit, 1 + sizeof r.burner);
        records[i] = r;
    });
}

void CTheat::ReadCombustionFile(TheatRecord& r) {
    UnitDataFile file(m, r.combustionFile);
    const char* fileName = file.name().c_str();
    const TokenReader& line = file.line();
    const int nc = m.basic.NC;
    const auto lacks = [&] { ThrowLoadError("文件%s中THEAT%s缺少参数!", fileName, r.name); };

    // 1. "%[^:]:%s": the unit's name.
    if (!file.NextDataLine()) lacks();
    const std::string named = AfterColon(line);
    if (named.empty()) lacks();
    if (!platform::EqualsNoCase(named, r.name))
        ThrowLoadError("THEAT 在不同文件中名称不相同 %s <=> %s!", named.c_str(), r.name);
    // 2., 3. "%[^:]:%hd": the oxidant and the burner count.
    if (!file.NextDataLine() || !ScanShort(AfterColon(line), r.key)) lacks();
    if (r.key < 0 || r.key >= nc) ThrowLoadError("文件%s中组分名称无效!", fileName);
    if (!file.NextDataLine() || !ScanShort(AfterColon(line), r.burnerCount) || r.burnerCount < 0)
        lacks();
    if (r.burnerCount > TheatRecord::kMaxBurners)
        ThrowLoadError("文件%s中THEAT%s的燃烧器数目大于%d!", fileName, r.name,
                       TheatRecord::kMaxBurners);

    // 4. The reactions: label, heat, one coefficient per component.
    while (file.NextDataLine()) {
        if (r.reactionCount == TheatRecord::kMaxRows)
            ThrowLoadError("文件%s中反应器数目大于%d!", fileName, TheatRecord::kMaxRows);
        const int k = r.reactionCount;
        if (line.count() < nc + 2 || !ScanField(line, 2, r.heat[k])) lacks();
        for (int c = 0; c < nc; ++c)
            if (!ScanField(line, 3 + c, r.nu[k][c])) lacks();
        // The oxidant burns in every row; the other reactant is the row's fuel.
        r.fuel[k] = -1;
        for (int c = 0; c < nc && r.fuel[k] < 0; ++c)
            if (c != r.key && r.nu[k][c] < 0) r.fuel[k] = static_cast<std::int16_t>(c);
        if (r.fuel[k] < 0 || !(r.nu[k][r.key] < 0))
            ThrowLoadError("文件%s中组分名称无效!", fileName);
        ++r.reactionCount;
    }
}

double CTheat::Burn(TheatRecord& r, double dt) {
    const ValueSet& box = r.zone[0];
    for (int b = 0; b < std::min<int>(r.burnerCount, TheatRecord::kMaxBurners); ++b)
        if (r.burner[b] == 1) r.lit = 1;
    if (r.lit) {
        bool fuel = false;
        for (int k = 0; k < r.reactionCount; ++k)
            fuel = fuel || box.x[r.fuel[k]] * box.M > kLeastFuel;
        if (!fuel || box.x[r.key] < kLeastOxidant) r.lit = 0;
    }
    r.flame = r.lit ? 1 : 0;
    std::fill_n(r.rate, TheatRecord::kMaxRows, 0.0);
    if (!r.lit) return 0;

    // Extents of this step, kmol: every reactant in the box burns with the lag of 5 s; rows
    // that share a reactant are scaled down together when they want more than there is.
    const int nc = m.basic.NC;
    const double seconds = m.clock.stepSeconds;
    const double lag = seconds / (seconds + kLag);
    double extent[TheatRecord::kMaxRows];
    for (int k = 0; k < r.reactionCount; ++k) {
        extent[k] = 1e300;
        for (int c = 0; c < nc; ++c)
            if (r.nu[k][c] < 0)
                extent[k] = std::min(extent[k], lag * box.M * box.x[c] / -r.nu[k][c]);
        extent[k] = std::max(extent[k], 0.0);
    }
    double scaled[TheatRecord::kMaxRows];
    std::copy_n(extent, r.reactionCount, scaled);
    for (int c = 0; c < nc; ++c) {
        double demand = 0;
        for (int k = 0; k < r.reactionCount; ++k)
            if (r.nu[k][c] < 0) demand += extent[k] * -r.nu[k][c];
        const double available = lag * box.M * box.x[c];
        if (!(demand > available)) continue;
        for (int k = 0; k < r.reactionCount; ++k)
            if (r.nu[k][c] < 0) scaled[k] = std::min(scaled[k], extent[k] * available / demand);
    }
    double Q = 0;
    for (int k = 0; k < r.reactionCount; ++k) {
        r.rate[k] = scaled[k] / dt;
        Q += r.heat[k] * r.rate[k];
    }
    return Q;
}

int CTheat::StepUnit(int i) {
    TheatRecord& r = records[i];
    const UnitRecord& u = units[i];
    const int passFlags = (r.passFlag1 != 0) + (r.passFlag2 != 0);
    if (u.streamCount != kLeastStreams + 2 * passFlags)
        platform::FatalMessageBox(
            platform::GbkFormat("管式加热炉%s物流错误或设备参数错误!", r.name),
            platform::ErrorCaption());
    const CBasic& basic = m.basic;
    const int nc = basic.NC;
    const double dt = m.clock.stepHours;
    ValueSet& box = r.zone[0];
    ValueSet& duct = r.zone[1];

    // 1. The flame and the heat released, kJ/h.
    const double Qc = Burn(r, dt);
    r.released = Qc;

    // 2. Gas to metal, kJ/h, from the smoothed zone temperatures.
    const double T1 = 0.8 * box.T + 0.2 * r.Tbefore[0];
    const double T2 = 0.8 * duct.T + 0.2 * r.Tbefore[1];
    const double gas1 = box.M * basic.Cp(box.x, 1); // kJ/K
    const double gas2 = duct.M * basic.Cp(duct.x, 1);
    const double metal[2] = {r.metal1 * kMetalHeat, r.metal2 * kMetalHeat};
    const double A1 = r.area1;
    const double A2 = Area2(r);
    const double q11 = Implicit(
        (0.8 * 5 * r.C[0] * A1 * Radiation(T1, r.Tm[0]) + 3.48 * r.C[2] * A1 * (T1 - r.Tm[0])) *
            kWattToKjPerHour,
        T1, r.Tm[0], gas1, metal[0], dt);
    const double q12 = Implicit(0.2 * 5 * r.C[0] * A1 * Radiation(T1, r.Tm[1]) * kWattToKjPerHour,
                                T1, r.Tm[1], gas1, metal[1], dt);
    const double q22 = Implicit(
        (4.98 * r.C[1] * A2 * Radiation(T2, r.Tm[1]) + 3.48 * r.C[3] * A2 * (T2 - r.Tm[1])) *
            kWattToKjPerHour,
        T2, r.Tm[1], gas2, metal[1], dt);
    r.gasToMetal[0] = q11;
    r.gasToMetal[1] = q12 + q22;

    // 3. Tube metal and process passes. Pass pairs: pass 1 (section 1), pass 2 (section 2),
    // then the optional passes of sections 1 and 2.
    // pairs[p]: the list positions (0-based) of pass p's inlet and outlet.
    int pairs[4][2] = {{4, 5}, {6, 7}, {8, 9}, {10, 11}};
    int sections[4] = {0, 1, 0, 1};
    int passes = 2;
    if (r.passFlag1 != 0) sections[passes++] = 0;
    if (r.passFlag2 != 0) sections[passes++] = 1;
    const double insideArea[2] = {A1, kPi * r.G[2] * r.G[3]};
    int inSection[2] = {0, 0};
    for (int p = 0; p < passes; ++p) ++inSection[sections[p]];
    double conductance[4] = {}; // kJ/(h K)
    for (int j = 0; j < 2; ++j) {
        double sumA = 0, sumAT = 0;
        for (int p = 0; p < passes; ++p) {
            if (sections[p] != j) continue;
            const int inlet = u.streams[pairs[p][0]];
            const ValueSet& in = m.Current(inlet);
            const double F = std::max(m.streams[inlet].F, 0.0); // kmol/h
            const double cp = std::max(basic.Cp(in.x, in.V >= 0.5 ? 1 : 0), 1e-6);
            if (F > 0) {
                const double h =
                    r.C[4 + j] * std::pow(F / std::max(r.C[6 + j], 1e-6), 0.8) * kWattToKjPerHour;
                conductance[p] = F * cp * -std::expm1(-h * insideArea[j] / inSection[j] / (F * cp));
            }
            sumA += conductance[p];
            sumAT += conductance[p] * in.T;
        }
        const double Tm =
            (metal[j] * r.Tm[j] + dt * (r.gasToMetal[j] + sumAT)) / (metal[j] + dt * sumA);
        r.Tm[j] = Tm;
        r.duty[j] = 0;
        for (int p = 0; p < passes; ++p) {
            if (sections[p] != j) continue;
            const int inlet = u.streams[pairs[p][0]];
            const int outlet = -u.streams[pairs[p][1]];
            const ValueSet& in = m.Current(inlet);
            const double F = std::max(m.streams[inlet].F, 0.0);
            const double Q = conductance[p] * (Tm - in.T);
            r.duty[j] += Q;
            ValueSet& out = m.Next(outlet);
            std::copy_n(in.x, nc, out.x);
            out.P = m.streams[outlet].Pfr;
            // Without flow the tube's contents stand at the metal temperature.
            out.E = F > 0 ? in.E + Q / F : basic.H(Tm, in.x, in.V >= 0.5 ? 1 : 0);
            double x[kMaxComponents];
            double y[kMaxComponents];
            double V = m.Current(outlet).V;
            out.T = basic.PHFlash(out.P, out.E, out.x, m.Current(outlet).T, V, x, y);
            out.V = V;
        }
    }

    // 4. The gas zones: the box mixes its gas with the feeds and the combustion, and what does
    // not stay passes into the duct, which gives the flue gas.
    double moles[kMaxComponents];                        // kmol
    double Hbox = box.M * box.E + dt * (Qc - q11 - q12); // kJ
    for (int c = 0; c < nc; ++c) {
        moles[c] = box.M * box.x[c];
        for (int k = 0; k < r.reactionCount; ++k) moles[c] += dt * r.nu[k][c] * r.rate[k];
    }
    for (int f = 0; f < 3; ++f) {
        const int feed = u.streams[f];
        const ValueSet& in = m.Current(feed);
        const double F = std::max(m.streams[feed].F, 0.0);
        Hbox += dt * F * in.E;
        for (int c = 0; c < nc; ++c) moles[c] += dt * F * in.x[c];
    }
    double Mbox = 0;
    for (int c = 0; c < nc; ++c) Mbox += moles[c] = std::max(moles[c], 0.0);
    Mbox = std::max(Mbox, 1e-12);
    const double Ebox = Hbox / Mbox;

    const int flue = -u.streams[3];
    const double F4 = std::max(m.streams[flue].F, 0.0);
    const double w1 = (r.volume1 / box.T) / (r.volume1 / box.T + r.volume2 / duct.T);
    const double total = Mbox + duct.M - dt * F4; // kmol after the step
    const double stays = std::clamp(w1 * total, 0.0, Mbox);
    const double passed = Mbox - stays; // kmol into the duct
    double Mduct = duct.M + passed;
    double Hduct = duct.M * duct.E + passed * Ebox - dt * q22;
    for (int c = 0; c < nc; ++c) {
        duct.x[c] = (duct.M * duct.x[c] + passed * moles[c] / Mbox) / std::max(Mduct, 1e-12);
        box.x[c] = moles[c] / Mbox;
    }
    r.Tbefore[0] = box.T;
    r.Tbefore[1] = duct.T;
    box.M = stays;
    box.E = Ebox;
    box.T = std::max(basic.TfromH(Ebox, box.x, 1), kLeastTemperature);

    // 5. The flue gas of this step leaves as the stream shows it to the stack (its current
    // set, written in the step before); the stack temperature of the next lags the duct's,
    // never below it nor above 1.2 times it.
    const ValueSet& leaving = m.Current(flue);
    const double leaves = std::min(dt * F4, 0.5 * Mduct); // kmol
    double Mleft = 0;
    for (int c = 0; c < nc; ++c) {
        const double held = std::max(duct.x[c] * Mduct - leaves * leaving.x[c], 0.0);
        duct.x[c] = held;
        Mleft += held;
    }
    Mleft = std::max(Mleft, 1e-12);
    for (int c = 0; c < nc; ++c) duct.x[c] /= Mleft;
    Hduct -= leaves * leaving.E;
    duct.M = Mleft;
    duct.E = Hduct / Mleft;
    duct.T = std::max(basic.TfromH(duct.E, duct.x, 1), kLeastTemperature);
    const double Tstack = std::clamp(r.Tstack + 0.06 * (duct.T - r.Tstack), duct.T, 1.2 * duct.T);
    const double E4 = basic.H(Tstack, duct.x, 1);
    r.Tstack = Tstack;

    const double P = kGas * (box.M + duct.M) / (r.volume1 / box.T + r.volume2 / duct.T);
    box.P = duct.P = r.P = P;

    // 6. The draft, kPa, over the stack and the convection section.
    const double Tair = std::max(m.Current(u.streams[1]).T, kLeastTemperature);
    const double rhoAir = m.sys.referenceP * kAirMw / (kGas * Tair);
    const double rhoFlue = P * basic.Mw(duct.x) / ((duct.T + Tstack) * kHalfGas);
    const double difference = rhoAir - rhoFlue; // kg/m3
    r.draft =
        std::fabs(difference) < 1e-8 ? 0.0 : (r.G[5] + r.G[3]) * physics::kGravityKpa * difference;

    // 7. The streams: the feeds enter against the firebox pressure, the flue gas leaves.
    for (int f = 0; f < 3; ++f) m.streams[u.streams[f]].Pto = P - r.draft;
    StreamRecord& stack = m.streams[flue];
    stack.Pfr = P;
    stack.Fmax = duct.M / (2 * dt);
    ValueSet& out = m.Next(flue);
    out.T = Tstack;
    out.P = P - r.draft;
    out.V = 1;
    out.E = E4;
    std::copy_n(duct.x, nc, out.x);
    return 0;
}

std::span<std::uint8_t> CTheat::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CTheat::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size())) return nullptr;
    const TheatRecord& r = records[i];
    if (quantity == "T1") return &r.zone[0].T;
    if (quantity == "T2") return &r.zone[1].T;
    if (quantity == "TM1") return &r.Tm[0];
    if (quantity == "TM2") return &r.Tm[1];
    if (quantity == "TSTACK") return &r.Tstack;
    if (quantity == "P") return &r.P;
    if (quantity == "DRAFT") return &r.draft;
    if (quantity == "QC") return &r.released;
    if (quantity == "DUTY1") return &r.duty[0];
    if (quantity == "DUTY2") return &r.duty[1];
    if (quantity == "FLAME") return &r.flame;
    return nullptr;
}

bool CTheat::RecordValid(const TheatRecord& r) const {
    const int nc = m.basic.NC;
    if (r.reactionCount < 0 || r.reactionCount > TheatRecord::kMaxRows) return false;
    if (r.key < 0 || r.key >= nc) return false;
    if (r.burnerCount < 0 || r.burnerCount > TheatRecord::kMaxBurners) return false;
    for (int k = 0; k < r.reactionCount; ++k)
        if (r.fuel[k] < 0 || r.fuel[k] >= nc) return false;
    for (const ValueSet& zone : r.zone)
        if (!(zone.M > 0) || !(zone.T > 0)) return false;
    return r.volume1 > 0 && r.volume2 > 0 && r.metal1 > 0 && r.metal2 > 0;
}

void CTheat::Transfer(StateStream& s) {
    if (!TransferRecords(s, records)) return;
    for (int i = 1; i <= count; ++i)
        if (!RecordValid(records[i])) s.Fail();
}

} // namespace kestro
