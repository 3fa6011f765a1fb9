#include "engine/exchangers/tdist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"
#include "engine/exchangers/shexc.h" // the heater drivers

namespace kestro {

KESTRO_FAMILY_MAKER(CTdist)

namespace {

constexpr double kGas = physics::kGasConstant; // kJ/(kmol K)
constexpr double kSteel = 0.01 * 7800;         // kg of wall per m2
constexpr double kMetalHeat = 0.46024;         // kJ/(kg K)
constexpr double kAirNitrogen = 0.8, kAirOxygen = 0.2;
constexpr double kLeastGasVolume = 1e-3; // of the vessel volume, when the liquid fills it
constexpr double kLeastPressure = 1e-3, kMostPressure = 1e6; // kPa
constexpr double kLeastT = 150, kMostT = 1000;               // K
constexpr double kDryLevel = 0.001; // m of liquid under which gas passes down a stage
constexpr double kFullStage = 0.01; // share of a vessel that liquid from above leaves to gas
// A full stage pushes back on its streams as a full drum does: its feeds' Pto and its draws' Pfr
// carry up to kFullStagePressure (kPa) more than the stage's pressure, rising over the share
// kFullStageBand of the vessel below the full mark (a step would shut and open the feeds'
// valves every other step).
constexpr double kFullStagePressure = 4000;
constexpr double kFullStageBand = 0.01;
constexpr int kJointRounds = 4; // solves of the pressure system in one step, at most

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

void TridiagonalSolver::Reserve(int n) {
    if (n > capacity()) {
        cPrime_.assign(static_cast<std::size_t>(n) + 1, 0.0);
        dPrime_.assign(static_cast<std::size_t>(n) + 1, 0.0);
    }
}

bool TridiagonalSolver::Solve(int n, const double* a, const double* b, const double* c, double* d) {
    if (n < 1 || n > capacity()) return false;
    double* cp = cPrime_.data();
    double* dp = dPrime_.data();
    if (b[1] == 0) return false;
    cp[1] = n > 1 ? c[1] / b[1] : 0.0;
    dp[1] = d[1] / b[1];
    for (int i = 2; i <= n; ++i) {
        const double pivot = b[i] - a[i] * cp[i - 1];
        if (pivot == 0) return false;
        cp[i] = i < n ? c[i] / pivot : 0.0;
        dp[i] = (d[i] - a[i] * dp[i - 1]) / pivot;
    }
    d[n] = dp[n];
    for (int i = n - 1; i >= 1; --i) d[i] = dp[i] - cp[i] * d[i + 1];
    return true;
}

void CTdist::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                    CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, TdistRecord{});
    stages.clear();
    loaded_ = records;
    loadedStages_.clear();
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CTdist::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(1));
        const int i = DefineUnit(*this, name, defined);
        const CBasic& basic = m.basic;
        nitrogen = basic.FindComponent("N2");
        if (nitrogen == 0) nitrogen = basic.FindComponent("Nitrogen");
        if (nitrogen == 0) ThrowLoadError("TDIST组分中没有氮气!");
        oxygen = basic.FindComponent("O2");
        if (oxygen == 0) oxygen = basic.FindComponent("Oxygen");
        if (oxygen == 0) ThrowLoadError("TDIST组分中没有氧气!!");
        std::fill(std::begin(air_), std::end(air_), 0.0);
        air_[nitrogen - 1] = kAirNitrogen;
        air_[oxygen - 1] = kAirOxygen;
        std::strncpy(records[i].name, name.c_str(), sizeof records[i].name - 1);
        ReadStageFile(i, std::string(line.word(2)));
    });
}

