/*
 * Mixes a stream of bytes into four 64-bit lanes, 32 bytes at a time, and folds them into 32
 * hexadecimal digits. Update tops up the bytes left over from earlier calls, takes whole stripes
 * straight from its input and leaves fewer than 32 bytes pending. ToString folds the lanes, the
 * pending bytes and the total length twice without changing them, so more bytes can be added after
 * it.
 */
#include "Mesh/TeskuMeshContentHash.h"

#include <cstring>
#include "MeshDescription.h"
#include "String/BytesToHex.h"

namespace Tesku::Private::MeshContentHash
{
	// All five are odd, so multiplying by one modulo 2^64 loses nothing. Changing one changes the
	// digests.
	constexpr uint64 Prime1 = 0x9E3779B185EBCA87ull;
	constexpr uint64 Prime2 = 0xC2B2AE3D27D4EB4Full;
	constexpr uint64 Prime3 = 0x165667B19E3779F9ull;
	constexpr uint64 Prime4 = 0x85EBCA77C2B2AE63ull;
	constexpr uint64 Prime5 = 0x27D4EB2F165667C5ull;

	// Bits must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
	uint64 RotateLeft(uint64 Value, int32 Bits) { return (Value << Bits) | (Value >> (64 - Bits)); }

	uint64 Read64(const uint8* Data)
	{
		uint64 Value;
		// Data may be unaligned, so the word is copied out, not read through a cast pointer.
		std::memcpy(&Value, Data, sizeof(Value));
		return Value;
	}

	// Update's loop writes this same step out by hand. The two must agree, or the digest would
	// depend on how the bytes were split.
	uint64 Round(uint64 Lane, uint64 Input) { return RotateLeft(Lane + Input * Prime2, 31) * Prime1; }

	uint64 Merge(uint64 Hash, uint64 Lane) { return (Hash ^ Round(0, Lane)) * Prime1 + Prime4; }

	uint64 Avalanche(uint64 Hash)
	{
		Hash ^= Hash >> 33;
		Hash *= Prime2;
		Hash ^= Hash >> 29;
		Hash *= Prime3;
		Hash ^= Hash >> 32;
		return Hash;
	}

	/** Folds the lanes and the unstriped tail into one half of the digest; the two halves fold in other orders. */
	uint64 Fold(const uint64 (&Lanes)[4], const int32 (&Order)[4], const int32 (&Turns)[4], const uint8* Tail, int32 TailLength, uint64 Length)
	{
		uint64 Hash = 0;
		for (int32 Index = 0; Index < 4; ++Index) { Hash += RotateLeft(Lanes[Order[Index]], Turns[Index]); }
		for (int32 Index = 0; Index < 4; ++Index) { Hash = Merge(Hash, Lanes[Order[Index]]); }
		Hash += Length;
		int32 At = 0;
		// With a tail of 21 bytes this takes two words, at 0 and 8, and the next loop takes the
		// five bytes from 16.
		for (; At + 8 <= TailLength; At += 8) { Hash = RotateLeft(Hash ^ Round(0, Read64(Tail + At)), 27) * Prime1 + Prime4; }
		for (; At < TailLength; ++At) { Hash = RotateLeft(Hash ^ (Tail[At] * Prime5), 11) * Prime1; }
		return Avalanche(Hash);
	}
}

FTeskuMeshContentHash::FTeskuMeshContentHash()
{
	using namespace Tesku::Private::MeshContentHash;
	Lanes[0] = Prime1 + Prime2;
	Lanes[1] = Prime2;
	Lanes[2] = 0;
	Lanes[3] = 0 - Prime1;
}

void FTeskuMeshContentHash::Stripe(const uint8* Data)
{
	using namespace Tesku::Private::MeshContentHash;
	Lanes[0] = Round(Lanes[0], Read64(Data));
	Lanes[1] = Round(Lanes[1], Read64(Data + 8));
	Lanes[2] = Round(Lanes[2], Read64(Data + 16));
	Lanes[3] = Round(Lanes[3], Read64(Data + 24));
}

void FTeskuMeshContentHash::Update(const uint8* Data, uint64 Length)
{
	using namespace Tesku::Private::MeshContentHash;
	TotalLength += Length;
	if (NumPending > 0)
	{
		// With 20 bytes pending and 5 given, Fill is 5 and 25 wait; with 40 given, Fill is 12 and
		// the stripe is complete.
		const uint64 Fill = FMath::Min<uint64>(Length, sizeof(Pending) - NumPending);
		std::memcpy(Pending + NumPending, Data, Fill);
		NumPending += (int32)Fill;
		Data += Fill;
		Length -= Fill;
		if (NumPending < (int32)sizeof(Pending)) { return; }
		Stripe(Pending);
		NumPending = 0;
	}
	// The lanes are kept in registers over a long run: a call a stripe cost more than the stripe.
	uint64 Lane0 = Lanes[0], Lane1 = Lanes[1], Lane2 = Lanes[2], Lane3 = Lanes[3];
	// Pending is empty here, so stripes come straight from Data: 70 bytes make two stripes and
	// leave 6.
	for (; Length >= sizeof(Pending); Data += sizeof(Pending), Length -= sizeof(Pending))
	{
		uint64 Words[4];
		std::memcpy(Words, Data, sizeof(Words));
		Lane0 = ((Lane0 + Words[0] * Prime2) << 31 | (Lane0 + Words[0] * Prime2) >> 33) * Prime1;
		Lane1 = ((Lane1 + Words[1] * Prime2) << 31 | (Lane1 + Words[1] * Prime2) >> 33) * Prime1;
		Lane2 = ((Lane2 + Words[2] * Prime2) << 31 | (Lane2 + Words[2] * Prime2) >> 33) * Prime1;
		Lane3 = ((Lane3 + Words[3] * Prime2) << 31 | (Lane3 + Words[3] * Prime2) >> 33) * Prime1;
	}
	Lanes[0] = Lane0;
	Lanes[1] = Lane1;
	Lanes[2] = Lane2;
	Lanes[3] = Lane3;
	if (Length > 0)
	{
		std::memcpy(Pending, Data, Length);
		NumPending = (int32)Length;
	}
}

FString FTeskuMeshContentHash::ToString() const
{
	using namespace Tesku::Private::MeshContentHash;
	const uint64 High = Fold(Lanes, {0, 1, 2, 3}, {1, 7, 12, 18}, Pending, NumPending, TotalLength);
	const uint64 Low = Fold(Lanes, {2, 0, 3, 1}, {5, 23, 41, 59}, Pending, NumPending, TotalLength ^ Prime5);
	uint8 Digest[16];
	for (int32 Index = 0; Index < 8; ++Index)
	{
		// The highest byte goes first, so the text reads as High, then Low.
		Digest[Index] = (uint8)(High >> (56 - 8 * Index));
		Digest[8 + Index] = (uint8)(Low >> (56 - 8 * Index));
	}
	return BytesToHexLower(Digest, 16);
}

FString FTeskuMeshContentHash::Of(const FMeshDescription& Description)
{
	FTeskuMeshContentHash Hash;
	Description.HashInto([&Hash](const uint8* Data, uint64 Length) { Hash.Update(Data, Length); }, false);
	return Hash.ToString();
}
