#include "engine/core/basic.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/load_error.h"
#include "engine/core/tokens.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestro {

namespace {

constexpr int kComponentWords = 19;
constexpr int kMaxNameLength = sizeof(Component::name) - 1;

// Equilibrium ratios are kept below this bound so that sums, squares and fourth powers of them
// stay finite (d^4 of the flash at V = 0); no physical ratio comes near it.
constexpr double kMaxRatio = 1e50;
// Smallest Rachford-Rice denominator (K - 1) V + 1 a flash step may reach: 1/d^4 stays finite.
constexpr double kMinDenominator = 1e-60;
// Steps of the flash iteration: 25 plain steps converge on any ordinary feed; the rest leave
// room for the halvings of a feed with a near pole.
constexpr int kFlashSteps = 60;
// Passes of the successive substitution of the activity coefficients in the flash, the dew point
// and the temperature at a vapour fraction.
constexpr int kActivityPasses = 30;
// Pressures (kPa) and temperatures (K) below this are taken as this in the correlation.
constexpr double kTiny = 1e-32;
// Wilson's A_ij of the activity model lie within +-kMostWilsonA (K): real pairs stay within a few
// thousand. The exponent -A_ij / T is confined to +-kMostWilsonExponent, so that a Lambda and
// the sums over them stay finite at any temperature the routines try.
constexpr double kMostWilsonA = 1e5;
constexpr double kMostWilsonExponent = 300;

// Temperature range searched by TatV, K.
constexpr double kTatVMinT = 1.0;
constexpr double kTatVMaxT = 1e4;
constexpr int kTatVSteps = 100;
// Ratios below this are taken as this by TatV, so that ln(sum y) stays finite at any T.
constexpr double kTatVMinRatio = 1e-200;

using Scratch = std::array<double, kMaxComponents>;

// Confines v to lo..hi; a NaN becomes lo.
double Confine(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// What a component line may hold: each property the routines use lies in above < value <= upTo
// (the kept words are not checked). The ranges are wide enough for any real substance (hydrogen
// to heavy residues, helium's critical point, heats of formation of large molecules) and narrow
// enough that densities, enthalpies over 1..1e4 K, the ratios and their temperature derivatives
// in the flash and the activity coefficients stay finite: data beyond them (1e30 where a heat
// capacity belongs) is a typing error, which would otherwise run the plant on overflowing values.
struct PropertyRange {
    double Component::*field;
    const char* what; // as the message names it, UTF-8
    double above;
    double upTo;
};
constexpr PropertyRange kPropertyRanges[] = {
    {&Component::Mw, "分子量Mw", 0.5, 5000},     // kg/kmol
    {&Component::v, "液相摩尔体积v", 1e-3, 100}, // m3/kmol
    {&Component::Tc, "临界温度Tc", 1, 1e4},      // K
    {&Component::Pc, "临界压力Pc", 1, 1e6},      // kPa
    {&Component::a, "平衡常数系数a", 0, 100},    // 1
    {&Component::CpL, "液相热容CpL", 1, 1e5},    // kJ/(kmol K)
    {&Component::aL, "液相焓常数aL", -1e9, 1e9}, // kJ/kmol
    {&Component::bL, "液相焓斜率bL", 1, 1e5},    // kJ/(kmol K)
    {&Component::CpV, "气相热容CpV", 1, 1e5},    // kJ/(kmol K)
    {&Component::aV, "气相焓常数aV", -1e9, 1e9}, // kJ/kmol
    {&Component::bV, "气相焓斜率bV", 1, 1e5},    // kJ/(kmol K)
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the next line that carries data: skips lines without words and comment lines.
bool NextDataLine(TokenReader& in) {
    while (in.Next()) {
        if (in.count() == 0 || in.IsComment()) continue;
        return true;
    }
    return false;
}

// (K - 1) V + 1, written so that it keeps its precision for a small K as V goes to 1.
double Denominator(double K, double V) {
    return K * V + (1 - V);
}

// Rachford-Rice sum f(V) = sum z_c d_c, d_c = (K_c - 1) / ((K_c - 1) V + 1), over z_c > 0.
double RachfordRiceSum(int n, const double* z, const double* K, double V) {
    double f = 0;
    for (int c = 0; c < n; ++c)
        if (z[c] > 0) f += z[c] * (K[c] - 1) / Denominator(K[c], V);
    return f;
}

// The vapour fraction of a feed known to split (f(0) > 0 > f(1)), from the start V.
//
// The step is the third-order one: g = 1 + f2 f / (2 f1^2) + (3 f2^2 - f3 f1) f^2 / (6 f1^4)
// (f1, f2, f3 the derivatives in V) confined to 0.25..2.5, V_new = V - (f / f1) g confined to
// 0..1, ending when |V_new - V| < 5e-05. f falls from f(0) > 0 to f(1) < 0 with poles just
// outside 0..1 (at V = 1 / (1 - K) of the largest and the smallest K): an iterate that lands
// next to one sees a huge |f| and takes tiny steps with no root near. So the iteration keeps the
// root bracketed by lo..hi, ends on a small step only when f changes sign across it (checked
// once more its length beyond), and halves the bracket instead when that check fails or a step
// would reach a denominator (K - 1) V + 1 below kMinDenominator (a vanishing K as V goes to 1).
// A feed far from such poles follows the plain iteration.
double SolveRachfordRice(int n, const double* z, const double* K, double V) {
    double Kmin = kMaxRatio;
    for (int c = 0; c < n; ++c)
        if (z[c] > 0) Kmin = std::min(Kmin, K[c]);
    // Whether f can be evaluated at v: nearer to the pole of Kmin it is hugely negative.
    const auto safe = [Kmin](double v) { return Denominator(Kmin, v) >= kMinDenominator; };

    if (V < 0 || !(V < 1)) V = 0.5;
    double lo = 0, hi = 1;
    for (int step = 0; step < kFlashSteps; ++step) {
        double f = 0, f1 = 0, f2 = 0, f3 = 0;
        for (int c = 0; c < n; ++c) {
            if (!(z[c] > 0)) continue;
            const double d = (K[c] - 1) / Denominator(K[c], V);
            const double zd = z[c] * d;
            const double zd2 = zd * d;
            f += zd;
            f1 -= zd2;
            f2 += zd2 * d;
            f3 += zd2 * d * d;
        }
        f2 *= 2;
        f3 *= -6;
        if (f == 0) return V;
        if (f > 0)
            lo = std::max(lo, V);
        else
            hi = std::min(hi, V);

        const double r = 1 / (f1 * f1 + 1e-128);
        const double q = f * r;
        const double g = Confine(1 + 0.5 * f2 * q + (3 * f2 * f2 - f3 * f1) * q * q / 6, 0.25, 2.5);
        const double Vnew = Confine(V - f * f1 * r * g, 0, 1); // V - (f / f1) g
        if (!safe(Vnew)) {
            V = 0.5 * (lo + hi);
            continue;
        }
        const double dV = Vnew - V;
        if (std::fabs(dV) < 5e-05) {
            if (dV == 0) return V;
            const double check = Vnew + dV;
            if (dV > 0 ? check >= hi : check <= lo) return Vnew;
            const double fc = safe(check) ? RachfordRiceSum(n, z, K, check) : -1;
            if ((fc > 0) != (f > 0)) return Vnew;
            if (fc > 0)
                lo = check;
            else
                hi = check;
            V = 0.5 * (lo + hi);
            continue;
        }
        V = Vnew;
    }
    return V;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The property file

void CBasic::ReadBasic(const std::filesystem::path& file, std::string_view displayName) {
    const std::string name(displayName);
    std::unique_ptr<std::FILE, FileCloser> f(platform::OpenRegularForReading(file));
    if (!f) ThrowLoadError("无法打开文件%s!", name.c_str());

    // Counting pass: the NC line and the component lines up to "$" or the end.
    int count = 0;
    {
        TokenReader in(f.get(), name);
        while (NextDataLine(in) && !in.IsSectionMark()) ++count;
    }
    const int counted = count - 1;
    if (counted < 1) ThrowLoadError("文件%s中数据错误!", name.c_str());

    std::rewind(f.get());
    TokenReader in(f.get(), name);
    NextDataLine(in);
    std::int16_t given = 0;
    if (!ScanShort(in.word(1), given))
        ThrowLoadError("文件%s中数据错误(第%hd行)!", name.c_str(),
                       static_cast<short>(in.lineNumber()));
    if (given != counted)
        ThrowLoadError("文件%s中组分数目不匹配(%hd 或 %hd)!", name.c_str(), given,
                       static_cast<short>(counted));
    if (counted > kMaxComponents) ThrowLoadError("组分数目必须小于< %d !", kMaxComponents);

    std::vector<Component> table(counted);
    for (Component& c : table) {
        NextDataLine(in);
        if (in.count() != kComponentWords)
            ThrowLoadError("文件%s中数据错误(第%hd行)!", name.c_str(),
                           static_cast<short>(in.lineNumber()));
        const std::string_view word1 = in.word(1);
        if (!CopyName(c.name, sizeof c.name, word1))
            ThrowLoadError("文件%s(第%d行)中的名字%s太长(最多%d个字符)!", name.c_str(),
                           in.lineNumber(), std::string(word1).c_str(), kMaxNameLength);
        double* const fields[kComponentWords - 1] = {
            &c.Mw,     &c.word3, &c.v,  &c.Tc,     &c.Pc,  &c.word7,  &c.word8, &c.a,  &c.CpL,
            &c.word11, &c.aL,    &c.bL, &c.word14, &c.CpV, &c.word16, &c.aV,    &c.bV, &c.word19};
        for (int w = 0; w < kComponentWords - 1; ++w) {
            const NumberScan found = ScanNumber(in.word(w + 2), *fields[w]);
            if (found == NumberScan::NotFinite) // "nan", "inf", "1e309"
                ThrowLoadError("文件%s中数据错误(第%hd行)!", name.c_str(),
                               static_cast<short>(in.lineNumber()));
            if (found == NumberScan::NoNumber) ThrowLoadError("文件%s中缺少数据!", name.c_str());
        }
        for (const PropertyRange& range : kPropertyRanges) {
            const double value = c.*range.field;
            if (!(value > range.above && value <= range.upTo))
                ThrowLoadError("文件%s中数据错误(第%hd行, 组分%s的%s超出范围)!", name.c_str(),
                               static_cast<short>(in.lineNumber()), c.name,
                               platform::Utf8ToGbk(range.what).c_str());
        }
    }

    components = std::move(table);
    NC = counted;
}

void CBasic::ReadActivity(const std::filesystem::path& file, std::string_view displayName) {
    wilsonA_.clear();
    wilsonGiven_.clear();
    const std::string name(displayName);
    // Only a regular file (a FIFO there would hang the load); one that is there but cannot be
    // read is an error, not an absent model.
    std::unique_ptr<std::FILE, FileCloser> f(platform::OpenRegularForReading(file));
    if (!f) {
        if (errno == ENOENT || errno == ENOTDIR) return; // no activity model: the ideal ratios
        ThrowLoadError("无法打开文件%s!", name.c_str());
    }
    const int n = Count();
    std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0);
    std::vector<unsigned char> given(static_cast<std::size_t>(n) * n, 0);
    TokenReader in(f.get(), name);
    while (NextDataLine(in)) {
        if (in.IsSectionMark()) break;
        const auto bad = [&] {
            ThrowLoadError("文件%s中数据错误(第%hd行)!", name.c_str(),
                           static_cast<short>(in.lineNumber()));
        };
        if (in.count() != 5 || in.word(1) != "WILSON") bad();
        const int i = FindComponent(in.word(2)) - 1;
        const int j = FindComponent(in.word(3)) - 1;
        double Aij = 0, Aji = 0;
        if (i < 0 || j < 0 || i == j || !ParseFiniteNumber(in.word(4), Aij) ||
            !ParseFiniteNumber(in.word(5), Aji) || !(std::fabs(Aij) <= kMostWilsonA) ||
            !(std::fabs(Aji) <= kMostWilsonA))
            bad();
        A[static_cast<std::size_t>(i) * n + j] = Aij;
        A[static_cast<std::size_t>(j) * n + i] = Aji;
        given[static_cast<std::size_t>(i) * n + j] = given[static_cast<std::size_t>(j) * n + i] = 1;
    }
    wilsonA_ = std::move(A);
    wilsonGiven_ = std::move(given);
}

void CBasic::Gamma(double T, const double* x, double* gamma) const {
    const int n = Count();
    if (wilsonA_.empty() || static_cast<int>(wilsonGiven_.size()) != n * n) {
        std::fill_n(gamma, n, 1.0);
        return;
    }
    if (!(T > kTiny)) T = kTiny;
    const auto lambda = [&](int i, int j) {
        if (i == j || !wilsonGiven_[static_cast<std::size_t>(i) * n + j]) return 1.0;
        const double vi = components[i].v, vj = components[j].v;
        const double ratio = vi > 0 && vj > 0 ? vj / vi : 1.0;
        const double exponent = -wilsonA_[static_cast<std::size_t>(i) * n + j] / T;
        return ratio * std::exp(std::clamp(exponent, -kMostWilsonExponent, kMostWilsonExponent));
    };
    // ln gamma_i = 1 - ln S_i - sum_k x_k Lambda_ki / S_k, S_i = sum_j x_j Lambda_ij.
    Scratch S{};
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += std::max(x[j], 0.0) * lambda(i, j);
        S[i] = std::max(s, 1e-300);
    }
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int k = 0; k < n; ++k) sum += std::max(x[k], 0.0) * lambda(k, i) / S[k];
        gamma[i] = std::exp(std::clamp(1 - std::log(S[i]) - sum, -50.0, 50.0));
    }
}

