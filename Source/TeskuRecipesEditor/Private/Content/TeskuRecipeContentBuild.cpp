// The whole recipe content in one call: every builder in its order, the default impact profile,
// the packages saved, the range map made and saved, and the report of what was made and met.
#include "TeskuRecipesContentLibrary.h"

#include "Content/Effects/TeskuRecipeEffects.h"
#include "Content/Materials/TeskuRecipeMaterials.h"
#include "Content/Sounds/TeskuRecipeSounds.h"
#include "Content/TeskuRecipeBuild.h"
#include "Content/TeskuRecipeManifest.h"
#include "Content/TeskuRecipeRows.h"
#include "Content/TeskuUnsavedLevel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Fracture/TeskuFracture.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "NiagaraSystem.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Sound/SoundCue.h"
#include "TeskuImpactProfile.h"
#include "UObject/Package.h"

namespace TeskuRecipeContent
{
	namespace
	{
		/** The glass pane's pieces and seed: the same pane every build. */
		constexpr int32 GlassPanePieces = 14;
		constexpr int32 GlassPaneSeed = 7;

		// The build's outcome as one condensed JSON text. "map" appears only when the map was
		// saved, while the other three fields are present on success and failure alike, so an
		// unreadable manifest gives "ok" false, an empty "assets" and one entry in "warnings".
		FString Report(const FTeskuRecipeBuild& Build, bool bOk, bool bMapSaved)
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			if (bMapSaved) { Object->SetStringField(TEXT("map"), UTeskuRecipesContentLibrary::RangeMap); }
			Object->SetBoolField(TEXT("ok"), bOk);
			TArray<TSharedPtr<FJsonValue>> Assets;
			for (const UObject* Asset : Build.Assets) { Assets.Add(MakeShared<FJsonValueString>(Asset->GetPathName())); }
			Object->SetArrayField(TEXT("assets"), Assets);
			TArray<TSharedPtr<FJsonValue>> Warnings;
			for (const FString& Warning : Build.Warnings) { Warnings.Add(MakeShared<FJsonValueString>(Warning)); }
			Object->SetArrayField(TEXT("warnings"), Warnings);
			FString Text;
			FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
			return Text;
		}

		// Fills Build.Effects and Build.EffectsManifest, which the profile rows read later, so
		// this has to run before MakeProfile. Without an "effects" object both stay empty and the
		// rows simply find no effect.
		void MakeEffects(FTeskuRecipeBuild& Build, const FJsonObject& Manifest)
		{
			const TSharedPtr<FJsonObject>* Effects = nullptr;
			if (!Manifest.TryGetObjectField(TEXT("effects"), Effects) || !Effects->IsValid()) { return; }
			Build.EffectsManifest = *Effects;
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Effects)->Values)
			{
				UNiagaraSystem* System = nullptr;
				const TSharedPtr<FJsonObject>* Effect = nullptr;
				FString Safe;
				if (!Member.Value.IsValid() || !Member.Value->TryGetObject(Effect) || !Effect->IsValid())
				{
					Build.Warnings.Add(FString::Printf(TEXT("Effect %s is not an object; skipped."), *Member.Key));
				}
				else if (SafeManifestName(Build, Member.Key, Safe))
				{
					System = MakeEffectSystem(Safe, **Effect, Build);
				}
				// The key is the manifest's own name and not the cleaned one, because rows refer
				// to an effect by the name written there. A skipped or failed effect is stored as
				// null, which FindEffect returns just as it does for an unknown name.
				Build.Effects.Add(Member.Key, System);
			}
		}

		// Fractures the finished glass block into a geometry collection, so the recipe meshes must
		// be made first. The fixed piece count and seed are passed on each build, and a failure
		// costs the pane alone: it adds a warning and the build goes on.
		void MakeGlassPane(FTeskuRecipeBuild& Build)
		{
			// Without the glass block the mesh builder has already warned.
			UStaticMesh* Glass = UTeskuRecipesContentLibrary::LoadRecipeMesh(TEXT("Block_Glass"));
			if (!Glass) { return; }
			FString Error;
			UGeometryCollection* Pane = TeskuFracture::MakeGeometryCollection(Glass, GlassPanePieces, GlassPaneSeed, RecipeFolder(TEXT("Meshes")), Error);
			if (!Pane)
			{
				Build.Warnings.Add(FString::Printf(TEXT("Glass pane fracture: %s"), *Error));
				return;
			}
			RegisterNewAsset(Build, Pane);
		}

		void MakeProfile(FTeskuRecipeBuild& Build, const FJsonObject& Manifest, const FRecipeSizes& Sizes, USoundCue* Splash)
		{
			const TCHAR* Name = TEXT("DA_TeskuImpactProfile_Default");
			UPackage* Package = PrepareRecipePackage(UTeskuRecipesContentLibrary::Root, Name);
			if (!Package) { return; }
			// RF_Standalone keeps the profile alive although the build holds it by a raw pointer
			// that the garbage collector does not see.
			UTeskuImpactProfile* Profile = NewObject<UTeskuImpactProfile>(Package, Name, RF_Public | RF_Standalone | RF_Transactional);
			// Counts skipped entries too, so a warning gives the position in the manifest,
			// starting at 0. For an object, a number and another object it names row 1, and the
			// profile gets two rows.
			int32 Index = 0;
			for (const TSharedPtr<FJsonValue>& Value : Manifest.GetArrayField(TEXT("rows")))
			{
				const TSharedPtr<FJsonObject>* Row = nullptr;
				if (!Value.IsValid() || !Value->TryGetObject(Row) || !Row->IsValid())
				{
					Build.Warnings.Add(FString::Printf(TEXT("Row %d is not an object; skipped."), Index));
				}
				else
				{
					Profile->Rows.Add(BuildProfileRow(Build, **Row, Sizes));
				}
				++Index;
			}
			const TSharedPtr<FJsonObject>* DefaultRow = nullptr;
			const bool bHasDefault = Manifest.TryGetObjectField(TEXT("default"), DefaultRow) && DefaultRow->IsValid();
			// Without a "default" object an empty one is built instead, so the profile's default
			// still gets the sizes, the fixed volume range and the decal lifetime that
			// BuildProfileRow sets for any row.
			Profile->Default = BuildProfileRow(Build, bHasDefault ? **DefaultRow : FJsonObject(), Sizes);
			Profile->Default.SplashSound = TSoftObjectPtr<USoundBase>(Splash);
			UNiagaraSystem* const* SplashEffect = Build.Effects.Find(TEXT("splash"));
			// Find returns a pointer to the map's value, so both the entry and the system in it
			// are checked: an effect that could not be made is present but null.
			if (SplashEffect && *SplashEffect) { Profile->Default.SplashEffect = TSoftObjectPtr<UNiagaraSystem>(*SplashEffect); }
			Profile->PostEditChange();
			RegisterNewAsset(Build, Profile);
		}

		/** Every asset's package once, in the order made, saved dirty or not; false when any save failed. */
		bool SaveAssets(FTeskuRecipeBuild& Build)
		{
			// An asset that a later one of the same name replaced in this build was moved aside: it is neither saved nor reported.
			Build.Assets.RemoveAll([](const UObject* Asset) { return !IsValid(Asset); });
			TArray<UPackage*> Packages;
			// Packages are collected by outermost package and without repeats, so two assets that
			// share one do not get it saved twice.
			for (const UObject* Asset : Build.Assets) { Packages.AddUnique(Asset->GetOutermost()); }
			if (UEditorLoadingAndSavingUtils::SavePackages(Packages, false)) { return true; }
			Build.Warnings.Add(TEXT("Some recipe assets could not be saved."));
			return false;
		}

		/** The range map in a new blank level, saved as RangeMap; false when the level with its changes kept it from being made or saved. */
		bool MakeRangeMap(FTeskuRecipeBuild& Build, bool& bOutSaved)
		{
			// The flag and the return value answer different questions: the flag decides whether
			// the report names the map, the return value feeds "ok". When no blank map can be
			// created, the result is true with the flag still false.
			bOutSaved = false;
			// A new map would throw the open level's changes away.
			const FString Unsaved = FindUnsavedLevel();
			if (!Unsaved.IsEmpty())
			{
				Build.Warnings.Add(FString::Printf(TEXT("The open level %s has unsaved changes; save it first."), *Unsaved));
				return false;
			}
			UWorld* World = UEditorLoadingAndSavingUtils::NewBlankMap(false);
			if (!World)
			{
				Build.Warnings.Add(TEXT("Could not create a new map for Tesku_Range."));
				return true;
			}
			UTeskuRecipesContentLibrary::PopulateRange(World, Build.Warnings, true);
			if (!UEditorLoadingAndSavingUtils::SaveMap(World, UTeskuRecipesContentLibrary::RangeMap))
			{
				Build.Warnings.Add(FString::Printf(TEXT("Could not save %s."), UTeskuRecipesContentLibrary::RangeMap));
				return false;
			}
			bOutSaved = true;
			return true;
		}
	}
}

