// FIdRef: an id held elsewhere, with its hash, as the key of a map that lives no longer than the
// records it points into: building the map copies no id, and each id is hashed once.
#pragma once

#include "CoreMinimal.h"

namespace UE::Tesku::Library
{
	struct FIdRef
	{
		explicit FIdRef(const FString& InId) : Id(&InId), Hash(GetTypeHash(InId)) {}
		const FString* Id;
		uint32 Hash;

		bool operator==(const FIdRef& Other) const { return Hash == Other.Hash && *Id == *Other.Id; }
		friend uint32 GetTypeHash(const FIdRef& Ref) { return Ref.Hash; }
	};
}
