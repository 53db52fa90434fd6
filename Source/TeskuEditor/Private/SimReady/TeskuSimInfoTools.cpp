// sim_info and fetch_sim_info: what an object's minted package says about it (as its asset record
// keeps it), and a job that brings that in for objects imported before their asset was minted, by
// re-importing the mesh in place from the minted package.
#include "Api/TeskuLibraryApi.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "SimReady/TeskuJsonNumbers.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectSettings.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "SimReady/TeskuSurfaceTypes.h"
#include "Storage/TeskuStorage.h"
#include "TeskuAssetUserData.h"
#include "UObject/Class.h"

namespace Tesku::Private::SimInfoTools
{
	// Gives an explicit JSON null, so a field that has no value still shows up in the reply
	// instead of being left out.
	TSharedPtr<FJsonValue> Null() { return MakeShared<FJsonValueNull>(); }

	// An unset term becomes null rather than an object with empty strings, which lets a reader
	// tell "not known" from a real value. Callers use SetField because the result may be either
	// kind.
	TSharedPtr<FJsonValue> TermOrNull(const FTeskuTerm& Term)
	{
		if (!Term.IsSet()) { return Null(); }
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("value"), Term.Value);
		Out->SetStringField(TEXT("token"), Term.Token);
		Out->SetStringField(TEXT("qcode"), Term.QCode);
		return MakeShared<FJsonValueObject>(Out);
	}

	// Unset terms are dropped here, unlike in TermOrNull: three terms with the middle one unset
	// give two entries. Positions in the output therefore need not match those in the record.
	TArray<TSharedPtr<FJsonValue>> SetTerms(const TArray<FTeskuTerm>& Terms)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const FTeskuTerm& Term : Terms)
		{
			if (Term.IsSet()) { Out.Add(TermOrNull(Term)); }
		}
		return Out;
	}

	// The default branch covers the visual-only level and also any value the switch doesn't list,
	// so the result is never null.
	const TCHAR* SimReadyName(ETeskuSimReadyLevel Level)
	{
		switch (Level)
		{
		case ETeskuSimReadyLevel::CollidersOnly: return TEXT("colliders_only");
		case ETeskuSimReadyLevel::SimReady: return TEXT("sim_ready");
		default: return TEXT("visual_only");
		}
	}

	const TCHAR* ApproximationName(ETeskuColliderApproximation Approximation)
	{
		// Indexed by the enum's numeric value, so the order of the names has to follow the order
		// of the enum. Value 2 gives convexDecomposition; 7 or above is past the table and gives
		// "unknown".
		static const TCHAR* const Names[] = {TEXT("none"), TEXT("convexHull"), TEXT("convexDecomposition"), TEXT("meshSimplification"),
			TEXT("boundingCube"), TEXT("boundingSphere"), TEXT("sdf")};
		const int32 Index = (int32)Approximation;
		return Index < UE_ARRAY_COUNT(Names) ? Names[Index] : TEXT("unknown");
	}

	// Each value goes through UnwrapNestedLiteral before its type is checked, so text that turns
	// into an array or object there is walked as well. Containers are rebuilt rather than edited,
	// which leaves the input tree as it was.
	TSharedPtr<FJsonValue> UnwrapNestedJson(const TSharedPtr<FJsonValue>& Value)
	{
		// Invalid and null values return early because the code below dereferences the unwrapped
		// value.
		if (!Value.IsValid() || Value->IsNull()) { return Value; }
		const TSharedPtr<FJsonValue> Unwrapped = UnwrapNestedLiteral(Value);
		if (Unwrapped->Type == EJson::Array)
		{
			TArray<TSharedPtr<FJsonValue>> Items;
			for (const TSharedPtr<FJsonValue>& Item : Unwrapped->AsArray()) { Items.Add(UnwrapNestedJson(Item)); }
			return MakeShared<FJsonValueArray>(Items);
		}
		if (Unwrapped->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Unwrapped->AsObject()->Values) { Object->SetField(Field.Key, UnwrapNestedJson(Field.Value)); }
			return MakeShared<FJsonValueObject>(Object);
		}
		return Unwrapped;
	}

	/** The stored enrichment as an object: JSON, a Python literal or either kept as a JSON string; {} otherwise. */
	TSharedPtr<FJsonObject> EnrichmentObject(const FString& Raw)
	{
		if (Raw.IsEmpty()) { return MakeShared<FJsonObject>(); }
		TSharedPtr<FJsonValue> Parsed = ParseJsonOrPythonLiteral(Raw);
		FString Inner;
		// Handles an enrichment that was encoded twice. Stored text "{\"a\":1}" with its outer
		// quotes parses to a string first, and the second parse of {"a":1} yields the object. If
		// that second parse fails, the validity check at the end falls back to {}.
		if (Parsed.IsValid() && Parsed->Type == EJson::String && Parsed->TryGetString(Inner)) { Parsed = ParseJsonOrPythonLiteral(Inner); }
		const TSharedPtr<FJsonValue> Unwrapped = UnwrapNestedJson(Parsed);
		return Unwrapped.IsValid() && Unwrapped->Type == EJson::Object ? Unwrapped->AsObject() : MakeShared<FJsonObject>();
	}

	// The density is written twice, as material.density and as density_kg_per_m3, both from the
	// same field, so a change to one should be made to the other.
	TSharedPtr<FJsonObject> PhysicsObject(const FTeskuPhysicsInfo& Physics)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetBoolField(TEXT("rigid_body"), Physics.bRigidBody);
		Out->SetBoolField(TEXT("kinematic"), Physics.bKinematic);
		// mass_kg is present only when a positive mass was authored. authored_mass_kg further down
		// is written in every case, so a zero there goes with a missing mass_kg.
		if (Physics.AuthoredMassKg > 0.0f) { Out->SetNumberField(TEXT("mass_kg"), TeskuJsonNumbers::FromFloat(Physics.AuthoredMassKg)); }
		const TSharedPtr<FJsonObject> Material = MakeShared<FJsonObject>();
		Material->SetNumberField(TEXT("density"), TeskuJsonNumbers::FromFloat(Physics.DensityKgM3));
		Material->SetNumberField(TEXT("static_friction"), TeskuJsonNumbers::FromFloat(Physics.StaticFriction));
		Material->SetNumberField(TEXT("dynamic_friction"), TeskuJsonNumbers::FromFloat(Physics.DynamicFriction));
		Material->SetNumberField(TEXT("restitution"), TeskuJsonNumbers::FromFloat(Physics.Restitution));
		Out->SetObjectField(TEXT("material"), Material);
		const TSharedPtr<FJsonObject> Colliders = MakeShared<FJsonObject>();
		// Tallies the colliders by name. Count stays 0 when the name isn't in the object yet, so
		// two convex hulls and one sdf end up as {"convexHull": 2, "sdf": 1}. Values outside the
		// name table share the "unknown" key.
		for (const ETeskuColliderApproximation Approximation : Physics.Approximations)
		{
			const TCHAR* Name = ApproximationName(Approximation);
			double Count = 0.0;
			Colliders->TryGetNumberField(Name, Count);
			Colliders->SetNumberField(Name, Count + 1.0);
		}
		Out->SetObjectField(TEXT("colliders"), Colliders);
		Out->SetStringField(TEXT("preset"), Physics.Preset);
		Out->SetNumberField(TEXT("density_kg_per_m3"), TeskuJsonNumbers::FromFloat(Physics.DensityKgM3));
		Out->SetBoolField(TEXT("hollow"), Physics.bHollow);
		Out->SetNumberField(TEXT("authored_mass_kg"), TeskuJsonNumbers::FromFloat(Physics.AuthoredMassKg));
		Out->SetNumberField(TEXT("estimated_mass_kg"), TeskuJsonNumbers::FromFloat(Physics.EstimatedMassKg));
		return Out;
	}

	// Takes references, so the caller must have both a record and a mesh. Nearly everything comes
	// from the record; only the asset path and the measured box are read from the mesh.
	TSharedPtr<FJsonObject> InfoObject(const UTeskuAssetUserData& Record, const UStaticMesh& Mesh)
	{
		const TSharedPtr<FJsonObject> Info = MakeShared<FJsonObject>();
		Info->SetNumberField(TEXT("version"), 1);
		Info->SetStringField(TEXT("name"), Record.DisplayName);
		Info->SetStringField(TEXT("usd_asset_id"), Record.Lineage.UsdAssetIdentifier);
		// This and the next two fields are constants, not record data. They tell the reader that
		// lengths are in metres with Z up, which is why the mesh box below is scaled before it is
		// written.
		Info->SetNumberField(TEXT("meters_per_unit"), 1);
		Info->SetStringField(TEXT("up_axis"), TEXT("Z"));
		Info->SetStringField(TEXT("units"), TEXT("m"));
		Info->SetObjectField(TEXT("enrichment"), EnrichmentObject(Record.RawEnrichmentJson));

		const TSharedPtr<FJsonObject> Identity = MakeShared<FJsonObject>();
		Identity->SetStringField(TEXT("asset_id"), Record.AssetId);
		Identity->SetStringField(TEXT("project_id"), Record.ProjectId);
		Identity->SetStringField(TEXT("project_name"), Record.ProjectName);
		Identity->SetStringField(TEXT("display_name"), Record.DisplayName);
		Identity->SetBoolField(TEXT("minted"), Record.bMinted);
		Identity->SetStringField(TEXT("sim_ready"), SimReadyName(Record.SimReadyLevel));
		Identity->SetStringField(TEXT("origin"), Record.Lineage.Origin);
		Identity->SetStringField(TEXT("enriched_at"), Record.Lineage.EnrichedAt);
		Identity->SetStringField(TEXT("asset_path"), Mesh.GetPathName());
		Info->SetObjectField(TEXT("identity"), Identity);

		const TSharedPtr<FJsonObject> Description = MakeShared<FJsonObject>();
		Description->SetStringField(TEXT("short"), Record.DescriptionShort);
		Description->SetStringField(TEXT("long"), Record.DescriptionLong);
		Info->SetObjectField(TEXT("description"), Description);

		const TSharedPtr<FJsonObject> Taxonomy = MakeShared<FJsonObject>();
		Taxonomy->SetField(TEXT("category"), TermOrNull(Record.Category));
		Taxonomy->SetField(TEXT("subcategory"), TermOrNull(Record.Subcategory));
		Taxonomy->SetField(TEXT("detail"), TermOrNull(Record.Detail));
		Taxonomy->SetField(TEXT("tags"), TeskuCommands::StringsToJson(Record.Tags));
		Taxonomy->SetField(TEXT("search_aliases"), TeskuCommands::StringsToJson(Record.SearchAliases));
		Taxonomy->SetArrayField(TEXT("placements"), SetTerms(Record.Placements));
		Taxonomy->SetArrayField(TEXT("conditions"), SetTerms(Record.Conditions));
		Taxonomy->SetArrayField(TEXT("cleanliness"), SetTerms(Record.Cleanliness));
		Taxonomy->SetField(TEXT("setting"), TermOrNull(Record.Setting));
		Taxonomy->SetField(TEXT("style_period"), TermOrNull(Record.StylePeriod));
		Taxonomy->SetField(TEXT("region"), TermOrNull(Record.Region));
		Info->SetObjectField(TEXT("taxonomy"), Taxonomy);

		TArray<TSharedPtr<FJsonValue>> Materials;
		for (const FTeskuMaterialInfo& Material : Record.Materials)
		{
			const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
			Out->SetField(TEXT("material_class"), TermOrNull(Material.MaterialClass));
			Out->SetField(TEXT("substrate"), TermOrNull(Material.Substrate));
			Out->SetField(TEXT("substrate_detail"), TermOrNull(Material.SubstrateDetail));
			Out->SetField(TEXT("finish"), TermOrNull(Material.Finish));
			Materials.Add(MakeShared<FJsonValueObject>(Out));
		}
		Info->SetArrayField(TEXT("materials"), Materials);

		TArray<TSharedPtr<FJsonValue>> Slots;
		for (const FTeskuSlotMaterial& Slot : Record.SlotMaterials)
		{
			const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
			Out->SetStringField(TEXT("slot"), Slot.SlotName.ToString());
			Out->SetStringField(TEXT("material_class"), Slot.MaterialClass);
			Out->SetStringField(TEXT("substrate"), Slot.Substrate);
			Out->SetStringField(TEXT("finish"), Slot.Finish);
			Out->SetNumberField(TEXT("material_index"), Slot.MaterialIndex);
			Out->SetStringField(TEXT("matched_by"), Slot.MatchedBy);
			Out->SetBoolField(TEXT("class_mask"), Slot.HasClassMask());
			Slots.Add(MakeShared<FJsonValueObject>(Out));
		}
		Info->SetArrayField(TEXT("slot_materials"), Slots);
		Info->SetObjectField(TEXT("physics"), PhysicsObject(Record.Physics));

		const TSharedPtr<FJsonObject> Dimensions = MakeShared<FJsonObject>();
		Dimensions->SetNumberField(TEXT("width_meters"), Record.DimensionsM.X);
		Dimensions->SetNumberField(TEXT("depth_meters"), Record.DimensionsM.Y);
		Dimensions->SetNumberField(TEXT("height_meters"), Record.DimensionsM.Z);
		const FBox Box = Mesh.GetBoundingBox();
		// Unreal measures in centimetres, so 0.01 converts to metres: a box from -50 to 50 on X
		// gives 1.0. An invalid box gives zeros. These are the bounds of the mesh asset itself, so
		// the scale of an actor that uses it isn't included.
		const FVector Size = Box.IsValid ? (Box.Max - Box.Min) * 0.01 : FVector::ZeroVector;
		const TSharedPtr<FJsonObject> MeshM = MakeShared<FJsonObject>();
		MeshM->SetNumberField(TEXT("x"), Size.X);
		MeshM->SetNumberField(TEXT("y"), Size.Y);
		MeshM->SetNumberField(TEXT("z"), Size.Z);
		Dimensions->SetObjectField(TEXT("mesh_m"), MeshM);
		Info->SetObjectField(TEXT("dimensions"), Dimensions);

		const TSharedPtr<FJsonObject> Labels = MakeShared<FJsonObject>();
		Labels->SetField(TEXT("class"), TeskuCommands::StringsToJson(Record.ClassLabels));
		Labels->SetField(TEXT("material"), TeskuCommands::StringsToJson(Record.MaterialLabels));
		Info->SetObjectField(TEXT("labels"), Labels);

		const TSharedPtr<FJsonObject> Review = MakeShared<FJsonObject>();
		Review->SetBoolField(TEXT("needs_review"), Record.bNeedsReview);
		Review->SetField(TEXT("reasons"), TeskuCommands::StringsToJson(Record.ReviewReasons));
		Review->SetStringField(TEXT("schema_version"), Record.EnrichmentSchemaVersion);
		Info->SetObjectField(TEXT("review"), Review);
		return Info;
	}

	// Reports what the mesh carries now, where InfoObject reports what the record says. Both
	// arguments may be null; the main keys are still written then, with nulls, zeros or empty
	// lists.
	TSharedPtr<FJsonObject> AppliedObject(UStaticMesh* Mesh, const UTeskuAssetUserData* Record)
	{
		// A static mesh can still be building in the background, and its body setup must not be
		// read until the build has released it. This blocks until then, so it has to stay ahead of
		// GetBodySetup.
		if (Mesh) { Mesh->WaitUntilAsyncPropertyReleased(EStaticMeshAsyncProperties::BodySetup); }
		const UBodySetup* Body = Mesh ? Mesh->GetBodySetup() : nullptr;
		// Only a material set on the body setup itself counts. Without one, the two fields below
		// are null and the density is left out.
		const UPhysicalMaterial* Material = Body ? Body->PhysMaterial : nullptr;
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetField(TEXT("physical_material"), Material ? MakeShared<FJsonValueString>(Material->GetPathName()) : Null());
		Out->SetField(TEXT("surface_type"), Material ? MakeShared<FJsonValueObject>(TeskuSurfaceTypes::ToJson((int32)Material->SurfaceType)) : Null());
		// Unreal keeps this density in grams per cubic centimetre, while the physics block uses
		// kilograms per cubic metre: 1.0 here corresponds to 1000 there. The unit in the key name
		// keeps the two apart.
		if (Material) { Out->SetNumberField(TEXT("density_g_per_cm3"), TeskuJsonNumbers::FromFloat(Material->Density)); }

		const TSharedPtr<FJsonObject> Elements = MakeShared<FJsonObject>();
		if (Body)
		{
			const FKAggregateGeom& Geom = Body->AggGeom;
			Elements->SetNumberField(TEXT("boxes"), Geom.BoxElems.Num());
			Elements->SetNumberField(TEXT("spheres"), Geom.SphereElems.Num());
			Elements->SetNumberField(TEXT("capsules"), Geom.SphylElems.Num());
			Elements->SetNumberField(TEXT("convex"), Geom.ConvexElems.Num());
			// The engine's total also counts element kinds not listed above, such as tapered
			// capsules, so it can be larger than the sum of the four numbers.
			Elements->SetNumberField(TEXT("total"), Geom.GetElementCount());
			const ECollisionTraceFlag Trace = Body->CollisionTraceFlag;
			// The last branch takes every other flag, including CTF_UseDefault, so the text
			// doesn't show whether the mesh names a mode itself or follows the project default.
			Elements->SetStringField(TEXT("trace"), Trace == CTF_UseComplexAsSimple ? TEXT("complex_as_simple")
					: Trace == CTF_UseSimpleAsComplex                               ? TEXT("simple_as_complex")
																					: TEXT("simple_and_complex"));
			Elements->SetStringField(TEXT("profile"), Body->DefaultInstance.GetCollisionProfileName().ToString());
		}
		else
		{
			// With no body setup, only the total is written; the counts per shape, the trace and
			// the profile are absent rather than zero or empty.
			Elements->SetNumberField(TEXT("total"), 0);
		}
		Out->SetObjectField(TEXT("collision_elements"), Elements);

		TArray<FString> Tags;
		if (Record)
		{
			for (const FGameplayTag& Tag : Record->GameplayTags.GetGameplayTagArray()) { Tags.Add(Tag.ToString()); }
		}
		Out->SetField(TEXT("gameplay_tags"), TeskuCommands::StringsToJson(Tags));
		Out->SetBoolField(TEXT("nanite"), Mesh && Mesh->IsNaniteEnabled());
		// The mass comes from the record, not from the body setup, and is 0 for a mesh without a
		// record.
		Out->SetNumberField(TEXT("estimated_mass_kg"), TeskuJsonNumbers::FromFloat(Record ? Record->Physics.EstimatedMassKg : 0.0f));
		return Out;
	}

	// Builds one entry of the reply. A target without a mesh or a record still gets one, with
	// tesku false, info null and an empty pbr_asset_id.
	TSharedPtr<FJsonObject> ObjectEntry(const FTeskuCommandTarget& Target)
	{
		UStaticMesh* Mesh = Target.Mesh;
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		// Either sign is enough: an asset with colliders only that isn't minted has sim_ready true
		// and minted false. FetchSimInfo looks at bMinted alone, so such an object can show info
		// here and still be fetched.
		const bool bSimReady = Record && (Record->bMinted || Record->SimReadyLevel != ETeskuSimReadyLevel::VisualOnly);
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("name"), Target.DisplayName());
		Out->SetBoolField(TEXT("tesku"), Record != nullptr);
		Out->SetBoolField(TEXT("sim_ready"), bSimReady);
		Out->SetBoolField(TEXT("minted"), Record && Record->bMinted);
		Out->SetStringField(TEXT("pbr_asset_id"), Record ? Record->AssetId : FString());
		Out->SetObjectField(TEXT("target"), Target.ToJson());
		// bSimReady implies a record, and a record is only looked up on a mesh, so both
		// dereferences hold. Loosening the test above would break that.
		Out->SetField(TEXT("info"), bSimReady ? MakeShared<FJsonValueObject>(InfoObject(*Record, *Mesh)) : Null());
		Out->SetObjectField(TEXT("applied"), AppliedObject(Mesh, Record));
		return Out;
	}

	// Answers at once without a job. If the targets can't be resolved, the whole command fails
	// with that error; an object without Tesku data is not an error.
	FTeskuCommandResult SimInfo(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Params);
		if (Targets.HasError()) { return MakeError(Targets.StealError()); }
		TArray<TSharedPtr<FJsonValue>> Objects;
		for (const FTeskuCommandTarget& Target : Targets.GetValue()) { Objects.Add(MakeShared<FJsonValueObject>(ObjectEntry(Target))); }
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetArrayField(TEXT("objects"), Objects);
		Out->SetStringField(TEXT("units"), TEXT("m"));
		return MakeValue(Out);
	}

	/** What the fetch job does for one service asset. */
	struct FTeskuSimInfoFetchEntry
	{
		// Grouping key, compared without regard to case. Objects that share it share one entry,
		// and so one package.
		FString AssetId;
		FString ProjectId;
		FString ProjectName;
		// The distinct meshes that carry this asset id. Each is re-imported on its own from the
		// same package.
		TArray<FString> AssetPaths;
		TArray<FString> ObjectNames;
		// Package paths to try before downloading, in order of preference. Empty strings may be
		// among them; MintedLocalCopy skips those.
		TArray<FString> LocalCandidates;
	};

	// Compares without regard to case and keeps the first spelling: adding "Chair" and then
	// "chair" leaves just "Chair".
	void AddUnique(TArray<FString>& List, const FString& Text)
	{
		if (!List.ContainsByPredicate([&Text](const FString& Each) { return Each.Equals(Text, ESearchCase::IgnoreCase); })) { List.Add(Text); }
	}

	// Lists files kept by an earlier fetch first, then the cached USD, then the file the mesh was
	// imported from. MintedLocalCopy takes the first that qualifies, so this order decides which
	// package wins.
	TArray<FString> LocalCandidates(const FTeskuStorage& Storage, const UTeskuAssetUserData& Record)
	{
		TArray<FString> Candidates;
		const FString Folder = Storage.SimInfoDir(Record.AssetId);
		TArray<FString> Files;
		// The flags ask for files and not folders. FindFiles returns bare names, so the folder is
		// put back in front below.
		IFileManager::Get().FindFiles(Files, *(Folder / TEXT("*")), true, false);
		// The file system promises no order, so sorting keeps the choice the same from run to run.
		Files.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		for (const FString& File : Files) { Candidates.Add(Folder / File); }
		Candidates.Add(Storage.FindCachedUsd(Record.AssetId));
		const FString& Source = Record.Lineage.SourceUsdzPath;
		// The source path often equals one already listed; checking first avoids opening the same
		// package twice.
		if (!Candidates.ContainsByPredicate([&Source](const FString& Each) { return Each.Equals(Source, ESearchCase::IgnoreCase); })) { Candidates.Add(Source); }
		return Candidates;
	}

	/** The first candidate that is a readable package and minted; empty when none is. */
	FString MintedLocalCopy(const TArray<FString>& Candidates)
	{
		for (const FString& Candidate : Candidates)
		{
			if (Candidate.IsEmpty()) { continue; }
			const FString Extension = FPaths::GetExtension(Candidate).ToLower();
			// The folder listing accepts any file, so other types are dropped here before the
			// costlier existence check and read. The extension was lowercased, so "model.USDZ"
			// passes.
			if (Extension != TEXT("usdz") && Extension != TEXT("usd") && Extension != TEXT("usda") && Extension != TEXT("usdc")) { continue; }
			if (!FPaths::FileExists(Candidate)) { continue; }
			const TValueOrError<FTeskuUsdAssetInfo, FTeskuError> Info = FTeskuImportPipeline::ReadInfo(Candidate);
			// A package that can't be read is passed over like one that isn't minted. With no
			// match the caller gets an empty path and turns to the service.
			if (Info.HasValue() && Info.GetValue().IsMinted()) { return Candidate; }
		}
		return FString();
	}

	// Puts the object's name in front of the message and keeps code and status, but the kind
	// always becomes Service. Callers must therefore return a cancellation before they get here,
	// or it would look like a service failure.
	FTeskuError Prefixed(const FString& Name, const FTeskuError& Error)
	{
		return FTeskuError(ETeskuErrorKind::Service, FString::Printf(TEXT("%s: %s"), *Name, *Error.Message), Error.Code, Error.Status);
	}

	struct FReimported
	{
		TArray<FString> AssetPaths;
		TArray<FString> Warnings;
	};

	/** Game thread: every mesh of the entry re-imported in place from the package. */
	TValueOrError<FReimported, FTeskuError> ReimportEntry(const FTeskuSimInfoFetchEntry& Entry, const FString& Package, bool bSave)
	{
		FReimported Out;
		// Stops at the first mesh that fails. Meshes handled before it keep their re-imported
		// data, as nothing here rolls them back.
		for (const FString& Path : Entry.AssetPaths)
		{
			FTeskuImportOptions Options;
			Options.Origin = TEXT("library");
			Options.AssetId = Entry.AssetId;
			Options.ProjectId = Entry.ProjectId;
			Options.ProjectName = Entry.ProjectName;
			// The aim is to refresh an existing asset, so no actor is spawned and the user's
			// selection and view are left alone. ReimportTarget names the mesh to replace.
			Options.bSpawn = false;
			Options.bSelectAndFocus = false;
			Options.bSave = bSave;
			Options.bReimportExisting = true;
			Options.ReimportTarget = Path;
			TValueOrError<FTeskuImportResult, FTeskuError> Imported = FTeskuImportPipeline::ImportUsdz(Package, Options);
			if (Imported.HasError()) { return MakeError(Imported.StealError()); }
			Out.AssetPaths.Add(Imported.GetValue().AssetPath);
			Out.Warnings.Append(Imported.GetValue().Warnings);
		}
		return MakeValue(MoveTemp(Out));
	}

	// Runs as the job body. For each asset it looks for a minted local copy, else asks the service
	// and downloads, then hands the re-import to the game thread. An asset that isn't minted is
	// noted and skipped; any other failure ends the job, and entries already finished stay
	// updated.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunFetch(FTeskuJobContext& Context, const FTeskuEffectiveSettings& Settings,
		const TArray<FTeskuSimInfoFetchEntry>& Entries, bool bSave)
	{
		const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
		const FTeskuLibraryApi Api(Client);
		const FTeskuStorage Storage = Settings.Storage();
		FTeskuRequestOptions Options;
		// The job's cancel flag goes along with both requests, because the loop itself only looks
		// for a cancellation between entries.
		Options.Cancel = Context.CancelFlag();
		// Maps asset id to the reason it was skipped; it is returned as not_minted.
		const TSharedPtr<FJsonObject> NotMinted = MakeShared<FJsonObject>();
		TArray<FString> Updated;
		TArray<FString> AssetPaths;
		TArray<FString> Warnings;
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			const FTeskuSimInfoFetchEntry& Entry = Entries[Index];
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			const FString& FirstName = Entry.ObjectNames.Num() > 0 ? Entry.ObjectNames[0] : Entry.AssetId;
			// The fraction counts finished entries: with four, the second reports 0.25. 1.0 is
			// sent only after the loop.
			Context.Progress(FString::Printf(TEXT("Reading the sim-ready USD of %s..."), *FirstName), (float)Index / (float)Entries.Num());

			FString Package = MintedLocalCopy(Entry.LocalCandidates);
			if (Package.IsEmpty())
			{
				bool bMinted = false;
				TValueOrError<FString, FTeskuError> Url = Api.FetchUsdzDownloadUrl(Entry.AssetId, bMinted, Options);
				if (Url.HasError())
				{
					// Returned unchanged, since Prefixed would replace the Cancelled kind.
					if (Url.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Url.StealError()); }
					return MakeError(Prefixed(FirstName, Url.GetError()));
				}
				if (!bMinted)
				{
					// The service answered but the asset isn't minted, so this is a normal outcome
					// and the remaining entries still get their turn.
					NotMinted->SetStringField(Entry.AssetId, TEXT("minting"));
					continue;
				}
				const FString Folder = Storage.SimInfoDir(Entry.AssetId);
				IFileManager::Get().MakeDirectory(*Folder, true);
				// Saved in the folder that LocalCandidates lists first, so a later fetch for the
				// same asset can use this file without another download.
				const FString Target = Folder / TEXT("model.usdz");
				TValueOrError<void, FTeskuError> Downloaded = Client.DownloadToFile(Url.GetValue(), Target, nullptr, Options);
				if (Downloaded.HasError())
				{
					if (Downloaded.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Downloaded.StealError()); }
					return MakeError(Prefixed(FirstName, Downloaded.GetError()));
				}
				const TValueOrError<FTeskuUsdAssetInfo, FTeskuError> Info = FTeskuImportPipeline::ReadInfo(Target);
				// Unlike an unreadable local copy, an unreadable fresh download is an error,
				// because there is no further source to try.
				if (Info.HasError()) { return MakeError(Prefixed(FirstName, Info.GetError())); }
				// The service's minted flag isn't taken as proof; the package itself must carry
				// the information, or the re-import would bring in nothing new.
				if (!Info.GetValue().IsMinted())
				{
					NotMinted->SetStringField(Entry.AssetId, TEXT("no sim-ready information in its USD"));
					continue;
				}
				Package = Target;
			}

			// The lambda captures copies, so the work on the game thread doesn't depend on this
			// loop's locals.
			TValueOrError<FReimported, FTeskuError> Reimported = Context.OnMain<FReimported>(
				[Entry, Package, bSave]() { return ReimportEntry(Entry, Package, bSave); }, 600.0);
			if (Reimported.HasError()) { return MakeError(Reimported.StealError()); }
			Updated.Append(Entry.ObjectNames);
			AssetPaths.Append(Reimported.GetValue().AssetPaths);
			Warnings.Append(Reimported.GetValue().Warnings);
		}

		// The two counts measure different things: three actors made from one asset add three to
		// the updated objects, while a skipped asset counts once however many objects use it.
		FString Message = FString::Printf(TEXT("Sim-ready information added to %d object(s)."), Updated.Num());
		if (NotMinted->Values.Num() > 0) { Message += FString::Printf(TEXT(" %d asset(s) aren't minted yet."), NotMinted->Values.Num()); }
		Context.Progress(Message, 1.0f);
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetField(TEXT("updated"), TeskuCommands::StringsToJson(Updated));
		Result->SetObjectField(TEXT("not_minted"), NotMinted);
		Result->SetStringField(TEXT("message"), Message);
		Result->SetField(TEXT("asset_paths"), TeskuCommands::StringsToJson(AssetPaths));
		Result->SetField(TEXT("warnings"), TeskuCommands::StringsToJson(Warnings));
		return MakeValue(Result);
	}

	// Does all reading of meshes and records up front and gives the job plain strings and flags,
	// so the job needs no engine objects until its re-import step.
	FTeskuCommandResult FetchSimInfo(const TSharedPtr<FJsonObject>& Params)
	{
		TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Params);
		if (Targets.HasError()) { return MakeError(Targets.StealError()); }
		// The session is opened before grouping because the storage it supplies is needed to list
		// local candidates; a failure here ends the command before any job starts.
		TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
		if (Session.HasError()) { return MakeError(Session.StealError()); }
		const FTeskuStorage Storage = Session.GetValue().Storage();

		TArray<FTeskuSimInfoFetchEntry> Entries;
		for (const FTeskuCommandTarget& Target : Targets.GetValue())
		{
			const UTeskuAssetUserData* Record = Target.Mesh ? Target.Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			// Objects without a record or asset id, and those already minted, are skipped without
			// a message. Only when nothing is left does the command fail, with nothing_to_fetch.
			if (!Record || Record->AssetId.IsEmpty() || Record->bMinted) { continue; }
			// Groups by asset: two meshes from one asset and one from another make two entries,
			// the first with two paths. The pointer is looked up anew for every target, because
			// adding an entry can move the array's elements.
			FTeskuSimInfoFetchEntry* Entry =
				Entries.FindByPredicate([Record](const FTeskuSimInfoFetchEntry& Each) { return Each.AssetId.Equals(Record->AssetId, ESearchCase::IgnoreCase); });
			if (!Entry)
			{
				Entry = &Entries.AddDefaulted_GetRef();
				Entry->AssetId = Record->AssetId;
				Entry->ProjectId = Record->ProjectId;
				Entry->ProjectName = Record->ProjectName;
				// Collected once, from the first record seen for the asset. Later records with the
				// same id add only their mesh path and name.
				Entry->LocalCandidates = LocalCandidates(Storage, *Record);
			}
			// Several actors may share one mesh, which gives one path to re-import but several
			// names to report.
			AddUnique(Entry->AssetPaths, Target.Mesh->GetPathName());
			AddUnique(Entry->ObjectNames, Target.DisplayName());
		}
		if (Entries.Num() == 0)
		{
			return MakeError(FTeskuError::Service(
				TEXT("Nothing to fetch: the objects already have their sim-ready information, or weren't imported from a Tesku asset."), TEXT("nothing_to_fetch")));
		}

		// Read once here and passed by value, so every re-import of the job uses the same setting
		// even if the user changes it meanwhile.
		const bool bSave = UTeskuProjectSettings::Get().bAutoSaveImportedAssets;
		TArray<FString> Names;
		for (const FTeskuSimInfoFetchEntry& Entry : Entries) { Names.Append(Entry.ObjectNames); }
		const TSharedPtr<FJsonObject> JobParams = MakeShared<FJsonObject>();
		JobParams->SetField(TEXT("objects"), TeskuCommands::StringsToJson(Names));
		// Settings and entries are captured by value because the job can outlive this call. The
		// session's value is moved out, so Session must not be used after this point.
		return FTeskuCoreCommands::JobStartReply(FTeskuJobManager::Get().Start(TEXT("sim_info_fetch"), JobParams, FName(TEXT("sim_info")),
			TEXT("Already reading sim-ready information."), TEXT("Reading sim-ready information..."),
			[Settings = Session.StealValue(), Entries, bSave](FTeskuJobContext& Context) { return RunFetch(Context, Settings, Entries, bSave); }));
	}

	// Shared by both commands, which both pass their parameters to ResolveTargets and so need to
	// accept the same target fields.
	TSharedPtr<FJsonObject> TargetSchema()
	{
		return FTeskuSchema::Object(TeskuCommands::TargetParamsSchema(true), {});
	}
}

