// lighting_preset: where each rig's lights stand around the subject, what each light is set to,
// how a rig is replaced, removed and undone, and which actors never count as the subject.
#include "ViewportToolTest.h"

#include "Components/DirectionalLightComponent.h"
#include "Components/ExponentialHeightFogComponent.h"
#include "Components/RectLightComponent.h"
#include "Components/SkyLightComponent.h"
#include "Engine/DirectionalLight.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/PostProcessVolume.h"
#include "Engine/RectLight.h"
#include "Engine/SkyLight.h"
#include "Engine/TextureCube.h"
#include "EngineUtils.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Misc/PackageName.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "Testing/EditorSubsystemTesting.h"

namespace
{
	// Builds lighting rigs through lighting_preset and compares the spawned actors with positions
	// and sizes worked out from the subject's bounds. Most distances scale with R, half the
	// diagonal of those bounds, with a lower limit for small subjects. The lighting tag defines
	// the rig: Rig(), RigLabels() and RigActor() find actors by it, and the command uses it to
	// tell what to remove and what to leave out of the subject. Answers are in metres, actors in
	// centimetres. Label lists are compared in order, so the order of spawning is part of what is
	// tested.
	class FLightingPresetTest : public FViewportToolTest
	{
	protected:
		void SetUp() override
		{
			// The base set-up runs first; the lighting commands are then registered on top of it.
			FViewportToolTest::SetUp();
			RegisterLightingTools();
		}

		void TearDown() override
		{
			// Subsystem availability outlives a test. Resetting it here covers a test that stops
			// early, which would otherwise leave later ones without the subsystem.
			UE::Testing::ResetEditorSubsystemAvailability();
			FViewportToolTest::TearDown();
		}

		/** The tagged actors of the level, in level order. */
		static TArray<AActor*> Rig()
		{
			TArray<AActor*> Found;
			for (TActorIterator<AActor> It(World()); It; ++It)
			{
				// Destroyed actors are skipped, so a removed rig no longer counts even if its
				// objects still exist.
				if (IsValid(*It) && It->ActorHasTag(TeskuView::LightingTag())) { Found.Add(*It); }
			}
			return Found;
		}

		static TArray<FString> RigLabels()
		{
			TArray<FString> Labels;
			for (const AActor* Actor : Rig()) { Labels.Add(Actor->GetActorLabel()); }
			return Labels;
		}

		template <class T>
		static T* RigActor(const TCHAR* Label)
		{
			// Gives null both when no rig actor has the label and when the one that has it is of
			// another class, so callers check before use.
			for (AActor* Actor : Rig())
			{
				if (Actor->GetActorLabel() == Label) { return Cast<T>(Actor); }
			}
			return nullptr;
		}

		static TArray<FString> Strings(std::initializer_list<const TCHAR*> Texts)
		{
			TArray<FString> Out;
			for (const TCHAR* Text : Texts) { Out.Add(Text); }
			return Out;
		}

		static void ExpectNear(const FVector& Actual, const FVector& Expected, double Tolerance, const char* What)
		{
			EXPECT_TRUE(Actual.Equals(Expected, Tolerance)) << What << ": " << Utf8(Actual.ToString()) << " expected " << Utf8(Expected.ToString());
		}

		static const TArray<FString>& StudioLabels()
		{
			// In the order the command reports them, which is also the order expected from the
			// level.
			static const TArray<FString> Labels = Strings({TEXT("Tesku_Backdrop"), TEXT("Tesku_SkyLight"), TEXT("Tesku_Key"), TEXT("Tesku_Fill"),
				TEXT("Tesku_Rim"), TEXT("Tesku_Top"), TEXT("Tesku_StudioPost")});
			return Labels;
		}
	};
}