int CBasic::Count() const {
    return std::min({NC, kMaxComponents, static_cast<int>(components.size())});
}

int CBasic::FindComponent(std::string_view name) const {
    const int n = Count();
    for (int c = 0; c < n; ++c)
        if (platform::EqualsNoCase(components[c].name, name)) return c + 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Mixture properties

double CBasic::Mw(const double* x) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) sum += components[c].Mw * x[c];
    return sum > 0 ? sum : 1;
}

double CBasic::Mw(double* x, int toMass) const {
    const double mw = Mw(static_cast<const double*>(x));
    if (toMass != 0) {
        const int n = Count();
        for (int c = 0; c < n; ++c) x[c] = x[c] * components[c].Mw / mw;
    }
    return mw;
}

double CBasic::MoleFromMass(double* w, int convert) const {
    // A component without a molar mass (bad data) would divide by zero; it counts as absent.
    const int n = Count();
    Scratch moles{};
    double sum = 0;
    for (int c = 0; c < n; ++c) {
        moles[c] = components[c].Mw > 0 ? w[c] / components[c].Mw : 0;
        sum += moles[c];
    }
    if (!(sum > 0)) sum = 1;
    if (convert != 0)
        for (int c = 0; c < n; ++c) w[c] = moles[c] / sum;
    return sum;
}