void TeskuSimReadyTools::RegisterSimInfoCommands()
{
	namespace Tools = Tesku::Private::SimInfoTools;
	// The description names reply keys such as sim_ready, pbr_asset_id, applied and target, which
	// ObjectEntry writes; rename them in both places together.
	FTeskuCommandBuilder(TEXT("sim_info"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("What each object's minted (sim-ready) Tesku USD says about it: display name, short and long description, category, materials, condition, "
				   "placement, real-world dimensions, physics (preset, mass, density, friction, restitution, collider) and semantic labels. object_names defaults "
				   "to the selection. An object with sim_ready=false has none kept: fetch_sim_info reads it when pbr_asset_id is known. Reads only. Unreal: "
				   "object_names are actor labels or Static Mesh names; asset_path(s) and actor(s) name targets directly; each object also reports `applied` (the "
				   "physical material, surface type, collision elements, gameplay tags and Nanite the import set) and its `target`. Units are metres."))
		.Params(Tools::TargetSchema())
		.Handler(&Tools::SimInfo)
		.Register();
	// The handler only checks its input and starts the job, hence ReturnsJob. The keys updated,
	// not_minted, message, asset_paths and warnings come from the end of RunFetch.
	FTeskuCommandBuilder(TEXT("fetch_sim_info"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Read the sim-ready information of the named (or selected) Tesku objects that have none yet, from their minted USD: the downloaded copy when "
				   "it is the minted one, else a fresh download. Objects from assets Tesku hasn't minted are reported in not_minted. Spends nothing. Unreal: the "
				   "Static Mesh is re-imported in place from the minted package (same asset, so level actors keep it), refreshing its Tesku data, tags, "
				   "materials and physics."))
		.Params(Tools::TargetSchema())
		.Handler(&Tools::FetchSimInfo)
		.ReturnsJob(true)
		.Register();
}
