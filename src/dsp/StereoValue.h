/*
 * Two doubles held as one value, so a stereo pair runs through one recursion. Under GCC or Clang
 * it is a 16-byte vector extension whose operators act lane by lane. Elsewhere it is a struct with
 * indexing and the same element-wise operators.
 */
#pragma once

// Two channels in one value, so that a stereo pair runs through one recursion.
#if defined(__GNUC__)
using StereoValue = double __attribute__ ((vector_size (16)));
#else
struct StereoValue
{
    double v[2];
    double& operator[] (int i) noexcept { return v[i]; }
    double operator[] (int i) const noexcept { return v[i]; }
};
inline StereoValue operator+ (StereoValue a, StereoValue b) noexcept { return { a[0] + b[0], a[1] + b[1] }; }
inline StereoValue operator- (StereoValue a, StereoValue b) noexcept { return { a[0] - b[0], a[1] - b[1] }; }
inline StereoValue operator* (StereoValue a, StereoValue b) noexcept { return { a[0] * b[0], a[1] * b[1] }; }
// A plain double on either side scales both lanes, as the vector extension allows, e.g. 2.0 * t1.
inline StereoValue operator* (double a, StereoValue b) noexcept { return { a * b[0], a * b[1] }; }
inline StereoValue operator* (StereoValue a, double b) noexcept { return { a[0] * b, a[1] * b }; }
#endif
