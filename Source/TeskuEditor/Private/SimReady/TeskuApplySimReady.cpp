// apply_sim_ready: the physics and metadata an import stored in a mesh's asset record, applied
// again one aspect at a time through the import's own builders, with no package read and nothing
// downloaded; optionally switches physics simulation on placed actors for a drop test.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuImportTags.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuSurfaceMatch.h"
#include "Import/TeskuTriangleCount.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Import/TeskuUsdCollider.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "SimReady/TeskuJsonNumbers.h"
#include "Settings/TeskuProjectSettings.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "SimReady/TeskuSurfaceTypes.h"
#include "TeskuAssetUserData.h"
#include "TeskuSurfaceMappingAsset.h"
#include "UObject/Package.h"

namespace Tesku::Private::ApplySimReady
{
	/** The aspects, in the order they are applied. */
	const TArray<FString>& ApplyWhatValues()
	{
		// Also the default for "what" and the enum in the schema. A new aspect needs its own block
		// in ApplyAspects, whose order of blocks, not this array, decides the order of work.
		static const TArray<FString> Values = {TEXT("collision"), TEXT("physical_material"), TEXT("surface_type"), TEXT("gameplay_tags"), TEXT("nanite"), TEXT("mass")};
		return Values;
	}

	/** Above this many material slots Nanite stays off whatever the triangle count. */
	constexpr int32 NaniteMaxMaterialSlots = 64;

	/** The package description the builders take, rebuilt from what the import kept in the record. */
	FTeskuUsdAssetInfo AssetInfoFromRecord(const UTeskuAssetUserData& Record)
	{
		FTeskuUsdAssetInfo Info;
		// The record holds metres and kilograms already, so both scales are 1 and the builders
		// must not convert again.
		Info.MetersPerUnit = 1.0;
		Info.KilogramsPerUnit = 1.0;
		Info.DisplayName = Record.DisplayName;
		Info.SimReadyLevel = Record.SimReadyLevel;
		Info.ClassLabels = Record.ClassLabels;
		Info.MaterialLabels = Record.MaterialLabels;
		Info.bRigidBody = Record.Physics.bRigidBody;
		Info.bKinematic = Record.Physics.bKinematic;
		// The enrichment counts as valid only for a minted record, though its fields are filled in
		// either case.
		Info.Enrichment.bValid = Record.bMinted;
		Info.Enrichment.DisplayName = Record.DisplayName;
		Info.Enrichment.Materials = Record.Materials;
		Info.Enrichment.Category = Record.Category;
		Info.Enrichment.Subcategory = Record.Subcategory;
		Info.Enrichment.Placements = Record.Placements;
		Info.Enrichment.DimensionsM = Record.DimensionsM;
		Info.Enrichment.PhysicsPreset = Record.Physics.Preset;
		Info.Enrichment.DensityKgM3 = Record.Physics.DensityKgM3;
		Info.Enrichment.StaticFriction = Record.Physics.StaticFriction;
		Info.Enrichment.DynamicFriction = Record.Physics.DynamicFriction;
		Info.Enrichment.Restitution = Record.Physics.Restitution;
		Info.Enrichment.bHollow = Record.Physics.bHollow;
		// One collider per stored approximation, in stored order; an empty list gives a
		// description without colliders. They are marked enabled and not guides so that they stand
		// for real collision.
		for (const ETeskuColliderApproximation Approximation : Record.Physics.Approximations)
		{
			FTeskuUsdCollider& Collider = Info.Colliders.AddDefaulted_GetRef();
			Collider.Approximation = Approximation;
			Collider.bEnabled = true;
			Collider.bGuide = false;
		}
		return Info;
	}