void CTdist::ReadStageFile(int i, const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(m.sys.Resolve(fileName).c_str(), "r"));
    if (!f) ThrowLoadError("无法打开文件%s!", fileName.c_str());
    TokenReader in(f.get(), fileName);
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    TdistRecord r;
    std::memcpy(r.name, records[i].name, sizeof r.name);

    // 1.-3. Name, stage count, heading.
    in.Next();
    if (in.count() >= 2) CopyText(r.name, sizeof r.name, in.word(2));
    const char* column = r.name;
    in.Next();
    ScanShort(in.word(2), r.N);
    if (r.N < 1) ThrowLoadError("TDIST %s的塔节数错误!", column);
    const int N = r.N;
    in.Next();
    std::vector<TdistStage> rows(static_cast<std::size_t>(N));

    // 4. The three stream lists.
    for (int list = 0; list < 3; ++list) {
        while (in.Next() && !in.IsSectionMark()) {
            if (in.count() == 0) continue;
            const std::string stream(in.word(1));
            const int s = m.streams.FindStream(stream);
            if (s == 0) ThrowLoadError("TDIST %s的物流%s名称错误!", column, stream.c_str());
            std::int16_t j = 0;
            if (!ScanShort(in.word(2), j) || j < 1 || j > N)
                ThrowLoadError("TDIST %s的物流%s的塔节号错误!", column, stream.c_str());
            TdistStage& st = rows[j - 1];
            if (st.listCount[list] >= kTdistListLength)
                ThrowLoadError("TDIST %s第%d塔节的物流太多!", column, static_cast<int>(j));
            st.lists[list][st.listCount[list]++] = static_cast<std::int16_t>(s);
        }
    }

    // 5. C1 on the last "$" line, C2 and C3 on the next two; C4 and C5 as quotients.
    ScanDouble(in.word(2), r.C1);
    in.Next();
    ScanDouble(in.word(2), r.C2);
    in.Next();
    ScanDouble(in.word(2), r.C3);
    double quotient[2][2] = {};
    for (auto& pair : quotient)
        for (double& value : pair) {
            in.Next();
            ScanDouble(in.word(2), value);
        }
    for (int k = 0; k < 2; ++k)
        if (!(quotient[k][1] != 0)) ThrowLoadError("TDIST %s的第%d个常数错误!", column, 4 + k);
    // A negative coefficient would run a flow against its cause without end.
    r.C4 = std::max(quotient[0][0] / quotient[0][1], 0.0);
    r.C5 = std::max(quotient[1][0] / quotient[1][1], 0.0);
    r.C2 = std::max(r.C2, 0.0);
    r.C3 = std::max(r.C3, 1e-6);

    // 6., 7. Two headings, then the stage lines.
    in.Next();
    in.Next();
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = rows[j - 1];
        in.Next();
        // Nine values, a label word, then NC fractions from the eleventh word.
        if (in.count() < NC + 10)
            ThrowCaptionedLoadError("error", "The %dth stage of TDIST %s lack data!", j, column);
        // "%lf%lf%lf%lf%lf%s%lf%lf%lf", then the fractions.
        FieldScanner scan(in, 1);
        std::string_view driver;
        (void)(scan.Double(s.A) && scan.Double(s.h) && scan.Double(s.hw) && scan.Double(s.T0) &&
               scan.Double(s.P0) && scan.Word(driver) && scan.Double(s.UA) && scan.Double(s.Th) &&
               scan.Double(s.Uloss));
        s.driver = exchanger::FindDriver(reg, manu, in.word(6));
        FieldScanner fractions(in, 11);
        for (int c = 0; c < NC && fractions.Double(s.x0[c]); ++c) {
        }
        // The stage temperatures stay within their bounds from the start.
        s.T0 = std::clamp(s.T0 + physics::kCelsiusZero, kLeastT, kMostT);
        s.Th += physics::kCelsiusZero;
        s.UA = std::max(s.UA, 0.0);
        s.Uloss = std::max(s.Uloss, 0.0);
        s.A = std::max(s.A, 1e-4);
        s.h = std::max(s.h, 1e-4);

        // The vessel starts full of air.
        s.volume = s.A * s.h;
        s.wallArea = 5.67 * std::cbrt(s.volume * s.volume);
        s.metalMass = s.wallArea * kSteel;
        s.T = s.T0;
        s.P = s.P0;
        s.gasVolume = s.volume;
        s.nGas = s.n = s.gasVolume * s.P / (kGas * s.T);
        s.gasFraction = 1;
        std::copy_n(air_, NC, s.x);
        std::copy_n(air_, NC, s.y);
        std::copy_n(air_, NC, s.z);
        s.EL = basic.H(s.T, s.x, 0);
        s.EV = basic.H(s.T, s.y, 1);
        s.energy = s.nGas * s.EV + s.metalMass * kMetalHeat * s.T;
    }

    // A second definition of the unit replaces its stages.
    TdistRecord& target = records[i];
    if (target.N == N) {
        r.firstStage = target.firstStage;
        std::copy(rows.begin(), rows.end(), stages.begin() + r.firstStage);
    } else {
        r.firstStage = static_cast<std::int32_t>(stages.size());
        stages.insert(stages.end(), rows.begin(), rows.end());
    }
    target = r;
    loaded_ = records;
    loadedStages_ = stages;
    solver_.Reserve(N);
    for (auto* work : {&a_, &b_, &c_, &d_, &conductance_, &direction_, &energyChange_})
        if (work->size() < static_cast<std::size_t>(N) + 1) work->assign(N + 1, 0.0);
}