double CBasic::vL(const double* x) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) sum += components[c].v * x[c];
    return sum;
}

double CBasic::H(double T, const double* x, int phase) const {
    const int n = Count();
    double sum = 0;
    if (phase == 0)
        for (int c = 0; c < n; ++c) sum += (components[c].aL + components[c].bL * T) * x[c];
    else
        for (int c = 0; c < n; ++c) sum += (components[c].aV + components[c].bV * T) * x[c];
    return sum;
}

double CBasic::TfromH(double H, const double* x, int phase) const {
    const int n = Count();
    double a = 0, b = 0;
    for (int c = 0; c < n; ++c) {
        a += (phase == 0 ? components[c].aL : components[c].aV) * x[c];
        b += (phase == 0 ? components[c].bL : components[c].bV) * x[c];
    }
    // An empty composition has no enthalpy slope; ambient keeps the caller finite.
    if (b == 0) return 298.15;
    return (H - a) / b;
}

double CBasic::Cp(const double* x, int phase) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) sum += (phase == 0 ? components[c].CpL : components[c].CpV) * x[c];
    return sum;
}

double CBasic::Latent(double T, const double* x) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) {
        const Component& k = components[c];
        sum += ((k.aV - k.aL) + T * (k.bV - k.bL)) * x[c];
    }
    return sum;
}

