#include "keldll/keldll.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr int kStride = KELDLL_STRIDE;
constexpr int kMaxOrder = 500;
constexpr double kSingularPivot = 1e-14; // relative to the largest |element| of the input
constexpr double kConverged = 1e-9;      // per equation, on the sum of squares of f
constexpr double kTinyDenominator = 1e-300;

using Callback = void (*)(double x[], double fx[]);

double SumOfSquares(const std::vector<double>& v) {
    double sum = 0.0;
    for (double value : v) sum += value * value;
    return sum;
}

// One evaluation of the user's f: fx = f(x), and its sum of squares (infinite when some value
// is not finite, so it never wins a comparison).
class Objective {
public:
    Objective(Callback f, int n) : f_(f), n_(n), scratchX_(n), scratchF_(n) {}

    double Evaluate(const std::vector<double>& x, std::vector<double>& fx) {
        scratchX_ = x; // the callback may write to its argument
        fx.assign(static_cast<std::size_t>(n_), 0.0);
        f_(scratchX_.data(), fx.data());
        const double sum = SumOfSquares(fx);
        return std::isfinite(sum) ? sum : HUGE_VAL;
    }

    // ||f(x + lambda d)||^2.
    double Along(const std::vector<double>& x, const std::vector<double>& d, double lambda) {
        trial_.resize(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) trial_[i] = x[i] + lambda * d[i];
        return Evaluate(trial_, scratchF_);
    }

private:
    Callback f_;
    int n_;
    std::vector<double> scratchX_, scratchF_, trial_;
};

// Step length along d for one steprule; `previous` is the last step's length.
double StepLength(int steprule, double previous, Objective& objective, const std::vector<double>& x,
                  const std::vector<double>& d, double s) {
    switch (steprule) {
    case 1:
        return 1.0;
    case 2: {
        double best = 1.0, bestRatio = HUGE_VAL;
        for (int k = 1; k <= 10; ++k) {
            const double lambda = 0.1 * k;
            const double ratio = objective.Along(x, d, lambda) / s;
            if (ratio < bestRatio) {
                bestRatio = ratio;
                best = lambda;
            }
        }
        return best;
    }
    case 3: {
        // Golden section over t in [0, 1], lambda = 0.99999 t + 0.00001 (never a zero step).
        const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
        const auto lambdaAt = [](double t) { return 0.99999 * t + 0.00001; };
        double a = 0.0, b = 1.0;
        double t1 = b - ratio * (b - a), t2 = a + ratio * (b - a);
        double f1 = objective.Along(x, d, lambdaAt(t1));
        double f2 = objective.Along(x, d, lambdaAt(t2));
        for (int k = 0; k < 100 && (b - a) > 0.001 * (a + b) / 2.0 && (b - a) > 1e-9; ++k) {
            if (f1 <= f2) {
                b = t2;
                t2 = t1;
                f2 = f1;
                t1 = b - ratio * (b - a);
                f1 = objective.Along(x, d, lambdaAt(t1));
            } else {
                a = t1;
                t1 = t2;
                f1 = f2;
                t2 = a + ratio * (b - a);
                f2 = objective.Along(x, d, lambdaAt(t2));
            }
        }
        return lambdaAt((a + b) / 2.0);
    }
    case 4: {
        // Slope of ||f||^2 along d from a probe step of 0.00001, then two trials of the
        // quadratic through (0, s) with that slope and the trial point, from lambda = 1.
        const double probe = 0.00001;
        const double slope = (objective.Along(x, d, probe) - s) / probe;
        double lambda = 1.0;
        for (int trial = 0; trial < 2; ++trial) {
            const double value = objective.Along(x, d, lambda);
            if (value < s) return lambda;
            const double curvature = (value - s - slope * lambda) / (lambda * lambda);
            double next = 0.5 * lambda;
            if (std::isfinite(slope) && slope < 0.0 && std::isfinite(curvature) && curvature > 0.0)
                next = std::clamp(-slope / (2.0 * curvature), 0.1 * lambda, 0.5 * lambda);
            lambda = next;
        }
        return lambda;
    }
    default:
        return previous;
    }
}

} // namespace

