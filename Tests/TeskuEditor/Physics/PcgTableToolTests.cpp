// export_pcg_table through the registry: rows read back from the saved package (and its file's JSON
// export), row names, rewriting, table names, a table of another row struct, saving and undo.
#include "SimReadyToolTest.h"

#include "Editor.h"
#include "Engine/DataTable.h"
#include "Engine/StaticMesh.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuPcgRow.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "WorldPartition/DataLayer/DataLayerAsset.h"

// Exports records of small box meshes with export_pcg_table and checks the rows in the answer, in
// memory and on disk. Imported makes a mesh with its record and RecordOf opens that record for
// more values; Table and RowNames then look at the result. Table sees only what is in memory, so
// the test of the saved package clears the undo buffer and unloads everything before it loads the
// table again. The save tests also change a project setting or refuse saves under the PCG folder,
// and a refusal is lifted right after the call it is meant for.
class FPcgTableToolTest : public FSimReadyToolTest
{
protected:
	// An empty token makes the export fall back to the value, so both are passed every time.
	static FTeskuTerm Term(const TCHAR* Value, const TCHAR* Token)
	{
		FTeskuTerm Out;
		Out.Value = Value;
		Out.Token = Token;
		return Out;
	}

	/** An imported mesh of the size (cm) in the project, at /Game/Tesku/<Folder>/<Name>. */
	UStaticMesh* Imported(const FString& Folder, const TCHAR* Name, const FVector3f& SizeCm, const TCHAR* Project = TEXT("SimReadyTests"))
	{
		UStaticMesh* Mesh = NewMesh(*(TEXT("/Game/Tesku/") + Folder + TEXT("/") + Name), FLooksShape::Box(SizeCm));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = FString(TEXT("id_")) + Name;
		// RightChop(3) drops the "SM_" prefix, so SM_Stool becomes "Stool", while the AssetId
		// keeps the whole name as id_SM_Stool. Names passed in need a prefix of three characters.
		Record->DisplayName = FString(Name).RightChop(3);
		Record->ProjectName = Project;
		return Mesh;
	}

	// The mesh must have a record, as those from Imported do: the pointer is dereferenced
	// directly.
	static UTeskuAssetUserData& RecordOf(UStaticMesh* Mesh) { return *Mesh->GetAssetUserData<UTeskuAssetUserData>(); }

	// FindObject never loads from disk, so null means not made, removed or unloaded. The tests use
	// it for all of these.
	static UDataTable* Table(const TCHAR* Name)
	{
		const FString Package = FString(TEXT("/Game/Tesku/PCG/")) + Name;
		return FindObject<UDataTable>(nullptr, *(Package + TEXT(".") + Name));
	}

	// Keeps the table's own order, so a comparison checks the sequence of rows as well as their
	// names.
	static std::string RowNames(const UDataTable* Table)
	{
		TArray<FString> Names;
		for (const FName& Name : Table->GetRowNames()) { Names.Add(Name.ToString()); }
		return Utf8(FString::Join(Names, TEXT(",")));
	}
};

