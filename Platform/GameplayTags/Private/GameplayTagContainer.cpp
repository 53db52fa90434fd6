/*
 * Answers questions about dotted tag names by comparing their text, and keeps tags in an array in
 * the order they were added. The hierarchy is not stored: a parent is found by cutting a name at
 * its last dot, and a tag lies beneath another when its name continues the other's after a dot.
 * The container's loose queries rest on that test, while the Exact ones compare whole names. Only
 * RequestGameplayTag asks the manager's tables.
 */
#include "GameplayTagContainer.h"

#include "GameplayTagsManager.h"
#include "UObject/PropertyTable.h"

// Both structs name this one as a friend, so it can take pointers to their private members for the
// registration below.
struct FGameplayTagStructTable
{
	static void FillTag(UE::CoreUObject::TStructBuilder<FGameplayTag>& Struct) { Struct.Property(TEXT("TagName"), &FGameplayTag::TagName); }
	static void FillContainer(UE::CoreUObject::TStructBuilder<FGameplayTagContainer>& Struct)
	{
		Struct.Property(TEXT("GameplayTags"), &FGameplayTagContainer::GameplayTags);
	}
};

IMPLEMENT_STRUCT(FGameplayTag, TEXT("/Script/GameplayTags"), FGameplayTagStructTable::FillTag(Struct);)
IMPLEMENT_STRUCT(FGameplayTagContainer, TEXT("/Script/GameplayTags"), FGameplayTagStructTable::FillContainer(Struct);)

const FGameplayTag FGameplayTag::EmptyTag;
const FGameplayTagContainer FGameplayTagContainer::EmptyContainer;

namespace
{
	/** True when Child is Parent or lies beneath it ("A.B.C" under "A.B"), ignoring case. */
	bool IsUnder(const FName& Child, const FName& Parent)
	{
		if (Child.IsNone() || Parent.IsNone()) { return false; }
		if (Child == Parent) { return true; }
		const FString ChildText = Child.ToString();
		const FString ParentText = Parent.ToString();
		// The dot test rejects names that merely begin alike: for "A.BC" under "A.B" the character
		// at index 3 is "C", so the answer is false. The length test must come first because it
		// makes that index valid.
		return ChildText.Len() > ParentText.Len() && ChildText[ParentText.Len()] == TEXT('.')
			&& ChildText.StartsWith(ParentText, ESearchCase::IgnoreCase);
	}
}

// FGameplayTag

FGameplayTag FGameplayTag::RequestGameplayTag(const FName& TagName, bool ErrorIfNotFound)
{
	return UGameplayTagsManager::Get().RequestGameplayTag(TagName, ErrorIfNotFound);
}

bool FGameplayTag::MatchesTag(const FGameplayTag& Other) const
{
	return IsUnder(TagName, Other.TagName);
}

// Counts equal segments from the front up to the first difference: "A.B.C" and "A.B.D" give 2,
// "A.B" and "C.B" give 0.
int32 FGameplayTag::MatchesTagDepth(const FGameplayTag& Other) const
{
	TArray<FString> Mine;
	TArray<FString> Theirs;
	ToString().ParseIntoArray(Mine, TEXT("."));
	Other.ToString().ParseIntoArray(Theirs, TEXT("."));
	int32 Depth = 0;
	while (Depth < Mine.Num() && Depth < Theirs.Num() && Mine[Depth] == Theirs[Depth]) { ++Depth; }
	return Depth;
}

bool FGameplayTag::MatchesAny(const FGameplayTagContainer& Container) const
{
	for (const FGameplayTag& Tag : Container)
	{
		if (MatchesTag(Tag)) { return true; }
	}
	return false;
}

FGameplayTag FGameplayTag::RequestDirectParent() const
{
	int32 Dot = INDEX_NONE;
	const FString Text = ToString();
	// In "A.B.C" the last dot is at index 3, so Left(3) leaves "A.B". A name without a dot gives
	// the empty tag, which ends the loops that climb the parents.
	if (!IsValid() || !Text.FindLastChar(TEXT('.'), Dot)) { return FGameplayTag(); }
	return FromName(FName(*Text.Left(Dot)));
}

void FGameplayTag::ParseParentTags(TArray<FGameplayTag>& UniqueParentTags) const
{
	for (FGameplayTag Current = *this; Current.IsValid(); Current = Current.RequestDirectParent()) { UniqueParentTags.AddUnique(Current); }
}

FGameplayTagContainer FGameplayTag::GetGameplayTagParents() const
{
	TArray<FGameplayTag> Parents;
	ParseParentTags(Parents);
	return FGameplayTagContainer::CreateFromArray(Parents);
}

// FGameplayTagContainer

FGameplayTagContainer FGameplayTagContainer::CreateFromArray(const TArray<FGameplayTag>& SourceTags)
{
	FGameplayTagContainer Container;
	for (const FGameplayTag& Tag : SourceTags) { Container.AddTag(Tag); }
	return Container;
}

