#include "Math/UnrealMathUtility.h"

#include <mutex>
#include <random>

namespace
{
	// One shared generator, so RandInit makes every later draw reproducible.
	std::mutex GRandomLock;
	std::mt19937& Generator()
	{
		static std::mt19937 Engine(0x5eed1234u);
		return Engine;
	}
}

void FMath::RandInit(int32 Seed)
{
	std::lock_guard<std::mutex> Lock(GRandomLock);
	Generator().seed((uint32)Seed);
}

int32 FMath::Rand()
{
	// 15-bit draws (0..32767) like the engine's, from our generator rather than the C library's.
	std::lock_guard<std::mutex> Lock(GRandomLock);
	return (int32)(Generator()() >> 17);
}

float FMath::FRand()
{
	// 24 random bits give every float step of 0..1 below 1.
	std::lock_guard<std::mutex> Lock(GRandomLock);
	return (float)(Generator()() >> 8) / 16777216.0f;
}

double FMath::FRandDouble()
{
	std::lock_guard<std::mutex> Lock(GRandomLock);
	return std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
}

int32 FMath::RandRange(int32 Min, int32 Max)
{
	if (Max <= Min) { return Min; }
	std::lock_guard<std::mutex> Lock(GRandomLock);
	return std::uniform_int_distribution<int32>(Min, Max)(Generator());
}

int64 FMath::RandRange(int64 Min, int64 Max)
{
	if (Max <= Min) { return Min; }
	std::lock_guard<std::mutex> Lock(GRandomLock);
	return std::uniform_int_distribution<int64>(Min, Max)(Generator());
}
