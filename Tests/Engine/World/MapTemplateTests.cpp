// Level templates and lights: the basic template's floor, sun, sky light, atmosphere and fog; a new
// level copied from it that is a level of its own, survives save and reload, and leaves the template as it was.
#include "Components/DirectionalLightComponent.h"
#include "Components/RectLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/DirectionalLight.h"
#include "Engine/EngineContent.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/Level.h"
#include "Engine/RectLight.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextureCube.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "WorldTestSupport.h"

using FMapTemplateTest = FWorldTest;

namespace
{
	// Lists actor labels in iteration order, which the tests compare exactly. The world settings
	// actor is left out, so the basic template gives six labels.
	TArray<FString> Labels(UWorld* World)
	{
		TArray<FString> Result;
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			if (!It->IsA<AWorldSettings>()) { Result.Add(It->GetActorLabel()); }
		}
		return Result;
	}
}

TEST_F(FMapTemplateTest, ANewLevelFromTheBasicTemplateHasAFloorLightsAndSkyOfItsOwn)
{
	UWorld* World = UE::Engine::Content::NewWorldFromTemplate(UE::Engine::Content::TemplateDefaultMap, CreatePackage(TEXT("/Game/Maps/Fresh")));
	ASSERT_NE(World, nullptr);
	EXPECT_EQ(World->GetMapName(), TEXT("Fresh"));
	EXPECT_EQ(World->WorldType, EWorldType::Editor);
	EXPECT_TRUE(World->GetPackage()->ContainsMap());
	EXPECT_EQ(Labels(World), TArray<FString>({TEXT("Floor"), TEXT("DirectionalLight"), TEXT("SkyLight"), TEXT("SkyAtmosphere"), TEXT("ExponentialHeightFog"), TEXT("PlayerStart")}));
	ASSERT_NE(World->GetWorldSettings(), nullptr);
	EXPECT_EQ(World->GetWorldSettings()->GetWorld(), World);

	// Its actors are copies: in this level, registered, and hit where the floor is.
	UWorld* Template = UWorld::FindWorldInPackage(FindPackage(nullptr, UE::Engine::Content::TemplateDefaultMap));
	// FindPackage looks up packages already in memory, so the template world must still be loaded
	// after the copy was made.
	ASSERT_NE(Template, nullptr);
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		// The loop takes in the world settings too, since a single actor still inside the template
		// would be shared by both levels.
		EXPECT_EQ(It->GetWorld(), World);
		EXPECT_FALSE(It->IsIn(Template));
	}
	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(300, 300, 100), FVector(300, 300, -100), ECC_Visibility));
	EXPECT_NEAR(Hit.ImpactPoint.Z, 0.0, 1e-3) << "the floor's top is at 0";
	EXPECT_EQ(Hit.GetActor()->GetActorLabel(), TEXT("Floor"));
	// X 300 hits and X 700 misses, which fits a floor reaching 500 to each side of the origin.
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, FVector(700, 0, 100), FVector(700, 0, -100), ECC_Visibility)) << "10 m wide";

	ADirectionalLight* Sun = nullptr;
	for (TActorIterator<ADirectionalLight> It(World); It; ++It) { Sun = *It; }
	ASSERT_NE(Sun, nullptr);
	ASSERT_NE(Sun->GetComponent(), nullptr);
	EXPECT_TRUE(Sun->GetComponent()->IsUsedAsAtmosphereSunLight());
	// This brightness is saved with the level and checked again at the end, after the reload.
	Sun->SetBrightness(4.0f);
	EXPECT_FLOAT_EQ(Sun->GetBrightness(), 4.0f);

	// Changing the new level leaves the template alone; the level survives save and reload.
	ASkyLight* Sky = nullptr;
	for (TActorIterator<ASkyLight> It(World); It; ++It) { Sky = *It; }
	ASSERT_NE(Sky, nullptr);
	USkyLightComponent* SkyComponent = Sky->GetLightComponent();
	SkyComponent->SourceType = SLS_SpecifiedCubemap;
	SkyComponent->SetCubemap(LoadObject<UTextureCube>(nullptr, UE::Engine::Content::DaylightAmbientCubemap));
	SkyComponent->SetRealTimeCapture(false);
	ARectLight* Rect = World->SpawnActor<ARectLight>(FVector(0, 0, 200), FRotator(-90, 0, 0));
	ASSERT_NE(Rect, nullptr);
	Rect->RectLightComponent->SetSourceWidth(120.0f);
	Rect->RectLightComponent->SetIntensityUnits(ELightUnits::Lumens);
	Rect->SetActorLabel(TEXT("Key"));
	// World now holds a seventh labelled actor, the rect light; the template must still count six,
	// or the two would share a level.
	EXPECT_EQ(Labels(Template).Num(), 6);

	ASSERT_TRUE(SaveAsset(World));
	// Without unloading, LoadObject would find the level in memory and the checks would not touch
	// the saved file. World, Template, Sun, Sky and Rect must not be used from here on.
	UE::Testing::UnloadPackages();
	UWorld* Loaded = LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Fresh.Fresh"));
	ASSERT_NE(Loaded, nullptr);
	// Key was spawned last, so it comes last; the file has to keep the order as well as the
	// actors.
	EXPECT_EQ(Labels(Loaded), TArray<FString>({TEXT("Floor"), TEXT("DirectionalLight"), TEXT("SkyLight"), TEXT("SkyAtmosphere"), TEXT("ExponentialHeightFog"), TEXT("PlayerStart"), TEXT("Key")}));
	// A loop over no actors would pass silently; the label list just compared is what shows that
	// the lights are there.
	for (TActorIterator<ASkyLight> It(Loaded); It; ++It)
	{
		EXPECT_EQ(It->GetLightComponent()->SourceType, SLS_SpecifiedCubemap);
		ASSERT_NE(It->GetLightComponent()->Cubemap, nullptr);
		EXPECT_EQ(It->GetLightComponent()->Cubemap->GetName(), TEXT("DaylightAmbientCubemap"));
		EXPECT_FALSE(It->GetLightComponent()->IsRealTimeCaptureEnabled());
	}
	for (TActorIterator<ARectLight> It(Loaded); It; ++It)
	{
		EXPECT_FLOAT_EQ(It->RectLightComponent->SourceWidth, 120.0f);
		EXPECT_EQ(It->RectLightComponent->IntensityUnits, ELightUnits::Lumens);
		// The accessor and the member must lead to one and the same component after loading.
		EXPECT_EQ(It->GetLightComponent(), It->RectLightComponent);
	}
	for (TActorIterator<ADirectionalLight> It(Loaded); It; ++It) { EXPECT_FLOAT_EQ(It->GetBrightness(), 4.0f); }
}

