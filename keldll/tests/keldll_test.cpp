/*
 * Checks the matrix inversion, the Broyden solver and the RAM-disk search through their C
 * interface, mostly against answers known in closed form. The matrix cases sit in rows 500 wide,
 * so a wrong stride or a write beside the block can show. The solver cases pass in small callbacks
 * that lead to convergence, to the iteration bound or to a refusal. Besides the return codes, the
 * tests look at what is left in the caller's memory.
 */
#include "keldll/keldll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/tests/test_support.h"

namespace {

using platform::testing_support::ScopedEnv;
using platform::testing_support::TempFolder;

constexpr int kStride = KELDLL_STRIDE;

// A 500-stride matrix holding `rows` (n x n) in its leading block and a marker elsewhere.
std::vector<double> StrideMatrix(const std::vector<std::vector<double>>& rows) {
    std::vector<double> m(static_cast<std::size_t>(rows.size()) * kStride, -777.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j) m[i * kStride + j] = rows[i][j];
    return m;
}

TEST(Imatrix, PivotsOnTheLastRowAndGivesTheExactInverse) {
    // Column 0 has its largest entry in the last row.
    auto m = StrideMatrix({{0, 1, 0}, {1, 0, 1}, {4, 0, 0}});
    // The pivots are 4, 1 and 1, with a row swap for each of the first two columns. Every quotient
    // is exact in binary, which is why the results can be compared with EXPECT_EQ.
    ASSERT_EQ(imatrix(m.data(), 3), 0);
    const double expected[3][3] = {{0, 0, 0.25}, {1, 0, 0}, {0, 1, -0.25}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i * kStride + j], expected[i][j]) << i << "," << j;
    EXPECT_EQ(m[3], -777.0); // outside the leading block
    EXPECT_EQ(m[2 * kStride + 3], -777.0);
}

TEST(Imatrix, RandomWellConditionedMatrixTimesItsInverseIsIdentity) {
    constexpr int n = 100;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * kStride, 0.0);
    // The random part's eigenvalues reach only about sqrt(100 / 3), roughly 5.8, so adding 20 on
    // the diagonal keeps the matrix far from singular.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i * kStride + j] = uniform(random) + (i == j ? 20.0 : 0.0);
    std::vector<double> inverse = a;
    ASSERT_EQ(imatrix(inverse.data(), n), 0);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += a[i * kStride + k] * inverse[k * kStride + j];
            worst = std::max(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
        }
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(Imatrix, SingularOrBadArgumentsLeaveTheMatrixUnchanged) {
    struct Row {
        const char* name;
        std::vector<std::vector<double>> rows;
        int status;
    };
    // DependentRows: the pivot 2 scales its row to (1, 2), elimination turns the other row into
    // (0, 0), and the next pivot 0 is not above 4e-14. NotFinite is refused earlier, while the
    // input is copied.
    const Row rows[] = {
        {"DependentRows", {{1, 2}, {2, 4}}, 2},
        {"Zero", {{0, 0}, {0, 0}}, 2},
        {"ZeroPivotLater", {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}, 2},
        {"NotFinite", {{1, 0}, {0, NAN}}, 2},
    };
    for (const Row& row : rows) {
        auto m = StrideMatrix(row.rows);
        const auto before = m;
        EXPECT_EQ(imatrix(m.data(), static_cast<int>(row.rows.size())), row.status) << row.name;
        // Bytes are compared because NaN is unequal to itself, so == would fail on the NotFinite
        // row even if it is untouched.
        EXPECT_EQ(std::memcmp(m.data(), before.data(), m.size() * sizeof(double)), 0) << row.name;
    }
    double one = 2.0;
    EXPECT_EQ(imatrix(&one, 0), 1);
    EXPECT_EQ(imatrix(nullptr, 1), 1);
    std::vector<double> big(501 * kStride, 1.0);
    EXPECT_EQ(imatrix(big.data(), 501), 1);
    EXPECT_EQ(imatrix(&one, 1), 0);
    EXPECT_EQ(one, 0.5);
}

// f(x) = A x - b with A = -[[2, 0.5], [0.5, 1]], b = (1, 2): a linear system near -I.
void Linear(double x[], double fx[]) {
    fx[0] = -(2.0 * x[0] + 0.5 * x[1]) - 1.0;
    fx[1] = -(0.5 * x[0] + 1.0 * x[1]) - 2.0;
}