double CBasic::K(int c, double P, double T) const {
    if (c < 0 || c >= Count()) return 0;
    const Component& k = components[c];
    if (!(P > kTiny)) P = kTiny;
    if (!(T > kTiny)) T = kTiny;
    const double ratio = (k.Pc / P) * std::exp(k.a * (1 - k.Tc / T));
    return ratio < kMaxRatio ? ratio : kMaxRatio;
}

void CBasic::Ratios(double P, double T, const double* z, double* K) const {
    RatiosIn(P, T, z, z, K);
}

void CBasic::RatiosIn(double P, double T, const double* z, const double* x, double* K) const {
    const int n = Count();
    for (int c = 0; c < n; ++c) K[c] = z[c] > 0 ? this->K(c, P, T) : 0;
    if (wilsonA_.empty()) return;
    Scratch gamma;
    Gamma(T, x, gamma.data());
    for (int c = 0; c < n; ++c) K[c] = std::min(K[c] * gamma[c], kMaxRatio);
}

double CBasic::Normalise(double* x) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) {
        if (x[c] < 0) x[c] = 0;
        sum += x[c];
    }
    if (!(sum > 0)) {
        for (int c = 0; c < n; ++c) x[c] = 1.0 / n;
        return 0;
    }
    for (int c = 0; c < n; ++c) x[c] /= sum;
    return sum;
}

