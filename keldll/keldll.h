/* keldll: RAM-disk search and two numerical routines, exported with C linkage. */
#ifndef KELDLL_KELDLL_H
#define KELDLL_KELDLL_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#define KELDLL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the working disk (platform::FindRamDisk) and writes its root text "<L>:\" (letter,
 * colon, backslash, NUL) into buffer, which must hold at least 4 bytes. Returns false, leaving
 * the buffer untouched, when there is no RAM disk (or buffer is null). */
KELDLL_EXPORT bool searchvdisk(char buffer[]);

/* Row stride of the matrices of imatrix and blyd: element (i, j) is matrix[i * 500 + j]. */
#define KELDLL_STRIDE 500

/* Replaces the leading n x n block of matrix (row stride 500, 1 <= n <= 500) by its inverse:
 * Gauss-Jordan elimination with partial pivoting (first largest |pivot| on ties), rows swapped
 * in the matrix and in an identity beside it, then the upper part cleared from the last row
 * upwards.
 * Returns 0 on success; 1 when n is out of range or matrix is null; 2 when the matrix is
 * singular: a pivot is not larger than 1e-14 times the largest |element| of the input. On
 * failure the matrix is left unchanged. */
KELDLL_EXPORT int imatrix(double matrix[], int n);

/* Largest number of blyd iterations. */
#define KELDLL_BLYD_MAX_ITERATIONS 200

/* Solves f(x) = 0 (n equations, 1 <= n <= 500) by Broyden's quasi-Newton method.
 * x: the start point on entry, the last iterate on return. f(x, fx) writes f(x) into fx (it gets
 * a copy of the point, so writing to x there does no harm).
 *
 * H holds the NEGATED inverse Jacobian, H ~ -J^-1, and the step is x_new = x + lambda * d with
 * d = H * f(x).
 *   init 1: H = -J^-1, J by forward differences: x_j times 1.01, J(i,j) = (f_i(x') - f_i(x)) /
 *           (0.01 * x_j + 1e-20), inverted by imatrix; a component that is 0 is stepped to 0.01
 *           instead (J(i,j) = (f_i(x') - f_i(x)) / 0.01), since multiplying it gives no step;
 *   init 2: H = I.
 * With s = |f(x)|^2, the step length lambda comes from steprule:
 *   1: lambda = 1;
 *   2: the best of lambda = 0.1, 0.2, ..., 1.0 by |f(x + lambda d)|^2 / s;
 *   3: golden-section search (ratio (sqrt 5 - 1) / 2) of t in [0, 1], lambda = 0.99999 t +
 *      0.00001, until the bracket is below 0.001 of its midpoint; lambda at the midpoint;
 *   4: quadratic backtracking: the slope of |f|^2 along d from a probe step of 0.00001, then at
 *      most two trials from lambda = 1; a trial that lowers |f|^2 is taken, else lambda moves to
 *      the minimum of the quadratic through (0, s) with that slope and the trial point, kept
 *      within [0.1, 0.5] times the trial (halved when the slope is not negative);
 *   any other value: the previous lambda (1 at the start).
 * Converged when |f(x_new)|^2 < n * 1e-9 (or |f(x)|^2 at the start already).
 *
 * Update (Broyden's first, "good" method, written for B = -H ~ J^-1 by Sherman-Morrison):
 *   with dx = x_new - x, df = f(x_new) - f(x) and u = H df,
 *   H += (-dx - u) (dx^T H) / (dx^T u)
 * which makes the new H satisfy H df = -dx. The update is skipped when |dx^T u| is below
 * 1e-300 (or not finite).
 *
 * Returns the number of iterations (>= 0; 0 when x already solves it) on convergence; -1 when
 * it did not converge within KELDLL_BLYD_MAX_ITERATIONS iterations or f gave a value that is
 * not finite (x is the last finite iterate); -2 on bad arguments (null f or x, n out of range,
 * init not 1 or 2) or a singular forward-difference Jacobian. */
KELDLL_EXPORT int blyd(int init, int steprule, void (*f)(double x[], double fx[]), int n,
                       double x[]);

#ifdef __cplusplus
}
#endif

#endif
