/*
 * Keeps one process-wide list of decoders and offers bytes to them in registration order; the
 * first non-null result wins, and null means none took them.
 */
#include "Serialization/BulkDataDecoding.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

FBulkDataDecoded::~FBulkDataDecoded() = default;

namespace
{
	struct FBulkDataDecoders
	{
		FCriticalSection Lock;
		TArray<TSharedRef<const UE::CoreUObject::FBulkDataDecoder>> Decoders;

		static FBulkDataDecoders& Get()
		{
			// Allocated and not deleted, so it still exists while other statics are being
			// destroyed.
			static FBulkDataDecoders* Registry = new FBulkDataDecoders();
			return *Registry;
		}
	};
}

namespace UE::CoreUObject
{
	void RegisterBulkDataDecoder(FBulkDataDecoder Decoder)
	{
		FBulkDataDecoders& Registry = FBulkDataDecoders::Get();
		FScopeLock Guard(&Registry.Lock);
		Registry.Decoders.Add(MakeShared<const FBulkDataDecoder>(MoveTemp(Decoder)));
	}

	TSharedPtr<FBulkDataDecoded> DecodeBulkData(const TArray<uint8>& Bytes)
	{
		// The references are copied under the lock and run outside it, so slow decoders do not
		// hold up registration.
		TArray<TSharedRef<const FBulkDataDecoder>> Decoders;
		{
			FBulkDataDecoders& Registry = FBulkDataDecoders::Get();
			FScopeLock Guard(&Registry.Lock);
			Decoders = Registry.Decoders;
		}
		for (const TSharedRef<const FBulkDataDecoder>& Decoder : Decoders)
		{
			if (TSharedPtr<FBulkDataDecoded> Decoded = (*Decoder)(Bytes)) { return Decoded; }
		}
		return nullptr;
	}
}
