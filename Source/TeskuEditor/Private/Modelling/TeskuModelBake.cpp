// model_to_asset: a model baked into a new Static Mesh asset with simple collision and lasting
// materials (one tinted instance per slot, or one colour-guide texture on a single slot).
#include "Modelling/TeskuModellingToolOps.h"

#include "AssetToolsModule.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Components/DynamicMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMeshActor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "GeometryScript/CollisionFunctions.h"
#include "GeometryScript/CreateNewAssetUtilityFunctions.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "Import/TeskuTextureBuilder.h"
#include "MaterialEditingLibrary.h"
#include "MeshDescription.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modelling/TeskuColourGuide.h"
#include "Modelling/TeskuModelling.h"
#include "PhysicsEngine/BodySetup.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "Templates/Casts.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtrTemplates.h"

namespace Tesku::Private::ModelBake
{
	// Looks in memory first, then on disk: an asset made but not yet saved exists only as a loaded
	// package.
	bool PackageTaken(const FString& PackageName) { return FindPackage(nullptr, *PackageName) || FPackageName::DoesPackageExist(PackageName); }

	/** The package path of asset_path, or of the model's label under the models folder. */
	FString AssetPackagePath(const TSharedPtr<FJsonObject>& Params, const AActor& Model)
	{
		FString Path = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
		if (Path.IsEmpty())
		{
			// A label "Old Chair" under the default folder ends as SM_Old_Chair.
			const FString Label = FPaths::MakeValidFileName(Model.GetActorLabel().Replace(TEXT(" "), TEXT("_")), TEXT('_'));
			Path = TeskuCommands::GetTeskuContentRoot() + TEXT("/Models/SM_") + Label;
		}
		int32 Dot = INDEX_NONE;
		// An object path is accepted too: /Game/Models/SM_Table.SM_Table is cut at its first dot
		// to /Game/Models/SM_Table.
		if (Path.FindChar(TEXT('.'), Dot)) { Path.LeftInline(Dot); }
		return Path;
	}

	/** Asset names take only letters, digits, '_' and '-'; a name already given gets "_2", "_3"... */
	FString UniqueAssetWord(const FString& Text, int32 Index, TSet<FString>& Taken)
	{
		FString Word;
		for (const TCHAR Char : Text)
		{
			// Plain ASCII ranges on purpose: an accented letter counts as unsafe and becomes '_',
			// as a space or a slash does.
			const bool bKeep = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'))
				|| Char == TEXT('_') || Char == TEXT('-');
			Word.AppendChar(bKeep ? Char : TEXT('_'));
		}
		// Only empty text gets here, since unsafe characters are replaced rather than dropped.
		if (Word.IsEmpty()) { Word = FString::Printf(TEXT("slot_%d"), Index); }
		FString Unique = Word;
		// Slots "Red Oak" and "Red/Oak" both clean to "Red_Oak", so the second becomes
		// "Red_Oak_2". FString keys compare without case, so "seat" and "Seat" clash as well, as
		// their files would on Windows.
		for (int32 Suffix = 2; Taken.Contains(Unique); ++Suffix) { Unique = FString::Printf(TEXT("%s_%d"), *Word, Suffix); }
		Taken.Add(Unique);
		return Unique;
	}

	FGeometryScriptCollisionFromMeshOptions CollisionOptions(bool bBox)
	{
		FGeometryScriptCollisionFromMeshOptions Options;
		Options.bEmitTransaction = false;
		// Aligned boxes only when a box was asked for; otherwise convex hulls.
		Options.Method = bBox ? EGeometryScriptCollisionGenerationMethod::AlignedBoxes : EGeometryScriptCollisionGenerationMethod::ConvexHulls;
		Options.bAutoDetectSpheres = Options.bAutoDetectBoxes = Options.bAutoDetectCapsules = true;
		Options.MinThickness = 1.0f;
		Options.bSimplifyHulls = true;
		Options.ConvexHullTargetFaceCount = 25;
		// A single hull wraps the whole model, so hollows such as the space under a table top are
		// filled in the collision.
		Options.MaxConvexHullsPerMesh = 1;
		Options.ConvexDecompositionSearchFactor = 0.5f;
		Options.ConvexDecompositionErrorTolerance = 0.0f;
		Options.ConvexDecompositionMinPartThickness = 0.1f;
		Options.SweptHullSimplifyTolerance = 0.1f;
		Options.SweptHullAxis = EGeometryScriptAxis::Z;
		Options.bRemoveFullyContainedShapes = true;
		Options.MaxShapeCount = 0;
		return Options;
	}

