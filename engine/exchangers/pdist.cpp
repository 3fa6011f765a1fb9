#include "engine/exchangers/pdist.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/family_kit.h"
#include "engine/core/load_error.h"

namespace kestro {

KESTRO_FAMILY_MAKER(CPlatdist)

namespace {

constexpr double kGas = physics::kGasConstant; // kJ/(kmol K)
constexpr double kTopMetal = 0.02 * 7800;      // kg of steel per m2 of tray area over the top space
constexpr double kMetalHeat = 0.46024;         // kJ/(kg K)
constexpr double kLightK = 6;                  // components above this K follow their vapour
constexpr double kLightTurnover = 0.5;         // ... where a step turns over this much of them
constexpr int kMaxFeeds = 8, kMaxLiquidDraws = 4, kMaxVapourDraws = 2;

// A table addressed from 1.
template <class T> struct OneBased {
    T* first;
    T& operator[](int j) const { return first[j - 1]; }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

namespace pdist {

double NextLiquidFraction(double x, double& y, const ComponentFlows& flows, double M, double L,
                          double Ld, double V, double Vd, double dt) {
    const double K = y / (x + 1e-128);
    // The tray's own balance, unless the component is so light that at this step its vapour
    // would carry off more than half of what the tray holds of it before the next bubble point
    // (the explicit step would swing): a dilute component with K above 6, such as methanol in
    // the sump of a methanol-water column, keeps its balance; the quasi-steady split below holds
    // only at the steady state and would make or lose it in every transient.
    const double turnover = dt * (flows.inTotal + (K - 1) * (V + Vd)) / M; // of the holdup
    if (K <= kLightK || (M > 0 && turnover <= kLightTurnover)) {
        const double holdup = M > 0 ? M : 1.0;
        const double change = flows.in - flows.inTotal * x - (y - x) * (V + Vd);
        return std::max(x + dt * change / holdup, 0.0);
    }
    double D = V + Vd + (L + Ld) / K;
    if (!(D > 1e-16)) D = 1;
    const double yStar = std::clamp(flows.in / D, 0.0, y + 0.125);
    y = (y + yStar) / 2;
    return y / K;
}

} // namespace pdist

void CPlatdist::Attach(const std::vector<TopologyUnit>& topology, const std::int16_t* unitIndex,
                       CReg* regulators, CManu* manuals, CGaug* gauges) {
    records.assign(count + 1, PdistRecord{});
    trays.clear();
    loaded_ = records;
    loadedTrays_.clear();
    CUnit::Attach(topology, unitIndex, regulators, manuals, gauges);
}

void CPlatdist::ReadParameters(TokenReader& in, std::uint8_t* defined) {
    ForEachSectionLine(in, [&](TokenReader& line) {
        const std::string name(line.word(1));
        if (line.count() < 2) ThrowLoadError("PDIST %s 缺少设备参数!", name.c_str());
        const int i = DefineUnit(*this, name, defined);
        ReadColumnFile(i, name, std::string(line.word(2)));
    });
}

void CPlatdist::ReadColumnFile(int i, const std::string& unitName, const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(m.sys.Resolve(fileName).c_str(), "r"));
    if (!f) ThrowCaptionedLoadError("Error", "\nCan not open %s", fileName.c_str());
    TokenReader in(f.get(), fileName);
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    PdistRecord r;
    const UnitRecord& u = units[i];

    // Topology positions 1 to 4 carry the column's own streams; 5 and 6 are optional.
    const bool inflow[6] = {true, false, true, false, true, false};
    for (int p = 0; p < std::min<int>(u.streamCount, 6); ++p) {
        const int s = u.streams[p];
        if (s != 0 && (s > 0) == inflow[p]) r.stream[p] = static_cast<std::int16_t>(s > 0 ? s : -s);
    }
    if (r.stream[0] == 0 || r.stream[1] == 0 || r.stream[2] == 0 || r.stream[3] == 0)
        ThrowLoadError("塔%s的物流顺序错误!", unitName.c_str());

    // 1. The column name, then the numbers of the header.
    in.Next();
    if (in.count() < 2) ThrowLoadError("PDIST 名字是%s?", unitName.c_str());
    CopyText(r.name, sizeof r.name, in.word(2));
    const char* column = r.name;
    in.Next();
    ScanShort(in.word(2), r.N);
    if (r.N < 3) ThrowLoadError("塔%s的塔板数对吗?", column);
    struct HeaderNumber {
        double* value;
        double least;
        const char* message;
    };
    const HeaderNumber numbers[] = {{&r.H, 3, "塔%s的高度对吗?"},
                                    {&r.A, 0.1, "塔%s的塔板面积对吗?"},
                                    {&r.hw, 0.0001, "塔%s的堰高对吗?"},
                                    {&r.lw, 0.1, "塔%s的堰长对吗?"}};
    for (const HeaderNumber& number : numbers) {
        in.Next();
        ScanDouble(in.word(2), *number.value);
        if (!(*number.value >= number.least)) ThrowLoadError(number.message, column);
    }
    in.Next(); // heading
    const int N = r.N;
    std::vector<PdistTray> rows(static_cast<std::size_t>(N));

    // Feeds 1 and 2 are the reflux and the feed of tray N from the topology.
    r.feedCount = 2;
    r.feedTray[0] = 1;
    r.feedStream[0] = r.stream[0];
    r.feedTray[1] = r.N;
    r.feedStream[1] = r.stream[2];
    rows[0].feed = r.stream[0];
    rows[N - 1].feed = r.stream[2];

    // 8. Side feeds until a "$" line.
    while (in.Next() && !in.IsSectionMark()) {
        if (r.feedCount >= kMaxFeeds) ThrowLoadError("塔%s的进料太多!", column);
        std::int16_t tray = 0;
        if (in.count() < 2 || !ScanShort(in.word(2), tray))
            ThrowLoadError("塔%s的侧线进料对吗?", column);
        // A tray takes one feed stream: a second would hide the first.
        if (tray < 2 || tray >= N || rows[tray - 1].feed != 0)
            ThrowLoadError("塔%s的侧线进料位置对吗?", column);
        const int s = m.streams.FindStream(in.word(1));
        if (s == 0) ThrowLoadError("塔%s的侧线进料名称错误!", column);
        r.feedTray[r.feedCount] = tray;
        r.feedStream[r.feedCount] = static_cast<std::int16_t>(s);
        ++r.feedCount;
        rows[tray - 1].feed = static_cast<std::int16_t>(s);
    }

    // 9. Side draws until a "$" line.
    while (in.Next() && !in.IsSectionMark()) {
        std::int16_t tray = 0;
        if (in.count() < 3 || !ScanShort(in.word(2), tray))
            ThrowLoadError("塔%s的侧线出料对吗?", column);
        const char phase = in.word(3).front();
        const bool liquid = phase == 'L' || phase == 'l' || phase == '0';
        // One draw of each phase per tray: the tray keeps one draw rate of each.
        if (tray < 2 || tray >= N ||
            (liquid ? rows[tray - 1].liquidDraw : rows[tray - 1].vapourDraw) != 0)
            ThrowLoadError("塔%s的侧线出料位置对吗?", column);
        const int s = m.streams.FindStream(in.word(1));
        if (s == 0) ThrowLoadError("塔%s的侧线出料名称错误!", column);
        if (liquid) {
            if (r.liquidDrawCount >= kMaxLiquidDraws)
                ThrowLoadError("塔%s的液相侧线出料过多!", column);
            r.liquidDraw[r.liquidDrawCount][0] = tray;
            r.liquidDraw[r.liquidDrawCount][1] = static_cast<std::int16_t>(s);
            ++r.liquidDrawCount;
            rows[tray - 1].liquidDraw = static_cast<std::int16_t>(s);
            rows[tray - 1].Ld = m.streams[s].F;
        } else {
            if (r.vapourDrawCount >= kMaxVapourDraws)
                ThrowLoadError("塔%s的气相侧线出料过多!", column);
            r.vapourDraw[r.vapourDrawCount][0] = tray;
            r.vapourDraw[r.vapourDrawCount][1] = static_cast<std::int16_t>(s);
            ++r.vapourDrawCount;
            rows[tray - 1].vapourDraw = static_cast<std::int16_t>(s);
            rows[tray - 1].Vd = m.streams[s].F;
        }
    }
    // A side stream is no further gas stream of the top space.
    for (int p = 4; p < 6; ++p)
        for (const PdistTray& row : rows)
            if (r.stream[p] != 0 && (row.feed == r.stream[p] || row.liquidDraw == r.stream[p] ||
                                     row.vapourDraw == r.stream[p]))
                r.stream[p] = 0;

    // 10. The "$" line carries K_top; a heading follows.
    ScanDouble(in.word(2), r.Ktop);
    in.Next();

    // 11. The trays, top first, each put at its bubble point.
    for (int j = 1; j <= N; ++j) {
        PdistTray& t = rows[j - 1];
        in.Next();
        FieldScanner scan(in, 1);
        bool complete = scan.Double(t.M) && scan.Double(t.T) && scan.Double(t.P) &&
                        scan.Double(t.L) && scan.Double(t.V);
        for (int c = 0; complete && c < NC; ++c) complete = scan.Double(t.x[c]);
        if (!complete) ThrowLoadError("塔%s的第%d块塔板数据不全!", column, j);
        t.T += physics::kCelsiusZero;
        basic.Normalise(t.x);
        const double bubble = basic.BubbleDew(t.P, t.x, t.T, t.y, 0);
        basic.Normalise(t.y);
        // An empty tray (a column standing cold) keeps the temperature of its line: the step
        // puts a tray at its bubble point only once it holds liquid.
        if (t.M > 0) t.T = bubble;
        t.EL = basic.H(t.T, t.x, 0);
        t.EV = basic.H(t.T, t.y, 1);
    }

    r.Vtop = r.A * r.H;
    r.nTop = r.Vtop * rows[0].P / (kGas * m.Current(r.stream[3]).T);
    r.v1 = basic.vL(m.Current(r.stream[0]).x);
    r.v2 = basic.vL(m.Current(r.stream[3]).x);
    r.level = r.v2 * rows[N - 1].M / r.A;
    r.Ttop = m.Current(r.stream[3]).T;

    // A second definition of the unit replaces its trays.
    PdistRecord& target = records[i];
    if (target.N == N) {
        r.firstTray = target.firstTray;
        std::copy(rows.begin(), rows.end(), trays.begin() + r.firstTray);
    } else {
        r.firstTray = static_cast<std::int32_t>(trays.size());
        trays.insert(trays.end(), rows.begin(), rows.end());
    }
    target = r;
    if (kept_.size() < rows.size()) kept_.resize(rows.size());
    loaded_ = records;
    loadedTrays_ = trays;
}

int CPlatdist::StepUnit(int i) {
    PdistRecord& r = records[i];
    if (r.N < 3 || kept_.size() < static_cast<std::size_t>(r.N)) return 0; // not defined
    const CBasic& basic = m.basic;
    const int NC = basic.NC;
    const int N = r.N;
    const double dt = m.clock.stepHours;
    const OneBased<PdistTray> t{trays.data() + r.firstTray}; // t[1..N]
    const auto flowOf = [&](int s) { return s != 0 ? m.streams[s].F : 0.0; };

    // 1. Side draws.
    for (int j = 2; j < N; ++j) {
        t[j].Ld = flowOf(t[j].liquidDraw);
        t[j].Vd = flowOf(t[j].vapourDraw);
    }

    // 2. Top space: the gas amount takes the net gas flow; the pressure follows it (ideal gas at
    // the top space's own temperature, not at tray 1's bubble point: the cold nitrogen of a
    // column standing empty does not expand when the first liquid puts tray 1 at its bubble
    // point), moving at most 1 % a step, so that a surge lags in the pressure, never in the
    // amount.
    const double F4 = flowOf(r.stream[3]), F5 = flowOf(r.stream[4]), F6 = flowOf(r.stream[5]);
    const double gasIn = t[1].V + F5 - F4 - F6; // kmol/h
    r.nTop = std::max(r.nTop + gasIn * dt, 0.0);
    const double target = r.nTop * kGas * m.Current(r.stream[3]).T / r.Vtop;
    t[1].P += std::clamp(target - t[1].P, -0.01 * t[1].P, 0.01 * t[1].P);

    // 3. Tray pressures from the clear-liquid heads (10 kPa per m).
    for (int j = 1; j < N; ++j) t[j + 1].P = t[j].P + 10 * t[j].M * r.v1 / r.A;

    // 4. Top space composition u, held in the overhead stream.
    ValueSet& overhead = m.Next(r.stream[3]);
    const ValueSet& overheadNow = m.Current(r.stream[3]);
    const double* x5 = r.stream[4] != 0 ? m.Current(r.stream[4]).x : overheadNow.x;
    for (int c = 0; c < NC; ++c) {
        const double u = overheadNow.x[c];
        double next = u + ((x5[c] - u) * F5 + (t[1].y[c] - u) * t[1].V) * dt / (r.nTop + 1e-16);
        if (next < 0) next = 0.01 * u;
        overhead.x[c] = next;
    }
    basic.Normalise(overhead.x);

    // 5. Top space temperature, with the metal of the top.
    const double Ttop = overheadNow.T;
    const double T5 = r.stream[4] != 0 ? m.Current(r.stream[4]).T : Ttop;
    double dT =
        (basic.Cp(t[1].y, 1) * t[1].V * (t[1].T - Ttop) + basic.Cp(x5, 1) * F5 * (T5 - Ttop)) * dt /
        (r.A * kTopMetal * kMetalHeat + r.nTop * basic.Cp(overhead.x, 1));
    if (!std::isfinite(dT)) dT = 0;
    const double TtopNext = std::max(Ttop + std::clamp(dT, -2.0, 2.0), 10.0);

    // 6. Trays from the top down. The liquid from above enters as it left the tray above: its
    // flow and composition at the start of the step.
    double aboveL = 0;
    for (int j = 1; j <= N; ++j) {
        PdistTray& tj = t[j];
        const int feed = tj.feed;
        const double F = flowOf(feed);
        const double* z = feed != 0 ? m.Current(feed).x : tj.x;
        const double Vin = j < N ? t[j + 1].V : 0.0;
        const double* yIn = j < N ? t[j + 1].y : tj.y;

        // The bottom liquid leaves as its outlet carries it in this step.
        if (j == N) tj.L = flowOf(r.stream[1]);
        tj.M = std::max(tj.M + dt * (F + aboveL + Vin - (tj.L + tj.Ld) - (tj.V + tj.Vd)), 0.0);
        std::copy_n(tj.x, NC, keptX_);
        for (int c = 0; c < NC; ++c) {
            pdist::ComponentFlows flows;
            flows.in = aboveL * aboveX_[c] + F * z[c] + Vin * yIn[c];
            flows.inTotal = aboveL + F + Vin;
            tj.x[c] = pdist::NextLiquidFraction(tj.x[c], tj.y[c], flows, tj.M, tj.L, tj.Ld, tj.V,
                                                tj.Vd, dt);
        }
        basic.Normalise(tj.x);

        const double keptL = tj.L;
        if (j < N) {
            const double vL = basic.vL(tj.x);
            double how = vL * tj.M / r.A - (r.hw + 0.002);
            if (feed != 0) how -= 0.1;
            if (tj.liquidDraw != 0) how -= 0.1;
            how = std::max(how, 0.0);
            const double L = vL > 0 ? 7016.2422 * r.lw * how * std::sqrt(how) / vL : 0.0;
            tj.L = std::min(L, 0.125 * tj.M / dt + 0.75 * aboveL);
        }
        aboveL = keptL;
        std::copy_n(keptX_, NC, aboveX_);
    }

    // 7. Equilibrium at the bubble point, keeping the state before it for step 8.
    const OneBased<Kept> kept{kept_.data()}; // kept[1..N]
    for (int j = 1; j <= N; ++j) {
        PdistTray& tj = t[j];
        kept[j] = {tj.T, tj.EL, tj.EV};
        if (!(tj.M > 0)) continue;
        tj.T = basic.BubbleDew(tj.P, tj.x, tj.T, tj.y, 0);
        basic.Normalise(tj.y);
        tj.EL = basic.H(tj.T, tj.x, 0);
        tj.EV = basic.H(tj.T, tj.y, 1);
    }

    // 8. Vapour flows from the bottom up, each from its tray's energy balance, kJ/h.
    double belowBefore = 0; // V of the tray below before this update, kmol/h
    for (int j = N; j >= 1; --j) {
        PdistTray& tj = t[j];
        tj.Q = 5 * (m.sys.referenceT - tj.T);
        const double F = flowOf(tj.feed);
        const double EF = tj.feed != 0 ? m.Current(tj.feed).E : tj.EL;
        const double Labove = j > 1 ? t[j - 1].L : 0.0;
        const double ELabove = j > 1 ? t[j - 1].EL : tj.EL;
        const double Vbelow = j < N ? t[j + 1].V : 0.0;
        const double EVbelow = j < N ? t[j + 1].EV : tj.EL;
        double latent = tj.EV - tj.EL;
        if (!(std::fabs(latent) > 1e-8)) latent = 1e-8;
        double Vstar = (tj.Q + (EF - tj.EL) * F - tj.M * (tj.EL - kept[j].EL) * 0.001 / dt +
                        belowBefore * (EVbelow - tj.EL) + (ELabove - tj.EL) * Labove) /
                           latent -
                       tj.Vd;
        if (!std::isfinite(Vstar)) Vstar = 0;
        const double Vmax = Vbelow + Labove + F + tj.M * 0.05 / dt;
        const double Vbefore = tj.V;
        if (Vstar > Vmax) {
            tj.V = Vmax;
        } else if (Vstar < 0 && tj.Vd + Vstar > 0) {
            tj.V = (tj.Vd + Vstar) / 2;
        } else if (Vstar < 0) {
            if (j > 1) tj.V = 0;
            tj.T = (tj.T + kept[j].T) / 2;
            tj.EL = (tj.EL + kept[j].EL) / 2;
            tj.EV = (tj.EV + kept[j].EV) / 2;
        } else {
            tj.V = 0.75 * Vstar + 0.25 * Vbefore;
        }
        belowBefore = Vbefore;
    }

    // 9. Outlets. The bottom liquid leaves under the head of tray N's liquid.
    const PdistTray& bottom = t[N];
    StreamRecord& bottomStream = m.streams[r.stream[1]];
    ValueSet& b = m.Next(r.stream[1]);
    bottomStream.Fmax = 0.125 * bottom.M / dt;
    b.P = bottomStream.Pfr = bottom.P + basic.Mw(bottom.x) * bottom.M * physics::kGravityKpa / r.A;
    b.T = bottom.T;
    b.V = 0;
    b.E = bottom.EL;
    std::copy_n(bottom.x, NC, b.x);
    r.level = r.v2 * bottom.M / r.A;
    r.Ttop = TtopNext;

    // The reflux enters at the top tray's pressure, the reboiler return at the bottom tray's.
    m.streams[r.stream[0]].Pto = t[1].P;
    m.streams[r.stream[2]].Pto = t[N].P;
    if (r.stream[4] != 0) m.streams[r.stream[4]].Pto = t[1].P;
    const double Etop = basic.H(TtopNext, overhead.x, 1);
    for (const int s : {static_cast<int>(r.stream[3]), static_cast<int>(r.stream[5])}) {
        if (s == 0) continue;
        StreamRecord& gas = m.streams[s];
        ValueSet& g = m.Next(s);
        gas.Fmax = std::max(t[1].V, 0.0) + 0.05 * r.nTop / dt;
        g.P = gas.Pfr = t[1].P;
        g.T = TtopNext;
        g.V = 1;
        g.E = Etop;
        if (s != r.stream[3]) std::copy_n(overhead.x, NC, g.x);
    }
    for (int d = 0; d < r.liquidDrawCount; ++d) {
        const PdistTray& tj = t[r.liquidDraw[d][0]];
        StreamRecord& draw = m.streams[r.liquidDraw[d][1]];
        ValueSet& v = m.Next(r.liquidDraw[d][1]);
        v.P = draw.Pfr = tj.P;
        v.T = tj.T;
        v.V = 0;
        v.E = tj.EL;
        std::copy_n(tj.x, NC, v.x);
        draw.Fmax = 2.5 * tj.L;
    }
    for (int d = 0; d < r.vapourDrawCount; ++d) {
        const PdistTray& tj = t[r.vapourDraw[d][0]];
        StreamRecord& draw = m.streams[r.vapourDraw[d][1]];
        ValueSet& v = m.Next(r.vapourDraw[d][1]);
        v.P = draw.Pfr = tj.P;
        v.T = tj.T;
        v.V = 1;
        v.E = tj.EV;
        std::copy_n(tj.y, NC, v.x);
        draw.Fmax = 0.5 * tj.V;
    }
    for (int f = 2; f < r.feedCount; ++f) m.streams[r.feedStream[f]].Pto = t[r.feedTray[f]].P;
    return 0;
}

double CPlatdist::ComponentHeld(int i, int c) const {
    const PdistRecord& r = records[i];
    if (r.N < 3) return 0;
    double held = r.nTop * m.Current(r.stream[3]).x[c];
    for (int j = 1; j <= r.N; ++j) held += tray(i, j).M * tray(i, j).x[c];
    return held;
}

std::span<std::uint8_t> CPlatdist::ParameterRecord(int i) {
    return RecordBytes(records, i);
}

const double* CPlatdist::UnitQuantity(int i, std::string_view quantity) const {
    if (i < 1 || i > count || i >= static_cast<int>(records.size()) || records[i].N < 3)
        return nullptr;
    const PdistRecord& r = records[i];
    if (quantity == "P") return &tray(i, 1).P;
    if (quantity == "LEVEL") return &r.level;
    if (quantity == "TTOP") return &r.Ttop;
    if (quantity.size() < 2) return nullptr;
    int j = 0;
    const std::string_view digits = quantity.substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), j);
    if (error != std::errc() || end != digits.data() + digits.size() || j < 1 || j > r.N)
        return nullptr;
    const PdistTray& t = tray(i, j);
    switch (quantity.front()) {
    case 'T':
        return &t.T;
    case 'P':
        return &t.P;
    case 'M':
        return &t.M;
    case 'L':
        return &t.L;
    case 'V':
        return &t.V;
    default:
        return nullptr;
    }
}

