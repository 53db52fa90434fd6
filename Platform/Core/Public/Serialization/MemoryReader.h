// FMemoryReader: an archive that reads a byte array; reading past its end is an error, not a crash.
#pragma once

#include <cstring>
#include "Serialization/MemoryArchive.h"

class FMemoryReader : public FMemoryArchive
{
public:
	explicit FMemoryReader(const TArray<uint8>& InBytes, bool bIsPersistent = false)
		: Bytes(InBytes)
	{
		SetIsLoading(true);
		SetIsPersistent(bIsPersistent);
	}

	void Serialize(void* Data, int64 Num) override
	{
		if (Num <= 0) { return; }
		if (IsError() || Offset < 0 || Offset + Num > (int64)Bytes.Num())
		{
			// Leave the reader's target zeroed so a caller that ignores the error sees no stale bytes.
			std::memset(Data, 0, (SIZE_T)Num);
			SetError();
			return;
		}
		std::memcpy(Data, Bytes.GetData() + Offset, (SIZE_T)Num);
		Offset += Num;
	}
	int64 TotalSize() override { return Bytes.Num(); }

private:
	const TArray<uint8>& Bytes;
};