double CTdist::SplitAt(TdistStage& s, double P) const {
    const CBasic& basic = m.basic;
    s.P = P;
    s.gasFraction = basic.Flash(P, s.T, s.z, s.gasFraction, s.x, s.y);
    s.nGas = s.gasFraction * s.n;
    s.nLiquid = s.n - s.nGas;
    s.liquidVolume = s.nLiquid * basic.vL(s.x);
    s.gasVolume = std::max(s.volume - s.liquidVolume, kLeastGasVolume * s.volume);
    return P * s.gasVolume - s.nGas * kGas * s.T;
}

void CTdist::SplitByVolume(TdistStage& s, double P) const {
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    double K[kMaxComponents];
    basic.Ratios(P, s.T, s.z, K);
    const double vL = basic.vL(s.z);
    const double RT = kGas * s.T;
    double V = s.n > 0 ? P * (s.volume - s.n * vL) / (s.n * (RT - P * vL)) : 1.0;
    V = std::clamp(V, P * kLeastGasVolume * s.volume / std::max(s.n * RT, 1e-300), 1.0);
    for (int c = 0; c < NC; ++c) {
        s.x[c] = s.z[c] / (1 + V * (K[c] - 1));
        s.y[c] = K[c] * s.x[c];
    }
    basic.Normalise(s.x);
    basic.Normalise(s.y);
    s.P = P;
    s.gasFraction = V;
    s.nGas = V * s.n;
    s.nLiquid = s.n - s.nGas;
    s.liquidVolume = s.nLiquid * basic.vL(s.x);
    s.gasVolume = std::max(s.volume - s.liquidVolume, kLeastGasVolume * s.volume);
    s.P = std::max(s.nGas * RT / s.gasVolume, kLeastPressure);
}