TEST_F(FLightingPresetTest, AnEmptyLevelIsLitAsAOneMetreCubeOnTheOrigin)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("preset"))), "studio");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("folder"))), "Tesku/Lighting");
	EXPECT_EQ(Labels(Result), StudioLabels());
	EXPECT_TRUE(Labels(Result, TEXT("removed")).IsEmpty());
	const TSharedPtr<FJsonObject> Subject = Result->GetObjectField(TEXT("subject"));
	EXPECT_EQ(VectorText(Subject, TEXT("min")), "[-0.500, -0.500, 0.000]");
	EXPECT_EQ(VectorText(Subject, TEXT("max")), "[0.500, 0.500, 1.000]");
	EXPECT_EQ(VectorText(Subject, TEXT("size")), "[1.000, 1.000, 1.000]");
	EXPECT_EQ(VectorText(Subject, TEXT("center")), "[0.000, 0.000, 0.500]");

	// R is half the cube's diagonal, 86.60 cm.
	const AActor* Backdrop = RigActor<AActor>(TEXT("Tesku_Backdrop"));
	ASSERT_NE(Backdrop, nullptr);
	// 2.5 x 86.60 + 350 = 566.51 cm behind the centre, at ground height.
	ExpectNear(Backdrop->GetActorLocation(), FVector(-566.51, 0, 0), 0.01, "backdrop");
	const ARectLight* Key = RigActor<ARectLight>(TEXT("Tesku_Key"));
	ASSERT_NE(Key, nullptr);
	// Offsets from the centre at (0, 0, 50) are 2.4 R, -2.7 R and 1.6 R: 207.85, -233.83 and
	// 138.56, the last added to 50 for 188.56.
	ExpectNear(Key->GetActorLocation(), FVector(207.85, -233.83, 188.56), 0.01, "key");
	// 2.5 R = 216.51, for both sides of a square light.
	EXPECT_NEAR(Key->RectLightComponent->SourceWidth, 216.51, 0.01);
	EXPECT_NEAR(Key->RectLightComponent->SourceHeight, 216.51, 0.01);
	// Aimed at the subject's centre.
	const FVector Aim = (FVector(0, 0, 50) - Key->GetActorLocation()).GetSafeNormal();
	ExpectNear(Key->GetActorRotation().Vector(), Aim, 1e-4, "key aim");
}