double CBasic::NormaliseOr(double* x, const double* keep) const {
    const int n = Count();
    double sum = 0;
    for (int c = 0; c < n; ++c) sum += x[c] > 0 ? x[c] : 0;
    if (sum > 0) return Normalise(x);
    std::copy_n(keep, n, x);
    Normalise(x);
    return 0;
}

double CBasic::H2(double P, double T, const double* z, double V) const {
    if (V <= 0) return H(T, z, 0);
    if (V >= 1) return H(T, z, 1);
    const int n = Count();
    Scratch K, x, y;
    Ratios(P, T, z, K.data());
    for (int c = 0; c < n; ++c) {
        x[c] = z[c] / (Denominator(K[c], V) + 1e-128);
        y[c] = K[c] * x[c];
    }
    return (1 - V) * H(T, x.data(), 0) + V * H(T, y.data(), 1);
}

// ---------------------------------------------------------------------------------------------
// Flashes

double CBasic::Flash(double P, double T, const double* zIn, double V, double* x, double* y) const {
    const int n = Count();
    Scratch z, K;
    std::copy_n(zIn, n, z.begin()); // x or y may be the feed array itself
    Ratios(P, T, z.data(), K.data());
    if (wilsonA_.empty()) return FlashWith(z.data(), K.data(), V, x, y);
    // The ratios depend on the liquid: successive substitution from the feed's.
    Scratch liquid = z;
    for (int pass = 0; pass < kActivityPasses; ++pass) {
        V = FlashWith(z.data(), K.data(), V, x, y);
        double change = 0;
        for (int c = 0; c < n; ++c) change = std::max(change, std::fabs(x[c] - liquid[c]));
        if (change < 1e-9) break;
        std::copy_n(x, n, liquid.begin());
        Normalise(liquid.data());
        RatiosIn(P, T, z.data(), liquid.data(), K.data());
    }
    return V;
}

double CBasic::FlashWith(const double* z, const double* K, double V, double* x, double* y) const {
    const int n = Count();
    double sumZK = 0, sumZoverK = 0;
    for (int c = 0; c < n; ++c) {
        sumZK += z[c] * K[c];
        sumZoverK += z[c] / std::max(K[c], 1e-128);
    }

    if (sumZK <= 1) {
        V = 0;
    } else if (sumZoverK <= 1) {
        V = 1;
    } else {
        V = SolveRachfordRice(n, z, K, V);
    }

    if (V <= 0) {
        for (int c = 0; c < n; ++c) {
            x[c] = z[c];
            y[c] = K[c] * z[c];
        }
    } else if (V >= 1) {
        for (int c = 0; c < n; ++c) {
            y[c] = z[c];
            x[c] = z[c] / std::max(K[c], 1e-64);
        }
    } else {
        for (int c = 0; c < n; ++c) {
            x[c] = z[c] / Denominator(K[c], V);
            y[c] = K[c] * x[c];
        }
    }
    return V;
}

double CBasic::FlashH(double P, double T, const double* z, double V) const {
    Scratch x, y;
    V = Flash(P, T, z, V, x.data(), y.data());
    return (1 - V) * H(T, x.data(), 0) + V * H(T, y.data(), 1);
}