TEST_F(FPcgTableToolTest, RowsOfAProjectReadBackFromTheSavedPackage)
{
	// 45 x 40 x 70 cm should read back as 0.45, 0.40 and 0.70 m, with 0.70 as MaxSizeM.
	UStaticMesh* Stool = Imported(TEXT("Kitchen/Stool"), TEXT("SM_Stool"), FVector3f(45, 40, 70));
	UTeskuAssetUserData& StoolRecord = RecordOf(Stool);
	StoolRecord.Category = Term(TEXT("Furniture"), TEXT("furniture"));
	StoolRecord.Subcategory = Term(TEXT("low_barstool"), TEXT(""));
	// Becomes ",floor,table,": the two floors differ only in case and count once, the empty term
	// is dropped, and "Kitchen Table" gives its token. Commas at both ends let a filter search for
	// ",table," without hitting part of a longer word.
	StoolRecord.Placements = {Term(TEXT("Floor"), TEXT("")), Term(TEXT("floor"), TEXT("")), Term(TEXT(""), TEXT("")), Term(TEXT("Kitchen Table"), TEXT("table"))};
	// The comma in "oak, solid" turns into a blank beside the one already there, hence the two
	// blanks in the expected text.
	StoolRecord.Tags = {TEXT("stool"), TEXT("Stool"), TEXT("oak, solid")};
	StoolRecord.Physics.DensityKgM3 = 700.0f;
	StoolRecord.SimReadyLevel = ETeskuSimReadyLevel::SimReady;
	FTeskuMaterialInfo Wood;
	Wood.MaterialClass = Term(TEXT("Wood"), TEXT("wood"));
	StoolRecord.Materials = {Wood};
	UStaticMesh* Lamp = Imported(TEXT("Lamp"), TEXT("SM_Lamp"), FVector3f(20, 20, 150));
	RecordOf(Lamp).Category = Term(TEXT("lighting"), TEXT(""));
	RecordOf(Lamp).SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
	// Belongs to another project, so it must not appear in the table.
	Imported(TEXT("Other"), TEXT("SM_Other"), FVector3f(10, 10, 10), TEXT("AnotherProject"));
	for (const TCHAR* Path : {TEXT("/Game/Tesku/Kitchen/Stool/SM_Stool"), TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("/Game/Tesku/Other/SM_Other")})
	{
		// GetShortName gives the last part of the path, so the object path becomes
		// /Game/Tesku/Lamp/SM_Lamp.SM_Lamp.
		ASSERT_TRUE(Save(LoadObject<UStaticMesh>(nullptr, *(FString(Path) + TEXT(".") + FPackageName::GetShortName(Path)))));
	}

	// The project is written in lower case and still matches "SimReadyTests"; the table takes its
	// name from "name".
	const TSharedPtr<FJsonObject> Out = Result(TEXT("export_pcg_table"), R"({"project": "simreadytests", "name": "SimReadyTests"})");
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("asset_path"))), "/Game/Tesku/PCG/DT_Tesku_SimReadyTests.DT_Tesku_SimReadyTests");
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("row_struct"))), "TeskuPcgRow");
	EXPECT_EQ(Out->GetIntegerField(TEXT("rows")), 2);
	// A mesh of another project is not a candidate at all, so SM_Other does not count as skipped.
	EXPECT_EQ(Out->GetIntegerField(TEXT("skipped")), 0);
	EXPECT_TRUE(Out->GetBoolField(TEXT("saved")));
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("message"))),
		"Wrote 2 row(s) to /Game/Tesku/PCG/DT_Tesku_SimReadyTests.DT_Tesku_SimReadyTests. In a PCG graph: Load Data Table, then filter on Category or "
		"Placements and spawn with Mesh Selector By Attribute (Mesh).");
	const TArray<TSharedPtr<FJsonValue>>& Entries = Out->GetArrayField(TEXT("entries"));
	ASSERT_EQ(Entries.Num(), 2);
	EXPECT_EQ(JsonText(Entries[0]->AsObject()),
		R"({"row":"SM_Stool","asset_path":"/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool","category":"furniture","placements":",floor,table,","size_m":[0.45,0.4,0.7],"sim_ready":true})");
	// Sorting by mesh name would put SM_Lamp first; the whole package path decides.
	EXPECT_EQ(Utf8(Entries[1]->AsObject()->GetStringField(TEXT("row"))), "SM_Lamp") << "sorted by package name: Kitchen before Lamp";

	// The file holds the rows as the engine's JSON export: the name first, then the fields in order.
	FString File;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(FPackageName::LongPackageNameToFilename(TEXT("/Game/Tesku/PCG/DT_Tesku_SimReadyTests"), TEXT(".uasset")), File));
	const std::string Text = Utf8(File);
	EXPECT_NE(Text.find(R"("Name":"SM_Stool")"), std::string::npos) << Text;
	EXPECT_LT(Text.find(R"("Name":"SM_Stool")"), Text.find(R"("Mesh":"/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool")")) << Text;
	EXPECT_NE(Text.find(R"("RowStruct")"), std::string::npos);

	// Recorded undo steps refer to the table and would keep it alive through the unload.
	GEditor->ResetTransaction(FText::FromString(TEXT("reload")));
	UE::Testing::UnloadPackages();
	// If the table were still in memory, LoadObject would return that object and the checks below
	// would say nothing about the file.
	ASSERT_EQ(Table(TEXT("DT_Tesku_SimReadyTests")), nullptr) << "unloaded";
	const UDataTable* Loaded = LoadObject<UDataTable>(nullptr, TEXT("/Game/Tesku/PCG/DT_Tesku_SimReadyTests.DT_Tesku_SimReadyTests"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetRowStruct(), FTeskuPcgRow::StaticStruct());
	EXPECT_EQ(RowNames(Loaded), "SM_Stool,SM_Lamp");
	const FTeskuPcgRow* StoolRow = Loaded->FindRow<FTeskuPcgRow>(TEXT("SM_Stool"), TEXT("test"));
	ASSERT_NE(StoolRow, nullptr);
	EXPECT_EQ(Utf8(StoolRow->Mesh.ToSoftObjectPath().ToString()), "/Game/Tesku/Kitchen/Stool/SM_Stool.SM_Stool");
	EXPECT_EQ(Utf8(StoolRow->AssetId), "id_SM_Stool");
	EXPECT_EQ(Utf8(StoolRow->DisplayName), "Stool");
	EXPECT_EQ(Utf8(StoolRow->Category.ToString()), "furniture");
	EXPECT_EQ(Utf8(StoolRow->Subcategory.ToString()), "low_barstool") << "the value when there is no token";
	EXPECT_EQ(Utf8(StoolRow->Placements), ",floor,table,");
	EXPECT_EQ(Utf8(StoolRow->MaterialClass.ToString()), "wood");
	EXPECT_NEAR(StoolRow->SizeM.X, 0.45, 0.01);
	EXPECT_NEAR(StoolRow->SizeM.Y, 0.40, 0.01);
	EXPECT_NEAR(StoolRow->SizeM.Z, 0.70, 0.01);
	// The largest of the three sides, here the height.
	EXPECT_NEAR(StoolRow->MaxSizeM, 0.70, 0.01);
	EXPECT_EQ(Utf8(StoolRow->Tags), ",stool,oak  solid,") << "each tag once, commas inside a tag made blanks";
	EXPECT_NE(Utf8(StoolRow->Tags).find(",stool,"), std::string::npos);
	EXPECT_FLOAT_EQ(StoolRow->DensityKgM3, 700.0f);
	EXPECT_TRUE(StoolRow->bSimReady);
	// No record sets a weight, so this is the value the export leaves in each row.
	EXPECT_FLOAT_EQ(StoolRow->Weight, 1.0f);
	const FTeskuPcgRow* LampRow = Loaded->FindRow<FTeskuPcgRow>(TEXT("SM_Lamp"), TEXT("test"));
	ASSERT_NE(LampRow, nullptr);
	EXPECT_EQ(Utf8(LampRow->Category.ToString()), "lighting");
	EXPECT_EQ(Utf8(LampRow->Placements), "") << "no placements: empty, never two commas";
	EXPECT_EQ(Utf8(LampRow->Tags), "");
	// An unset FName prints as "None", whereas the unset text columns above are empty.
	EXPECT_EQ(Utf8(LampRow->MaterialClass.ToString()), "None");
	EXPECT_FALSE(LampRow->bSimReady) << "colliders only is not sim-ready";

	const std::string Csv = Utf8(Loaded->GetTableAsCSV());
	// The text up to the first line break is the header: "---" stands for the row name, then come
	// the struct's fields in order. Renaming, adding or moving a field changes this line.
	EXPECT_EQ(Csv.substr(0, Csv.find('\n')), "---,Mesh,AssetId,DisplayName,Category,Subcategory,Placements,MaterialClass,SizeM,MaxSizeM,Tags,DensityKgM3,bSimReady,Weight");
	// The leading line break ties the match to the start of a row. The size shows the conversion
	// again: 20 x 20 x 150 cm gives 0.2, 0.2 and 1.5.
	EXPECT_NE(Csv.find("\nSM_Lamp,\"/Game/Tesku/Lamp/SM_Lamp.SM_Lamp\",\"id_SM_Lamp\",\"Lamp\",\"lighting\",\"None\",\"\",\"None\",\"(X=0.2,Y=0.2,Z=1.5)\","), std::string::npos) << Csv;
}