TEST_F(FLightingPresetTest, EachRigHasItsActorsTaggedInTheFolderWithTheirSettings)
{
	// A 100 cm cube centred at 50 cm stands on the ground, so R is 86.60 again and the crate's
	// location is the subject's centre.
	AStaticMeshActor* Crate = Place(TEXT("Crate"), FVector(0, 0, 50));

	Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	EXPECT_EQ(RigLabels(), StudioLabels());
	for (const AActor* Actor : Rig())
	{
		EXPECT_EQ(Actor->GetFolderPath(), FName(TEXT("Tesku/Lighting"))) << Utf8(Actor->GetActorLabel());
		// Rig actors are ordinary listed actors; only their tag keeps them from being taken for
		// the subject.
		EXPECT_TRUE(TeskuCommands::IsListedActor(Actor)) << Utf8(Actor->GetActorLabel());
		// Only the backdrop is static geometry; everything else in the rig is movable.
		const EComponentMobility::Type Expected = Actor->GetActorLabel() == TEXT("Tesku_Backdrop") ? EComponentMobility::Static : EComponentMobility::Movable;
		EXPECT_EQ(Actor->GetRootComponent()->Mobility, Expected) << Utf8(Actor->GetActorLabel());
	}
	struct FRect { const TCHAR* Label; float Intensity; double SizeOverR; float Temperature; };
	const double R = 0.5 * FVector(100, 100, 100).Size();
	// SizeOverR is the light's width as a multiple of R, so the key is 2.5 x 86.60 = 216.5 cm
	// wide.
	for (const FRect& Rect : {FRect{TEXT("Tesku_Key"), 60, 2.5, 5400}, FRect{TEXT("Tesku_Fill"), 16, 3.5, 6000}, FRect{TEXT("Tesku_Rim"), 60, 1.2, 6800},
			 FRect{TEXT("Tesku_Top"), 18, 3.0, 5800}})
	{
		const ARectLight* Light = RigActor<ARectLight>(Rect.Label);
		ASSERT_NE(Light, nullptr) << Utf8(Rect.Label);
		const URectLightComponent* Component = Light->RectLightComponent;
		EXPECT_EQ(Component->IntensityUnits, ELightUnits::Candelas) << Utf8(Rect.Label);
		EXPECT_FLOAT_EQ(Component->Intensity, Rect.Intensity) << Utf8(Rect.Label);
		EXPECT_NEAR(Component->SourceWidth, Rect.SizeOverR * R, 1e-3) << Utf8(Rect.Label);
		EXPECT_TRUE(Component->bUseTemperature) << Utf8(Rect.Label);
		EXPECT_FLOAT_EQ(Component->Temperature, Rect.Temperature) << Utf8(Rect.Label);
		const double Distance = FVector::Dist(Light->GetActorLocation(), Crate->GetActorLocation());
		// The reach is four times the distance, but at least 2000 cm. The key stands about 342 cm
		// away, and 4 x 342 = 1368, so the minimum applies.
		EXPECT_NEAR(Component->AttenuationRadius, FMath::Max(4.0 * Distance, 2000.0), 1e-2) << Utf8(Rect.Label);
	}
	const ASkyLight* Sky = RigActor<ASkyLight>(TEXT("Tesku_SkyLight"));
	ASSERT_NE(Sky, nullptr);
	EXPECT_EQ(Sky->GetActorLocation(), FVector(0, 0, 300));
	EXPECT_EQ(Sky->GetLightComponent()->SourceType, SLS_SpecifiedCubemap);
	ASSERT_NE(Sky->GetLightComponent()->Cubemap, nullptr);
	EXPECT_EQ(Sky->GetLightComponent()->Cubemap->GetPathName(), TEXT("/Engine/MapTemplates/Sky/DaylightAmbientCubemap.DaylightAmbientCubemap"));
	EXPECT_FLOAT_EQ(Sky->GetLightComponent()->Intensity, 0.8f);
	// A sky light takes up a changed source only when it is recaptured, so setting the cubemap
	// alone would not be enough.
	EXPECT_EQ(Sky->GetLightComponent()->GetRecaptureCount(), 1);
	const APostProcessVolume* Post = RigActor<APostProcessVolume>(TEXT("Tesku_StudioPost"));
	ASSERT_NE(Post, nullptr);
	// Unbound, so it applies wherever the camera stands and not only inside the volume.
	EXPECT_TRUE(Post->bUnbound);
	const FPostProcessSettings& Settings = Post->Settings;
	// The engine ignores a post-process value whose override flag is off, so the values checked
	// below would have no effect without these.
	EXPECT_TRUE(Settings.bOverride_AutoExposureMethod && Settings.bOverride_AutoExposureBias && Settings.bOverride_AutoExposureApplyPhysicalCameraExposure &&
		Settings.bOverride_BloomIntensity && Settings.bOverride_VignetteIntensity && Settings.bOverride_FilmGrainIntensity);
	// Manual exposure keeps the brightness from adapting to the scene; the bias then sets it, with
	// physical camera exposure turned off.
	EXPECT_EQ(Settings.AutoExposureMethod, AEM_Manual);
	EXPECT_FLOAT_EQ(Settings.AutoExposureBias, -0.8f);
	EXPECT_FALSE(Settings.AutoExposureApplyPhysicalCameraExposure);
	EXPECT_FLOAT_EQ(Settings.BloomIntensity, 0.2f);
	EXPECT_FLOAT_EQ(Settings.VignetteIntensity, 0.35f);
	EXPECT_FLOAT_EQ(Settings.FilmGrainIntensity, 0.0f);

	const TSharedPtr<FJsonObject> Daylight = Ok(TEXT("lighting_preset"), R"({"preset": "daylight"})");
	EXPECT_EQ(Labels(Daylight), Strings({TEXT("Tesku_Sun"), TEXT("Tesku_SkyLight"), TEXT("Tesku_SkyAtmosphere"), TEXT("Tesku_HeightFog")}));
	// replace defaults to true, so the studio rig is removed without being asked for.
	EXPECT_EQ(Labels(Daylight, TEXT("removed")), StudioLabels());
	EXPECT_EQ(RigLabels(), Labels(Daylight));
	const ADirectionalLight* Sun = RigActor<ADirectionalLight>(TEXT("Tesku_Sun"));
	ASSERT_NE(Sun, nullptr);
	// Four R above the centre: 50 + 346.41 = 396.41 cm.
	ExpectNear(Sun->GetActorLocation(), FVector(0, 0, 50 + 4 * R), 1e-6, "sun");
	EXPECT_TRUE(Sun->GetActorRotation().Equals(FRotator(-40, 30, 0), 1e-4));
	EXPECT_FLOAT_EQ(Sun->GetComponent()->Intensity, 10.0f);
	EXPECT_TRUE(Sun->GetComponent()->IsUsedAsAtmosphereSunLight());
	const USkyLightComponent* RealTime = RigActor<ASkyLight>(TEXT("Tesku_SkyLight"))->GetLightComponent();
	EXPECT_EQ(RealTime->SourceType, SLS_CapturedScene);
	// Captures the scene continuously, unlike the studio's fixed cubemap.
	EXPECT_TRUE(RealTime->IsRealTimeCaptureEnabled());
	EXPECT_FLOAT_EQ(RealTime->Intensity, 1.0f);
	const AExponentialHeightFog* DayFog = RigActor<AExponentialHeightFog>(TEXT("Tesku_HeightFog"));
	ASSERT_NE(DayFog, nullptr);
	ExpectNear(DayFog->GetActorLocation(), FVector(0, 0, 0), 1e-6, "fog");
	// The engine's default density is left alone.
	EXPECT_FLOAT_EQ(DayFog->GetComponent()->FogDensity, 0.02f);

	// Preset names are accepted in any letter case.
	const TSharedPtr<FJsonObject> Warehouse = Ok(TEXT("lighting_preset"), R"({"preset": "WAREHOUSE"})");
	EXPECT_EQ(Labels(Warehouse), Strings({TEXT("Tesku_SkyLight"), TEXT("Tesku_Panel_1"), TEXT("Tesku_Panel_2"), TEXT("Tesku_Panel_3"), TEXT("Tesku_Panel_4"),
		TEXT("Tesku_HeightFog")}));
	EXPECT_EQ(RigLabels(), Labels(Warehouse));
	EXPECT_FLOAT_EQ(RigActor<ASkyLight>(TEXT("Tesku_SkyLight"))->GetLightComponent()->Intensity, 0.25f);
	EXPECT_FLOAT_EQ(RigActor<AExponentialHeightFog>(TEXT("Tesku_HeightFog"))->GetComponent()->FogDensity, 0.03f);
	// A small subject: panels 4 m apart, 3 m above its top, X the outer loop, straight down.
	const FVector Panels[] = {FVector(-200, -200, 400), FVector(-200, 200, 400), FVector(200, -200, 400), FVector(200, 200, 400)};
	for (int32 Index = 0; Index < 4; ++Index)
	{
		// Labels count from 1, the table from 0.
		const ARectLight* Panel = RigActor<ARectLight>(*FString::Printf(TEXT("Tesku_Panel_%d"), Index + 1));
		ASSERT_NE(Panel, nullptr);
		ExpectNear(Panel->GetActorLocation(), Panels[Index], 1e-6, "panel");
		ExpectNear(Panel->GetActorRotation().Vector(), FVector(0, 0, -1), 1e-6, "panel aim");
		EXPECT_FLOAT_EQ(Panel->RectLightComponent->SourceWidth, 120.0f);
		EXPECT_FLOAT_EQ(Panel->RectLightComponent->Intensity, 60.0f);
		EXPECT_FLOAT_EQ(Panel->RectLightComponent->Temperature, 4800.0f);
		// A panel is 450 cm from the centre, from offsets of 200, 200 and 350. Four times that is
		// 1800, below the 2000 cm minimum.
		EXPECT_FLOAT_EQ(Panel->RectLightComponent->AttenuationRadius, 2000.0f);
	}
}