FString UTeskuRecipesContentLibrary::BuildRecipeContent(const FString& SourceDir)
{
	using namespace TeskuRecipeContent;
	FTeskuRecipeBuild Build;
	Build.SourceDir = SourceDir;
	const TSharedPtr<FJsonObject> Manifest = ReadManifest(SourceDir);
	if (!Manifest.IsValid())
	{
		Build.Warnings.Add(FString::Printf(TEXT("No readable manifest.json in %s (the TeskuRecipeSources program writes one; Scripts/recipe-content.sh runs it)."),
			*SourceDir));
		return Report(Build, false, false);
	}

	// Build carries the results from step to step, so the order matters. MakeGlassPane loads a
	// mesh that MakeRecipeMeshes has to make first, and MakeProfile comes last because its rows
	// look up effects and cue sets by name and find nothing in a map that is not filled yet.
	MakeDebrisContent(Build);
	MakeEffects(Build, *Manifest);
	MakeSharedSounds(Build, *Manifest);
	const FRecipeSizes Sizes = ReadRecipeSizes(*Manifest);
	MakeRangeMaterials(Build);
	MakeRecipeMeshes(Build);
	MakeGlassPane(Build);

	const TSharedPtr<FJsonObject>* DefaultRow = nullptr;
	const bool bHasDefault = Manifest->TryGetObjectField(TEXT("default"), DefaultRow) && DefaultRow->IsValid();
	// Set before MakeProfile because the rows' decal instances take this material as their parent.
	// A null result leaves the field as it was.
	if (UMaterial* Decal = MakeDefaultDecalMaterial(Build, bHasDefault ? **DefaultRow : FJsonObject())) { Build.DecalMaterial = Decal; }
	USoundCue* Splash = MakeSplashCue(Build, *Manifest);
	MakeProfile(Build, *Manifest, Sizes, Splash);

	// The assets are saved before the map is tried, so an open level with unsaved changes costs
	// the map and "ok" but not the content.
	bool bOk = SaveAssets(Build);
	bool bMapSaved = false;
	// The call stands on the right of &=, so the map is still attempted after a failed asset save,
	// and a success here cannot turn "ok" back to true.
	bOk &= MakeRangeMap(Build, bMapSaved);
	return Report(Build, bOk, bMapSaved);
}
