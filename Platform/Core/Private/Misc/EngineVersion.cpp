/*
 * Holds a version as major, minor, patch, changelist and branch, and converts it to and from text.
 * ToString adds components up to the one asked for, and Parse reads the full form back.
 */
#include "Misc/EngineVersion.h"

#include "Misc/CString.h"

const FEngineVersion& FEngineVersion::Current()
{
	static const FEngineVersion Version(5, 7, 1, 0, FString(TEXT("++UE5+Release-5.7")));
	return Version;
}

void FEngineVersion::Set(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch)
{
	Major = InMajor;
	Minor = InMinor;
	Patch = InPatch;
	Changelist = InChangelist;
	Branch = InBranch;
}

// Patch, changelist and branch are ignored: 5.7.1 fits 5.7.4 but not 5.6.1.
bool FEngineVersion::IsCompatibleWith(const FEngineVersionBase& Other) const
{
	return Major == Other.GetMajor() && Minor == Other.GetMinor();
}

FString FEngineVersion::ToString(EVersionComponent LastComponent) const
{
	FString Result = FString::Printf(TEXT("%u"), (uint32)Major);
	if (LastComponent >= EVersionComponent::Minor)
	{
		Result += FString::Printf(TEXT(".%u"), (uint32)Minor);
		if (LastComponent >= EVersionComponent::Patch)
		{
			Result += FString::Printf(TEXT(".%u"), (uint32)Patch);
			if (LastComponent >= EVersionComponent::Changelist)
			{
				Result += FString::Printf(TEXT("-%u"), GetChangelist());
				// An empty branch is left out, so no lone plus sign ends the text.
				if (LastComponent >= EVersionComponent::Branch && !Branch.IsEmpty())
				{
					Result += TEXT("+") + Branch;
				}
			}
		}
	}
	return Result;
}

// Reads "5.7.1-42+Main" as parts 5, 7 and 1, changelist 42 and branch "Main". Patch and changelist
// default to 0. OutVersion changes only on success.
bool FEngineVersion::Parse(const FString& Text, FEngineVersion& OutVersion)
{
	const TCHAR* Char = *Text;
	uint32 Parts[3] = {0, 0, 0};
	int32 Count = 0;
	for (; Count < 3; ++Count)
	{
		if (!(*Char >= u'0' && *Char <= u'9')) { break; }
		TCHAR* End = nullptr;
		const uint64 Value = FCString::Strtoui64(Char, &End, 10);
		if (Value > 0xffff) { return false; }
		Parts[Count] = (uint32)Value;
		Char = End;
		if (Count < 2 && *Char == u'.') { ++Char; } else { ++Count; break; }
	}
	// Major alone is not enough: "5" stops with Count at 1, "5.7" reaches 2.
	if (Count < 2) { return false; }
	uint32 Changelist = 0;
	FString Branch;
	if (*Char == u'-')
	{
		TCHAR* End = nullptr;
		Changelist = (uint32)FCString::Strtoui64(Char + 1, &End, 10);
		Char = End;
		if (*Char == u'+') { Branch = Char + 1; Char += FCString::Strlen(Char); }
	}
	// Leftover text fails the parse, so a branch is accepted only after a changelist.
	if (*Char != 0) { return false; }
	OutVersion.Set((uint16)Parts[0], (uint16)Parts[1], (uint16)Parts[2], Changelist, Branch);
	return true;
}

bool FEngineVersion::operator==(const FEngineVersion& Other) const
{
	return Major == Other.Major && Minor == Other.Minor && Patch == Other.Patch && Changelist == Other.Changelist
		&& Branch.Equals(Other.Branch, ESearchCase::CaseSensitive);
}