void FGameplayTagContainer::AddTag(const FGameplayTag& TagToAdd)
{
	if (TagToAdd.IsValid()) { GameplayTags.AddUnique(TagToAdd); }
}

// HasTag is also true when a tag beneath the new one is held, so the early exit covers duplicates
// and parents alike. Adding "A.B" to "A", "D" leaves "D", "A.B"; adding "A" after that returns
// false and changes nothing.
bool FGameplayTagContainer::AddLeafTag(const FGameplayTag& TagToAdd)
{
	if (!TagToAdd.IsValid() || HasTag(TagToAdd)) { return false; }
	GameplayTags.RemoveAll([&](const FGameplayTag& Existing) { return TagToAdd.MatchesTag(Existing); });
	GameplayTags.Add(TagToAdd);
	return true;
}

void FGameplayTagContainer::AppendTags(const FGameplayTagContainer& Other)
{
	for (const FGameplayTag& Tag : Other) { AddTag(Tag); }
}

// Removes the exact tag only: its parents and the tags beneath it stay. The second argument is
// ignored.
bool FGameplayTagContainer::RemoveTag(const FGameplayTag& TagToRemove, bool)
{
	return GameplayTags.Remove(TagToRemove) > 0;
}

void FGameplayTagContainer::RemoveTags(const FGameplayTagContainer& TagsToRemove)
{
	for (const FGameplayTag& Tag : TagsToRemove) { RemoveTag(Tag); }
}

bool FGameplayTagContainer::HasTag(const FGameplayTag& TagToCheck) const
{
	if (!TagToCheck.IsValid()) { return false; }
	for (const FGameplayTag& Tag : GameplayTags)
	{
		if (Tag.MatchesTag(TagToCheck)) { return true; }
	}
	return false;
}

bool FGameplayTagContainer::HasTagExact(const FGameplayTag& TagToCheck) const
{
	return TagToCheck.IsValid() && GameplayTags.Contains(TagToCheck);
}

bool FGameplayTagContainer::HasAny(const FGameplayTagContainer& ContainerToCheck) const
{
	for (const FGameplayTag& Tag : ContainerToCheck)
	{
		if (HasTag(Tag)) { return true; }
	}
	return false;
}

bool FGameplayTagContainer::HasAnyExact(const FGameplayTagContainer& ContainerToCheck) const
{
	for (const FGameplayTag& Tag : ContainerToCheck)
	{
		if (HasTagExact(Tag)) { return true; }
	}
	return false;
}

// An empty argument gives true here, but false in HasAny.
bool FGameplayTagContainer::HasAll(const FGameplayTagContainer& ContainerToCheck) const
{
	for (const FGameplayTag& Tag : ContainerToCheck)
	{
		if (!HasTag(Tag)) { return false; }
	}
	return true;
}

bool FGameplayTagContainer::HasAllExact(const FGameplayTagContainer& ContainerToCheck) const
{
	for (const FGameplayTag& Tag : ContainerToCheck)
	{
		if (!HasTagExact(Tag)) { return false; }
	}
	return true;
}

// The direction matters: "A.B" passes a filter of "A", but "A" does not pass a filter of "A.B".
// The tags keep their order.
FGameplayTagContainer FGameplayTagContainer::Filter(const FGameplayTagContainer& OtherContainer) const
{
	FGameplayTagContainer Result;
	for (const FGameplayTag& Tag : GameplayTags)
	{
		if (Tag.MatchesAny(OtherContainer)) { Result.AddTagFast(Tag); }
	}
	return Result;
}

// "A.B" and "A.C" give "A.B", "A", "A.C", since AppendTags skips the second "A".
FGameplayTagContainer FGameplayTagContainer::GetGameplayTagParents() const
{
	FGameplayTagContainer Result;
	for (const FGameplayTag& Tag : GameplayTags) { Result.AppendTags(Tag.GetGameplayTagParents()); }
	return Result;
}

FString FGameplayTagContainer::ToString() const
{
	FString Out = TEXT("(GameplayTags=(");
	for (int32 Index = 0; Index < GameplayTags.Num(); ++Index)
	{
		if (Index > 0) { Out += TEXT(","); }
		Out += FString::Printf(TEXT("(TagName=\"%s\")"), *GameplayTags[Index].ToString());
	}
	return Out + TEXT("))");
}

FString FGameplayTagContainer::ToStringSimple(bool bQuoted) const
{
	FString Out;
	for (int32 Index = 0; Index < GameplayTags.Num(); ++Index)
	{
		if (Index > 0) { Out += TEXT(", "); }
		Out += bQuoted ? FString::Printf(TEXT("\"%s\""), *GameplayTags[Index].ToString()) : GameplayTags[Index].ToString();
	}
	return Out;
}

// Equal counts and a one-way search are enough as long as neither side holds a tag twice, which
// AddTag ensures.
bool FGameplayTagContainer::operator==(const FGameplayTagContainer& Other) const
{
	return Num() == Other.Num() && HasAllExact(Other);
}
