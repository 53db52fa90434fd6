// FGameplayTag and FGameplayTagContainer: hierarchical names ("Tesku.Category.chair") and an
// ordered set of them. A container answers for a tag's parents too: one holding
// "Tesku.Category.chair" has "Tesku.Category".
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

struct FGameplayTagContainer;

USTRUCT(BlueprintType)
struct GAMEPLAYTAGS_API FGameplayTag
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGameplayTag)

	FGameplayTag() = default;

	/** The tag of the project's tables (RequestGameplayTag of the manager). */
	static FGameplayTag RequestGameplayTag(const FName& TagName, bool ErrorIfNotFound = true);
	static const FGameplayTag EmptyTag;

	bool IsValid() const { return !TagName.IsNone(); }
	const FName& GetTagName() const { return TagName; }
	FString ToString() const { return TagName.ToString(); }
	/** True when this tag is Other or beneath it ("A.B" matches "A"). */
	bool MatchesTag(const FGameplayTag& Other) const;
	bool MatchesTagExact(const FGameplayTag& Other) const { return IsValid() && TagName == Other.TagName; }
	/** The depth of the match: the number of leading segments the two share. */
	int32 MatchesTagDepth(const FGameplayTag& Other) const;
	bool MatchesAny(const FGameplayTagContainer& Container) const;
	/** "A.B" for "A.B.C"; empty for a tag of one segment. */
	FGameplayTag RequestDirectParent() const;
	/** The tag and every parent of it. */
	FGameplayTagContainer GetGameplayTagParents() const;
	/** The tag and its parents' names, the tag first. */
	void ParseParentTags(TArray<FGameplayTag>& UniqueParentTags) const;

	bool operator==(const FGameplayTag& Other) const { return TagName == Other.TagName; }
	bool operator!=(const FGameplayTag& Other) const { return TagName != Other.TagName; }
	friend uint32 GetTypeHash(const FGameplayTag& Tag) { return GetTypeHash(Tag.TagName); }

	/** Stand-in: a tag of this name without asking the manager. */
	static FGameplayTag FromName(FName InTagName)
	{
		FGameplayTag Tag;
		Tag.TagName = InTagName;
		return Tag;
	}

private:
	friend struct FGameplayTagStructTable;
	UPROPERTY(VisibleAnywhere, Category = GameplayTags)
	FName TagName;
};

USTRUCT(BlueprintType)
struct GAMEPLAYTAGS_API FGameplayTagContainer
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGameplayTagContainer)

	FGameplayTagContainer() = default;
	explicit FGameplayTagContainer(const FGameplayTag& Tag) { AddTag(Tag); }
	static FGameplayTagContainer CreateFromArray(const TArray<FGameplayTag>& SourceTags);
	static const FGameplayTagContainer EmptyContainer;

	/** Adds a valid tag that is not there yet, at the end. */
	void AddTag(const FGameplayTag& TagToAdd);
	void AddTagFast(const FGameplayTag& TagToAdd) { GameplayTags.Add(TagToAdd); }
	/** Adds the tag unless a tag beneath it is there; removes its parents that are there. */
	bool AddLeafTag(const FGameplayTag& TagToAdd);
	void AppendTags(const FGameplayTagContainer& Other);
	bool RemoveTag(const FGameplayTag& TagToRemove, bool bDeferParentTags = false);
	void RemoveTags(const FGameplayTagContainer& TagsToRemove);
	void Reset(int32 Slack = 0) { GameplayTags.Reset(); }

	/** The tag itself or one beneath it is in the container. */
	bool HasTag(const FGameplayTag& TagToCheck) const;
	bool HasTagExact(const FGameplayTag& TagToCheck) const;
	bool HasAny(const FGameplayTagContainer& ContainerToCheck) const;
	bool HasAnyExact(const FGameplayTagContainer& ContainerToCheck) const;
	bool HasAll(const FGameplayTagContainer& ContainerToCheck) const;
	bool HasAllExact(const FGameplayTagContainer& ContainerToCheck) const;
	/** The tags of this container that match any of Other's (parents counting). */
	FGameplayTagContainer Filter(const FGameplayTagContainer& OtherContainer) const;
	/** Every tag and all their parents, each once. */
	FGameplayTagContainer GetGameplayTagParents() const;

	int32 Num() const { return GameplayTags.Num(); }
	bool IsEmpty() const { return GameplayTags.Num() == 0; }
	bool IsValid() const { return GameplayTags.Num() > 0; }
	bool IsValidIndex(int32 Index) const { return GameplayTags.IsValidIndex(Index); }
	FGameplayTag GetByIndex(int32 Index) const { return IsValidIndex(Index) ? GameplayTags[Index] : FGameplayTag(); }
	FGameplayTag First() const { return GameplayTags.Num() > 0 ? GameplayTags[0] : FGameplayTag(); }
	FGameplayTag Last() const { return GameplayTags.Num() > 0 ? GameplayTags.Last() : FGameplayTag(); }
	const TArray<FGameplayTag>& GetGameplayTagArray() const { return GameplayTags; }
	void GetGameplayTagArray(TArray<FGameplayTag>& OutTags) const { OutTags = GameplayTags; }
	/** "(GameplayTags=((TagName="A.B"),(TagName="C")))". */
	FString ToString() const;
	/** "A.B, C" (quoted names with bQuoted). */
	FString ToStringSimple(bool bQuoted = false) const;

	auto begin() const { return GameplayTags.begin(); }
	auto end() const { return GameplayTags.end(); }

	/** Same tags, whatever their order. */
	bool operator==(const FGameplayTagContainer& Other) const;
	bool operator!=(const FGameplayTagContainer& Other) const { return !(*this == Other); }

private:
	friend struct FGameplayTagStructTable;
	UPROPERTY(BlueprintReadWrite, Category = GameplayTags)
	TArray<FGameplayTag> GameplayTags;
};