	/** What the bake's worker makes from its copy of the model's mesh. */
	struct FBaked
	{
		/** The copy; with a guide, every triangle in slot 0. */
		UE::Geometry::FDynamicMesh3 Mesh;
		/** The asset's description of the copy, and its number of slots. */
		FMeshDescription Description;
		// Overwritten by Bake with the count that goes with Description; the two are handed on
		// together when the asset is made.
		int32 Slots = 1;
		// Stays empty unless a guide was asked for.
		TArray<uint8> GuidePixels;
		FKAggregateGeom Shapes;
		/** False for a mesh without vertices, which gets no collision. */
		bool bHasShapes = false;
	};

	/** The job's work: the colour guide, the asset's description, then the collision shapes, a cancel seen between them. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Bake(FTeskuJobContext& Context, const TArray<FTeskuModelSlot>& Slots, bool bGuide, bool bNoCollision,
		const FGeometryScriptCollisionFromMeshOptions& CollisionFrom, FBaked& Out)
	{
		TeskuModelling::OnGeometryWorkStarting();
		if (bGuide)
		{
			// A cancel is looked at only between steps, so a step that has begun runs to its end.
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			Context.Progress(TEXT("Baking the colour guide"), 0.0f);
			// The order matters: the guide picks its colours by material id, so it must be painted
			// before the ids are all set to 0. The description comes later still, so that it sees
			// the single slot.
			Out.GuidePixels = TeskuModelling::BakeSlotColourGuide(Out.Mesh, Slots, TeskuModelling::GuideSize);
			TeskuModelling::RemapMaterialIdsOf(Out.Mesh, {0});
		}
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		Context.Progress(TEXT("Describing the asset's mesh"), 0.3f);
		Out.Slots = UE::Geometry::MakeStaticMeshDescription(Out.Mesh, Out.Description);
		if (!bNoCollision)
		{
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			Context.Progress(TEXT("Working out the collision"), 0.5f);
			TArray<FVector> Points;
			Points.Reserve(Out.Mesh.VertexCount());
			// Vertex ids can have gaps after edits, so the ids are walked rather than counted up
			// to VertexCount. The shapes are made from the points alone; triangles play no part.
			for (const int32 Vid : Out.Mesh.VertexIndices()) { Points.Add(Out.Mesh.GetVertex(Vid)); }
			Out.bHasShapes = !Points.IsEmpty();
			// An empty point list is never passed on; the flag tells ModelToAsset to leave the
			// asset's collision alone.
			if (Out.bHasShapes) { Out.Shapes = UE::Geometry::MakeCollisionFromPoints(Points, CollisionFrom); }
		}
		// Catches a cancel that came during the last step, before the game thread creates an
		// asset.
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		// The object is empty because the results travel in Out; the caller only looks at whether
		// there was an error.
		return MakeValue(MakeShared<FJsonObject>());
	}

	/** One slot on the asset with the guide texture, for models of several slots. */
	void ApplyGuide(UStaticMesh& Asset, const TArray<uint8>& Pixels, const FString& Folder, const FString& Name, TArray<FString>& Notes)
	{
		const FString TextureName = FString::Printf(TEXT("T_%s_Guide"), *Name);
		UTexture2D* Guide = FTeskuTextureBuilder::CreateTextureFromPixels(Pixels, TeskuModelling::GuideSize, TeskuModelling::GuideSize, Folder, TextureName,
			ETeskuTextureRole::Color, 0, Notes);
		// A missing texture is noted and the work goes on, so the slot may still get a material.
		if (!Guide) { Notes.Add(FString::Printf(TEXT("The colour guide %s could not be made."), *TextureName)); }
		UMaterialInstanceConstant* Instance = nullptr;
		if (UMaterial* Master = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Notes))
		{
			Instance = FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s"), *Name), Master, Guide, nullptr, nullptr, nullptr,
				nullptr, 0.5f, FLinearColor::White, Notes, 0.0f, 0.5f, false);
		}
		if (!Instance) { Notes.Add(FString::Printf(TEXT("The guide material MI_%s could not be made; the slot has no material."), *Name)); }
		// Slot 0 is enough: Bake moved all triangles into it when the guide was made.
		if (Asset.GetStaticMaterials().Num() > 0)
		{
			FStaticMaterial& Slot = Asset.GetStaticMaterials()[0];
			Slot.MaterialSlotName = Slot.ImportedMaterialSlotName = TEXT("default");
			// Instance may be null here, which leaves the slot without a material, as the note
			// above tells.
			Slot.MaterialInterface = Instance;
		}
	}

	/** The asset's slots named after the model's, each with its tint made lasting. */
	void ApplySlotTints(UStaticMesh& Asset, const TArray<FTeskuModelSlot>& Slots, const UDynamicMeshComponent& Component, const FString& Folder,
		const FString& Name, TArray<FString>& Notes)
	{
		// Shared by all slots of this asset, so that two of them cannot end up with the same
		// material asset name.
		TSet<FString> Taken;
		TArray<FStaticMaterial>& Materials = Asset.GetStaticMaterials();
		for (int32 Index = 0; Index < Materials.Num(); ++Index)
		{
			// A slot beyond the model's list is named by its index, for example slot_3.
			const FString SlotName = Slots.IsValidIndex(Index) ? Slots[Index].Name : FString::Printf(TEXT("slot_%d"), Index);
			Materials[Index].MaterialSlotName = Materials[Index].ImportedMaterialSlotName = FName(*SlotName);
			// The slot keeps the model's own name; only the asset name is cleaned. Slot "Left Leg"
			// of SM_Chair gives SM_Chair_Left_Leg, to which PersistTintMaterial adds MI_.
			const FString InstanceName = Name + TEXT("_") + UniqueAssetWord(SlotName, Index, Taken);
			// With no material to use, the slot keeps what the asset was created with.
			if (UMaterialInterface* Lasting = TeskuModellingTools::PersistTintMaterial(Component.GetMaterial(Index), Folder, InstanceName, Notes))
			{
				Materials[Index].MaterialInterface = Lasting;
			}
		}
	}

	/** A Static Mesh Actor of the asset where the model was; the model goes. Null when nothing spawned. */
	AStaticMeshActor* ReplaceModel(ADynamicMeshActor& Model, UStaticMesh& Asset)
	{
		UWorld* World = TeskuCommands::GetEditorWorld();
		// The world transform is taken with its scale, so the new actor covers the same space as
		// the model.
		const FTransform Transform = Model.GetRootComponent() ? Model.GetRootComponent()->GetComponentTransform() : FTransform::Identity;
		FActorSpawnParameters Spawn;
		// The model still stands in this spot, so a collision test could refuse or shift the new
		// actor.
		Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		AStaticMeshActor* Actor = World ? Cast<AStaticMeshActor>(World->SpawnActor(AStaticMeshActor::StaticClass(), &Transform, Spawn)) : nullptr;
		// Returns before the model is touched, so a failed spawn loses nothing.
		if (!Actor) { return nullptr; }
		Actor->Modify();
		Actor->GetStaticMeshComponent()->SetStaticMesh(&Asset);
		// Label and folder are read from the model, so both must be copied before it is destroyed
		// below.
		Actor->SetActorLabel(Model.GetActorLabel(), true);
		Actor->SetFolderPath(Model.GetFolderPath());
		if (UEditorActorSubsystem* Actors = TeskuCommands::GetEditorActorSubsystem()) { Actors->DestroyActors({&Model}); }
		return Actor;
	}
}

