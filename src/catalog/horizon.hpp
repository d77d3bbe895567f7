// Refraction and horizon coordinates: the limits and tolerances that refract and equ2hor share
// with their tests.
#pragma once

namespace telva::horizon {

constexpr double kMinZenithDistance = 0.1;   // degrees; refract gives 0 below this
constexpr double kMaxZenithDistance = 91.0;  // degrees; and above this
constexpr double kRefractionTolerance = 5.0e-5;  // degrees between successive estimates
// Steps of the refraction iteration in equ2hor.  Physical weather converges in fewer than ten;
// the bound only stops weather values far outside the physical range.
constexpr int kMaxRefractionSteps = 100;
constexpr double kMinRefractedZd = 0.01;     // degrees; no displaced place nearer the zenith

} // namespace telva::horizon