TEST_F(FPcgTableToolTest, RowNamesRewritingSkippedMeshesAndOneUndo)
{
	Imported(TEXT("A"), TEXT("SM_Chair"), FVector3f(50, 50, 90));
	// The same asset name in another folder, so the two row names would clash.
	Imported(TEXT("B"), TEXT("SM_Chair"), FVector3f(40, 40, 80));
	UStaticMesh* Dining = Imported(TEXT("C"), TEXT("SM_Table"), FVector3f(120, 80, 75));
	NewMesh(TEXT("/Game/Props/SM_Plain"), FLooksShape::Box(FVector3f(5, 5, 5)));

	// Neither name nor project is given, so the table is called Library.
	const TSharedPtr<FJsonObject> First = Result(TEXT("export_pcg_table"), R"({"asset_paths": ["/Game/Tesku/A/SM_Chair", "/Game/Tesku/B/SM_Chair", "/Game/Props/SM_Plain"]})");
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("asset_path"))), "/Game/Tesku/PCG/DT_Tesku_Library.DT_Tesku_Library");
	EXPECT_EQ(First->GetIntegerField(TEXT("rows")), 2);
	EXPECT_EQ(First->GetIntegerField(TEXT("skipped")), 1) << "the mesh without a record";
	// The first mesh keeps the plain name and the next one gets "_2".
	EXPECT_EQ(RowNames(Table(TEXT("DT_Tesku_Library"))), "SM_Chair,SM_Chair_2");

	// An actor target exports the mesh it shows; the table is rewritten, not added to.
	Place(Dining, TEXT("Dining"));
	const TSharedPtr<FJsonObject> Second = Result(TEXT("export_pcg_table"), R"({"actor": "Dining"})");
	EXPECT_EQ(Second->GetIntegerField(TEXT("rows")), 1);
	EXPECT_EQ(RowNames(Table(TEXT("DT_Tesku_Library"))), "SM_Table");

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(RowNames(Table(TEXT("DT_Tesku_Library"))), "SM_Chair,SM_Chair_2") << "one undo brings the earlier rows back";
	// The row must come from folder B, 80 cm high and so 0.8 m; the chair in A would give 0.9.
	// This shows that undo restored the values and not only the names.
	const FTeskuPcgRow* Chair = Table(TEXT("DT_Tesku_Library"))->FindRow<FTeskuPcgRow>(TEXT("SM_Chair_2"), TEXT("test"));
	ASSERT_NE(Chair, nullptr);
	EXPECT_NEAR(Chair->SizeM.Z, 0.8, 0.01);
}