TEST_F(FLightingPresetTest, ASmallSubjectIsLitAsIfHalfItsDiagonalWereFiftyCentimetres)
{
	AStaticMeshActor* Tiny = Place(TEXT("Tiny"), FVector(200, 100, 5));
	// A 10 cm cube with its foot at height 0. Its real half diagonal is only 8.66 cm, well under
	// the 50 cm used instead.
	Tiny->SetActorScale3D(FVector(0.1));
	Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	const ARectLight* Key = RigActor<ARectLight>(TEXT("Tesku_Key"));
	ASSERT_NE(Key, nullptr);
	// The same factors as for a larger subject, with R = 50: 2.4, -2.7 and 1.6 give 120, -135 and
	// 80 cm from the centre.
	ExpectNear(Key->GetActorLocation(), FVector(200 + 120, 100 - 135, 5 + 80), 1e-6, "key");
	EXPECT_NEAR(Key->RectLightComponent->SourceWidth, 125.0, 1e-4);
	// The floor of the backdrop at the subject's foot, its wall 150 + 350 cm behind the centre.
	ExpectNear(RigActor<AActor>(TEXT("Tesku_Backdrop"))->GetActorLocation(), FVector(200 - 500, 100, 0), 1e-6, "backdrop");
}

TEST_F(FLightingPresetTest, ARigIsReplacedRefusedRemovedAndUndoneAsOne)
{
	Place(TEXT("Crate"), FVector(0, 0, 50));
	Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	const TSharedPtr<FJsonObject> Again = Ok(TEXT("lighting_preset"), R"({"preset": "studio"})");
	// Even the same preset is removed and built again; the labels below show that no second copy
	// is left beside the first.
	EXPECT_EQ(Labels(Again, TEXT("removed")), StudioLabels());
	EXPECT_EQ(RigLabels(), StudioLabels());

	const FTeskuEnvelope Refused = Run(TEXT("lighting_preset"), R"({"preset": "daylight", "replace": false})");
	EXPECT_EQ(Code(Refused), "rig_exists");
	EXPECT_EQ(Message(Refused), "A Tesku lighting rig is already in the level; pass replace true (the default) to swap it.");
	// The refusal comes before anything is removed.
	EXPECT_EQ(RigLabels(), StudioLabels());

	const int32 Steps = Undo()->GetQueueLength();
	Ok(TEXT("lighting_preset"), R"({"preset": "daylight"})");
	EXPECT_EQ(Rig().Num(), 4);
	// Removing seven actors and spawning four has to be a single undo step.
	EXPECT_EQ(Undo()->GetQueueLength(), Steps + 1);
	EXPECT_EQ(Utf8(Undo()->GetTransaction(Undo()->GetQueueLength() - 1)->GetTitle().ToString()), "Tesku: lighting_preset");
	ASSERT_TRUE(GEditor->UndoTransaction());
	// One undo must both take away the new rig and bring back the old one; undoing only half would
	// leave a mixture or nothing.
	EXPECT_EQ(RigLabels(), StudioLabels());

	// none removes the rig whatever replace says; without a rig it does nothing.
	const TSharedPtr<FJsonObject> Removed = Ok(TEXT("lighting_preset"), R"({"preset": "none", "replace": false})");
	EXPECT_TRUE(Labels(Removed).IsEmpty());
	EXPECT_EQ(Labels(Removed, TEXT("removed")), StudioLabels());
	EXPECT_TRUE(Rig().IsEmpty());
	const TSharedPtr<FJsonObject> Nothing = Ok(TEXT("lighting_preset"), R"({"preset": "none"})");
	EXPECT_TRUE(Labels(Nothing).IsEmpty());
	EXPECT_TRUE(Labels(Nothing, TEXT("removed")).IsEmpty());
	// replace false without a rig simply builds it.
	EXPECT_EQ(Labels(Ok(TEXT("lighting_preset"), R"({"preset": "warehouse", "replace": false})")).Num(), 6);

	// A missing preset, an unknown one, and a replace that is text instead of a boolean.
	for (const char* Bad : {R"({})", R"({"preset": "disco"})", R"({"preset": "studio", "replace": "yes"})"})
	{
		EXPECT_EQ(Code(Run(TEXT("lighting_preset"), Bad)), "invalid_params") << Bad;
	}
}

