/*
 * Turns the parameters of three commands into running jobs. Each start checks its plain values
 * first, then finds its targets, then opens a session, so a bad value is refused before the level
 * is searched, and the first failure is returned as it is. What passed is gathered into an input
 * struct that the job's lambda holds by copy, beside a small JSON object of parameters for the job
 * manager. The function that does the work is read from FTeskuTextureJobBodies at the moment of
 * the start.
 */
#include "Texture/TeskuMaterialStarts.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Texture/TeskuMaterialApply.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobBodies.h"
#include "Texture/TeskuTextureJobs.h"

namespace Tesku::Private::MaterialStarts
{
	FTeskuError InvalidParams(const FString& Message) { return FTeskuError::Service(Message, TEXT("invalid_params")); }


	// Typed as the base value so that it can stand in a conditional expression beside a string
	// value; two unlike MakeShared results would have no common type.
	TSharedPtr<FJsonValue> NullValue() { return MakeShared<FJsonValueNull>(); }
}

// Both material starts call this before looking for targets. An unset scale becomes 0.02, and both
// ends are allowed: 0 and 10 pass, while -0.1 and 10.5 are refused.
TValueOrError<double, FTeskuError> TeskuTexture::CheckDisplacementScale(TOptional<double> Scale)
{
	using namespace Tesku::Private::MaterialStarts;
	const double Value = Scale.Get(DefaultDisplacementScaleM);
	// NaN needs its own test: each comparison with it is false, so it would otherwise slip past
	// both range checks.
	if (Value < 0.0 || FMath::IsNaN(Value)) { return MakeError(InvalidParams(TEXT("displacement_scale cannot be negative."))); }
	if (Value > MaxDisplacementScaleM)
	{
		return MakeError(InvalidParams(FString::Printf(TEXT("displacement_scale can be at most %d (metres)."), (int32)MaxDisplacementScaleM)));
	}
	return MakeValue(Value);
}

// Starts the job that builds a material from a library asset. The id must hold more than white
// space; the name may be blank, and is then taken from the asset itself.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::StartLibraryMaterial(const FString& AssetId, const TOptional<TArray<FString>>& ObjectNames,
	const FString& MaterialName, bool bApply, TOptional<double> DisplacementScale, const FString& AssetPath, const FString& Slot)
{
	using namespace Tesku::Private::MaterialStarts;
	const FString Id = AssetId.TrimStartAndEnd();
	if (Id.IsEmpty()) { return MakeError(InvalidParams(TEXT("An asset id is required."))); }
	TValueOrError<double, FTeskuError> Scale = CheckDisplacementScale(DisplacementScale);
	if (Scale.HasError()) { return MakeError(Scale.StealError()); }
	TValueOrError<FTeskuMaterialTargets, FTeskuError> Targets = ResolveMaterialTargets(ObjectNames, AssetPath, Slot, bApply);
	if (Targets.HasError()) { return MakeError(Targets.StealError()); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }

	FTeskuLibraryMaterialInput Input;
	Input.AssetId = Id;
	// Taken from the caller's text before the fallback below fills the name, so the job can still
	// tell a chosen name from a derived one.
	Input.bNameGiven = !MaterialName.TrimStartAndEnd().IsEmpty();
	Input.MaterialName = MaterialName.TrimStartAndEnd();
	if (Input.MaterialName.IsEmpty())
	{
		// Looked up only when no name was given. Failure here does not stop the start: missing
		// info, no "asset" object or a blank display name all end in "Tesku Material".
		const TSharedPtr<FJsonObject> Info = FTeskuLibraryService::Get().AssetInfo(Id);
		const TSharedPtr<FJsonObject>* Asset = nullptr;
		FString DisplayName;
		if (Info.IsValid() && Info->TryGetObjectField(TEXT("asset"), Asset) && Asset && Asset->IsValid()) { (*Asset)->TryGetStringField(TEXT("display_name"), DisplayName); }
		Input.MaterialName = DisplayName.TrimStartAndEnd().IsEmpty() ? FString(TEXT("Tesku Material")) : DisplayName.TrimStartAndEnd();
	}
	Input.DisplacementScaleM = Scale.GetValue();
	Input.Targets = Targets.StealValue();
	Input.Settings = Session.StealValue();
	TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("asset_id"), Id);
	// Read from Input, because the targets were moved there above and the local result no longer
	// holds them.
	Params->SetArrayField(TEXT("objects"), JsonStringArray(Input.Targets.Names));
	// Copied into a local so that the lambda owns both the function and its input and needs
	// nothing of this call once it has returned.
	auto Body = FTeskuTextureJobBodies::Get().LibraryMaterial;
	return FTeskuJobManager::Get().Start(TEXT("library_material"), Params, NAME_None, FString(), TEXT("Looking up the material's maps..."),
		[Body, Input](FTeskuJobContext& Context) { return Body(Context, Input); });
}