// x^2 + y^2 = 4, x = y.
void Circle(double x[], double fx[]) {
    fx[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
    fx[1] = x[0] - x[1];
}

// blyd takes a plain function pointer, which can't carry a counter, so the count is global and the
// test resets it.
int g_noRootCalls = 0;
void NoRoot(double x[], double fx[]) {
    ++g_noRootCalls;
    fx[0] = x[0] * x[0] + 1.0;
}

TEST(Blyd, LinearSystemFromTheIdentity) {
    double x[2] = {0.0, 0.0};
    const int iterations = blyd(2, 1, Linear, 2, x);
    ASSERT_GE(iterations, 1);
    EXPECT_LE(iterations, 4 + 1); // Broyden ends a linear system within 2n steps
    // Solution of [[2, 0.5], [0.5, 1]] x = (-1, -2).
    EXPECT_NEAR(x[0], 0.0, 1e-4);
    // Convergence means |f| < sqrt(2e-9), about 4.5e-5. The smallest |eigenvalue| of A is about
    // 0.79, so x is off by less than 5.7e-5.
    EXPECT_NEAR(x[1], -2.0, 1e-4);
}

class BlydCircle : public testing::TestWithParam<int> {};

TEST_P(BlydCircle, ConvergesWithEachStepRule) {
    double x[2] = {1.0, 2.0};
    const int iterations = blyd(1, GetParam(), Circle, 2, x);
    ASSERT_GE(iterations, 1);
    EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-4);
    double fx[2];
    Circle(x, fx);
    EXPECT_LT(fx[0] * fx[0] + fx[1] * fx[1], 2 * 1e-9);
}

// Rule 0 takes the default branch, which repeats the previous step length; that starts at 1, so it
// acts like rule 1.
INSTANTIATE_TEST_SUITE_P(StepRules, BlydCircle, testing::Values(1, 2, 3, 4, 0));

TEST(Blyd, SystemWithoutRootStopsAtTheBound) {
    double x[1] = {1.0};
    g_noRootCalls = 0;
    // f is at least 1, so its square can't fall below the tolerance 1e-9.
    EXPECT_EQ(blyd(1, 1, NoRoot, 1, x), -1);
    EXPECT_TRUE(std::isfinite(x[0]));
    // One call for f(x), one for the Jacobian, then one per iteration.
    EXPECT_LE(g_noRootCalls, 2 + KELDLL_BLYD_MAX_ITERATIONS);
}

TEST(Blyd, StartAtTheRootTakesNoIteration) {
    double x[2] = {std::sqrt(2.0), std::sqrt(2.0)};
    // The rounded root may leave a tiny residual, but its square is far below 2e-9, so blyd
    // returns before building a Jacobian.
    EXPECT_EQ(blyd(1, 1, Circle, 2, x), 0);
}

TEST(Blyd, ZeroStartComponentStillGivesAJacobian) {
    double x[2] = {0.0, 0.0};
    // One percent of 0 is no step and would give zero columns, hence a singular Jacobian; blyd
    // moves such a component to 0.01 instead.
    EXPECT_GE(blyd(1, 1, Linear, 2, x), 1);
    EXPECT_NEAR(x[1], -2.0, 1e-4);
}

void Constant(double[], double fx[]) {
    fx[0] = fx[1] = 1.0;
}

TEST(Blyd, BadArgumentsAndSingularJacobian) {
    double x[2] = {1.0, 1.0};
    EXPECT_EQ(blyd(3, 1, Circle, 2, x), -2);
    EXPECT_EQ(blyd(1, 1, nullptr, 2, x), -2);
    EXPECT_EQ(blyd(1, 1, Circle, 0, x), -2);
    EXPECT_EQ(blyd(1, 1, Circle, 501, x), -2);
    EXPECT_EQ(blyd(1, 1, Circle, 2, nullptr), -2);
    // The sum of squares is 2, so the start isn't taken as solved; all differences are 0 and
    // imatrix reports the zero Jacobian as singular.
    EXPECT_EQ(blyd(1, 1, Constant, 2, x), -2);
}

TEST(Searchvdisk, GivesTheRootTextOfTheRamDisk) {
    TempFolder ram("/dev/shm");
    // Filled without a terminator, so the string comparison also shows that the NUL was written
    // into the fourth byte.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    {
        ScopedEnv drives("KESTRO_DRIVES", "S=" + ram.path().string());
        ASSERT_TRUE(searchvdisk(buffer));
        EXPECT_STREQ(buffer, "S:\\");
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    ScopedEnv drives("KESTRO_DRIVES", "S=" + ram.path().string() + "/missing");
    EXPECT_FALSE(searchvdisk(untouched));
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_FALSE(searchvdisk(nullptr));
}

} // namespace