void CTdist::Split(TdistStage& s) const {
    const CBasic& basic = m.basic;
    // The pressure at which the flash's gas fills the room the liquid leaves: P Vg = nGas R T.
    // The residual rises with P, so the root is bracketed from the last pressure outwards and
    // then found by regula falsi (Illinois) on ln P.
    const double scale = std::max(s.n * kGas * s.T, 1e-12); // kJ
    double Pa = std::clamp(s.P, kLeastPressure, kMostPressure);
    double ga = SplitAt(s, Pa);
    double Pb = Pa, gb = ga;
    for (double factor = 1.001; std::fabs(gb) > 1e-12 * scale && (gb > 0) == (ga > 0);
         factor *= factor) {
        Pa = Pb;
        ga = gb;
        Pb = std::clamp(ga > 0 ? Pa / factor : Pa * factor, kLeastPressure, kMostPressure);
        gb = SplitAt(s, Pb);
        if (Pb == Pa) break; // at a bound
    }
    double last = gb; // the residual of the split that s holds
    if ((gb > 0) != (ga > 0) && std::fabs(gb) > 1e-12 * scale) {
        double ua = std::log(Pa), ub = std::log(Pb);
        for (int iteration = 0; iteration < 60; ++iteration) {
            const double u = ub - gb * (ub - ua) / (gb - ga);
            const double g = last = SplitAt(s, std::exp(u));
            if (std::fabs(g) <= 1e-12 * scale || std::fabs(u - ub) < 1e-13) break;
            if ((g > 0) == (gb > 0)) {
                ga /= 2;
            } else {
                ua = ub;
                ga = gb;
            }
            ub = u;
            gb = g;
        }
    }
    // A mixture close to one pure component boils at one pressure, where the flash jumps from
    // all liquid to all vapour: there the gas takes just the room the liquid leaves.
    if (std::fabs(last) > 1e-9 * scale) SplitByVolume(s, s.P);
    const double vL = basic.vL(s.x);
    s.level = s.liquidVolume / s.A;
    s.head = vL > 0 ? basic.Mw(s.x) / vL * physics::kGravityKpa * s.level : 0.0;
    s.EL = basic.H(s.T, s.x, 0);
    s.EV = basic.H(s.T, s.y, 1);
}

