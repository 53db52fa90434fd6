// export_pcg_table: the imported meshes (targets, a project's, or all) written as one Data Table of
// TeskuPcgRow rows for procedural placement, rebuilt from scratch on every call.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorAssetSubsystem.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuAssetPackages.h"
#include "Import/TeskuImportTags.h"
#include "Settings/TeskuProjectSettings.h"
#include "SimReady/TeskuJsonNumbers.h"
#include "SimReady/TeskuMeshLists.h"
#include "SimReady/TeskuSimReadyAssets.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "TeskuAssetUserData.h"
#include "TeskuPcgRow.h"
#include "TeskuTypes.h"

namespace Tesku::Private::PcgTableTool
{
	const TCHAR* const TableFolder = TEXT("/Game/Tesku/PCG");
	/** The longest table name after "DT_Tesku_". */
	constexpr int32 MaxTableNameLength = 64;

	/** ",a,b," (commas inside an item become blanks), or "" for no items: graphs filter with a ",a," substring test. */
	FString JoinCommaWrapped(const TArray<FString>& Items)
	{
		// The outer commas give every item a comma on both sides: "floor" and "table" become
		// ",floor,table,", where ",floor," matches but ",tab," does not. An empty list stays ""
		// rather than ",,".
		if (Items.IsEmpty()) { return FString(); }
		TArray<FString> Clean;
		for (const FString& Item : Items) { Clean.Add(Item.Replace(TEXT(","), TEXT(" "))); }
		return FString::Printf(TEXT(",%s,"), *FString::Join(Clean, TEXT(",")));
	}

	FString TermText(const FTeskuTerm& Term) { return Term.Token.IsEmpty() ? Term.Value : Term.Token; }

	// A term with neither token nor value becomes the None name, which the JSON entry shows as
	// "None".
	FName TermName(const FTeskuTerm& Term)
	{
		const FString Text = TermText(Term);
		return Text.IsEmpty() ? FName() : FName(*Text);
	}

	/** Adds the text unless it is empty or already there (without case). */
	void AddOnce(TArray<FString>& Items, const FString& Text)
	{
		if (Text.IsEmpty()) { return; }
		// The first spelling stays: after "Wood", a later "wood" is dropped.
		for (const FString& Item : Items)
		{
			if (Item.Equals(Text, ESearchCase::IgnoreCase)) { return; }
		}
		Items.Add(Text);
	}

	// Copies the record into a row and measures the mesh itself. Fields not set here, such as
	// Weight, keep the defaults of FTeskuPcgRow.
	FTeskuPcgRow MakePcgRow(UStaticMesh* Mesh, const UTeskuAssetUserData& Record)
	{
		FTeskuPcgRow Row;
		Row.Mesh = TSoftObjectPtr<UStaticMesh>(Mesh);
		Row.AssetId = Record.AssetId;
		Row.DisplayName = Record.DisplayName;
		Row.Category = TermName(Record.Category);
		Row.Subcategory = TermName(Record.Subcategory);
		TArray<FString> Placements;
		// Lower case before joining, so one spelling such as ",floor," serves for all rows; the
		// tags below keep the case they were recorded with.
		for (const FTeskuTerm& Placement : Record.Placements) { AddOnce(Placements, TermText(Placement).ToLower()); }
		Row.Placements = JoinCommaWrapped(Placements);
		// A row holds one material class, so the first material stands for the mesh; without
		// materials it is None.
		Row.MaterialClass = Record.Materials.IsEmpty() ? FName() : TermName(Record.Materials[0].MaterialClass);
		const FBox Box = Mesh->GetBoundingBox();
		// Unreal units are centimetres: a box of 70 x 40 x 120 gives 0.7, 0.4 and 1.2 m, and a
		// MaxSizeM of 1.2. An invalid box gives zero sizes instead of whatever its corners hold.
		Row.SizeM = Box.IsValid ? Box.GetSize() * 0.01 : FVector::ZeroVector;
		Row.MaxSizeM = (float)Row.SizeM.GetMax();
		TArray<FString> Tags;
		for (const FString& Tag : Record.Tags) { AddOnce(Tags, Tag); }
		for (const FGameplayTag& Tag : Record.GameplayTags) { AddOnce(Tags, Tag.GetTagName().ToString()); }
		Row.Tags = JoinCommaWrapped(Tags);
		Row.DensityKgM3 = Record.Physics.DensityKgM3;
		Row.bSimReady = Record.SimReadyLevel == ETeskuSimReadyLevel::SimReady;
		return Row;
	}

