// get_surface_mapping and suggest_surface_mapping: the project's surface mapping as it stands, and
// rules proposed by matching the service's material classes to the project's named surfaces,
// written into the project's own mapping asset on request.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorAssetSubsystem.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "Settings/TeskuProjectSettings.h"
#include "SimReady/TeskuSimReadyAssets.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "SimReady/TeskuSurfaceTypes.h"
#include "Templates/Casts.h"
#include "TeskuSurfaceMappingAsset.h"

namespace Tesku::Private::SurfaceMappingTools
{
	const TCHAR* const MapFolder = TEXT("/Game/Tesku/Settings");
	const TCHAR* const MapName = TEXT("DA_TeskuSurfaceMap");

	// One material class and the lower-case words looked for in surface names. The words are tried
	// in their order, and the first is the class name itself.
	struct FMaterialClassWords
	{
		const TCHAR* Class;
		TArray<const TCHAR*> Words;
	};

	// Built on the first call and shared by later ones. Its order is also the order of the
	// proposed rules and of the unmatched classes in the result.
	const TArray<FMaterialClassWords>& ClassTable()
	{
		static const TArray<FMaterialClassWords> Table = {
			{TEXT("wood"), {TEXT("wood"), TEXT("timber")}},
			{TEXT("metal"), {TEXT("metal"), TEXT("steel"), TEXT("iron")}},
			{TEXT("fabric"), {TEXT("fabric"), TEXT("cloth"), TEXT("textile")}},
			{TEXT("ceramic"), {TEXT("ceramic"), TEXT("porcelain"), TEXT("tile")}},
			{TEXT("glass"), {TEXT("glass")}},
			{TEXT("stone"), {TEXT("stone"), TEXT("rock")}},
			{TEXT("plastic"), {TEXT("plastic")}},
			{TEXT("leather"), {TEXT("leather")}},
			{TEXT("paper"), {TEXT("paper"), TEXT("cardboard")}},
			{TEXT("rubber"), {TEXT("rubber")}},
			{TEXT("concrete"), {TEXT("concrete"), TEXT("cement")}},
		};
		return Table;
	}

	/** The first project surface whose name holds one of the words (or, from 3 characters, lies in one). */
	const FPhysicalSurfaceName* MatchClass(const FMaterialClassWords& Entry)
	{
		// Surfaces form the outer loop, so project order beats word order: with surfaces Cement
		// and then Concrete, the concrete class takes Cement although "concrete" is its first
		// word. The returned pointer goes into the live settings array and holds only while that
		// array is unchanged.
		for (const FPhysicalSurfaceName& Surface : UPhysicsSettings::Get()->PhysicalSurfaces)
		{
			const FString Name = TeskuSurfaceTypes::SurfaceName(Surface.Name).ToLower();
			// Type 0 is the engine's default surface, which is no target for a rule, and an
			// unnamed entry has nothing to match.
			if ((int32)Surface.Type == 0 || Name.IsEmpty()) { continue; }
			for (const TCHAR* Word : Entry.Words)
			{
				const FString Text(Word);
				// Either text may hold the other: "oldwood" matches the word wood, and "card"
				// matches the paper class because "cardboard" holds it. The length floor keeps
				// very short names from matching by chance: "st" would otherwise lie in both
				// "steel" and "stone".
				if (Name.Contains(Text, ESearchCase::IgnoreCase) || (Name.Len() >= 3 && Text.Contains(Name, ESearchCase::IgnoreCase))) { return &Surface; }
			}
		}
		return nullptr;
	}

	// Empty text becomes a JSON null, so a reader of the result can tell an unset value without
	// comparing strings.
	TSharedPtr<FJsonValue> TextOrNull(const FString& Text)
	{
		// The null branch is cast to the base value type so that both branches of the conditional
		// have a common type.
		return Text.IsEmpty() ? StaticCastSharedRef<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(Text);
	}

