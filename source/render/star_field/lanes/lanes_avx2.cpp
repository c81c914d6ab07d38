// The star kernel on four lanes at once, built for AVX2 (this file alone: the module runs it only on
// processors that have it). Nothing here is shared with the rest of the module but plain data, so no
// function built for AVX2 can stand in for one of the module's own.

#include "render/star_field/lanes/star_lanes.h"

#include <immintrin.h>

namespace nightdust::lanes {

namespace {

struct Mask {
    __m256d bits;
};
inline Mask operator&(Mask a, Mask b) {
    return {_mm256_and_pd(a.bits, b.bits)};
}
inline Mask operator~(Mask a) {
    return {_mm256_xor_pd(a.bits, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)))};
}

struct V {
    static constexpr int WIDTH = 4;
    __m256d v;
    V(__m256d value) : v(value) {}
    explicit V(double value) : v(_mm256_set1_pd(value)) {}
};
template <class T> inline T load(const double* p) {
    return T(_mm256_loadu_pd(p));
}
inline void store(double* p, V a) {
    _mm256_storeu_pd(p, a.v);
}
inline V operator+(V a, V b) {
    return _mm256_add_pd(a.v, b.v);
}
inline V operator-(V a, V b) {
    return _mm256_sub_pd(a.v, b.v);
}
inline V operator*(V a, V b) {
    return _mm256_mul_pd(a.v, b.v);
}
inline V operator/(V a, V b) {
    return _mm256_div_pd(a.v, b.v);
}
inline V sqrt(V a) {
    return _mm256_sqrt_pd(a.v);
}
inline V abs(V a) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v);
}
inline V maxOf(V a, V b) {
    return _mm256_max_pd(a.v, b.v);
}
inline Mask operator<(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask operator>(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask operator>=(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask operator==(V a, V b) {
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}
inline Mask isNan(V a) {
    return {_mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q)};
}
inline V select(Mask m, V ifTrue, V ifFalse) {
    return _mm256_blendv_pd(ifFalse.v, ifTrue.v, m.bits);
}

} // namespace

} // namespace nightdust::lanes

#include "render/star_field/lanes/lane_kernel.h"

namespace nightdust::lanes {

void starLanesAvx2(StarLanes& lanes, const StarLaneConstants& layer, int count) {
    kernel::stars<V>(lanes, layer, count);
}

} // namespace nightdust::lanes