double CBasic::BubbleDew(double P, const double* zIn, double T, double* out, int dew) const {
    const int n = Count();
    Scratch z;
    std::copy_n(zIn, n, z.begin());
    if (!(T > 10 && T <= 1200)) T = 373.15;

    // The liquid of the activity coefficients: the feed at its bubble point, the last estimate
    // of the dew (z / K normalised) at its dew point.
    Scratch liquid = z, gamma;
    gamma.fill(1.0);
    for (int iteration = 0; iteration < 50; ++iteration) {
        if (!wilsonA_.empty()) Gamma(T, liquid.data(), gamma.data());
        // out = K z (bubble) or z / K (dew); s = d ln(out) / dT = +-a Tc / T^2, so that
        // out' = out s, out'' = out (s^2 - 2 s / T), out''' = out (s^3 - 6 s^2 / T + 6 s / T^2).
        double f = -1, f1 = 0, f2 = 0, f3 = 0;
        for (int c = 0; c < n; ++c) {
            if (!(z[c] > 0)) {
                out[c] = 0;
                continue;
            }
            const double k = K(c, P, T) * gamma[c];
            const double u = components[c].a * components[c].Tc / (T * T);
            const double s = dew != 0 ? -u : u;
            out[c] = dew != 0 ? z[c] / std::max(k, 1e-128) : k * z[c];
            f += out[c];
            f1 += out[c] * s;
            f2 += out[c] * (s * s - 2 * s / T);
            f3 += out[c] * (s * s * s - 6 * s * s / T + 6 * s / (T * T));
        }
        const double r = 1 / (f1 * f1 + 1e-128);
        const double q = f * r;
        const double g = Confine(1 + 0.5 * f2 * q + (3 * f2 * f2 - f3 * f1) * q * q / 6, 0.25, 1.8);
        double dT = -f * f1 * r * g; // -(f / f') g
        if (!std::isfinite(dT)) dT = 0;
        double moved = 0; // change of the dew's liquid estimate
        if (!wilsonA_.empty() && dew != 0) {
            Scratch next;
            std::copy_n(out, n, next.begin());
            Normalise(next.data());
            for (int c = 0; c < n; ++c) moved = std::max(moved, std::fabs(next[c] - liquid[c]));
            liquid = next;
        }
        if (std::fabs(dT) < (T + 1) * 0.0001 && std::fabs(f) < 1e-05 && moved < 1e-7) return T + dT;
        T += Confine(dT, -0.5 * T, 0.5 * T);
    }
    Normalise(out);
    return T;
}

int CBasic::SinglePhase(double P, double H, const double* z, int phase) const {
    const int n = Count();
    const double T = TfromH(H, z, phase);
    Scratch K;
    Ratios(P, T, z, K.data());
    if (!wilsonA_.empty() && phase != 0) {
        // A vapour z: the coefficients in the liquid it would first condense, z / K.
        Scratch liquid;
        for (int c = 0; c < n; ++c) liquid[c] = z[c] / std::max(K[c], 1e-128);
        Normalise(liquid.data());
        RatiosIn(P, T, z, liquid.data(), K.data());
    }
    double S = 0;
    for (int c = 0; c < n; ++c) S += phase == 0 ? z[c] * K[c] : z[c] / std::max(K[c], 1e-128);
    if (S < 1) return 2;
    if (S == 1) return 1;
    return 0;
}