	// An unset class is written as an empty string, while an unset substrate or physical material
	// is written as null. For the physical material only the path text is given; nothing is loaded
	// for it here.
	TSharedPtr<FJsonObject> RuleToJson(const FTeskuSurfaceRule& Rule)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("material_class"), Rule.MaterialClass.IsNone() ? FString() : Rule.MaterialClass.ToString());
		Out->SetField(TEXT("substrate"), TextOrNull(Rule.Substrate.IsNone() ? FString() : Rule.Substrate.ToString()));
		Out->SetObjectField(TEXT("surface_type"), TeskuSurfaceTypes::ToJson((int32)Rule.SurfaceType.GetValue()));
		Out->SetField(TEXT("physical_material"), TextOrNull(Rule.PhysicalMaterialOverride.IsNull() ? FString() : Rule.PhysicalMaterialOverride.ToString()));
		return Out;
	}

	// Reports the setting's text and the loaded asset apart, so a setting whose asset can't be
	// loaded shows as a path beside a null asset_path. That case still succeeds as a command, and
	// "rules" is then an empty array, not a missing field.
	FTeskuCommandResult GetSurfaceMapping(const TSharedPtr<FJsonObject>& Params)
	{
		const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
		const UTeskuSurfaceMappingAsset* Asset = FTeskuPhysicsBuilder::GetSurfaceMappingAsset();
		const bool bSet = !Settings.SurfaceMapping.IsNull();
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetField(TEXT("setting"), TextOrNull(bSet ? Settings.SurfaceMapping.ToString() : FString()));
		Out->SetField(TEXT("asset_path"), TextOrNull(Asset ? Asset->GetPathName() : FString()));
		TArray<TSharedPtr<FJsonValue>> Rules;
		if (Asset)
		{
			Out->SetObjectField(TEXT("default_surface_type"), TeskuSurfaceTypes::ToJson((int32)Asset->DefaultSurfaceType.GetValue()));
			for (const FTeskuSurfaceRule& Rule : Asset->Rules) { Rules.Add(MakeShared<FJsonValueObject>(RuleToJson(Rule))); }
		}
		else
		{
			Out->SetField(TEXT("default_surface_type"), MakeShared<FJsonValueNull>());
			// An unset mapping is a normal state; only a set one that gave no asset is reported as
			// a problem.
			if (bSet) { Out->SetStringField(TEXT("problem"), TEXT("The project setting names a surface mapping that could not be loaded.")); }
		}
		Out->SetArrayField(TEXT("rules"), Rules);
		Out->SetArrayField(TEXT("project_surfaces"), TeskuSurfaceTypes::ProjectSurfaces());
		return MakeValue(Out);
	}

	// Builds the whole proposal as JSON first and changes nothing until apply is tested. The write
	// path then goes from asset to disk to project setting, and each step starts only when the one
	// before it succeeded, so the setting is not touched when the asset could not be saved.
	FTeskuCommandResult SuggestSurfaceMapping(const TSharedPtr<FJsonObject>& Params)
	{
		// Missing params or a missing "apply" field leave this false, so the default is a proposal
		// without any write.
		bool bApply = false;
		if (Params.IsValid()) { Params->TryGetBoolField(TEXT("apply"), bApply); }

		// What the write path needs of a match. The type is copied by value, so the later loop
		// needs neither the JSON nor the surface entry.
		struct FProposal
		{
			const TCHAR* Class;
			EPhysicalSurface Type;
		};
		TArray<FProposal> Proposals;
		// Type values taken by at least one class. Two classes may share a surface: one named
		// "WoodMetal" is matched by both wood and metal and is held here once.
		TSet<int32> Used;
		TArray<TSharedPtr<FJsonValue>> Rules;
		TArray<TSharedPtr<FJsonValue>> UnmatchedClasses;
		for (const FMaterialClassWords& Entry : ClassTable())
		{
			const FPhysicalSurfaceName* Surface = MatchClass(Entry);
			if (!Surface)
			{
				UnmatchedClasses.Add(MakeShared<FJsonValueString>(Entry.Class));
				continue;
			}
			Proposals.Add({Entry.Class, Surface->Type});
			Used.Add((int32)Surface->Type);
			const TSharedPtr<FJsonObject> SurfaceType = TeskuSurfaceTypes::ToJson((int32)Surface->Type);
			// ToJson names a value by the first project surface of that type, which need not be
			// the matched one. With type 1 listed as Ice and again as Timber, wood matches Timber,
			// ToJson says Ice, and this line puts Timber in its place.
			SurfaceType->SetStringField(TEXT("name"), TeskuSurfaceTypes::SurfaceName(Surface->Name));
			const TSharedPtr<FJsonObject> Rule = MakeShared<FJsonObject>();
			Rule->SetStringField(TEXT("material_class"), Entry.Class);
			Rule->SetObjectField(TEXT("surface_type"), SurfaceType);
			Rules.Add(MakeShared<FJsonValueObject>(Rule));
		}
		TArray<TSharedPtr<FJsonValue>> UnmatchedSurfaces;
		for (const FPhysicalSurfaceName& Surface : UPhysicsSettings::Get()->PhysicalSurfaces)
		{
			// Compared by type value and not by name, so an entry that shares its type with a
			// matched one is not listed as unmatched.
			if (!Used.Contains((int32)Surface.Type)) { UnmatchedSurfaces.Add(MakeShared<FJsonValueString>(TeskuSurfaceTypes::SurfaceName(Surface.Name))); }
		}

		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetArrayField(TEXT("rules"), Rules);
		Out->SetArrayField(TEXT("unmatched_classes"), UnmatchedClasses);
		Out->SetArrayField(TEXT("unmatched_surfaces"), UnmatchedSurfaces);
		Out->SetArrayField(TEXT("project_surfaces"), TeskuSurfaceTypes::ProjectSurfaces());
		// Turned to true only at the end of the write path; a failure there returns an error in
		// place of this object.
		Out->SetBoolField(TEXT("applied"), false);
		if (UPhysicsSettings::Get()->PhysicalSurfaces.Num() == 0)
		{
			Out->SetStringField(TEXT("message"), TEXT("This project names no physical surfaces (Project Settings > Physics > Physical Surface); nothing to map."));
		}
		if (!bApply) { return MakeValue(Out); }

		bool bMade = false;
		TValueOrError<UTeskuSurfaceMappingAsset*, FTeskuError> Found = TeskuSimReadyAssets::FindOrMake<UTeskuSurfaceMappingAsset>(MapFolder, MapName, bMade);
		if (Found.HasError()) { return MakeError(Found.StealError()); }
		UTeskuSurfaceMappingAsset* Asset = Found.GetValue();
		// Must come before the rules are edited: it records the asset's present state, which lets
		// an open transaction undo the change.
		Asset->Modify();
		// Updates a rule when one is found for the class and appends a default one otherwise. Only
		// the class and the surface type are assigned, so the other fields of a found rule keep
		// their values, and rules of classes without a proposal stay as they are.
		for (const FProposal& Proposal : Proposals)
		{
			int32 Index = Asset->FindClassRuleIndex(Proposal.Class);
			if (Index == INDEX_NONE) { Index = Asset->Rules.AddDefaulted(); }
			Asset->Rules[Index].MaterialClass = FName(Proposal.Class);
			Asset->Rules[Index].SurfaceType = Proposal.Type;
		}
		Asset->MarkPackageDirty();
		// The project's setting may only name a mapping that is on disk, and a setting that did not
		// reach its file is no change either.
		UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
		// The false asks for a save even if the package isn't marked dirty. A missing subsystem is
		// treated like a failed save, since either way the mapping can't be relied on to be on
		// disk.
		if (!Assets || !Assets->SaveLoadedAsset(Asset, false))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s could not be saved; it is left dirty and the project setting is unchanged."),
				*Asset->GetPathName()), TEXT("save_failed")));
		}
		UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
		// Kept for the failure branch below. Without putting it back, this session would use a
		// mapping that the config file does not name.
		const TSoftObjectPtr<UTeskuSurfaceMappingAsset> OldMapping = Settings->SurfaceMapping;
		Settings->SurfaceMapping = TSoftObjectPtr<UTeskuSurfaceMappingAsset>(Asset);
		// Writes this object's config values to the project's default config file, so the new
		// mapping has to be assigned before the call. The false turns off the engine's own warning
		// on failure, as the error returned below reports it.
		const bool bSettingSaved = Settings->TryUpdateDefaultConfigFile(FString(), false);
		if (!bSettingSaved)
		{
			Settings->SurfaceMapping = OldMapping;
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s was saved, but the project setting could not be written; it still names the mapping it named before."),
				*Asset->GetPathName()), TEXT("save_failed")));
		}

		Out->SetBoolField(TEXT("applied"), true);
		Out->SetStringField(TEXT("asset_path"), Asset->GetPathName());
		// Counts matched classes, not surfaces, so two classes on one surface count as two. With
		// no match this is 0, and the asset is still made or found, saved and set as the project's
		// mapping.
		Out->SetNumberField(TEXT("rules_written"), Proposals.Num());
		Out->SetBoolField(TEXT("setting_saved"), bSettingSaved);
		Out->SetStringField(TEXT("message"),
			FString::Printf(TEXT("Wrote %d rule(s) to %s and set it as the project's surface mapping."), Proposals.Num(), *Asset->GetPathName()));
		return MakeValue(Out);
	}
}