TEST_F(FLightingPresetTest, TaggedActorsArePartOfTheRigAndNeverTheSubject)
{
	AStaticMeshActor* Crate = Place(TEXT("Crate"), FVector(1000, 0, 50));
	AStaticMeshActor* Lamp = Place(TEXT("MyLamp"), FVector(-3000, 0, 50));
	// FName comparison ignores case, so a tag written by hand in lower case still makes the lamp
	// part of the rig.
	Lamp->Tags.Add(FName(TEXT("teskulighting")));
	// Only rig actors selected: the selection does not count, all geometry does.
	GEditor->SelectActor(Lamp, true, true);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("lighting_preset"), R"({"preset": "daylight"})");
	// The lamp was not made by a preset, but the tag is enough for it to be removed with the rig.
	EXPECT_EQ(Labels(Result, TEXT("removed")), Strings({TEXT("MyLamp")}));
	EXPECT_FALSE(IsValid(Lamp));
	// Only the crate counts. With the lamp at -3000 cm included, the centre would be at -10 m
	// instead of 10.
	EXPECT_EQ(VectorText(Result->GetObjectField(TEXT("subject")), TEXT("center")), "[10.000, 0.000, 0.500]");
	EXPECT_TRUE(IsValid(Crate));
}

TEST_F(FLightingPresetTest, WithoutTheActorSubsystemTheOldRigStays)
{
	Ok(TEXT("lighting_preset"), R"({"preset": "warehouse"})");
	// Set only after the warehouse rig is built, so there is an old rig whose removal can fail.
	UE::Testing::SetEditorSubsystemUnavailable(UEditorActorSubsystem::StaticClass(), true);
	const FTeskuEnvelope Envelope = Run(TEXT("lighting_preset"), R"({"preset": "studio"})");
	EXPECT_EQ(Code(Envelope), "failed");
	EXPECT_EQ(Message(Envelope), "The previous rig could not be removed.");
	// All six warehouse actors remain and no studio actor joins them: a failed removal stops the
	// command before it builds anything.
	EXPECT_EQ(Rig().Num(), 6);
	// Removing the rig with none needs it too.
	EXPECT_EQ(Code(Run(TEXT("lighting_preset"), R"({"preset": "none"})")), "failed");
	// Once the subsystem is back, the same removal and a fresh build succeed, so the failure left
	// nothing blocked.
	UE::Testing::ResetEditorSubsystemAvailability();
	Ok(TEXT("lighting_preset"), R"({"preset": "none"})");
	EXPECT_EQ(Labels(Ok(TEXT("lighting_preset"), R"({"preset": "daylight"})")).Num(), 4);
}
