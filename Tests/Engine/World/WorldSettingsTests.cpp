// The level's game mode override: kept by its class path through save and load, copies and text,
// and only a game mode class fits.
#include "Engine/StaticMeshActor.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "UObject/UnrealType.h"
#include "WorldTestSupport.h"

using FWorldSettingsTest = FWorldTest;

TEST_F(FWorldSettingsTest, TheGameModeOverrideSurvivesSaveAndLoadAndCopies)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/Mode"));
	ASSERT_NE(World, nullptr);
	EXPECT_FALSE(World->GetWorldSettings()->DefaultGameMode) << "a new level plays the project's game mode";
	World->GetWorldSettings()->DefaultGameMode = AGameModeBase::StaticClass();
	ASSERT_TRUE(SaveAsset(World));
	// Unloading makes the next LoadObject read the saved file instead of finding the world in
	// memory.
	UE::Testing::UnloadPackages();

	UWorld* Loaded = LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Mode.Mode"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetWorldSettings()->DefaultGameMode.Get(), AGameModeBase::StaticClass());
	// The copy goes into the same level as the original, so it needs a name of its own.
	const AWorldSettings* Copy = DuplicateObject(Loaded->GetWorldSettings(), Loaded->PersistentLevel, FName(TEXT("SettingsCopy")));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->DefaultGameMode.Get(), AGameModeBase::StaticClass());
}

TEST_F(FWorldSettingsTest, OnlyAGameModeClassReadsAsTheOverride)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/ModeText"));
	AWorldSettings* Settings = World->GetWorldSettings();
	const FProperty* Property = AWorldSettings::StaticClass()->FindPropertyByName(FName(TEXT("DefaultGameMode")));
	ASSERT_NE(Property, nullptr);
	// This address points into the settings object, so importing text here changes the member that
	// the checks read.
	void* Value = Property->ContainerPtrToValuePtr<void>(Settings);

	FString Text;
	Property->ExportTextItem_Direct(Text, Value, nullptr, nullptr, PPF_None);
	EXPECT_EQ(Text, TEXT("None"));
	// ImportText_Direct returns the position after the text it read, or null when the text is
	// refused.
	ASSERT_NE(Property->ImportText_Direct(TEXT("/Script/Engine.GameModeBase"), Value, Settings, PPF_None), nullptr);
	EXPECT_EQ(Settings->DefaultGameMode.Get(), AGameModeBase::StaticClass());
	// Exporting appends to the string, so the earlier "None" has to be cleared first.
	Text.Reset();
	Property->ExportTextItem_Direct(Text, Value, nullptr, nullptr, PPF_None);
	EXPECT_EQ(Text, TEXT("/Script/Engine.GameModeBase"));

	// Another class, or no class at all, does not fit and leaves the override as it was.
	for (const TCHAR* Refused : {TEXT("/Script/Engine.StaticMeshActor"), TEXT("/Script/Engine.NoSuchMode"), TEXT("/Game/Maps/ModeText")})
	{
		// The three texts are a class of the wrong base, a name with no class behind it, and a
		// path that leads to a map.
		EXPECT_EQ(Property->ImportText_Direct(Refused, Value, Settings, PPF_None), nullptr) << TCHAR_TO_UTF8(Refused);
		EXPECT_EQ(Settings->DefaultGameMode.Get(), AGameModeBase::StaticClass());
	}
	// "None" is a valid value, unlike the refused texts, and clears the override.
	ASSERT_NE(Property->ImportText_Direct(TEXT("None"), Value, Settings, PPF_None), nullptr);
	EXPECT_FALSE(Settings->DefaultGameMode);
}
