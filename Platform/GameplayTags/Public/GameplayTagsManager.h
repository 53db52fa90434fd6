// UGameplayTagsManager: the project's gameplay tags, read from Config/DefaultGameplayTags.ini and
// every Config/Tags/*.ini, each tag with its parents.
#pragma once

#include "CoreMinimal.h"
#include "GameplayTagContainer.h"
#include "UObject/Object.h"

class GAMEPLAYTAGS_API UGameplayTagsManager : public UObject
{
	DECLARE_CLASS(UGameplayTagsManager, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GameplayTags"), GAMEPLAYTAGS_API)

public:
	UGameplayTagsManager() = default;
	explicit UGameplayTagsManager(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The manager, with the project's tables read on first use. */
	static UGameplayTagsManager& Get();

	/** The tag when the project has it; else an empty tag, logged as an error when ErrorIfNotFound. */
	FGameplayTag RequestGameplayTag(FName TagName, bool ErrorIfNotFound = true) const;
	/** Not empty, no white space at its ends, no "." at its ends or twice in a row, none of the characters tags may not hold. */
	bool IsValidGameplayTagString(const FString& TagString, FText* OutError = nullptr, FString* OutFixedString = nullptr) const;
	/** Every tag of the project (with OnlyIncludeDictionaryTags, only those the tables name themselves, not implied parents). */
	void RequestAllGameplayTags(FGameplayTagContainer& TagContainer, bool OnlyIncludeDictionaryTags) const;
	FGameplayTagContainer RequestGameplayTagParents(const FGameplayTag& GameplayTag) const;
	/** The tags beneath the tag. */
	FGameplayTagContainer RequestGameplayTagChildren(const FGameplayTag& GameplayTag) const;
	/** The comment, source and kind of a tag; false when the project has no such tag. */
	bool GetTagEditorData(FName TagName, FString& OutComment, FName& OutTagSource, bool& bOutIsTagExplicit, bool& bOutIsRestrictedTag,
		bool& bOutAllowNonRestrictedChildren) const;
	// The tag source files: "DefaultGameplayTags.ini" and each Config/Tags/*.ini by its file name.
	TArray<FName> GetTagSourceNames() const;
	/** Reads the tables again. */
	void EditorRefreshGameplayTagTree();

	/** After the tables were read again. */
	DECLARE_MULTICAST_DELEGATE(FOnEditorRefreshGameplayTagTree);
	FOnEditorRefreshGameplayTagTree OnEditorRefreshGameplayTagTree;

	/** The file of a tag source ("TeskuTags.ini" is Config/Tags/TeskuTags.ini). */
	static FString GetTagSourceFilename(FName TagSource);
	static const FName DefaultSourceName;

private:
	struct FTagEntry
	{
		FString DevComment;
		FName Source;
		bool bExplicit = false;
		bool bRestricted = false;
		bool bAllowNonRestrictedChildren = true;
	};
	void AddTag(const FString& TagName, const FString& Comment, FName Source, bool bRestricted, bool bAllowNonRestrictedChildren);

	TMap<FName, FTagEntry> Tags;
	TArray<FName> Order;
	TArray<FName> Sources;
};
