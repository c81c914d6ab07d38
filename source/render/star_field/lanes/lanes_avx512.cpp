// The star kernel on eight lanes at once, built for AVX-512 (this file alone: the module runs it only
// on processors that have it). Nothing here is shared with the rest of the module but plain data, so
// no function built for AVX-512 can stand in for one of the module's own.

#include "render/star_field/lanes/star_lanes.h"

#include <immintrin.h>

// GCC 12 takes the placeholder operand inside its own AVX-512 intrinsics for an unset value: a false
// alarm, fixed in later releases.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace nightdust::lanes {

namespace {

struct Mask {
    __mmask8 bits;
};
inline Mask operator&(Mask a, Mask b) {
    return {static_cast<__mmask8>(a.bits & b.bits)};
}
inline Mask operator~(Mask a) {
    return {static_cast<__mmask8>(~a.bits)};
}

struct V {
    static constexpr int WIDTH = 8;
    __m512d v;
    V(__m512d value) : v(value) {}
    explicit V(double value) : v(_mm512_set1_pd(value)) {}
};
template <class T> inline T load(const double* p) {
    return T(_mm512_loadu_pd(p));
}
inline void store(double* p, V a) {
    _mm512_storeu_pd(p, a.v);
}
inline V operator+(V a, V b) {
    return _mm512_add_pd(a.v, b.v);
}
inline V operator-(V a, V b) {
    return _mm512_sub_pd(a.v, b.v);
}
inline V operator*(V a, V b) {
    return _mm512_mul_pd(a.v, b.v);
}
inline V operator/(V a, V b) {
    return _mm512_div_pd(a.v, b.v);
}
inline V sqrt(V a) {
    return _mm512_sqrt_pd(a.v);
}
inline V abs(V a) {
    return _mm512_abs_pd(a.v);
}
inline V maxOf(V a, V b) {
    return _mm512_max_pd(a.v, b.v);
}
inline Mask operator<(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask operator>(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask operator>=(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask operator==(V a, V b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)};
}
inline Mask isNan(V a) {
    return {_mm512_cmp_pd_mask(a.v, a.v, _CMP_UNORD_Q)};
}
inline V select(Mask m, V ifTrue, V ifFalse) {
    return _mm512_mask_blend_pd(m.bits, ifFalse.v, ifTrue.v);
}

} // namespace

} // namespace nightdust::lanes

#include "render/star_field/lanes/lane_kernel.h"

namespace nightdust::lanes {

void starLanesAvx512(StarLanes& lanes, const StarLaneConstants& layer, int count) {
    kernel::stars<V>(lanes, layer, count);
}

} // namespace nightdust::lanes
