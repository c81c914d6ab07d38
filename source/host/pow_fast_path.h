#pragma once

// The short way to x^y for a positive normal x: a table-driven logarithm and exponential carried in
// double-double only as far as the result needs (about 2^-66 relative), then a check that this bound
// cannot change the rounding. When it passes, the result is the correctly rounded x^y, the same on
// every machine by definition; when it does not (rarely, and for results that would not be normal), the
// caller takes the careful path. Plain double arithmetic only; the tables are worked out by the compiler
// in exact IEEE arithmetic, so they too are the same everywhere.

#include "double_double.h"

#include <bit>
#include <cstdint>

namespace host::math::detail::fast {

constexpr Double2 add(Double2 a, Double2 b) {
    const Double2 s = twoSum(a.hi, b.hi);
    return quickTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

constexpr Double2 multiply(Double2 a, Double2 b) {
    const Double2 p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Double2 divide(Double2 a, Double2 b) {
    const double q1 = a.hi / b.hi;
    const Double2 r = add(a, multiply(b, Double2{-q1, 0.0}));
    const double q2 = r.hi / b.hi;
    const Double2 r2 = add(r, multiply(b, Double2{-q2, 0.0}));
    const double q3 = r2.hi / b.hi;
    return add(quickTwoSum(q1, q2), Double2{q3, 0.0});
}

// ln 2: to the last bit of a double-double, and in two parts whose first has its low 21 bits zero, so
// that k times it is exact for |k| < 2^21.
inline constexpr Double2 LN2 = {6.93147180559945286227e-01, 2.31904681384629955842e-17};
inline constexpr double LN2_HI = 6.93147180369123816490e-01;
inline constexpr double LN2_LO = 1.90821492927058770002e-10;

// log(c) for c in [1/2, 2], and exp(t) for |t| <= 1, to about 2^-104: only for the tables.
constexpr Double2 tableLog(double c) {
    // log(c) = 2 atanh(s), s = (c - 1) / (c + 1), |s| <= 1/3.
    const Double2 s = divide(twoSum(c, -1.0), twoSum(c, 1.0));
    const Double2 s2 = multiply(s, s);
    Double2 sum{0.0, 0.0};
    for (int k = 40; k >= 0; --k)
        sum = add(divide(Double2{1.0, 0.0}, Double2{2.0 * k + 1.0, 0.0}), multiply(s2, sum));
    const Double2 l = multiply(s, sum);
    return {2.0 * l.hi, 2.0 * l.lo};
}

constexpr Double2 tableExp(Double2 t) {
    Double2 sum{1.0, 0.0};
    for (int k = 30; k >= 1; --k)
        sum = add(Double2{1.0, 0.0}, multiply(divide(t, Double2{static_cast<double>(k), 0.0}), sum));
    return sum;
}

// log x = (k + shift) ln 2 - log c + log(1 + r), x = 2^k m with m in [1, 2) and r = m (c / 2^shift) - 1:
// one row for each of the 256 steps of m. c is 1 / m near the step's middle (of m / 2 from the step
// holding sqrt 2 on, so that log m never cancels against ln 2) kept to 9 bits, which makes r exact in
// one double, |r| < 2^-8. The steps next to 1 on either side take c = 1, log c = 0: near x = 1 the
// logarithm is log(1 + r) alone and keeps its relative accuracy.
inline constexpr int LOG_STEPS = 256;
struct LogRow {
    double scaledC;       // c / 2^shift, of at most 9 bits
    double shift;         // 0 or 1
    double negativeLogHi; // -log c to a multiple of 2^-32, like k LN2_HI: their sum is exact
    double negativeLogLo; // the rest of -log c
};

constexpr double roundToInteger(double x) {    // |x| < 2^51
    const double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (x + shifter) - shifter;
}

inline constexpr auto LOG_TABLE = [] {
    struct Table {
        LogRow row[LOG_STEPS];
    } table{};
    for (int i = 0; i < LOG_STEPS; ++i) {
        const double middle = 1.0 + (i + 0.5) / LOG_STEPS;
        const bool shifted = middle > 1.4142135623730951;
        double c = shifted ? 2.0 / middle : 1.0 / middle;
        c = c < 1.0 ? roundToInteger(c * 512.0) / 512.0 : roundToInteger(c * 256.0) / 256.0;
        if (i == 0 || i == LOG_STEPS - 1)
            c = 1.0;
        const Double2 l = c == 1.0 ? Double2{0.0, 0.0} : tableLog(c);
        const double hi = roundToInteger(-l.hi * 0x1p32) * 0x1p-32;
        const Double2 lo = add(Double2{-l.hi, -l.lo}, Double2{-hi, 0.0});
        table.row[i] = {shifted ? 0.5 * c : c, shifted ? 1.0 : 0.0, hi, lo.hi};
    }
    return table;
}();

// 2^(j/256), j = 0 .. 255, as a double-double, with the high part also in two halves of 26 bits.
inline constexpr int EXP_STEPS = 256;
struct ExpRow {
    double hi;
    double lo;
    double hiUpper;
    double hiLower;
};

inline constexpr auto EXP_TABLE = [] {
    struct Table {
        ExpRow row[EXP_STEPS];
    } table{};
    for (int j = 0; j < EXP_STEPS; ++j) {
        const Double2 t = multiply(LN2, Double2{static_cast<double>(j) / EXP_STEPS, 0.0});
        const Double2 e = tableExp(t);
        const Double2 halves = split(e.hi);
        table.row[j] = {e.hi, e.lo, halves.hi, halves.lo};
    }
    return table;
}();

// log x for a positive normal x, within about 2^-69 of its size.
[[gnu::always_inline]] inline Double2 logarithm(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int k = static_cast<int>(bits >> 52) - 1023;
    const auto mantissa = bits & 0x000FFFFFFFFFFFFFull;
    const LogRow& row = LOG_TABLE.row[mantissa >> 44];
    const double m = std::bit_cast<double>(mantissa | 0x3FF0000000000000ull);
    // m c exactly: m's upper 44 bits times c's 9 fit a double, and so do its lower 9 bits times c's.
    const double mUpper = std::bit_cast<double>((mantissa | 0x3FF0000000000000ull) & ~0x1FFull);
    const double mLower = m - mUpper;
    const double r = (mUpper * row.scaledC - 1.0) + mLower * row.scaledC;
    // (k + shift) ln 2 - log c: the high parts add exactly (multiples of 2^-32 below 2^11).
    const double kk = k + row.shift;
    const double fixedHi = kk * LN2_HI + row.negativeLogHi;
    const double fixedLo = kk * LN2_LO + row.negativeLogLo;
    // log(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... + r^7/10): r^2/2 exactly, the rest in doubles.
    const Double2 halves = split(r);
    const double square = r * r;
    const double r4 = square * square;
    const double series = ((1.0 / 3 - r * (1.0 / 4)) + square * (1.0 / 5 - r * (1.0 / 6))) +
                          r4 * ((1.0 / 7 - r * (1.0 / 8)) + square * (1.0 / 9 - r * (1.0 / 10)));
    const double rest = (-(halves.hi * halves.lo) - 0.5 * (halves.lo * halves.lo)) + (r * square) * series;
    // Three leading terms, added without loss: fixedHi, r and -r^2/2 (of the 26-bit half of r).
    const Double2 first = twoSum(fixedHi, r);
    const Double2 second = twoSum(first.hi, -0.5 * (halves.hi * halves.hi));
    return quickTwoSum(second.hi, second.lo + (first.lo + (fixedLo + rest)));
}

// 256 / ln 2, and ln 2 / 256 in two parts (k times the first is exact for |k| < 2^21).
inline constexpr double STEPS_OVER_LN2 = 369.3299304675746271;
inline constexpr double LN2_OVER_STEPS_HI = LN2_HI / EXP_STEPS;
inline constexpr double LN2_OVER_STEPS_LO = LN2_LO / EXP_STEPS;

// x^y for a positive normal x and a finite y, before its last rounding: value (1 + t) 2^exponent with
// |t| below `bound` (relative, about |y log x| 2^-69 + 2^-72, taken with a wide margin). False when the
// result would not be a normal number.
struct Unrounded {
    Double2 value;
    double bound;
    std::int64_t exponent;
};

[[gnu::always_inline]] inline bool unroundedPow(double x, double y, Unrounded& out) {
    const Double2 l = logarithm(x);
    const double estimate = y * l.hi;
    if (!(estimate > -708.0 && estimate < 709.0))
        return false;
    const Double2 p = twoProduct(l.hi, y);
    const Double2 z = quickTwoSum(p.hi, p.lo + l.lo * y);

    // z = (256 e + j) ln 2 / 256 + r, |r| <= ln 2 / 512 (and a little); n LN2_OVER_STEPS_HI is exact.
    const double n = roundToInteger(z.hi * STEPS_OVER_LN2);
    const Double2 reduced = twoSum(z.hi, -(n * LN2_OVER_STEPS_HI));
    const Double2 r = quickTwoSum(reduced.hi, reduced.lo + (z.lo - n * LN2_OVER_STEPS_LO));
    // exp(r) - 1 = r + r^2/2 + r^3/6 + ... + r^6/720, below 2^-72 off.
    const double square = r.hi * r.hi;
    const double higher = 0.5 * square + (r.hi * square) * ((1.0 / 6 + r.hi * (1.0 / 24)) +
                                                            square * (1.0 / 120 + r.hi * (1.0 / 720)));

    // 2^(j/256) (1 + r + higher): the table's high part, in its halves of 26 bits, times the upper 26
    // bits of r exactly; the rest of the products are far below the result's last bit.
    const auto steps = static_cast<std::int64_t>(n);
    const ExpRow& row = EXP_TABLE.row[steps & (EXP_STEPS - 1)];
    const double rUpper = split(r.hi).hi;
    const double rRest = (r.hi - rUpper) + r.lo;
    const Double2 sum = quickTwoSum(row.hi, row.hiUpper * rUpper);
    const double small = row.hiLower * rUpper + (row.hi * (rRest + higher) + (row.lo + row.lo * r.hi));
    out.value = quickTwoSum(sum.hi, sum.lo + small);
    out.bound = ((z.hi < 0.0 ? -z.hi : z.hi) + 0.125) * 0x1p-66;
    out.exponent = steps >> 8;
    return true;
}

// Writes the correctly rounded x^y for a positive normal x and a finite y and returns true, or returns
// false when the short way cannot vouch for the rounding or the result would not be a normal number.
inline bool positivePow(double x, double y, double& result) {
    Unrounded u{};
    if (!unroundedPow(x, y, u))
        return false;
    // If the ends of the interval the exact value lies in round alike, so does every value inside it.
    const double bound = u.value.hi * u.bound;
    const double above = u.value.hi + (u.value.lo + bound);
    const double below = u.value.hi + (u.value.lo - bound);
    if (above != below)
        return false;
    // The scale 2^e is exact: the result is normal for z in (-708, 709).
    result = above * std::bit_cast<double>(static_cast<std::uint64_t>(u.exponent + 1023) << 52);
    return true;
}

} // namespace host::math::detail::fast
