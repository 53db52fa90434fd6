// FEngineVersion: the version of the running engine (5.7.x here).
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Misc/EngineVersionBase.h"

class CORE_API FEngineVersion : public FEngineVersionBase
{
public:
	FEngineVersion() = default;
	FEngineVersion(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch)
		: FEngineVersionBase(InMajor, InMinor, InPatch, InChangelist), Branch(InBranch) {}

	/** The running engine's version. */
	static const FEngineVersion& Current();
	static const FEngineVersion& CompatibleWith() { return Current(); }

	void Set(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch);
	void Empty() { Set(0, 0, 0, 0, FString()); }
	bool IsCompatibleWith(const FEngineVersionBase& Other) const;
	const FString& GetBranch() const { return Branch; }

	/** "5.7.1-0+++UE5+Release-5.7", up to the given component ("5.7.1" for Patch). */
	FString ToString(EVersionComponent LastComponent = EVersionComponent::Branch) const;
	/** Reads what ToString writes (any prefix of it from "5.7" on). */
	static bool Parse(const FString& Text, FEngineVersion& OutVersion);

	bool operator==(const FEngineVersion& Other) const;
	bool operator!=(const FEngineVersion& Other) const { return !(*this == Other); }

private:
	FString Branch;
};