TEST_F(FMapTemplateTest, NewLevelsWithoutAPackageAreUntitledAndAMissingTemplateGivesNone)
{
	// With no package given, the level gets a temporary one of its own, which the comparison of
	// First and Second checks.
	UWorld* First = UE::Engine::Content::NewWorldFromTemplate(UE::Engine::Content::OpenWorldMap);
	ASSERT_NE(First, nullptr);
	EXPECT_TRUE(First->GetPackage()->GetName().StartsWith(TEXT("/Temp/Untitled_")));
	UWorld* Second = UE::Engine::Content::NewWorldFromTemplate(UE::Engine::Content::TemplateDefaultMap);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(First->GetPackage(), Second->GetPackage());
	FHitResult Hit;
	// X 20000 is 200 m from the origin, far beyond the basic template's floor, which is already
	// missed at 700.
	EXPECT_TRUE(First->LineTraceSingleByChannel(Hit, FVector(20000, 0, 100), FVector(20000, 0, -100), ECC_Visibility)) << "the open world's floor is wide";
	// The setting and the partition object are checked as a pair: both present for the open world,
	// both off or missing for the basic level.
	EXPECT_TRUE(First->GetWorldSettings()->bEnableWorldPartition);
	EXPECT_FALSE(Second->GetWorldSettings()->bEnableWorldPartition);
	EXPECT_NE(First->GetWorldPartition(), nullptr);
	EXPECT_EQ(Second->GetWorldPartition(), nullptr);
	EXPECT_EQ(UE::Engine::Content::NewWorldFromTemplate(TEXT("/Engine/Maps/Templates/Nope")), nullptr);
}

TEST_F(FMapTemplateTest, AnOpenWorldLevelStaysPartitionedWhenSavedAndLoaded)
{
	UWorld* World = UE::Engine::Content::NewWorldFromTemplate(UE::Engine::Content::OpenWorldMap, CreatePackage(TEXT("/Game/Maps/Open")));
	ASSERT_NE(World, nullptr);
	// Asserted before saving, so that a failure after the reload points at saving or loading and
	// not at the copy.
	ASSERT_TRUE(World->GetWorldSettings()->bEnableWorldPartition);
	ASSERT_TRUE(SaveAsset(World));
	UE::Testing::UnloadPackages();
	UWorld* Loaded = LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Open.Open"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->GetWorldSettings()->bEnableWorldPartition);
	// The flag alone is not enough: the partition object has to be there again after loading.
	EXPECT_NE(Loaded->GetWorldPartition(), nullptr);
}
