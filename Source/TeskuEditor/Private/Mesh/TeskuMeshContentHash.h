// FTeskuMeshContentHash: a 128-bit digest of everything a mesh description holds, made in one pass
// over its arrays with a fast hash that is not cryptographic: for telling whether a mesh changed.
#pragma once

#include "CoreMinimal.h"

struct FMeshDescription;

class TESKUEDITOR_API FTeskuMeshContentHash
{
public:
	FTeskuMeshContentHash();

	/** Adds bytes; the digest is the same however the bytes are split between calls. */
	void Update(const uint8* Data, uint64 Length);
	/** 32 lower-case hexadecimal digits of the bytes added so far. */
	FString ToString() const;

	/** The digest of the description's elements, connectivity and attributes (the bytes its SHA-1 is made from). */
	static FString Of(const FMeshDescription& Description);

private:
	void Stripe(const uint8* Data);

	uint64 Lanes[4];
	uint8 Pending[32];
	int32 NumPending = 0;
	uint64 TotalLength = 0;
};
