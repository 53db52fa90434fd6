// lighting_preset: a named lighting rig built around the subject (studio, daylight, warehouse),
// or none. Every rig actor carries the lighting tag and sits in Tesku/Lighting, which is how the
// next call finds the rig to replace and how framing leaves it out.
#include "Commands/TeskuLightingTools.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuStudioCyclorama.h"
#include "Commands/TeskuViewHelpers.h"
#include "Components/DirectionalLightComponent.h"
#include "Components/ExponentialHeightFogComponent.h"
#include "Components/RectLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/DirectionalLight.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/PostProcessVolume.h"
#include "Engine/RectLight.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextureCube.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Subsystems/EditorActorSubsystem.h"

namespace Tesku::Private::LightingPreset
{
	// Only groups the actors in the Outliner and is returned to the caller as "folder".
	// FindRigActors goes by the tag, so a rig actor dragged to another folder is still found and
	// replaced.
	const TCHAR* const RigFolder = TEXT("Tesku/Lighting");
	// Image source of the sky light in the studio and warehouse rigs. It ships with the engine
	// content, so the rigs need no cubemap in the project.
	const TCHAR* const AmbientCubemap = TEXT("/Engine/MapTemplates/Sky/DaylightAmbientCubemap.DaylightAmbientCubemap");

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Goes by the lighting tag alone, so any actor carrying that tag counts as part of the rig,
	// even one tagged by hand. The list is complete before the caller destroys anything, which
	// keeps the world from changing under the iterator.
	TArray<AActor*> FindRigActors(UWorld* World)
	{
		TArray<AActor*> Found;
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			if (IsValid(*It) && It->ActorHasTag(TeskuView::LightingTag())) { Found.Add(*It); }
		}
		return Found;
	}

	/** What the rig is built around, in centimetres. */
	struct FSubject
	{
		// Always valid once ComputeSubject returns, because the fallback cube stands in for an
		// empty result.
		FBox Box;
		FVector Centre;
		double ZMin = 0.0;
		double ZMax = 0.0;
		// Half the box diagonal, never below 50. The rigs scale their distances and light sizes by
		// it, so the floor keeps the lights from crowding a tiny subject.
		double R = 50.0;
	};

	// Turns the subject's bounds into the few numbers the build functions work from. The fallback
	// cube gives a centre of (0, 0, 50) and R = 0.5 * sqrt(3 * 100^2), about 86.6.
	FSubject ComputeSubject()
	{
		FSubject Subject;
		Subject.Box = TeskuView::ComputeSubjectBounds({});
		// Nothing to light: a 1 m cube standing on the origin.
		if (!Subject.Box.IsValid) { Subject.Box = FBox(FVector(-50, -50, 0), FVector(50, 50, 100)); }
		Subject.Centre = Subject.Box.GetCenter();
		Subject.ZMin = Subject.Box.Min.Z;
		Subject.ZMax = Subject.Box.Max.Z;
		// A 20 cm cube has a half diagonal of about 17.3, so R becomes 50; a 2 m cube gives about
		// 173 and keeps it.
		Subject.R = FMath::Max(0.5 * (Subject.Box.Max - Subject.Box.Min).Size(), 50.0);
		return Subject;
	}

	// Every rig actor must be made here: this is where it gets the tag that lets the next call
	// find and remove it. Returns null when the spawn fails, and callers pass that null on.
	AActor* SpawnRigActor(UWorld* World, UClass* Class, const TCHAR* Label, const FVector& Location, const FRotator& Rotation)
	{
		FActorSpawnParameters Spawn;
		// Lights and the backdrop may overlap geometry already in the level; a collision must not
		// move them or stop the spawn.
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		const FTransform Transform(Rotation, Location, FVector::OneVector);
		AActor* Actor = World->SpawnActor(Class, &Transform, Spawn);
		if (!Actor) { return nullptr; }
		Actor->Modify();
		Actor->SetActorLabel(Label);
		Actor->SetFolderPath(FName(RigFolder));
		Actor->Tags.AddUnique(TeskuView::LightingTag());
		// Movable lights work without a lighting build. SpawnBackdrop sets its own mesh back to
		// static afterwards.
		if (USceneComponent* Root = Actor->GetRootComponent()) { Root->SetMobility(EComponentMobility::Movable); }
		return Actor;
	}

	// A square light facing Target: a rect light shines along its local +X, and the rotation turns
	// that axis from Location to Target. Lengths are in centimetres, Temperature in kelvin.
	AActor* SpawnRectLight(UWorld* World, const TCHAR* Label, const FVector& Location, const FVector& Target, float Intensity, float Size, float Temperature)
	{
		ARectLight* Light = Cast<ARectLight>(
			SpawnRigActor(World, ARectLight::StaticClass(), Label, Location, (Target - Location).ToOrientationRotator()));
		URectLightComponent* Component = Light ? Light->RectLightComponent : nullptr;
		if (Component)
		{
			// The intensities passed by the build functions are candela figures; under another
			// unit the same numbers would give a different brightness.
			Component->SetIntensityUnits(ELightUnits::Candelas);
			Component->SetIntensity(Intensity);
			Component->SetSourceWidth(Size);
			Component->SetSourceHeight(Size);
			// Reaches four times the distance to the target, and at least 20 m. A target 197 cm
			// away gives 788, raised to 2000; one 790 cm away gives 3160.
			Component->SetAttenuationRadius(float(FMath::Max(4.0 * FVector::Dist(Location, Target), 2000.0)));
			// Without this switch the light ignores the temperature set next.
			Component->SetUseTemperature(true);
			Component->SetTemperature(Temperature);
		}
		return Light;
	}

	// Lights the level either from the live sky or from a fixed cubemap. The position does not
	// depend on the subject, as a sky light reaches the whole level from wherever it stands.
	AActor* SpawnSkyLight(UWorld* World, float Intensity, bool bRealTime)
	{
		ASkyLight* Sky = Cast<ASkyLight>(SpawnRigActor(World, ASkyLight::StaticClass(), TEXT("Tesku_SkyLight"), FVector(0, 0, 300), FRotator::ZeroRotator));
		USkyLightComponent* Component = Sky ? Sky->GetLightComponent() : nullptr;
		if (!Component) { return Sky; }
		// Real-time capture keeps following the scene, so the sky atmosphere that BuildDaylight
		// spawns after this light is still picked up.
		if (bRealTime)
		{
			Component->SourceType = SLS_CapturedScene;
			Component->SetRealTimeCapture(true);
		}
		else if (UTextureCube* Cubemap = LoadObject<UTextureCube>(nullptr, AmbientCubemap, nullptr, LOAD_Quiet | LOAD_NoWarn))
		{
			// Reached only when the cubemap loads; otherwise the light keeps the source it was
			// spawned with and still gets its intensity.
			Component->SourceType = SLS_SpecifiedCubemap;
			Component->SetCubemap(Cubemap);
		}
		Component->SetIntensity(Intensity);
		// The source was changed after the spawn, so the captured lighting has to be brought up to
		// date.
		Component->RecaptureSky();
		return Sky;
	}

	// Fixes the exposure so the picture's brightness does not adapt to the subject or the
	// backdrop.
	AActor* SpawnStudioPost(UWorld* World, float ExposureBias)
	{
		APostProcessVolume* Volume = Cast<APostProcessVolume>(
			SpawnRigActor(World, APostProcessVolume::StaticClass(), TEXT("Tesku_StudioPost"), FVector::ZeroVector, FRotator::ZeroRotator));
		if (!Volume) { return nullptr; }
		// Unbound, so it acts on the whole level and its location does not matter.
		Volume->bUnbound = true;
		FPostProcessSettings& Settings = Volume->Settings;
		// A post process value takes effect only when its bOverride_ flag is set, so each setting
		// here needs both lines.
		Settings.bOverride_AutoExposureMethod = true;
		Settings.AutoExposureMethod = AEM_Manual;
		Settings.bOverride_AutoExposureBias = true;
		Settings.AutoExposureBias = ExposureBias;
		Settings.bOverride_AutoExposureApplyPhysicalCameraExposure = true;
		// With the physical camera left out, shutter speed, ISO and aperture do not change the
		// manual exposure; the bias alone sets it.
		Settings.AutoExposureApplyPhysicalCameraExposure = false;
		Settings.bOverride_BloomIntensity = true;
		Settings.BloomIntensity = 0.2f;
		Settings.bOverride_VignetteIntensity = true;
		Settings.VignetteIntensity = 0.35f;
		Settings.bOverride_FilmGrainIntensity = true;
		Settings.FilmGrainIntensity = 0.0f;
		return Volume;
	}

	// Stands SetBack centimetres from the subject's centre towards -X, with its origin at the
	// subject's lowest point so that floor and subject meet.
	AActor* SpawnBackdrop(UWorld* World, const FVector& Centre, double FloorZ, double SetBack)
	{
		UStaticMesh* Mesh = TeskuStudio::GetCycloramaMesh();
		if (!Mesh) { return nullptr; }
		AStaticMeshActor* Backdrop = Cast<AStaticMeshActor>(SpawnRigActor(
			World, AStaticMeshActor::StaticClass(), TEXT("Tesku_Backdrop"), FVector(Centre.X - SetBack, Centre.Y, FloorZ), FRotator::ZeroRotator));
		UStaticMeshComponent* Component = Backdrop ? Backdrop->GetStaticMeshComponent() : nullptr;
		if (!Component) { return Backdrop; }
		// Undoes the movable setting from SpawnRigActor, since the backdrop stays where it is put.
		Component->SetMobility(EComponentMobility::Static);
		Component->SetStaticMesh(Mesh);
		Component->SetCollisionProfileName(FName(TEXT("BlockAll")), true);
		// The tint goes on an instance owned by this component; the shared cyclorama mesh and its
		// material keep their colour.
		if (UMaterialInstanceDynamic* Tint = Component->CreateDynamicMaterialInstance(0, Mesh->GetMaterial(0)))
		{
			Tint->SetVectorParameterValue(FName(TEXT("Color")), FLinearColor(0.26f, 0.26f, 0.255f, 1.0f));
		}
		return Backdrop;
	}

	// Places the lights at multiples of R from the centre, so the arrangement keeps its shape at
	// any subject size. Key, fill and rim stand around the subject, the top light shines straight
	// down, and the open side faces +X.
	void BuildStudio(UWorld* World, const FSubject& S, TArray<AActor*>& Out)
	{
		const FVector& C = S.Centre;
		const double R = S.R;
		// R = 50 gives max(125, 150) + 350 = 500; R = 200 gives 850. The result is always at least
		// 2.5 R + 350, which keeps the backdrop's origin behind the rim light at 2.4 R.
		const double SetBack = FMath::Max(2.5 * R, 150.0) + 350.0;
		Out.Add(SpawnBackdrop(World, C, S.ZMin, SetBack));
		Out.Add(SpawnSkyLight(World, 0.8f, false));
		// For R = 100 the key stands at (240, -270, 160) from the centre with a 250 cm source. At
		// 60 candelas against the fill's 16 it sets the main direction of the light.
		Out.Add(SpawnRectLight(World, TEXT("Tesku_Key"), C + FVector(2.4 * R, -2.7 * R, 1.6 * R), C, 60.0f, float(2.5 * R), 5400.0f));
		Out.Add(SpawnRectLight(World, TEXT("Tesku_Fill"), C + FVector(2.7 * R, 2.7 * R, 0.6 * R), C, 16.0f, float(3.5 * R), 6000.0f));
		Out.Add(SpawnRectLight(World, TEXT("Tesku_Rim"), C + FVector(-2.4 * R, 1.5 * R, 2.0 * R), C, 60.0f, float(1.2 * R), 6800.0f));
		Out.Add(SpawnRectLight(World, TEXT("Tesku_Top"), C + FVector(0, 0, 3.5 * R), C, 18.0f, float(3.0 * R), 5800.0f));
		// The bias is in stops: -0.8 scales the image by 2^-0.8, about 0.57.
		Out.Add(SpawnStudioPost(World, -0.8f));
	}

	// Builds an outdoor rig whose parts depend on each other: the sun drives the atmosphere, and
	// the sky light captures the resulting sky.
	void BuildDaylight(UWorld* World, const FSubject& S, TArray<AActor*>& Out)
	{
		const FVector& C = S.Centre;
		ADirectionalLight* Sun = Cast<ADirectionalLight>(
			SpawnRigActor(World, ADirectionalLight::StaticClass(), TEXT("Tesku_Sun"), C + FVector(0, 0, 4.0 * S.R), FRotator(-40, 30, 0)));
		if (UDirectionalLightComponent* Component = Sun ? Sun->GetComponent() : nullptr)
		{
			Component->SetIntensity(10.0f);
			// Ties this light to the sky atmosphere, so the sky's colour and sun disc follow its
			// angle.
			Component->SetAtmosphereSunLight(true);
		}
		Out.Add(Sun);
		Out.Add(SpawnSkyLight(World, 1.0f, true));
		Out.Add(SpawnRigActor(World, ASkyAtmosphere::StaticClass(), TEXT("Tesku_SkyAtmosphere"), FVector::ZeroVector, FRotator::ZeroRotator));
		// Starts the fog at the subject's lowest point, as fog density falls with height above the
		// actor.
		Out.Add(SpawnRigActor(World, AExponentialHeightFog::StaticClass(), TEXT("Tesku_HeightFog"), FVector(C.X, C.Y, S.ZMin), FRotator::ZeroRotator));
	}

	// Hangs four panels in a square over the subject, with a weak sky light and thin fog between
	// them.
	void BuildWarehouse(UWorld* World, const FSubject& S, TArray<AActor*>& Out)
	{
		const FVector& C = S.Centre;
		// R = 50 gives the minimum of 400, so the panels stand 200 either side of the centre; R =
		// 400 gives 600, so 300 either side.
		const double Spacing = FMath::Max(1.5 * S.R, 400.0);
		// Measured from the subject's top, so the panels clear it by at least 3 m however tall it
		// is.
		const double Height = S.ZMax + FMath::Max(S.R, 300.0);
		Out.Add(SpawnSkyLight(World, 0.25f, false));
		int32 Panel = 1;
		for (const double DX : {-0.5 * Spacing, 0.5 * Spacing})
		{
			for (const double DY : {-0.5 * Spacing, 0.5 * Spacing})
			{
				const FVector At(C.X + DX, C.Y + DY, Height);
				const FString Label = FString::Printf(TEXT("Tesku_Panel_%d"), Panel++);
				// The target 100 below only makes the panel face straight down. It also fixes the
				// reach: 4 * 100 is under the minimum, so each panel gets 2000.
				Out.Add(SpawnRectLight(World, *Label, At, At - FVector(0, 0, 100), 60.0f, 120.0f, 4800.0f));
			}
		}
		AExponentialHeightFog* Fog = Cast<AExponentialHeightFog>(
			SpawnRigActor(World, AExponentialHeightFog::StaticClass(), TEXT("Tesku_HeightFog"), FVector(C.X, C.Y, S.ZMin), FRotator::ZeroRotator));
		if (UExponentialHeightFogComponent* Component = Fog ? Fog->GetComponent() : nullptr) { Component->SetFogDensity(0.03f); }
		Out.Add(Fog);
	}

	// Reads every pointer unchecked: the list must hold no nulls, and its actors must not have
	// been destroyed yet.
	TArray<FString> LabelsOf(const TArray<AActor*>& Actors)
	{
		TArray<FString> Labels;
		for (const AActor* Actor : Actors) { Labels.Add(Actor->GetActorLabel()); }
		return Labels;
	}

	// Swaps the rig in a fixed order: find the old one, refuse or remove it, measure the subject,
	// build, then report. Errors are returned before anything is spawned, so a refused call adds
	// no lights.
	FTeskuCommandResult LightingPreset(const TSharedPtr<FJsonObject>& Params)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }
		const FString Preset = FTeskuParams::Str(Params, TEXT("preset"), FString());
		const bool bReplace = FTeskuParams::Bool(Params, TEXT("replace"), true);
		const bool bNone = Preset.Equals(TEXT("none"), ESearchCase::IgnoreCase);

		const TArray<AActor*> Old = FindRigActors(World);
		// "none" passes even with replace false, since removing the rig is all it asks for.
		if (!bReplace && !Old.IsEmpty() && !bNone)
		{
			return MakeError(TeskuCommands::MakeError(
				TEXT("A Tesku lighting rig is already in the level; pass replace true (the default) to swap it."), TEXT("rig_exists")));
		}
		// Taken before the actors are destroyed, because the answer still has to name them.
		const TArray<FString> Removed = LabelsOf(Old);
		if (!Old.IsEmpty())
		{
			UEditorActorSubsystem* Actors = GEditor ? TeskuCommands::GetEditorActorSubsystem() : nullptr;
			// Stops here on failure; going on would stack the new rig on the old one.
			if (!Actors || !Actors->DestroyActors(Old))
			{
				return MakeError(TeskuCommands::MakeError(TEXT("The previous rig could not be removed."), TEXT("failed")));
			}
		}

		// Measured after the removal, so the old backdrop and lights cannot add to the subject's
		// size.
		const FSubject Subject = ComputeSubject();
		TArray<AActor*> Spawned;
		if (Preset.Equals(TEXT("studio"), ESearchCase::IgnoreCase)) { BuildStudio(World, Subject, Spawned); }
		else if (Preset.Equals(TEXT("daylight"), ESearchCase::IgnoreCase)) { BuildDaylight(World, Subject, Spawned); }
		else if (Preset.Equals(TEXT("warehouse"), ESearchCase::IgnoreCase)) { BuildWarehouse(World, Subject, Spawned); }
		// A part of the rig that could not be made is left out; the rest still lights the level.
		Spawned.RemoveAll([](const AActor* Actor) { return Actor == nullptr; });
		if (GEditor) { GEditor->RedrawLevelEditingViewports(true); }

		TSharedPtr<FJsonObject> Result = TeskuCommands::NewResultInMetres();
		Result->SetStringField(TEXT("preset"), Preset);
		Result->SetStringField(TEXT("folder"), RigFolder);
		Result->SetField(TEXT("actors"), TeskuCommands::StringsToJson(LabelsOf(Spawned)));
		Result->SetField(TEXT("removed"), TeskuCommands::StringsToJson(Removed));
		Result->SetObjectField(TEXT("subject"), TeskuCommands::BoundsToJson(Subject.Box));
		return MakeValue(Result);
	}
}

// The enum values must match the names LightingPreset compares: one offered here without a branch
// there would remove the old rig and build nothing.
void TeskuLightingTools::RegisterLightingPreset()
{
	using namespace Tesku::Private::LightingPreset;
	FTeskuCommandBuilder(TEXT("lighting_preset"))
		.Group(TEXT("unreal.lighting"))
		.Desc(TEXT("Light the level with a named rig in the Outliner folder Tesku/Lighting: studio (a product studio: seamless cyclorama backdrop behind the subject on -X, soft key/fill/rim/top rect lights, a sky light and fixed exposure; frame from the +X side), daylight (sun, sky light, sky atmosphere, height fog), warehouse (dim ambient under overhead panels), or none to remove the rig. The rig surrounds the selection, else the Tesku assets, else all geometry. replace (default true) removes the previous Tesku rig first, so calling it again does not stack lights."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("preset"), FTeskuSchema::Enum({TEXT("studio"), TEXT("daylight"), TEXT("warehouse"), TEXT("none")}, FString())),
				Prop(TEXT("replace"), FTeskuSchema::Bool(TEXT("default true"))),
			},
			{TEXT("preset")}))
		.Handler(&LightingPreset)
		.Undoable(true)
		.Register();
}