TEST_F(FPcgTableToolTest, TableNamesAndTheNamesTakenElsewhere)
{
	Imported(TEXT("A"), TEXT("SM_Cup"), FVector3f(8, 8, 10));
	struct FCase
	{
		const char* Params;
		const char* Path;
	};
	// Characters that are not letters or digits become underscores, and those at the ends are cut:
	// "my table!" gives my_table and "  __x__  " gives x. A name wins over a project, a project
	// over the fixed word Library.
	const FCase Cases[] = {
		{R"({"name": "my table!"})", "/Game/Tesku/PCG/DT_Tesku_my_table.DT_Tesku_my_table"},
		{R"({"project": "Simready Tests"})", "/Game/Tesku/PCG/DT_Tesku_Simready_Tests.DT_Tesku_Simready_Tests"},
		{R"({"name": "  __x__  ", "project": "ignored"})", "/Game/Tesku/PCG/DT_Tesku_x.DT_Tesku_x"},
		{"{}", "/Game/Tesku/PCG/DT_Tesku_Library.DT_Tesku_Library"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(Result(TEXT("export_pcg_table"), Case.Params)->GetStringField(TEXT("asset_path"))), Case.Path) << Case.Params; }
	// Nothing is left of this name after cleaning. It is refused and does not fall back to
	// Library.
	EXPECT_EQ(Failure(TEXT("export_pcg_table"), R"({"name": "!?-"})"),
		R"({"ok":false,"error":{"code":"invalid_params","message":"name must contain letters or digits."}})");

	// A table of another row struct, or another kind of asset, under the name is left alone.
	UPackage* Package = CreatePackage(TEXT("/Game/Tesku/PCG/DT_Tesku_Other"));
	UDataTable* Foreign = NewObject<UDataTable>(Package, TEXT("DT_Tesku_Other"), RF_Public | RF_Standalone | RF_Transactional);
	// A data table by class, but its row struct is not FTeskuPcgRow, so the class alone is not
	// enough to accept it.
	Foreign->RowStruct = FTableRowBase::StaticStruct();
	EXPECT_EQ(Failure(TEXT("export_pcg_table"), R"({"name": "Other"})"),
		R"({"ok":false,"error":{"code":"name_taken","message":"/Game/Tesku/PCG/DT_Tesku_Other exists and is not a Tesku PCG table."}})");
	EXPECT_EQ(Foreign->GetRowStruct(), FTableRowBase::StaticStruct());
	UPackage* LayerPackage = CreatePackage(TEXT("/Game/Tesku/PCG/DT_Tesku_Layer"));
	// Here the object is no table at all. The engine cannot construct an object over one of
	// another class with the same name, so the command has to look before it makes its table.
	UDataLayerAsset* Squatter = NewObject<UDataLayerAsset>(LayerPackage, TEXT("DT_Tesku_Layer"), RF_Public | RF_Standalone);
	EXPECT_NE(Failure(TEXT("export_pcg_table"), R"({"name": "Layer"})").find(R"("code":"name_taken")"), std::string::npos);
	EXPECT_TRUE(IsValid(Squatter));
	// Being in its old package shows that the asset was not moved aside to free the name.
	EXPECT_EQ(Squatter->GetPackage(), LayerPackage);
}

