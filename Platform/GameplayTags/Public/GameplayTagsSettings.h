// The rows of the tag tables in the config files, and the config classes that hold them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** One tag of a table: its name and comment. */
USTRUCT()
struct GAMEPLAYTAGS_API FGameplayTagTableRow
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGameplayTagTableRow)

	FGameplayTagTableRow() = default;
	FGameplayTagTableRow(FName InTag, const FString& InDevComment = FString()) : Tag(InTag), DevComment(InDevComment) {}

	FName Tag;
	FString DevComment;
};

/** A restricted tag, with whether it allows unrestricted children. */
USTRUCT()
struct GAMEPLAYTAGS_API FRestrictedGameplayTagTableRow : public FGameplayTagTableRow
{
	GENERATED_BODY()
	DECLARE_STRUCT(FRestrictedGameplayTagTableRow)

	bool bAllowNonRestrictedChildren = false;
};

// The tags of one Config/Tags/*.ini file, section [/Script/GameplayTags.GameplayTagsList].
UCLASS(config = GameplayTagsList)
class GAMEPLAYTAGS_API UGameplayTagsList : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGameplayTagsList, UObject, CLASS_Config, CASTCLASS_None, TEXT("/Script/GameplayTags"), GAMEPLAYTAGS_API)

public:
	UGameplayTagsList() = default;
	explicit UGameplayTagsList(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	static const TCHAR* StaticConfigName() { return TEXT("GameplayTagsList"); }

	UPROPERTY(config)
	TArray<FGameplayTagTableRow> GameplayTagList;
};

// The restricted tags of one Config/Tags/*.ini file.
UCLASS(config = GameplayTagsList)
class GAMEPLAYTAGS_API URestrictedGameplayTagsList : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(URestrictedGameplayTagsList, UObject, CLASS_Config, CASTCLASS_None, TEXT("/Script/GameplayTags"), GAMEPLAYTAGS_API)

public:
	URestrictedGameplayTagsList() = default;
	explicit URestrictedGameplayTagsList(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	static const TCHAR* StaticConfigName() { return TEXT("GameplayTagsList"); }

	UPROPERTY(config)
	TArray<FRestrictedGameplayTagTableRow> RestrictedGameplayTagList;
};

/** The project's own tags in Config/DefaultGameplayTags.ini, section [/Script/GameplayTags.GameplayTagsSettings]. */
UCLASS(config = GameplayTags, defaultconfig)
class GAMEPLAYTAGS_API UGameplayTagsSettings : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGameplayTagsSettings, UObject, CLASS_Config | CLASS_DefaultConfig, CASTCLASS_None, TEXT("/Script/GameplayTags"), GAMEPLAYTAGS_API)

public:
	UGameplayTagsSettings() = default;
	explicit UGameplayTagsSettings(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	static const TCHAR* StaticConfigName() { return TEXT("GameplayTags"); }

	UPROPERTY(config)
	bool ImportTagsFromConfig = true;
	/** Characters a tag may not hold, besides control characters. */
	UPROPERTY(config)
	FString InvalidTagCharacters = TEXT("\"',");
	UPROPERTY(config)
	TArray<FGameplayTagTableRow> GameplayTagList;
};