// Starts the job that builds a material from one image, named either by its asset id or by a local
// file.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::StartImageMaterial(const FString& ImageAssetId, const FString& FilePath,
	const TOptional<TArray<FString>>& ObjectNames, const FString& MaterialName, bool bApply, const FString& AssetPath, const FString& Slot,
	const TOptional<FString>& TilingMode, bool bDisplacement, TOptional<double> DisplacementScale)
{
	using namespace Tesku::Private::MaterialStarts;
	const FString ImageId = ImageAssetId.TrimStartAndEnd();
	const FString File = FilePath.TrimStartAndEnd();
	// The two are equal when both are empty or both are filled, so this one comparison refuses
	// both none and two sources.
	if (ImageId.IsEmpty() == File.IsEmpty()) { return MakeError(InvalidParams(TEXT("Pass exactly one of image_asset_id or filepath."))); }
	// Letter case and outer spaces do not matter: " Make_Tileable " is read as make_tileable.
	// Unset and blank both become non_tiled.
	FString Tiling = TilingMode.IsSet() ? TilingMode->TrimStartAndEnd().ToLower() : FString();
	if (Tiling.IsEmpty()) { Tiling = TEXT("non_tiled"); }
	if (Tiling != TEXT("non_tiled") && Tiling != TEXT("already_tiled") && Tiling != TEXT("make_tileable"))
	{
		return MakeError(InvalidParams(TEXT("tiling_mode must be one of non_tiled, already_tiled, make_tileable.")));
	}
	TValueOrError<double, FTeskuError> Scale = CheckDisplacementScale(DisplacementScale);
	if (Scale.HasError()) { return MakeError(Scale.StealError()); }
	// Stays empty when the image comes by asset id; the default name below relies on that to tell
	// the two sources apart.
	FString FullPath;
	if (!File.IsEmpty())
	{
		TValueOrError<FString, FTeskuError> Checked = CheckImageFile(File, MaxMaterialImageBytes);
		if (Checked.HasError()) { return MakeError(Checked.StealError()); }
		FullPath = Checked.StealValue();
	}
	TValueOrError<FTeskuMaterialTargets, FTeskuError> Targets = ResolveMaterialTargets(ObjectNames, AssetPath, Slot, bApply);
	if (Targets.HasError()) { return MakeError(Targets.StealError()); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }

	FTeskuImageMaterialInput Input;
	Input.ImageAssetId = ImageId;
	Input.FilePath = FullPath;
	Input.MaterialName = MaterialName.TrimStartAndEnd();
	// A file lends its name without folder and extension, so "Pics/Brick.png" gives "Brick". An
	// asset id has no such name and gets the fixed one.
	if (Input.MaterialName.IsEmpty()) { Input.MaterialName = FullPath.IsEmpty() ? FString(TEXT("Tesku Material")) : FPaths::GetBaseFilename(FullPath); }
	Input.TilingMode = Tiling;
	Input.bDisplacement = bDisplacement;
	Input.DisplacementScaleM = Scale.GetValue();
	Input.Targets = Targets.StealValue();
	Input.Settings = Session.StealValue();
	TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	// Exactly one source is set by now, so null here means that the image came from a file.
	Params->SetField(TEXT("image_asset_id"), ImageId.IsEmpty() ? NullValue() : MakeShared<FJsonValueString>(ImageId));
	Params->SetArrayField(TEXT("objects"), JsonStringArray(Input.Targets.Names));
	Params->SetStringField(TEXT("tiling_mode"), Tiling);
	Params->SetBoolField(TEXT("displacement"), bDisplacement);
	auto Body = FTeskuTextureJobBodies::Get().ImageMaterial;
	// Unlike the library start, this one also passes a callback that refreshes the credits, since
	// an image run is paid for.
	return FTeskuJobManager::Get().Start(TEXT("image_material"), Params, NAME_None, FString(), TEXT("Generating a material from the image..."),
		[Body, Input](FTeskuJobContext& Context) { return Body(Context, Input); }, [](const FTeskuJob&) { RefreshCredits(); });
}

// Starts a capture of the scene as a reference picture. Only SELECTED_MESH needs a target, so the
// other two modes ignore ObjectName.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::CaptureReference(const FString& Mode, const FString& ObjectName)
{
	using namespace Tesku::Private::MaterialStarts;
	const bool bMesh = Mode.Equals(TEXT("SELECTED_MESH"), ESearchCase::IgnoreCase);
	if (!bMesh && !Mode.Equals(TEXT("VIEWPORT"), ESearchCase::IgnoreCase) && !Mode.Equals(TEXT("CAMERA"), ESearchCase::IgnoreCase))
	{
		return MakeError(InvalidParams(TEXT("mode must be one of VIEWPORT, CAMERA, SELECTED_MESH.")));
	}
	FTeskuCaptureInput Input;
	// Kept in the caller's letter case, so whatever reads it later has to compare without case, as
	// the checks above do.
	Input.Mode = Mode;
	if (bMesh)
	{
		// The selection counts only when ObjectName is empty; a name that matches nothing fails
		// instead of falling back to it.
		TValueOrError<FTeskuMeshTarget, FTeskuError> Target = ResolveMeshTarget(ObjectName, FString(), FString(), true);
		// Success alone is not enough: an actor without a usable mesh comes back as a valid result
		// whose Mesh is unset.
		if (Target.HasError() || !Target.GetValue().Mesh.IsValid())
		{
			// Only a name that was not found keeps its own error. A named actor without a mesh, or
			// a selection without one, gets the general message below.
			if (!ObjectName.IsEmpty() && Target.HasError()) { return MakeError(Target.StealError()); }
			return MakeError(FTeskuError::Service(TEXT("Select one mesh, or pass object_name."), TEXT("nothing_selected")));
		}
		Input.Target = Target.StealValue();
		// Label and JSON are made here because they follow the target's weak references, which is
		// for the game thread only.
		Input.Label = Input.Target.Label();
		Input.TargetJson = Input.Target.ToJson();
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	Input.Settings = Session.StealValue();
	TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("mode"), Mode);
	auto Body = FTeskuTextureJobBodies::Get().CaptureReference;
	return FTeskuJobManager::Get().Start(TEXT("capture_reference"), Params, NAME_None, FString(), TEXT("Capturing the scene..."),
		[Body, Input](FTeskuJobContext& Context) { return Body(Context, Input); });
}