	// Meshes in different folders can share a name, and AddRow replaces a row of the same name, so
	// repeats get a suffix: Chair, Chair_2, Chair_3. The test runs against the names already given
	// out, so a mesh really called Chair_2 that comes later becomes Chair_2_2. FName compares
	// without case, so "chair" counts as a repeat of "Chair".
	FName UniqueRowName(const FString& MeshName, TSet<FName>& Used)
	{
		FName Name(*MeshName);
		for (int32 Suffix = 2; Used.Contains(Name); ++Suffix) { Name = FName(*FString::Printf(TEXT("%s_%d"), *MeshName, Suffix)); }
		Used.Add(Name);
		return Name;
	}

	// Decides where the meshes come from: with none of these keys ExportPcgTable takes the library
	// list, so an editor selection alone does not narrow the export.
	bool HasTargetParams(const TSharedPtr<FJsonObject>& Params)
	{
		for (const TCHAR* Key : {TEXT("asset_paths"), TEXT("asset_path"), TEXT("object_names"), TEXT("actors"), TEXT("actor")})
		{
			if (FTeskuParams::Has(Params, Key)) { return true; }
		}
		return false;
	}

	// Settles the name and the meshes before touching the table, so bad parameters or unresolved
	// targets leave an existing one as it was. After that the table is emptied and refilled in
	// place, then saved when the settings ask for it. Finding no meshes is not an error: the
	// result is a table with no rows.
	FTeskuCommandResult ExportPcgTable(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
		const FString Project = FTeskuParams::Str(Params, TEXT("project"), FString());
		// name wins over project, and project over "Library". project still names the table when
		// targets are given, though it does not filter them.
		const FString TableName = FTeskuImportTags::MakeTagSafe(!Name.IsEmpty() ? Name : !Project.IsEmpty() ? Project : FString(TEXT("Library")));
		if (TableName.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("name must contain letters or digits."))); }
		// The table's name is a file name too, with room for the save's temporary beside it.
		if (TableName.Len() > MaxTableNameLength)
		{
			return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("name may be at most %d characters long."), MaxTableNameLength)));
		}

		TArray<UStaticMesh*> Candidates;
		if (HasTargetParams(Params))
		{
			TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Params);
			if (Targets.HasError()) { return MakeError(Targets.StealError()); }
			Candidates = TeskuMeshLists::MeshesOfTargets(Targets.GetValue());
		}
		else
		{
			Candidates = TeskuMeshLists::CollectTeskuMeshes(Project);
		}

		const FString ObjectName = TEXT("DT_Tesku_") + TableName;
		bool bCreated = false;
		TValueOrError<UDataTable*, FTeskuError> Found = TeskuSimReadyAssets::FindOrMake<UDataTable>(TableFolder, ObjectName, bCreated);
		if (Found.HasError()) { return MakeError(Found.StealError()); }
		UDataTable* Table = Found.GetValue();
		// A table with another row struct was not written by this command; refusing here, before
		// EmptyTable, keeps its rows.
		if (!bCreated && Table->RowStruct != FTeskuPcgRow::StaticStruct())
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s/%s exists and is not a Tesku PCG table."), TableFolder, *ObjectName), TEXT("name_taken")));
		}

		// Modify records the old rows for undo, so it has to come before EmptyTable.
		Table->Modify();
		Table->EmptyTable();
		// AddRow copies its data by this struct, so it is set before the loop.
		Table->RowStruct = FTeskuPcgRow::StaticStruct();
		TSet<FName> Used;
		TArray<TSharedPtr<FJsonValue>> Entries;
		int32 Skipped = 0;
		for (UStaticMesh* Mesh : Candidates)
		{
			const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			// Named targets can show meshes without a record; they are counted, not fatal. The
			// library list holds recorded meshes, so it adds nothing to the count.
			if (!Record)
			{
				++Skipped;
				continue;
			}
			const FName RowName = UniqueRowName(Mesh->GetName(), Used);
			const FTeskuPcgRow Row = MakePcgRow(Mesh, *Record);
			Table->AddRow(RowName, Row);
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("row"), RowName.ToString());
			Entry->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
			Entry->SetStringField(TEXT("category"), Row.Category.ToString());
			Entry->SetStringField(TEXT("placements"), Row.Placements);
			TArray<TSharedPtr<FJsonValue>> Size;
			// The bounds are float data: 0.7, not 0.7000000000000001.
			for (const double Side : {Row.SizeM.X, Row.SizeM.Y, Row.SizeM.Z}) { Size.Add(MakeShared<FJsonValueNumber>(TeskuJsonNumbers::FromFloat((float)Side))); }
			Entry->SetArrayField(TEXT("size_m"), Size);
			Entry->SetBoolField(TEXT("sim_ready"), Row.bSimReady);
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Table->MarkPackageDirty();

		bool bSaved = false;
		UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
		// Taken while the table still exists under this path, since the failure branch below may
		// delete it before the message is built.
		const FString TablePath = Table->GetPathName();
		if (UTeskuProjectSettings::Get().bAutoSaveImportedAssets)
		{
			bSaved = Assets && Assets->SaveLoadedAsset(Table, false);
			if (!bSaved)
			{
				// A table that never reached disk is not left behind as if it had.
				if (bCreated && Assets)
				{
					Assets->DeleteLoadedAsset(Table);
					FTeskuAssetPackages::MoveAside(Table);
				}
				return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s could not be saved%s."), *TablePath,
					bCreated ? TEXT("; nothing was made") : TEXT("; it keeps its new rows, unsaved")), TEXT("save_failed")));
			}
		}

		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("asset_path"), TablePath);
		Out->SetStringField(TEXT("row_struct"), FTeskuPcgRow::StaticStruct()->GetName());
		Out->SetNumberField(TEXT("rows"), Entries.Num());
		Out->SetArrayField(TEXT("entries"), Entries);
		Out->SetNumberField(TEXT("skipped"), Skipped);
		// saved=false in a successful reply means automatic saving is off; a failed save has
		// already returned an error.
		Out->SetBoolField(TEXT("saved"), bSaved);
		Out->SetStringField(TEXT("message"),
			FString::Printf(TEXT("Wrote %d row(s) to %s. In a PCG graph: Load Data Table, then filter on Category or Placements and spawn with Mesh Selector By "
								 "Attribute (Mesh)."),
				Entries.Num(), *TablePath));
		return MakeValue(Out);
	}
}