TEST_F(FPcgTableToolTest, SavedFollowsTheProjectSetting)
{
	Imported(TEXT("A"), TEXT("SM_Cup"), FVector3f(8, 8, 10));
	// This settings object is shared by the whole process, which is why the next test sets the
	// flag it needs itself.
	GetMutableDefault<UTeskuProjectSettings>()->bAutoSaveImportedAssets = false;
	const TSharedPtr<FJsonObject> Out = Result(TEXT("export_pcg_table"), R"({"asset_path": "/Game/Tesku/A/SM_Cup"})");
	EXPECT_FALSE(Out->GetBoolField(TEXT("saved")));
	// The rows exist in memory only, and the dirty flag keeps the table among the packages still
	// to be saved.
	EXPECT_TRUE(Table(TEXT("DT_Tesku_Library"))->GetPackage()->IsDirty());
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/PCG/DT_Tesku_Library")));
}

TEST_F(FPcgTableToolTest, ATableThatCannotBeSavedIsAnErrorNeverAnOk)
{
	Imported(TEXT("A"), TEXT("SM_Cup"), FVector3f(8, 8, 10));
	GetMutableDefault<UTeskuProjectSettings>()->bAutoSaveImportedAssets = true;
	// A name longer than a file can be is refused before anything is made.
	const std::string Long = R"({"asset_path": "/Game/Tesku/A/SM_Cup", "name": ")" + std::string(300, 'n') + R"("})";
	// The code is invalid_params and not save_failed, so the name check stops it and no save is
	// tried.
	EXPECT_NE(Failure(TEXT("export_pcg_table"), Long.c_str()).find(R"("code":"invalid_params")"), std::string::npos);

	UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/PCG/"), true);
	const std::string New = Failure(TEXT("export_pcg_table"), R"({"asset_path": "/Game/Tesku/A/SM_Cup", "name": "Fresh"})");
	// Lifted before any check, so the later export of "Kept" can save.
	UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/PCG/"), false);
	EXPECT_NE(New.find(R"("code":"save_failed")"), std::string::npos) << New;
	EXPECT_EQ(Table(TEXT("DT_Tesku_Fresh")), nullptr) << "a new table that was not saved is not left behind";
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/PCG/DT_Tesku_Fresh")));

	// A saved table rewritten without its save keeps its rows in memory, and says so.
	Result(TEXT("export_pcg_table"), R"({"asset_path": "/Game/Tesku/A/SM_Cup", "name": "Kept"})");
	// "Kept" now has both a file and a table in memory, unlike "Fresh", so this refusal meets a
	// rewrite.
	UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/PCG/"), true);
	const std::string Rewritten = Failure(TEXT("export_pcg_table"), R"({"asset_path": "/Game/Tesku/A/SM_Cup", "name": "Kept"})");
	UE::Testing::SetSavesRefusedUnder(TEXT("/Game/Tesku/PCG/"), false);
	EXPECT_NE(Rewritten.find(R"("code":"save_failed")"), std::string::npos) << Rewritten;
	ASSERT_NE(Table(TEXT("DT_Tesku_Kept")), nullptr);
	// The table is not removed as "Fresh" was. Staying dirty, it can still be saved later.
	EXPECT_TRUE(Table(TEXT("DT_Tesku_Kept"))->GetPackage()->IsDirty());
}
