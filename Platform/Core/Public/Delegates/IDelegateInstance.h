// FDelegateHandle: names one binding, so it can be removed from a multicast delegate later.
#pragma once

#include "HAL/Platform.h"
#include "Templates/TypeHash.h"

/** The id of one binding. A default handle is invalid; every new binding gets a new id. */
class FDelegateHandle
{
public:
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType) : ID(GenerateNewID()) {}

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }

	bool operator==(const FDelegateHandle& Other) const { return ID == Other.ID; }
	bool operator!=(const FDelegateHandle& Other) const { return ID != Other.ID; }
	friend uint32 GetTypeHash(const FDelegateHandle& Handle) { return GetTypeHash(Handle.ID); }

private:
	CORE_API static uint64 GenerateNewID();

	uint64 ID = 0;
};
