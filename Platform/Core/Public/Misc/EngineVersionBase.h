// The parts of an engine version, and the components a version text can stop at.
#pragma once

#include "HAL/Platform.h"

// Keeps the numeric parts of a version and packs a licensee flag into the top bit of the
// changelist, which the accessors split off again.
enum class EVersionComponent
{
	Major,
	Minor,
	Patch,
	Changelist,
	Branch,
};

enum class EVersionComparison
{
	Neither,
	First,
	Second,
};

class CORE_API FEngineVersionBase
{
public:
	FEngineVersionBase() = default;
	FEngineVersionBase(uint16 InMajor, uint16 InMinor, uint16 InPatch = 0, uint32 InChangelist = 0)
		: Major(InMajor), Minor(InMinor), Patch(InPatch), Changelist(InChangelist) {}

	uint32 GetMajor() const { return Major; }
	uint32 GetMinor() const { return Minor; }
	uint32 GetPatch() const { return Patch; }
	// Drops the flag bit: a stored 0x80000005 reads as 5 here, while IsLicenseeVersion answers
	// true.
	uint32 GetChangelist() const { return Changelist & 0x7fffffffu; }
	bool IsLicenseeVersion() const { return (Changelist & 0x80000000u) != 0; }
	// Ignores the changelist, so 0.0.0 with a changelist still counts as empty.
	bool IsEmpty() const { return Major == 0 && Minor == 0 && Patch == 0; }
	bool HasChangelist() const { return GetChangelist() != 0; }

protected:
	uint16 Major = 0;
	uint16 Minor = 0;
	uint16 Patch = 0;
	uint32 Changelist = 0;
};