double CBasic::PHFlash(double P, double H, const double* zIn, double T, double& V, double* x,
                       double* y) const {
    const int n = Count();
    Scratch z;
    std::copy_n(zIn, n, z.begin());
    std::copy_n(z.begin(), n, x);
    std::copy_n(z.begin(), n, y);

    const int first = V >= 0.5 ? 1 : 0;
    for (const int phase : {first, 1 - first}) {
        if (SinglePhase(P, H, z.data(), phase) != 0) {
            V = phase;
            return TfromH(H, z.data(), phase);
        }
    }

    if (!(T >= 10 && T <= 1800)) T = 298.15;
    V = Confine(V, 1e-6, 0.999999);
    double Vprev = V, ePrev = 0;
    for (int iteration = 0; iteration < 25; ++iteration) {
        T = TatV(P, V, z.data(), T, x, y);
        const double e = (1 - V) * this->H(T, x, 0) + V * this->H(T, y, 1) - H;
        double dV;
        if (iteration == 0) {
            dV = V <= 0.5 ? 0.1 : -0.1;
        } else {
            double den = e - ePrev;
            if (std::fabs(den) < 1e-16) den = den < 0 ? -1e-16 : 1e-16;
            dV = Confine(-(V - Vprev) * e / den, -0.25, 0.25);
            if (std::fabs(dV) < 1e-10 && std::fabs(e) < 1e-05) return T;
        }
        Vprev = V;
        ePrev = e;
        if (iteration + 1 < 25) V = Confine(V + dV, 0, 1);
    }
    return T;
}

double CBasic::TatV(double P, double V, const double* zIn, double T, double* x, double* y) const {
    // Newton in w = 1/T on G(w) = ln(sum y) - ln(sum x), with x_c = z_c / ((K_c - 1) V + 1) and
    // y_c = K_c x_c. G has the sign of the Rachford-Rice sum (sum y - sum x), and with
    // ln K_c = ln(Pc_c / P) + a_c - a_c Tc_c w it is nearly linear in w (exactly so for a pure
    // component). G rises with T when every a_c Tc_c >= 0, so the temperatures where it was seen
    // negative and positive bracket the root; a step that leaves the bracket is replaced by the
    // geometric mean of its ends. The search stays within kTatVMinT..kTatVMaxT and takes at most
    // kTatVSteps steps, so it ends with a finite T even where no split at V exists.
    const int n = Count();
    Scratch z, K;
    std::copy_n(zIn, n, z.begin());
    V = Confine(V, 0, 1);
    if (!(T > kTatVMinT && T < kTatVMaxT)) T = 298.15;

    // With the activity model the coefficients follow the liquid of the last step, held
    // constant within a step (they hardly depend on T).
    Scratch liquid = z, gamma;
    gamma.fill(1.0);
    double lo = kTatVMinT, hi = kTatVMaxT;
    for (int step = 0; step < kTatVSteps; ++step) {
        if (!wilsonA_.empty()) Gamma(T, liquid.data(), gamma.data());
        double sx = 0, sy = 0, dsx = 0, dsy = 0; // sums and their derivatives in w
        for (int c = 0; c < n; ++c) {
            if (!(z[c] > 0)) continue;
            const double k = std::max(this->K(c, P, T) * gamma[c], kTatVMinRatio);
            const double b = components[c].a * components[c].Tc;
            const double den = Denominator(k, V);
            const double xc = z[c] / den;
            sx += xc;
            sy += k * xc;
            dsx += xc * V * b * k / den;
            dsy -= k * xc * b * (1 - V) / den;
            liquid[c] = xc;
        }
        if (!(sx > 0 && sy > 0)) break; // nothing in the feed
        for (int c = 0; c < n; ++c) liquid[c] = z[c] > 0 ? liquid[c] / sx : 0;

        const double G = std::log(sy / sx);
        if (G == 0) break;
        if (G < 0)
            lo = T;
        else
            hi = T;

        const double w = 1 / T;
        const double dG = dsy / sy - dsx / sx;
        double wNew;
        if (dG < 0 && std::isfinite(dG))
            wNew = Confine(w - G / dG, 0.5 * w, 1.5 * w);
        else
            wNew = G < 0 ? w / 1.5 : w * 1.5; // no usable slope: move towards the root
        double Tnew = 1 / wNew;
        if (std::fabs(Tnew - T) <= 1e-13 * T) {
            T = Tnew;
            break;
        }
        if (!(Tnew > lo && Tnew < hi)) Tnew = std::sqrt(lo * hi);
        T = Tnew;
    }

    if (!wilsonA_.empty()) Gamma(T, liquid.data(), gamma.data());
    for (int c = 0; c < n; ++c) {
        K[c] = z[c] > 0 ? std::max(this->K(c, P, T) * gamma[c], kTatVMinRatio) : 0;
        x[c] = z[c] / (Denominator(K[c], V) + 1e-128);
        y[c] = K[c] * x[c];
    }
    return T;
}

} // namespace kestro