// The handlers are free functions bound by address, so the commands need no object that outlives
// this call.
void TeskuSimReadyTools::RegisterSurfaceMappingCommands()
{
	namespace Tools = Tesku::Private::SurfaceMappingTools;
	FTeskuCommandBuilder(TEXT("get_surface_mapping"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("The project's Tesku surface mapping (Project Settings > Plugins > Tesku > Surface mapping): its rules (material_class, optional substrate -> "
				   "surface type or shared physical material), the default surface type and the project's named physical surfaces. Reads only."))
		.Params(FTeskuSchema::Empty())
		.Handler(&Tools::GetSurfaceMapping)
		.Register();
	FTeskuCommandBuilder(TEXT("suggest_surface_mapping"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Propose surface-mapping rules by matching Tesku material classes (wood, metal, fabric, ceramic, glass, stone, plastic, leather, paper, "
				   "rubber, concrete) to the project's physical surface names, without case. apply=true writes them to /Game/Tesku/Settings/DA_TeskuSurfaceMap "
				   "(kept rules stay) and makes it the project's surface mapping, so later imports give each asset's physical material the matching surface type."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("apply")), FTeskuSchema::Bool(TEXT("Write the rules and set the project setting (default false)")))}, {}))
		.Handler(&Tools::SuggestSurfaceMapping)
		.Register();
}