// A dynamic instance lives only in memory and cannot be saved with an asset, so its tint is
// written into a constant instance in Folder. The result can be null, when Material is null or the
// tint has no parent.
UMaterialInterface* TeskuModellingTools::PersistTintMaterial(UMaterialInterface* Material, const FString& Folder, const FString& Name, TArray<FString>& OutNotes)
{
	using namespace Tesku::Private::ModelBake;
	UMaterialInstanceDynamic* Tint = Cast<UMaterialInstanceDynamic>(Material);
	// Any other material is returned unchanged, null included.
	if (!Tint) { return Material; }
	UMaterialInterface* Parent = Tint->GetParent();
	FLinearColor Color;
	// Without a "Color" parameter there is no tint to keep, and the parent looks the same in that
	// respect.
	if (!Tint->GetVectorParameterValue(FHashedMaterialParameterInfo(TEXT("Color")), Color)) { return Parent; }

	const FString AssetName = TEXT("MI_") + Name;
	const FString PackageName = Folder / AssetName;
	// An existing material is used but never rewritten, since other assets may depend on it.
	if (PackageTaken(PackageName))
	{
		// Loading needs the object path, package and asset name joined by a dot:
		// /Game/Models/MI_Table.MI_Table.
		UMaterialInterface* Existing = LoadObject<UMaterialInterface>(nullptr, *(PackageName + TEXT(".") + AssetName), nullptr, LOAD_NoWarn | LOAD_Quiet);
		OutNotes.Add(Existing
			? FString::Printf(TEXT("%s already exists and is used as it is: its colour was not changed to the model's tint (set_material_params sets it)."), *AssetName)
			: FString::Printf(TEXT("%s exists but is no material; the slot uses the parent material."), *AssetName));
		return Existing ? Existing : Parent;
	}
	UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>(GetTransientPackage());
	// The parent is set before CreateAsset, as the factory hands it to the instance it makes.
	Factory->InitialParent = Parent;
	UMaterialInstanceConstant* Instance =
		Cast<UMaterialInstanceConstant>(FAssetToolsModule::GetModule().CreateAsset(AssetName, Folder, UMaterialInstanceConstant::StaticClass(), Factory));
	if (!Instance)
	{
		OutNotes.Add(FString::Printf(TEXT("%s could not be made; the slot uses the parent material without the tint."), *AssetName));
		return Parent;
	}
	// The colour is set as a global parameter, the same kind that was read from the tint above.
	UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, TEXT("Color"), Color, GlobalParameter);
	UMaterialEditingLibrary::UpdateMaterialInstance(Instance);
	return Instance;
}

