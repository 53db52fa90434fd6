// validate_tesku_assets: the shared checks of imported meshes run over the targets (or every
// imported mesh) and reported per mesh, with the project's parent materials; changes nothing.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuMaterialBuilder.h"
#include "SimReady/TeskuMeshLists.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "TeskuAssetUserData.h"
#include "Validation/TeskuAssetValidation.h"

namespace Tesku::Private::ValidateTool
{
	// Picks the meshes, checks them one by one and sums up the outcome. What the checks find is a
	// result and not a command error: a mesh with errors gives "ok" false in a command that
	// succeeded, while targets that can't be resolved fail the command itself.
	FTeskuCommandResult Validate(const TSharedPtr<FJsonObject>& Params)
	{
		TArray<UStaticMesh*> Meshes;
		// "all" wins over any targets in the same call; those are then not even resolved.
		if (FTeskuParams::Bool(Params, TEXT("all"), false))
		{
			Meshes = TeskuMeshLists::CollectTeskuMeshes(FString());
		}
		else
		{
			TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Params);
			if (Targets.HasError()) { return MakeError(Targets.StealError()); }
			Meshes = TeskuMeshLists::MeshesOfTargets(Targets.GetValue());
		}

		TArray<TSharedPtr<FJsonValue>> Assets;
		int32 Failed = 0;
		int32 WithWarnings = 0;
		int32 NotTesku = 0;
		for (UStaticMesh* Mesh : Meshes)
		{
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
			Entry->SetStringField(TEXT("name"), Mesh->GetName());
			const bool bTesku = Mesh->GetAssetUserData<UTeskuAssetUserData>() != nullptr;
			Entry->SetBoolField(TEXT("tesku"), bTesku);
			TArray<TSharedPtr<FJsonValue>> Issues;
			// A mesh without Tesku's user data is not checked, so a mixed selection doesn't fail
			// because of it. It is listed as ok with no issues and without the "errors" and
			// "warnings" fields, and it still counts as checked.
			if (!bTesku)
			{
				++NotTesku;
				Entry->SetBoolField(TEXT("ok"), true);
				Entry->SetArrayField(TEXT("issues"), Issues);
				Assets.Add(MakeShared<FJsonValueObject>(Entry));
				continue;
			}
			int32 Errors = 0;
			for (const FTeskuAssetIssue& Issue : FTeskuAssetValidation::CheckMesh(Mesh))
			{
				if (Issue.IsError()) { ++Errors; }
				Issues.Add(MakeShared<FJsonValueObject>(Issue.ToJson()));
			}
			Entry->SetBoolField(TEXT("ok"), Errors == 0);
			Entry->SetNumberField(TEXT("errors"), Errors);
			// An issue that is not an error counts as a warning: 5 issues with 2 errors give 3
			// warnings.
			Entry->SetNumberField(TEXT("warnings"), Issues.Num() - Errors);
			Entry->SetArrayField(TEXT("issues"), Issues);
			// A mesh goes into one count at most, the worse one. With 2 errors and 3 warnings it
			// adds to Failed alone, so WithWarnings counts the meshes that have warnings and no
			// errors.
			if (Errors > 0) { ++Failed; }
			else if (Issues.Num() > 0) { ++WithWarnings; }
			Assets.Add(MakeShared<FJsonValueObject>(Entry));
		}

		const TSharedRef<FJsonObject> Parents = FTeskuMaterialBuilder::DescribeParentMaterials();
		// For four meshes, one without user data, one with errors, one with only warnings and one
		// without issues, this reads "Checked 4 asset(s): 1 failed, 1 with warnings."
		FString Message = FString::Printf(TEXT("Checked %d asset(s): %d failed, %d with warnings."), Assets.Num(), Failed, WithWarnings);
		bool bParentsOk = true;
		// The parents' message is appended only when their "ok" field is there and false; a
		// missing field adds nothing.
		if (Parents->TryGetBoolField(TEXT("ok"), bParentsOk) && !bParentsOk)
		{
			FString ParentMessage;
			Parents->TryGetStringField(TEXT("message"), ParentMessage);
			Message += TEXT(" ") + ParentMessage;
		}
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetArrayField(TEXT("assets"), Assets);
		Out->SetNumberField(TEXT("checked"), Assets.Num());
		Out->SetNumberField(TEXT("failed"), Failed);
		Out->SetNumberField(TEXT("with_warnings"), WithWarnings);
		Out->SetNumberField(TEXT("not_tesku"), NotTesku);
		// Speaks for mesh errors alone: warnings and trouble with the parent materials leave it
		// true, and so does an empty list of meshes.
		Out->SetBoolField(TEXT("ok"), Failed == 0);
		Out->SetObjectField(TEXT("parent_materials"), Parents);
		Out->SetStringField(TEXT("message"), Message);
		return MakeValue(Out);
	}
}

void TeskuSimReadyTools::RegisterValidate()
{
	TArray<FTeskuSchemaProperty> Properties = TeskuCommands::TargetParamsSchema(true);
	Properties.Add(MakeTuple(FString(TEXT("all")), FTeskuSchema::Bool(TEXT("every Tesku asset under the content root"))));
	FTeskuCommandBuilder(TEXT("validate_tesku_assets"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Lint Tesku assets (asset_paths, the selection, or all=true): errors for no collision on an asset minted with colliders and missing UVs; "
				   "warnings for not minted, no physical material, textures over 4096 px, normal maps without the green flip, enrichment dimensions more than "
				   "25% off the mesh, and assets Tesku flagged for review. The same checks run in the editor's Data Validation (Validate Assets). Reads only."))
		.Params(FTeskuSchema::Object(Properties, {}))
		.Handler(&Tesku::Private::ValidateTool::Validate)
		.Register();
}