void TeskuSimReadyTools::RegisterPcgTable()
{
	TArray<FTeskuSchemaProperty> Properties = TeskuCommands::TargetParamsSchema(true);
	Properties.Add(MakeTuple(FString(TEXT("project")), FTeskuSchema::String(TEXT("only the assets of this Tesku project (name or id); default every Tesku asset"))));
	Properties.Add(MakeTuple(FString(TEXT("name")), FTeskuSchema::String(TEXT("table name: writes /Game/Tesku/PCG/DT_Tesku_<name> (letters, digits, _)"))));
	// No parameter is required: a call without any exports every recorded mesh under the content
	// root to the "Library" table.
	FTeskuCommandBuilder(TEXT("export_pcg_table"))
		.Group(TEXT("sim_ready"))
		.Desc(TEXT("Write a Data Table of Tesku assets for PCG: /Game/Tesku/PCG/DT_Tesku_<name>, row struct TeskuPcgRow (Mesh, AssetId, DisplayName, Category, "
				   "Subcategory, Placements, MaterialClass, SizeM, MaxSizeM, Tags, DensityKgM3, bSimReady, Weight; lists are comma-wrapped strings such as "
				   "',floor,table,' because PCG attributes cannot be arrays). Rows come from asset_paths, else a Tesku project, else every Tesku asset. An existing "
				   "table of that name is rewritten. A PCG graph reads it with Load Data Table and filters on Category or Placements (Substring ',floor,')."))
		.Params(FTeskuSchema::Object(Properties, {}))
		.Handler(&Tesku::Private::PcgTableTool::ExportPcgTable)
		.Undoable(true)
		.Register();
}
