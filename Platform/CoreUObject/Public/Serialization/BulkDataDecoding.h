// Bulk bytes decoded on a worker while a large package loads: a module registers a decoder for bytes
// of its kind, and the object that reads the bulk data takes what was decoded rather than decoding the
// bytes again on the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

/** What bulk bytes decoded into; each decoder derives its own kind. */
class COREUOBJECT_API FBulkDataDecoded
{
public:
	virtual ~FBulkDataDecoded();
};

namespace UE::CoreUObject
{
	/** Decodes bytes of its kind on any thread, touching no object; null when they are not of its kind or do not decode. */
	using FBulkDataDecoder = TFunction<TSharedPtr<FBulkDataDecoded>(const TArray<uint8>& Bytes)>;
	COREUOBJECT_API void RegisterBulkDataDecoder(FBulkDataDecoder Decoder);
	/** What the first decoder that takes the bytes makes of them; null when none does. */
	COREUOBJECT_API TSharedPtr<FBulkDataDecoded> DecodeBulkData(const TArray<uint8>& Bytes);
}