int CTdist::StepUnit(int i) {
    const TdistRecord& rec = records[i];
    const int N = rec.N;
    if (N < 1 || solver_.capacity() < N) return 0; // not defined
    TdistRecord& r = records[i];
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const double dt = m.clock.stepHours;
    TdistStage* const st = stages.data() + r.firstStage; // st[j - 1] is stage j
    const auto S = [st](int j) -> TdistStage& { return st[j - 1]; };
    const auto flowOf = [&](int s) { return std::max(m.streams[s].F, 0.0); };

    // 1. Overflow to the stage below; a stage filled past the full mark (by its feeds) passes
    // what lies above the mark down as well, as far as the stage below has room (below).
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        const double h = s.liquidVolume / s.A - s.hw;
        s.overflow = j < N && h > 0 ? rec.C4 * h * std::sqrt(h) : 0.0;
        const double excess = s.liquidVolume - (1 - kFullStage) * s.volume; // m3
        if (j < N && excess > 0) {
            const double vL = basic.vL(s.x);
            if (vL > 0) s.overflow += excess / (vL * dt);
        }
        if (s.overflow * dt > s.nLiquid) s.overflow = s.nLiquid / (3 * dt);
    }

    // 2. All stage pressures at once. A joint carries gas up where the pressure below can lift
    // the pool above, and down in proportion to how dry the upper stage is; the joints that
    // carry gas are found with the pressures (the system is solved again while a joint's
    // direction disagrees with the pressures it gave, at most kJointRounds times).
    double* const a = a_.data();
    double* const b = b_.data();
    double* const c = c_.data();
    double* const d = d_.data();
    double* const g = conductance_.data(); // g[j]: joint of stage j and stage j + 1 below it
    double* const up = direction_.data();  // +1 up, -1 down, 0 closed
    const auto density = [&](const TdistStage& s) {
        return basic.Mw(s.y) * s.P / (kGas * s.T); // kg/m3
    };
    const auto dryness = [&](const TdistStage& s) {
        return std::clamp(1 - s.level / kDryLevel, 0.0, 1.0);
    };
    const auto join = [&](int j, double dp) {
        const TdistStage& above = S(j);
        const TdistStage& below = S(j + 1);
        g[j] = 0;
        up[j] = 0;
        if (dp >= 0) {
            const double rho = density(below);
            if (rho > 0) g[j] = rec.C5 / std::sqrt(rho * std::max(dp, rec.C3)), up[j] = 1;
        } else if (const double w = dryness(above); w > 0) {
            const double rho = density(above);
            if (rho > 0) g[j] = w * rec.C5 / std::sqrt(rho * std::max(-dp, rec.C3)), up[j] = -1;
        }
    };
    for (int j = 1; j < N; ++j) join(j, S(j + 1).P - S(j).P - S(j).head);
    g[0] = g[N] = 0;
    bool solved = false;
    for (int round = 0; round < kJointRounds; ++round) {
        for (int j = 1; j <= N; ++j) {
            const TdistStage& s = S(j);
            double gasIn = 0, gasOut = 0;
            for (int k = 0; k < s.listCount[0]; ++k)
                gasIn += flowOf(s.lists[0][k]) * std::clamp(m.Current(s.lists[0][k]).V, 0.0, 1.0);
            for (int k = 0; k < s.listCount[2]; ++k) gasOut += flowOf(s.lists[2][k]);
            a[j] = -dt * g[j - 1];
            c[j] = -dt * g[j];
            b[j] = s.gasVolume / (kGas * s.T) + dt * (g[j - 1] + g[j]);
            d[j] = s.nGas + dt * (gasIn - gasOut) - dt * g[j] * s.head;
            if (j > 1) d[j] += dt * g[j - 1] * S(j - 1).head;
            if (j == 1) {
                b[j] += dt * rec.C2;
                d[j] += dt * rec.C2 * rec.C1;
            }
        }
        solved = solver_.Solve(N, a, b, c, d);
        if (!solved) break;
        bool agreed = true;
        for (int j = 1; j < N; ++j) {
            const double dp = d[j + 1] - d[j] - S(j).head;
            const double wanted = dp > 0 ? 1 : dp < 0 && dryness(S(j)) > 0 ? -1 : 0;
            if (wanted != up[j] && !(wanted == 0 && up[j] == 0)) {
                join(j, dp);
                agreed = false;
            }
        }
        if (agreed) break;
    }

    // 3. Gas flows from the solved pressures, and weeping liquid where the gas cannot lift it.
    for (int j = 1; j <= N; ++j) S(j).gasUp = 0;
    for (int j = 1; j < N; ++j) {
        TdistStage& above = S(j);
        const double dp = solved ? d[j + 1] - d[j] - above.head : 0.0;
        // A joint whose direction still disagrees carries nothing.
        if (up[j] > 0) above.gasUp = std::max(g[j] * dp, 0.0);
        if (up[j] < 0) above.gasUp = std::min(g[j] * dp, 0.0); // down into the stage below
        if (dp < 0) {
            const double rho = density(S(j + 1));
            // C5 sqrt(-dp / rho), linear below C3 so that a stack comes to rest smoothly.
            if (rho > 0) above.overflow += rec.C5 * -dp / std::sqrt(rho * std::max(-dp, rec.C3));
        }
    }
    r.vent = solved ? rec.C2 * (d[1] - rec.C1) : 0.0;
    // What leaves a phase of a stage in one step stays within it: a flow between stages (or
    // the vent) that would take more, with the draws, is cut to a third of what is left.
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        double liquidDraws = 0, gasDraws = 0;
        for (int k = 0; k < s.listCount[1]; ++k) liquidDraws += flowOf(s.lists[1][k]);
        for (int k = 0; k < s.listCount[2]; ++k) gasDraws += flowOf(s.lists[2][k]);
        if ((s.overflow + liquidDraws) * dt > s.nLiquid)
            s.overflow = std::max(s.nLiquid / dt - liquidDraws, 0.0) / 3;
        // A full stage below takes no more liquid than it has room for: the pool backs up.
        if (j < N && s.overflow > 0) {
            const TdistStage& below = S(j + 1);
            const double vL = basic.vL(s.x);
            const double room = (1 - kFullStage) * below.volume - below.liquidVolume; // m3
            if (vL > 0 && s.overflow * dt * vL > room) s.overflow = std::max(room, 0.0) / (vL * dt);
        }
        double& up = j == 1 ? r.vent : S(j - 1).gasUp;
        double* const down = j < N && s.gasUp < 0 ? &s.gasUp : nullptr;
        const double out = std::max(up, 0.0) + (down ? -*down : 0.0);
        if ((out + gasDraws) * dt > s.nGas && out > 0) {
            const double f = std::max(s.nGas / dt - gasDraws, 0.0) / (3 * out);
            if (up > 0) up *= f;
            if (down) *down *= f;
        }
    }

    // 4., 5. Balances of every stage's mixture and energy from the states at the step's start:
    // the changes first, so that every flow leaves one stage as it enters the next.
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        s.duty = s.UA * exchanger::Drive(reg, manu, s.driver) * (s.Th - s.T);
    }
    // While the flows move, z holds the amounts of the components (kmol) and e the energy
    // change of the step (kJ).
    double* const e = energyChange_.data();
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        e[j] = dt * (s.duty - s.Uloss * s.wallArea * (s.T - m.sys.referenceT));
        for (int k = 0; k < NC; ++k) s.z[k] *= s.n;
    }
    const auto move = [&](TdistStage* from, TdistStage* to, int toIndex, int fromIndex, double F,
                          const double* comp, double E) {
        const double amount = F * dt;
        if (from != nullptr) {
            for (int k = 0; k < NC; ++k) from->z[k] -= amount * comp[k];
            e[fromIndex] -= amount * E;
        }
        if (to != nullptr) {
            for (int k = 0; k < NC; ++k) to->z[k] += amount * comp[k];
            e[toIndex] += amount * E;
        }
    };
    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        for (int k = 0; k < s.listCount[0]; ++k) {
            const ValueSet& v = m.Current(s.lists[0][k]);
            move(nullptr, &s, j, 0, flowOf(s.lists[0][k]), v.x, v.E);
        }
        for (int k = 0; k < s.listCount[1]; ++k)
            move(&s, nullptr, 0, j, flowOf(s.lists[1][k]), s.x, s.EL);
        for (int k = 0; k < s.listCount[2]; ++k)
            move(&s, nullptr, 0, j, flowOf(s.lists[2][k]), s.y, s.EV);
        if (j < N) {
            move(&s, &S(j + 1), j + 1, j, s.overflow, s.x, s.EL);
            if (s.gasUp >= 0)
                move(&S(j + 1), &s, j, j + 1, s.gasUp, S(j + 1).y, S(j + 1).EV);
            else
                move(&s, &S(j + 1), j + 1, j, -s.gasUp, s.y, s.EV);
        }
    }
    if (r.vent > 0)
        move(&S(1), nullptr, 0, 1, r.vent, S(1).y, S(1).EV);
    else
        move(nullptr, &S(1), 1, 0, -r.vent, air_, basic.H(m.sys.referenceT, air_, 1));

    for (int j = 1; j <= N; ++j) {
        TdistStage& s = S(j);
        for (int k = 0; k < NC; ++k) s.z[k] = std::max(s.z[k], 0.0);
        double n = 0;
        for (int k = 0; k < NC; ++k) n += s.z[k];
        s.n = n;
        if (n > 0)
            for (int k = 0; k < NC; ++k) s.z[k] /= n;
        basic.Normalise(s.z);
        s.energy += e[j];

        // The temperature follows the energy: Newton, then secant steps on the split, within
        // 150..1000 K; what is left stays in the energy for the next step.
        const double metal = s.metalMass * kMetalHeat;
        const double lowest = kLeastT, highest = kMostT;
        const auto content = [&] { return s.nLiquid * s.EL + s.nGas * s.EV + metal * s.T; };
        Split(s);
        double Tprev = s.T, Eprev = content();
        const double capacity =
            s.nLiquid * basic.Cp(s.x, 0) + s.nGas * basic.Cp(s.y, 1) + metal; // kJ/K
        double dT = capacity > 0 ? (s.energy - Eprev) / capacity : 0.0;
        for (int iteration = 0; iteration < 8; ++iteration) {
            if (!std::isfinite(dT)) break;
            const double T = std::clamp(Tprev + dT, lowest, highest);
            if (T == Tprev) break;
            s.T = T;
            Split(s);
            const double E = content();
            if (std::fabs(s.energy - E) <= 1e-9 * (std::fabs(s.energy) + 1)) break;
            const double slope = (E - Eprev) / (T - Tprev);
            if (!(slope > 0)) break;
            dT = (s.energy - E) / slope;
            Tprev = T;
            Eprev = E;
        }
    }

    // 6. Outlets; a full stage pushes back on its feeds and drives its draws.
    for (int j = 1; j <= N; ++j) {
        const TdistStage& s = S(j);
        const double push = FullStagePush(s);
        for (int k = 0; k < s.listCount[0]; ++k) m.streams[s.lists[0][k]].Pto = s.P + push;
        for (int list = 1; list <= 2; ++list)
            for (int k = 0; k < s.listCount[list]; ++k) {
                const int stream = s.lists[list][k];
                const bool liquid = list == 1;
                StreamRecord& out = m.streams[stream];
                ValueSet& v = m.Next(stream);
                v.P = liquid ? s.P + s.head : s.P;
                out.Pfr = v.P + push;
                v.T = s.T;
                v.V = liquid ? 0.0 : 1.0;
                v.E = liquid ? s.EL : s.EV;
                std::copy_n(liquid ? s.x : s.y, NC, v.x);
                out.Fmax = (liquid ? s.nLiquid : s.nGas) / (3 * dt);
            }
    }
    return 0;
}

