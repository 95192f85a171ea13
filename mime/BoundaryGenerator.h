#pragma once

#include <cstdint>
#include <string>

/// Boundaries generated so far, modulo 9 (the next one is numbered g_nBoundaryCounter + 1).
extern int g_nBoundaryCounter;

/// Seeds the shared 15-bit generator from the time XOR `salt`, advances the counter
/// and returns "__=_Part_Boundary_%03d_%06d.%06d" (counter, second number, first
/// number). Counters run 1 to 9 and again from 1.
std::string GenerateBoundary(const void* salt);

/// The shared linear congruential generator: Seed() restarts it, Next() yields 0..32767.
void BoundaryRandomSeed(std::uint32_t seed);
int BoundaryRandomNext();
