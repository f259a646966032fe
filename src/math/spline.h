// Cubic curves through four control points and two scalar easing curves.
// Each spline yields a point between p2 and p3 for t in [0, 1]; p1 and p4
// shape the tangents.
#pragma once
#include "math/vector.h"

void Spline_CatmullRom(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                       Vector& out);
void Spline_CatmullRomTangent(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out);
// The outer points are first moved to the inner segment's distance.
void Spline_CatmullRomNormalized(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                                 float t, Vector& out);
// x is the time axis: the outer points are moved along their segments so
// that their x spans equal the inner one.
void Spline_ExtrapolateEnds(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                            Vector& p1Out, Vector& p4Out);
void Spline_CatmullRomClamped(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out);
void Spline_KochanekBartels(float tension, float bias, float continuity, const Vector& p1, const Vector& p2,
                            const Vector& p3, const Vector& p4, float t, Vector& out);
void Spline_KochanekBartelsClamped(float tension, float bias, float continuity, const Vector& p1,
                                   const Vector& p2, const Vector& p3, const Vector& p4, float t,
                                   Vector& out);
void Spline_SmoothStep(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                       Vector& out);
void Spline_SmoothStepSegment(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                              Vector& out);
void Spline_UniformB(const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4, float t,
                     Vector& out);

// Amount 0.5 leaves x unchanged; above bends the curve up, below down.
float Curve_Bias(float x, float amount);
float Curve_CosineEase(float x);