	// Describes the mesh as it is now, so it must be called after the aspects are applied. A mesh
	// without a body setup reports 0 collision elements and passes empty text for its material and
	// surface type.
	TSharedPtr<FJsonObject> SimReadyStateToJson(UStaticMesh* Mesh, const UTeskuAssetUserData& Record)
	{
		const UBodySetup* Body = Mesh->GetBodySetup();
		const UPhysicalMaterial* Material = Body ? Body->PhysMaterial : nullptr;
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetField(TEXT("physical_material"), TeskuCommands::StringOrNull(Material ? Material->GetPathName() : FString()));
		Out->SetField(TEXT("surface_type"), TeskuCommands::StringOrNull(Material ? TeskuSurfaceTypes::EnumName((int32)Material->SurfaceType) : FString()));
		Out->SetNumberField(TEXT("collision_elements"), Body ? Body->AggGeom.GetElementCount() : 0);
		TArray<FString> Tags;
		for (const FGameplayTag& Tag : Record.GameplayTags.GetGameplayTagArray()) { Tags.Add(Tag.ToString()); }
		Out->SetField(TEXT("gameplay_tags"), TeskuCommands::StringsToJson(Tags));
		Out->SetBoolField(TEXT("nanite"), Mesh->IsNaniteEnabled());
		Out->SetNumberField(TEXT("estimated_mass_kg"), TeskuJsonNumbers::FromFloat(Record.Physics.EstimatedMassKg));
		return Out;
	}

	/** Whether the material is the one the import made for this mesh: its name, in the mesh's folder. */
	bool IsAssetsOwn(const UPhysicalMaterial* Material, const FString& Folder, const FString& MaterialName)
	{
		// The added slash keeps the folder /Game/Chair from matching /Game/ChairOld/PM_Chair. A
		// material in a subfolder of the mesh's folder still matches.
		return Material && Material->GetName().Equals(MaterialName, ESearchCase::IgnoreCase)
			&& Material->GetPathName().StartsWith(Folder + TEXT("/"), ESearchCase::IgnoreCase);
	}

	UPhysicalMaterial* CurrentMaterial(const UStaticMesh* Mesh)
	{
		const UBodySetup* Body = Mesh->GetBodySetup();
		return Body ? Body->PhysMaterial : nullptr;
	}

	// Puts the material on the mesh's body setup, creating the setup if there is none. The body is
	// recorded for undo before the change, and its physics data is discarded before being created
	// again.
	void SetBodyMaterial(UStaticMesh* Mesh, UPhysicalMaterial* Material)
	{
		if (!Mesh->GetBodySetup()) { Mesh->CreateBodySetup(); }
		UBodySetup* Body = Mesh->GetBodySetup();
		// Setting the same material again costs no physics rebuild.
		if (Body->PhysMaterial == Material) { return; }
		Body->Modify();
		Body->PhysMaterial = Material;
		Body->InvalidatePhysicsData();
		Body->CreatePhysicsMeshes();
	}

	// The options of one command, shared by all its targets. The pointers are not owned; Settings
	// must be set before ApplyAspects, which reads it unchecked, while Mapping may be null.
	struct FCall
	{
		TSet<FString> What;
		bool bReplace = false;
		const UTeskuSurfaceMappingAsset* Mapping = nullptr;
		const UTeskuProjectSettings* Settings = nullptr;
	};