extern "C" {

bool searchvdisk(char buffer[]) {
    if (buffer == nullptr) return false;
    const auto letter = platform::FindRamDisk();
    if (!letter) return false;
    buffer[0] = *letter;
    buffer[1] = ':';
    buffer[2] = '\\';
    buffer[3] = '\0';
    return true;
}

int imatrix(double matrix[], int n) {
    if (matrix == nullptr || n < 1 || n > kMaxOrder) return 1;
    const auto N = static_cast<std::size_t>(n);
    // a: the input, b: the identity beside it; both n x n here, copied back at the end.
    std::vector<double> a(N * N), b(N * N, 0.0);
    double largest = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < N; ++j) {
            const double value = matrix[i * kStride + j];
            if (!std::isfinite(value)) return 2;
            a[i * N + j] = value;
            largest = std::max(largest, std::fabs(value));
        }
        b[i * N + i] = 1.0;
    }
    const double threshold = kSingularPivot * largest;
    if (largest == 0.0) return 2;

    const auto swapRows = [&](std::vector<double>& m, std::size_t r, std::size_t k) {
        std::swap_ranges(m.begin() + static_cast<std::ptrdiff_t>(r * N),
                         m.begin() + static_cast<std::ptrdiff_t>((r + 1) * N),
                         m.begin() + static_cast<std::ptrdiff_t>(k * N));
    };
    for (std::size_t k = 0; k < N; ++k) {
        std::size_t pivotRow = k;
        for (std::size_t r = k + 1; r < N; ++r)
            if (std::fabs(a[r * N + k]) > std::fabs(a[pivotRow * N + k])) pivotRow = r;
        const double pivot = a[pivotRow * N + k];
        if (!(std::fabs(pivot) > threshold)) return 2;
        if (pivotRow != k) {
            swapRows(a, pivotRow, k);
            swapRows(b, pivotRow, k);
        }
        for (std::size_t j = 0; j < N; ++j) {
            a[k * N + j] /= pivot;
            b[k * N + j] /= pivot;
        }
        for (std::size_t i = k + 1; i < N; ++i) {
            const double factor = a[i * N + k];
            if (factor == 0.0) continue;
            for (std::size_t j = 0; j < N; ++j) {
                a[i * N + j] -= factor * a[k * N + j];
                b[i * N + j] -= factor * b[k * N + j];
            }
        }
    }
    // a is unit upper triangular now: clear above the diagonal from the last row upwards.
    for (std::size_t k = N; k-- > 1;) {
        for (std::size_t i = 0; i < k; ++i) {
            const double factor = a[i * N + k];
            if (factor == 0.0) continue;
            a[i * N + k] = 0.0;
            for (std::size_t j = 0; j < N; ++j) b[i * N + j] -= factor * b[k * N + j];
        }
    }
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < N; ++j) matrix[i * kStride + j] = b[i * N + j];
    return 0;
}

int blyd(int init, int steprule, void (*f)(double x[], double fx[]), int n, double x[]) {
    if (f == nullptr || x == nullptr || n < 1 || n > kMaxOrder || (init != 1 && init != 2))
        return -2;
    const auto N = static_cast<std::size_t>(n);
    Objective objective(f, n);
    std::vector<double> xs(x, x + N), fx(N);
    double s = objective.Evaluate(xs, fx);
    if (!std::isfinite(s)) return -1;
    const double tolerance = n * kConverged;
    if (s < tolerance) return 0; // the start solves it; a zero step could not update H

    // H ~ -J^-1, n x n.
    std::vector<double> h(N * N, 0.0);
    if (init == 1) {
        std::vector<double> jacobian(N * kStride, 0.0), perturbed(N), fp(N);
        for (std::size_t j = 0; j < N; ++j) {
            perturbed = xs;
            // A zero component would give no perturbation at all: step 0.01 from it instead.
            const double denominator = xs[j] != 0.0 ? 0.01 * xs[j] + 1e-20 : 0.01;
            perturbed[j] = xs[j] != 0.0 ? xs[j] * 1.01 : 0.01;
            if (!std::isfinite(objective.Evaluate(perturbed, fp))) return -2;
            for (std::size_t i = 0; i < N; ++i)
                jacobian[i * kStride + j] = (fp[i] - fx[i]) / denominator;
        }
        if (imatrix(jacobian.data(), n) != 0) return -2;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) h[i * N + j] = -jacobian[i * kStride + j];
    } else {
        for (std::size_t i = 0; i < N; ++i) h[i * N + i] = 1.0;
    }

    std::vector<double> d(N), xNew(N), fxNew(N), dx(N), df(N), u(N), dxH(N);
    double lambda = 1.0;
    for (int iteration = 1; iteration <= KELDLL_BLYD_MAX_ITERATIONS; ++iteration) {
        for (std::size_t i = 0; i < N; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < N; ++j) sum += h[i * N + j] * fx[j];
            d[i] = sum;
        }
        lambda = StepLength(steprule, lambda, objective, xs, d, s);
        for (std::size_t i = 0; i < N; ++i) xNew[i] = xs[i] + lambda * d[i];
        const double sNew = objective.Evaluate(xNew, fxNew);
        if (!std::isfinite(sNew)) break; // x keeps the last finite iterate
        if (sNew < tolerance) {
            std::copy(xNew.begin(), xNew.end(), x);
            return iteration;
        }

        // Broyden's first update for H = -B: H += (-dx - H df)(dx^T H) / (dx^T H df).
        for (std::size_t i = 0; i < N; ++i) {
            dx[i] = xNew[i] - xs[i];
            df[i] = fxNew[i] - fx[i];
        }
        double denominator = 0.0;
        for (std::size_t i = 0; i < N; ++i) {
            double hdf = 0.0, dxh = 0.0;
            for (std::size_t j = 0; j < N; ++j) {
                hdf += h[i * N + j] * df[j];
                dxh += dx[j] * h[j * N + i];
            }
            u[i] = hdf;
            dxH[i] = dxh;
        }
        for (std::size_t i = 0; i < N; ++i) denominator += dx[i] * u[i];
        if (std::isfinite(denominator) && std::fabs(denominator) > kTinyDenominator) {
            for (std::size_t i = 0; i < N; ++i) {
                const double coefficient = (-dx[i] - u[i]) / denominator;
                for (std::size_t j = 0; j < N; ++j) h[i * N + j] += coefficient * dxH[j];
            }
        }
        xs.swap(xNew);
        fx.swap(fxNew);
        s = sNew;
        std::copy(xs.begin(), xs.end(), x);
    }
    return -1;
}

} // extern "C"