void CPlatdist::Transfer(StateStream& s) {
    s.Expect(static_cast<std::int64_t>(trays.size()));
    const bool restored = TransferRecords(s, records);
    if (s.ok() && !trays.empty()) s.Records(trays, 0, trays.size() - 1);
    if (!restored || !s.ok()) return;
    // The layout comes from the model's files: an image must not move a tray or a stream.
    if (loaded_.size() != records.size() || loadedTrays_.size() != trays.size()) {
        s.Fail();
        return;
    }
    for (int i = 1; i <= count; ++i) {
        const PdistRecord& a = records[i];
        const PdistRecord& b = loaded_[i];
        if (a.N != b.N || a.firstTray != b.firstTray || a.feedCount != b.feedCount ||
            a.liquidDrawCount != b.liquidDrawCount || a.vapourDrawCount != b.vapourDrawCount ||
            std::memcmp(a.stream, b.stream, sizeof a.stream) != 0 ||
            std::memcmp(a.feedTray, b.feedTray, sizeof a.feedTray) != 0 ||
            std::memcmp(a.feedStream, b.feedStream, sizeof a.feedStream) != 0 ||
            std::memcmp(a.liquidDraw, b.liquidDraw, sizeof a.liquidDraw) != 0 ||
            std::memcmp(a.vapourDraw, b.vapourDraw, sizeof a.vapourDraw) != 0 || a.A != b.A ||
            a.Vtop != b.Vtop)
            s.Fail();
    }
    for (std::size_t k = 0; k < trays.size(); ++k)
        if (trays[k].feed != loadedTrays_[k].feed ||
            trays[k].liquidDraw != loadedTrays_[k].liquidDraw ||
            trays[k].vapourDraw != loadedTrays_[k].vapourDraw)
            s.Fail();
}

} // namespace kestro