	/** Applies the asked aspects to one mesh; the aspects applied go to Changed, in order. */
	void ApplyAspects(UStaticMesh* Mesh, UTeskuAssetUserData& Record, const FCall& Call, TArray<FString>& Changed, TArray<FString>& Warnings)
	{
		// Recorded before any aspect changes the mesh, so the command can be undone.
		Mesh->Modify();
		const FTeskuUsdAssetInfo Info = AssetInfoFromRecord(Record);
		const FString Folder = FPackageName::GetLongPackagePath(Mesh->GetPackage()->GetName());
		FString BaseName = Mesh->GetName();
		if (BaseName.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { BaseName.RightChopInline(3); }
		// SM_Chair gives PM_Chair, and a mesh without the prefix keeps its whole name. IsAssetsOwn
		// recognises the asset's material by this name, so changing the pattern would make
		// existing materials look like the user's.
		const FString MaterialName = FString::Printf(TEXT("PM_%s"), *BaseName);
		const auto Asked = [&Call](const TCHAR* Aspect) { return Call.What.Contains(Aspect); };

		if (Asked(TEXT("collision")))
		{
			const UBodySetup* Body = Mesh->GetBodySetup();
			// Without replace, collision is built only where there is none, so shapes made by hand
			// survive.
			if (Call.bReplace || !Body || Body->AggGeom.GetElementCount() == 0)
			{
				// Stored approximations are used even where imports make no collision.
				const ETeskuCollisionMode Mode =
					Call.Settings->CollisionMode == ETeskuCollisionMode::None ? ETeskuCollisionMode::UsdThenConvex : Call.Settings->CollisionMode;
				FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, Info, Mode, Warnings);
				Changed.Add(TEXT("collision"));
			}
		}

		FTeskuSurfaceMatch Match;
		// Resolved once for both aspects, so the material and the surface type come from the same
		// match.
		if (Asked(TEXT("physical_material")) || Asked(TEXT("surface_type"))) { Match = FTeskuPhysicsBuilder::ResolveSurfaceMapping(Info, Call.Mapping); }

		if (Asked(TEXT("physical_material")))
		{
			UPhysicalMaterial* Current = CurrentMaterial(Mesh);
			const bool bOwn = !Current || IsAssetsOwn(Current, Folder, MaterialName);
			// The material may be set when none is set, when the current one is the asset's own,
			// when replace is given, or when the mapping already names the current one. Any other
			// is taken as the user's choice and kept with a warning.
			if (bOwn || Call.bReplace || (Current && Current == Match.PhysicalMaterial))
			{
				UPhysicalMaterial* Material = Match.PhysicalMaterial;
				// A material named by the mapping wins; one is built for the asset only when the
				// mapping gives none.
				if (!Material) { Material = FTeskuPhysicsBuilder::BuildAssetPhysicalMaterial(Folder, MaterialName, Info, Call.Settings->HollowDensityFactor, Warnings); }
				if (!Material)
				{
					Warnings.Add(TEXT("No physics authored for this asset: the project default physical material applies."));
				}
				else
				{
					SetBodyMaterial(Mesh, Material);
					Changed.Add(TEXT("physical_material"));
				}
			}
			else
			{
				Warnings.Add(FString::Printf(TEXT("Kept the physical material %s (not Tesku's); pass replace=true to override it."), *Current->GetName()));
			}
		}

		if (Asked(TEXT("surface_type")))
		{
			// Read again, because the block above may just have set another material.
			UPhysicalMaterial* Now = CurrentMaterial(Mesh);
			const bool bMapped = Match.MatchedBy != TEXT("none");
			// A material that the mapping itself supplies is never edited here: it is a shared
			// asset with its own surface type. Without replace, only the asset's own material
			// qualifies.
			if (Now && bMapped && (IsAssetsOwn(Now, Folder, MaterialName) || Call.bReplace) && Now != Match.PhysicalMaterial)
			{
				const EPhysicalSurface Wanted = (EPhysicalSurface)Match.SurfaceType;
				// The material is a separate asset from the mesh, so it needs its own undo record
				// and dirty mark, and gets them only when the type really differs.
				if (Now->SurfaceType != Wanted)
				{
					Now->Modify();
					Now->SurfaceType = Wanted;
					Now->MarkPackageDirty();
				}
				Changed.Add(TEXT("surface_type"));
			}
			else if (!bMapped)
			{
				Warnings.Add(TEXT("No surface mapping: set Project Settings > Plugins > Tesku > Surface mapping (suggest_surface_mapping writes one)."));
			}
		}

		if (Asked(TEXT("gameplay_tags")))
		{
			FTeskuImportTags::WriteImportGameplayTags(Mesh, &Record, Warnings);
			Changed.Add(TEXT("gameplay_tags"));
		}

		if (Asked(TEXT("nanite")))
		{
			const int32 Threshold = Call.Settings->NaniteTriangleThreshold;
			// A threshold below 1 means Nanite off and skips the triangle count. With a threshold
			// of 1000, a mesh of 5000 triangles and 3 slots gets Nanite, while the same mesh with
			// 65 slots does not.
			const bool bWanted = Threshold >= 1 && CountTriangles(Mesh) >= Threshold && Mesh->GetStaticMaterials().Num() <= NaniteMaxMaterialSlots;
			// The rebuild is costly, so it runs only when the setting flips, and "nanite" is
			// reported as changed only then. The flip works both ways: a mesh that no longer
			// qualifies loses Nanite.
			if (Mesh->NaniteSettings.bEnabled != bWanted)
			{
				Mesh->NaniteSettings.bEnabled = bWanted;
				Mesh->Build(true);
				Mesh->PostEditChange();
				Changed.Add(TEXT("nanite"));
			}
		}

		if (Asked(TEXT("mass")))
		{
			Record.Modify();
			// Comes last so that the mass is taken from the mesh as the collision and material
			// steps left it.
			Record.Physics.EstimatedMassKg = FTeskuPhysicsBuilder::MeshMassKg(Mesh);
			Changed.Add(TEXT("mass"));
		}
		Mesh->MarkPackageDirty();
	}