// Checks the request and copies the mesh on the game thread, lets a job worker run Bake on the
// copy, then returns to the game thread to create the asset, give it materials and perhaps replace
// the model. Errors up to the asset's creation end the call; later ones become notes.
FTeskuCommandResult TeskuModellingTools::ModelToAsset(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ModelBake;
	if (TOptional<FTeskuError> Unavailable = TeskuModelling::CheckModellingAvailable()) { return MakeError(MoveTemp(*Unavailable)); }
	TValueOrError<ADynamicMeshActor*, FTeskuError> Resolved = TeskuModelling::ResolveModel(FTeskuParams::Str(Params, TEXT("actor"), FString()));
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	ADynamicMeshActor* Model = Resolved.GetValue();
	UDynamicMeshComponent* Component = Model->GetDynamicMeshComponent();
	UDynamicMesh* ModelMesh = Component->GetDynamicMesh();

	const FString Path = AssetPackagePath(Params, *Model);
	FString Folder, Name;
	// Split at the last slash: /Game/Models/SM_Table gives /Game/Models and SM_Table. A path
	// without a slash fails the check below.
	const bool bSplit = Path.Split(TEXT("/"), &Folder, &Name, ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	// Nothing is written under read-only or in-memory roots (/Engine, /Temp).
	if (!bSplit || !TeskuCommands::IsSafeContentPath(Folder) || !TeskuCommands::IsSafeName(Name) || !TeskuModelling::IsWritablePackage(Path))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is not a content path like /Game/Models/SM_Table."), *Path)));
	}
	// Asked before the bake, so a taken name is reported without the long work.
	if (PackageTaken(Path))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s already exists; pick another asset_path or delete it first."), *Path), TEXT("exists")));
	}

	const FString Collision = FTeskuParams::Str(Params, TEXT("collision"), TEXT("convex"));
	// Only "none" and, further down, "box" are compared, both without regard to case; other text
	// leads to convex hulls.
	const bool bNoCollision = Collision.Equals(TEXT("none"), ESearchCase::IgnoreCase);
	const bool bNanite = FTeskuParams::Bool(Params, TEXT("nanite"), false);
	FGeometryScriptCreateNewStaticMeshAssetOptions Create;
	// The model's own normals are kept, so its hard and soft edges carry over; only the tangents
	// are worked out anew.
	Create.bEnableRecomputeNormals = false;
	Create.bEnableRecomputeTangents = true;
	Create.bEnableNanite = bNanite;
	Create.NaniteSettings = FMeshNaniteSettings();
	Create.bEnableCollision = !bNoCollision;

	const TArray<FTeskuModelSlot> Slots = TeskuModelling::ReadModelSlots(Model);
	// A guide needs at least two slots, as one slot has no parts to tell apart. The keep_slots
	// parameter turns it off and keeps one material per slot.
	const bool bGuide = Slots.Num() >= 2 && !FTeskuParams::Bool(Params, TEXT("keep_slots"), false);
	// The colour guide, the asset's mesh description and the collision shapes are worked out on a
	// job worker from a copy of the model's mesh.
	const TSharedRef<FBaked> Baked = MakeShared<FBaked>();
	// Weak pointers, because the engine loop runs during the wait and the model can be deleted or
	// collected; the raw pointers are used again only after these are checked.
	const TWeakObjectPtr<ADynamicMeshActor> WeakModel(Model);
	const TWeakObjectPtr<UDynamicMeshComponent> WeakComponent(Component);
	// The mesh is copied whole, so edits made to the model during the wait cannot disturb the
	// worker.
	ModelMesh->ProcessMesh([&Baked](const UE::Geometry::FDynamicMesh3& Mesh) { Baked->Mesh = Mesh; });
	const FGeometryScriptCollisionFromMeshOptions CollisionFrom = CollisionOptions(Collision.Equals(TEXT("box"), ESearchCase::IgnoreCase));
	// The job holds Baked by shared reference, so the data lives as long as either side needs it.
	// Slots and the options are copied in for the same reason.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Worked = FTeskuJobWait::RunAndWait(TeskuModelling::GeometryJobKind(),
		TEXT("Baking the model's colour guide and collision"),
		[Baked, Slots, bGuide, bNoCollision, CollisionFrom](FTeskuJobContext& Context) { return Bake(Context, Slots, bGuide, bNoCollision, CollisionFrom, *Baked); });
	// The loop ran while the worker did: a model deleted meanwhile has nothing left to bake.
	if (Worked.HasError() || !IsValid(WeakModel.Get()) || !IsValid(WeakComponent.Get())) { return MakeError(Worked.HasError() ? Worked.GetError() : FTeskuError::Cancelled()); }
	const TArray<uint8>& GuidePixels = Baked->GuidePixels;

	EGeometryScriptOutcomePins Outcome = EGeometryScriptOutcomePins::Failure;
	// Description is moved out and must not be read from Baked afterwards.
	UStaticMesh* Asset = UE::Geometry::CreateNewStaticMeshAssetFromDescription(MoveTemp(Baked->Description), Baked->Slots, Path, Create, Outcome);
	// Both are checked, the pointer and the outcome, before the asset is used.
	if (!Asset || Outcome != EGeometryScriptOutcomePins::Success)
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s could not be created."), *Path), TEXT("create_failed")));
	}
	// Done before the materials and PostEditChange, so one refresh at the end covers both.
	if (!bNoCollision && Baked->bHasShapes) { UE::Geometry::SetStaticMeshSimpleCollision(*Asset, MoveTemp(Baked->Shapes), true); }

	// What fails once the asset exists does not undo it: it is told in the notes instead.
	TArray<FString> Notes;
	Asset->Modify();
	// Three cases: a guide gives one slot and one texture, named slots each get their own tint,
	// and a model without slots lends its first material, if it has one, to the asset.
	if (bGuide) { ApplyGuide(*Asset, GuidePixels, Folder, Name, Notes); }
	else if (!Slots.IsEmpty()) { ApplySlotTints(*Asset, Slots, *Component, Folder, Name, Notes); }
	else if (UMaterialInterface* Lasting = Component->GetMaterial(0) ? PersistTintMaterial(Component->GetMaterial(0), Folder, Name, Notes) : nullptr)
	{
		// One material for all, since there are no model slots to match them with.
		for (FStaticMaterial& Slot : Asset->GetStaticMaterials()) { Slot.MaterialInterface = Lasting; }
	}
	// Comes after the slots are filled in, so that the editor's refresh sees the final materials.
	Asset->PostEditChange();
	(void)Asset->MarkPackageDirty();

	TSharedPtr<FJsonObject> Result = TeskuCommands::NewResultInMetres();
	Result->SetStringField(TEXT("asset_path"), Asset->GetPathName());
	Result->SetBoolField(TEXT("nanite"), bNanite);
	Result->SetStringField(TEXT("collision"), Collision);
	// Counted on the finished asset rather than on what was asked for, so it shows what the mesh
	// really has.
	Result->SetNumberField(TEXT("collision_shapes"), Asset->GetBodySetup() ? Asset->GetBodySetup()->AggGeom.GetElementCount() : 0);
	if (FTeskuParams::Bool(Params, TEXT("replace_actor"), false))
	{
		// Replacing comes last because it destroys the model, and Component, which the material
		// step reads, goes with it.
		if (AStaticMeshActor* Replacement = ReplaceModel(*Model, *Asset)) { Result->SetObjectField(TEXT("actor"), TeskuCommands::ActorToJson(*Replacement)); }
		else { Notes.Add(TEXT("The Static Mesh Actor could not be placed; the model stays.")); }
	}
	// Written at the end, since a failed replacement can still add a note.
	Result->SetField(TEXT("notes"), TeskuCommands::StringsToJson(Notes));
	return MakeValue(Result);
}