double CTdist::FullStagePush(const TdistStage& s) {
    if (!(s.volume > 0)) return 0;
    const double fill = s.liquidVolume / s.volume;
    const double from = 1 - kFullStage - kFullStageBand;
    return kFullStagePressure * std::clamp((fill - from) / kFullStageBand, 0.0, 1.0);
}

double CTdist::ComponentHeld(int i, int c) const {
    double held = 0;
    for (int j = 1; j <= records[i].N; ++j) held += stage(i, j).n * stage(i, j).z[c];
    return held;
}

std::span<std::uint8_t> CTdist::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CTdist::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size()) || records[i].N < 1)
        return nullptr;
    struct Name {
        std::string_view prefix;
        double TdistStage::*field;
    };
    static constexpr Name kNames[] = {{"LEVEL", &TdistStage::level},
                                      {"GAS", &TdistStage::nGas},
                                      {"DUTY", &TdistStage::duty},
                                      {"P", &TdistStage::P},
                                      {"T", &TdistStage::T}};
    for (const Name& name : kNames) {
        if (!quantity.starts_with(name.prefix)) continue;
        const std::string_view digits = quantity.substr(name.prefix.size());
        int j = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), j);
        if (error != std::errc() || end != digits.data() + digits.size() || j < 1 ||
            j > records[i].N)
            return nullptr;
        return &(stage(i, j).*name.field);
    }
    return nullptr;
}

void CTdist::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int64_t>(stages.size()));
    const bool restored = TransferRecords(s, records);
    if (s.ok() && !stages.empty()) s.Records(stages, 0, stages.size() - 1);
    if (!restored || !s.ok()) return;
    // The layout comes from the model's files: an image must not move a stage or a stream.
    if (loaded_.size() != records.size() || loadedStages_.size() != stages.size()) {
        s.Fail();
        return;
    }
    for (int i = 1; i <= count; ++i)
        if (records[i].N != loaded_[i].N || records[i].firstStage != loaded_[i].firstStage)
            s.Fail();
    for (std::size_t k = 0; k < stages.size(); ++k) {
        const TdistStage& a = stages[k];
        const TdistStage& b = loadedStages_[k];
        if (std::memcmp(a.listCount, b.listCount, sizeof a.listCount) != 0 ||
            std::memcmp(a.lists, b.lists, sizeof a.lists) != 0 || a.driver != b.driver ||
            a.volume != b.volume || a.A != b.A)
            s.Fail();
    }
}

} // namespace kestro