	// Picks the first Static Mesh component found on the actor itself, leaving out those of child
	// actors, or null when it has none.
	UStaticMeshComponent* OwnMeshComponent(AActor* Actor)
	{
		TArray<UStaticMeshComponent*> Components;
		Actor->GetComponents<UStaticMeshComponent>(Components);
		return Components.Num() > 0 ? Components[0] : nullptr;
	}

	// Checks the targets and the mapping before any mesh is touched, so an error answer means
	// nothing was changed. Each target then ends up in either "applied" or "skipped".
	FTeskuCommandResult Apply(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Resolved = TeskuCommands::ResolveTargets(Params);
		if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
		const TArray<FTeskuCommandTarget>& Targets = Resolved.GetValue();
		if (Targets.Num() == 0)
		{
			return MakeError(FTeskuError::Service(TEXT("Nothing to apply to: name asset_paths, actors or object_names, or select Tesku objects."), TEXT("no_targets")));
		}

		TArray<FString> What = FTeskuParams::Strings(Params, TEXT("what"));
		if (What.Num() == 0) { What = ApplyWhatValues(); }
		FCall Call;
		// A set in lower case, so repeats and the order of the request make no difference to the
		// work; the answer echoes the names as they were given.
		for (const FString& Aspect : What) { Call.What.Add(Aspect.ToLower()); }
		Call.bReplace = FTeskuParams::Bool(Params, TEXT("replace"), false);
		// Kept apart from the value: a missing "simulate" leaves the actors alone, while false
		// switches their simulation off.
		const bool bSimulateGiven = FTeskuParams::Has(Params, TEXT("simulate"));
		const bool bSimulate = FTeskuParams::Bool(Params, TEXT("simulate"), false);
		const FString MappingPath = FTeskuParams::Str(Params, TEXT("surface_mapping"), FString());
		if (!MappingPath.IsEmpty())
		{
			// Only a well-formed object path under a mount reaches the loader.
			const FString ObjectPath = MappingPath.Contains(TEXT(".")) ? MappingPath : TeskuCommands::ToObjectPath(MappingPath);
			// The load is quiet because a missing asset is answered with the command's own
			// not_found error. Without the parameter, Mapping stays null.
			Call.Mapping = FPackageName::IsValidObjectPath(ObjectPath)
				? LoadObject<UTeskuSurfaceMappingAsset>(nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet)
				: nullptr;
			if (!Call.Mapping) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("No Tesku Surface Mapping at %s."), *MappingPath), TEXT("not_found"))); }
		}
		Call.Settings = &UTeskuProjectSettings::Get();

		TArray<TSharedPtr<FJsonValue>> Applied;
		TArray<TSharedPtr<FJsonValue>> Skipped;
		// Several actors can show the same mesh, and its aspects must be applied once. For three
		// such actors the answer has three entries, but only the first can list changes or
		// warnings.
		TSet<UStaticMesh*> Handled;
		for (const FTeskuCommandTarget& Target : Targets)
		{
			UTeskuAssetUserData* Record = Target.Mesh ? Target.Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			if (!Record)
			{
				const TSharedPtr<FJsonObject> Skip = MakeShared<FJsonObject>();
				Skip->SetObjectField(TEXT("target"), Target.ToJson());
				Skip->SetStringField(TEXT("reason"),
					Target.Mesh ? TEXT("Not a Tesku asset (no Tesku data on its Static Mesh).") : TEXT("The actor shows no Static Mesh."));
				Skipped.Add(MakeShared<FJsonValueObject>(Skip));
				continue;
			}
			TArray<FString> Changed;
			TArray<FString> Warnings;
			if (!Handled.Contains(Target.Mesh))
			{
				Handled.Add(Target.Mesh);
				ApplyAspects(Target.Mesh, *Record, Call, Changed, Warnings);
			}
			// Built for repeated meshes too, so every applied target reports the full current
			// state.
			const TSharedPtr<FJsonObject> Entry = SimReadyStateToJson(Target.Mesh, *Record);
			Entry->SetObjectField(TEXT("target"), Target.ToJson());
			Entry->SetStringField(TEXT("asset_path"), Target.Mesh->GetPathName());
			Entry->SetField(TEXT("changed"), TeskuCommands::StringsToJson(Changed));
			Entry->SetField(TEXT("warnings"), TeskuCommands::StringsToJson(Warnings));
			if (bSimulateGiven && Target.Actor)
			{
				if (UStaticMeshComponent* Component = OwnMeshComponent(Target.Actor))
				{
					Target.Actor->Modify();
					Component->Modify();
					if (bSimulate)
					{
						// A component must be movable and have physics collision before it can
						// simulate, so both are set before SetSimulatePhysics. Switching off
						// leaves mobility and profile as they are.
						Component->SetMobility(EComponentMobility::Movable);
						Component->SetCollisionProfileName(FName(TEXT("PhysicsActor")), true);
					}
					Component->SetSimulatePhysics(bSimulate);
					// Read back from the component rather than echoed, so the answer shows whether
					// simulation really took hold.
					Entry->SetBoolField(TEXT("simulate"), Component->IsSimulatingPhysics());
				}
				else
				{
					Entry->SetStringField(TEXT("simulate_skipped"), TEXT("The actor has no Static Mesh component of its own."));
				}
			}
			Applied.Add(MakeShared<FJsonValueObject>(Entry));
		}

		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetArrayField(TEXT("applied"), Applied);
		Out->SetArrayField(TEXT("skipped"), Skipped);
		Out->SetField(TEXT("what"), TeskuCommands::StringsToJson(What));
		// Counts targets, not meshes: three actors sharing one mesh give 3.
		Out->SetNumberField(TEXT("count"), Applied.Num());
		Out->SetStringField(TEXT("message"), FString::Printf(TEXT("Applied sim-ready data to %d object(s)%s."), Applied.Num(),
												 bSimulateGiven && bSimulate ? TEXT("; actors simulate physics in Play/Simulate") : TEXT("")));
		return MakeValue(Out);
	}

	TSharedPtr<FJsonObject> Schema()
	{
		TArray<FTeskuSchemaProperty> Properties = TeskuCommands::TargetParamsSchema(true);
		// The allowed values come from ApplyWhatValues, but the description spells them out by
		// hand, so a new aspect must be added to the text as well.
		Properties.Add(MakeTuple(FString(TEXT("what")), FTeskuSchema::Array(FTeskuSchema::Enum(ApplyWhatValues(), FString()),
			TEXT("what to (re)apply: collision, physical_material, surface_type, gameplay_tags, nanite, mass (default all)"))));
		Properties.Add(MakeTuple(FString(TEXT("replace")),
			FTeskuSchema::Bool(TEXT("also rebuild collision that exists and override physical materials the user chose (default false)"))));
		Properties.Add(MakeTuple(FString(TEXT("simulate")),
			FTeskuSchema::Bool(TEXT("on actor targets: turn physics simulation on (true) or off (false) for a drop test in Play/Simulate"))));
		Properties.Add(MakeTuple(FString(TEXT("surface_mapping")),
			FTeskuSchema::String(TEXT("a Tesku Surface Mapping asset to use instead of the project's (content path)"))));
		return FTeskuSchema::Object(Properties, {});
	}
}

// Makes the command available by name; its handler and schema stay in the private namespace. Being
// undoable, it relies on the Modify calls made before each change.
void TeskuSimReadyTools::RegisterApplySimReady()
{
	namespace Tools = Tesku::Private::ApplySimReady;
	FTeskuCommandBuilder(TEXT("apply_sim_ready"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Re-apply the sim-ready data stored on Tesku meshes (their Tesku Asset Data): rebuild simple collision from the stored collider "
				   "approximations, write the physical material (friction, restitution, density) and its surface type through the surface mapping, rebuild "
				   "the Tesku gameplay tags, apply the project's Nanite policy and recompute the estimated mass. Without replace, existing collision and "
				   "physical materials the user chose are kept. simulate=true on actors turns on Simulate Physics (Movable, PhysicsActor profile) for a drop "
				   "test. One undo step."))
		.Params(Tools::Schema())
		.Handler(&Tools::Apply)
		.Undoable(true)
		.Register();
}
