// The asset tools: the registry listed by folder, class and tags; saves that check every path
// first; deletes that refuse what is still used; imports by file type; nothing written or deleted
// through a link that leads out of the content folder.
#include "ControlToolTest.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Commands/TeskuAssetToolOps.h"
#include "EditorAssetSubsystem.h"
#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Search/TeskuSearchIndex.h"
#include "TestDataFiles.h"
#include "UObject/Package.h"

// Runs the asset commands against real packages: SaveMesh and SaveInstance write small assets into
// the project's content folder, and the tests then compare the JSON answers with the asset
// registry, the packages' dirty state and the files on disk. Names reads the entries of a listing
// and Texts the plain string lists that saving, deleting and importing return. The order of setup
// matters, because a tag or a reference counts for the registry only once the package holding it
// has been saved.
class FAssetToolsTest : public FControlToolTest
{
protected:
	/** A mesh saved at the package with the tags as package metadata, known to the registry. */
	static UStaticMesh* SaveMesh(const TCHAR* PackageName, const TMap<FString, FString>& Tags = {})
	{
		const FString Name = FPackageName::GetShortName(PackageName);
		// Each test asset is its own copy of the cube, so tags and materials set on it do not leak
		// into the shared engine mesh.
		UStaticMesh* Mesh = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(PackageName), FName(*Name));
		// Public and standalone are the flags of an asset that stands on its own; without them the
		// object would not be saved as the package's asset.
		Mesh->SetFlags(RF_Public | RF_Standalone);
		// As at editor start-up: only registered metadata keys reach the registry.
		FTeskuSearchIndex::RegisterTags();
		// Tags are written before the save below so that they go into the package and from there
		// to the registry.
		for (const auto& Tag : Tags) { UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, FName(*Tag.Key), Tag.Value); }
		// The second argument switches off "only if dirty", so the file is written even when
		// nothing has marked the package as changed.
		EXPECT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(Mesh, false));
		return Mesh;
	}

	// Gives the listing and the deletion tests an asset of another class than the meshes. It
	// carries no tags.
	static UMaterialInstanceConstant* SaveInstance(const TCHAR* PackageName)
	{
		const FString Name = FPackageName::GetShortName(PackageName);
		UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(CreatePackage(PackageName), FName(*Name), RF_Public | RF_Standalone);
		EXPECT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(Instance, false));
		return Instance;
	}

	// Keeps the order of the answer, because several tests check the sorting as well as the
	// content.
	static TArray<FString> Names(const TSharedPtr<FJsonObject>& Result)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(TEXT("assets"))) { Out.Add(Value->AsObject()->GetStringField(TEXT("name"))); }
		return Out;
	}

	// For results that are lists of plain strings, such as "saved", "failed", "deleted" and
	// "asset_paths"; Names is for lists of objects.
	static TArray<FString> Texts(const TSharedPtr<FJsonObject>& Result, const TCHAR* Key)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(Key)) { Out.Add(Value->AsString()); }
		return Out;
	}
};

// Combines folder, class, name and tag filters over a small set of assets, then checks what an
// entry shows of its tags and which parameters are refused.
TEST_F(FAssetToolsTest, ListAssetsFilters)
{
	// "Other" is a tag outside the Tesku ones, there to show further down that an entry does not
	// pass it on.
	SaveMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), {{TEXT("TeskuAssetId"), TEXT("chair-1")}, {TEXT("TeskuTags"), TEXT("wood, Oak")}, {TEXT("TeskuMinted"), TEXT("True")},
		{TEXT("Other"), TEXT("x")}});
	SaveMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), {{TEXT("TeskuAssetId"), TEXT("lamp-1")}, {TEXT("TeskuTags"), TEXT("wood")}, {TEXT("TeskuSimReady"), TEXT("2")}});
	SaveMesh(TEXT("/Game/Props/SM_Plain"));
	SaveInstance(TEXT("/Game/Tesku/Chair/MI_Chair"));

	struct FCase { const char* Params; TArray<FString> Expected; };
	// The results are sorted by package, so Props comes before Tesku, and MI_Chair before SM_Chair
	// in the same folder. "la" matches inside SM_Plain and, ignoring case, SM_Lamp. A tag may be
	// asked for as a JSON boolean or number: true matches the stored "True" and 2 the stored "2".
	// "*" accepts any value as long as the tag is present.
	const FCase Cases[] = {
		{R"({})", {TEXT("SM_Plain"), TEXT("MI_Chair"), TEXT("SM_Chair"), TEXT("SM_Lamp")}},
		{R"({"path": "/Game/"})", {TEXT("SM_Plain"), TEXT("MI_Chair"), TEXT("SM_Chair"), TEXT("SM_Lamp")}},
		{R"({"path": "/Game/Tesku/Chair"})", {TEXT("MI_Chair"), TEXT("SM_Chair")}},
		{R"({"classes": ["MaterialInterface"]})", {TEXT("MI_Chair")}},
		{R"({"classes": ["StaticMesh"], "name_contains": "la"})", {TEXT("SM_Plain"), TEXT("SM_Lamp")}},
		{R"({"tags": {"TeskuAssetId": "chair-1"}})", {TEXT("SM_Chair")}},
		{R"({"tags": {"TeskuAssetId": "nobody"}})", {}},
		{R"({"tags": {"teskutags": "OAK"}})", {TEXT("SM_Chair")}},
		{R"({"tags": {"TeskuTags": "wood, Oak"}})", {TEXT("SM_Chair")}},
		{R"({"tags": {"TeskuTags": "wood, oak"}})", {TEXT("SM_Chair")}},
		{R"({"tags": {"TeskuTags": "wood"}})", {TEXT("SM_Chair"), TEXT("SM_Lamp")}},
		{R"({"tags": {"TeskuMinted": true}})", {TEXT("SM_Chair")}},
		{R"({"tags": {"TeskuSimReady": 2}})", {TEXT("SM_Lamp")}},
		{R"({"tags": {"TeskuSimReady": "*"}})", {TEXT("SM_Lamp")}},
		{R"({"tesku_only": true, "classes": ["StaticMesh"], "path": "/Game/Tesku/Chair"})", {TEXT("SM_Chair")}},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("list_assets"), Case.Params);
		EXPECT_EQ(Names(Result), Case.Expected) << Case.Params;
		EXPECT_EQ(Result->GetNumberField(TEXT("total")), Case.Expected.Num()) << Case.Params;
		EXPECT_FALSE(Result->GetBoolField(TEXT("truncated"))) << Case.Params;
	}

	// A wanted value of two words does not match a stored value of one of them.
	SaveMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), {{TEXT("TeskuTags"), TEXT("wood")}});
	// The stored value is split at its commas but the wanted one is not, so "wood, oak" is not
	// read as "wood or oak".
	EXPECT_EQ(Names(Ok(TEXT("list_assets"), R"({"path": "/Game/Tesku/Stool", "tags": {"TeskuTags": "wood, oak"}})")), TArray<FString>());

	const TSharedPtr<FJsonObject> Chair = Ok(TEXT("list_assets"), R"({"tags": {"TeskuAssetId": "chair-1"}})")->GetArrayField(TEXT("assets"))[0]->AsObject();
	EXPECT_EQ(Utf8(Chair->GetStringField(TEXT("class"))), "StaticMesh");
	EXPECT_EQ(Utf8(Chair->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	const TSharedPtr<FJsonObject> Tags = Chair->GetObjectField(TEXT("tesku"));
	EXPECT_EQ(Utf8(Tags->GetStringField(TEXT("TeskuAssetId"))), "chair-1");
	EXPECT_EQ(Utf8(Tags->GetStringField(TEXT("TeskuTags"))), "wood, Oak");
	// The tag was set on the mesh above and still does not appear, so the "tesku" object is no
	// dump of the whole metadata.
	EXPECT_FALSE(Tags->HasField(TEXT("Other")));
	const TSharedPtr<FJsonObject> Plain = Ok(TEXT("list_assets"), R"({"path": "/Game/Props"})")->GetArrayField(TEXT("assets"))[0]->AsObject();
	// An asset without such tags has no "tesku" field at all, so a caller has to test for the
	// field before reading it.
	EXPECT_FALSE(Plain->HasField(TEXT("tesku")));

	struct FRefusal { const char* Params; const char* Message; };
	// The path is checked for its form, so a way up through ".." is refused before any listing.
	// One unknown class fails the call even beside a known one. Null and arrays are refused as tag
	// values, unlike the boolean and the number accepted above.
	const FRefusal Refusals[] = {
		{R"({"path": "/"})", " is not a content folder like /Game/Tesku."},
		{R"({"path": "/Game/../x"})", "/Game/../x is not a content folder like /Game/Tesku."},
		{R"({"path": "Game"})", "Game is not a content folder like /Game/Tesku."},
		{R"({"classes": ["StaticMesh", "NoSuchClass"]})", "Unknown asset class 'NoSuchClass'."},
		{R"({"tags": {"TeskuAssetId": null}})", "tags.TeskuAssetId must be a string."},
		{R"({"tags": {"TeskuTags": ["a"]}})", "tags.TeskuTags must be a string."},
	};
	for (const FRefusal& Refusal : Refusals)
	{
		const FTeskuEnvelope Refused = Run(TEXT("list_assets"), Refusal.Params);
		EXPECT_EQ(Code(Refused), "invalid_params") << Refusal.Params;
		EXPECT_EQ(Message(Refused), Refusal.Message) << Refusal.Params;
	}
}

TEST_F(FAssetToolsTest, ListAssetsLimitTakesTheFirstByPackageName)
{
	// The meshes are saved in a mixed order, so the sorted answer cannot come from the order in
	// which they were created.
	for (const TCHAR* Name : {TEXT("SM_J"), TEXT("SM_C"), TEXT("SM_A"), TEXT("SM_H"), TEXT("SM_E"), TEXT("SM_B"), TEXT("SM_I"), TEXT("SM_D"), TEXT("SM_G"), TEXT("SM_F")})
	{
		SaveMesh(*FString::Printf(TEXT("/Game/Many/%s"), Name));
	}
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("list_assets"), R"({"path": "/Game/Many", "limit": 3})");
	EXPECT_EQ(Names(Result), TArray<FString>({TEXT("SM_A"), TEXT("SM_B"), TEXT("SM_C")}));
	EXPECT_EQ(Result->GetNumberField(TEXT("count")), 3);
	// The total counts the matches before the limit is applied: 10 were found and 3 returned,
	// which is what truncated tells the caller.
	EXPECT_EQ(Result->GetNumberField(TEXT("total")), 10);
	EXPECT_TRUE(Result->GetBoolField(TEXT("truncated")));
}

// Checks that the different ways of filtering agree on one order and one total, including names
// where a hyphen or a lower-case letter would change the sorting.
TEST_F(FAssetToolsTest, ListAssetsKeepsPackageOrderWhereObjectPathsSortOtherwise)
{
	// By object path "SM_A-B.SM_A-B" comes before "SM_A.SM_A"; by package name, after it.
	for (const TCHAR* Name : {TEXT("SM_b"), TEXT("SM_A-B"), TEXT("SM_A"), TEXT("SM_C")})
	{
		// The four meshes share a category while each has its own id, so one filter can find them
		// together and another one alone.
		SaveMesh(*FString::Printf(TEXT("/Game/Tesku/Order/%s"), Name), {{TEXT("TeskuAssetId"), Name}, {TEXT("TeskuCategory"), TEXT("seat")}});
	}
	// This mesh has no category. It makes the folder cases count 5 and the category cases 4.
	SaveMesh(TEXT("/Game/Tesku/Order/Deep/SM_0"), {{TEXT("TeskuAssetId"), TEXT("deep")}});

	struct FCase { const char* Params; TArray<FString> Expected; int32 Total; };
	// SM_b stands between SM_A-B and SM_C because case is ignored; sorting by character code would
	// put it last. SM_0 comes first because its folder Deep sorts before the names starting with
	// SM. "/Game/Tesku/Ord" is only the beginning of a folder's name and matches nothing.
	const FCase Cases[] = {
		{R"({"path": "/Game/Tesku/Order"})", {TEXT("SM_0"), TEXT("SM_A"), TEXT("SM_A-B"), TEXT("SM_b"), TEXT("SM_C")}, 5},
		{R"({"path": "/Game/Tesku/Order", "tesku_only": true})", {TEXT("SM_0"), TEXT("SM_A"), TEXT("SM_A-B"), TEXT("SM_b"), TEXT("SM_C")}, 5},
		{R"({"path": "/game/tesku/order", "tesku_only": true, "limit": 2})", {TEXT("SM_0"), TEXT("SM_A")}, 5},
		{R"({"path": "/Game/Tesku/Order", "tags": {"TeskuCategory": "seat"}, "limit": 3})", {TEXT("SM_A"), TEXT("SM_A-B"), TEXT("SM_b")}, 4},
		{R"({"tags": {"TeskuCategory": "SEAT"}, "name_contains": "a"})", {TEXT("SM_A"), TEXT("SM_A-B")}, 2},
		{R"({"path": "/Game/Tesku/Order/Deep", "tesku_only": true})", {TEXT("SM_0")}, 1},
		{R"({"path": "/Game/Tesku/Ord", "tesku_only": true})", {}, 0},
		{R"({"tesku_only": true, "classes": ["MaterialInterface"]})", {}, 0},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("list_assets"), Case.Params);
		EXPECT_EQ(Names(Result), Case.Expected) << Case.Params;
		EXPECT_EQ(Result->GetNumberField(TEXT("count")), Case.Expected.Num()) << Case.Params;
		EXPECT_EQ(Result->GetNumberField(TEXT("total")), Case.Total) << Case.Params;
		EXPECT_EQ(Result->GetBoolField(TEXT("truncated")), Case.Expected.Num() < Case.Total) << Case.Params;
	}

	// Each entry's fields in their order, the class of each entry its own.
	SaveInstance(TEXT("/Game/Tesku/Order/MI_Seat"));
	const TArray<TSharedPtr<FJsonValue>> Entries = Ok(TEXT("list_assets"), R"({"path": "/Game/Tesku/Order", "name_contains": "_"})")->GetArrayField(TEXT("assets"));
	// The underscore is in the five mesh names and in MI_Seat, which gives 6. By package name they
	// are Deep/SM_0, MI_Seat, SM_A, SM_A-B, SM_b and SM_C, so the entries read below are at 1 and
	// 3.
	ASSERT_EQ(Entries.Num(), 6);
	const TSharedPtr<FJsonObject> Seat = Entries[1]->AsObject();
	TArray<FString> Fields;
	Seat->Values.GetKeys(Fields);
	// The keys are joined to check their order as well as their presence. MI_Seat has no tags, so
	// its entry ends with the class.
	EXPECT_EQ(Utf8(FString::Join(Fields, TEXT(" "))), "name asset_path class");
	EXPECT_EQ(Utf8(Seat->GetStringField(TEXT("class"))), "MaterialInstanceConstant");
	const TSharedPtr<FJsonObject> Hyphen = Entries[3]->AsObject();
	Fields.Reset();
	Hyphen->Values.GetKeys(Fields);
	EXPECT_EQ(Utf8(FString::Join(Fields, TEXT(" "))), "name asset_path class tesku");
	EXPECT_EQ(Utf8(Hyphen->GetStringField(TEXT("class"))), "StaticMesh");
	EXPECT_EQ(Utf8(Hyphen->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Order/SM_A-B.SM_A-B");
	Fields.Reset();
	Hyphen->GetObjectField(TEXT("tesku"))->Values.GetKeys(Fields);
	EXPECT_EQ(Utf8(FString::Join(Fields, TEXT(" "))), "TeskuAssetId TeskuCategory");
	EXPECT_EQ(Utf8(Hyphen->GetObjectField(TEXT("tesku"))->GetStringField(TEXT("TeskuAssetId"))), "SM_A-B");
}

// Calls the comparison directly, without a registry, to cover values that would be laborious to
// save as assets.
TEST_F(FAssetToolsTest, TagValuesMatchWholeOrByCommaParts)
{
	struct FCase { const TCHAR* Stored; const TCHAR* Wanted; bool bMatch; };
	// Spaces around a part and blank parts between commas are skipped, so "wood,,oak ," still
	// contains "OAK". A part has to match as a whole: "wood" is not found in "woodwork".
	const FCase Cases[] = {
		{TEXT("anything"), TEXT("*"), true}, {TEXT(""), TEXT(""), true}, {TEXT("Chair"), TEXT("chair"), true},
		{TEXT("wood, Oak"), TEXT("oak"), true}, {TEXT("wood,,oak ,"), TEXT("OAK"), true}, {TEXT("wood"), TEXT("wood, oak"), false},
		{TEXT("woodwork"), TEXT("wood"), false}, {TEXT(""), TEXT("wood"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(TeskuAssetTools::TagValueMatches(Case.Stored, Case.Wanted), Case.bMatch) << Utf8(Case.Stored) << " / " << Utf8(Case.Wanted);
	}
}

TEST_F(FAssetToolsTest, SaveAssetsChecksEveryPathFirst)
{
	UStaticMesh* Mesh = SaveMesh(TEXT("/Game/Props/SM_Save"));
	// Saving left the package clean. Modify marks it as changed, and the dirty flag then tells
	// whether the tool has saved it.
	Mesh->Modify();
	ASSERT_TRUE(Mesh->GetOutermost()->IsDirty());
	// The path that can be saved comes first. A tool that saved while still checking would have
	// cleaned the mesh before it met the missing one.
	const FTeskuEnvelope Missing = Run(TEXT("save_assets"), R"({"asset_paths": ["/Game/Props/SM_Save", "/Game/Props/SM_Nothing"]})");
	EXPECT_EQ(Code(Missing), "not_found");
	EXPECT_EQ(Message(Missing), "No asset at /Game/Props/SM_Nothing.");
	EXPECT_TRUE(Mesh->GetOutermost()->IsDirty());

	// The engine's cube exists, so it passes the check, but it cannot be saved. As the other asset
	// was saved, the call succeeds and lists the two results separately.
	const TSharedPtr<FJsonObject> Partly = Ok(TEXT("save_assets"), R"({"asset_paths": ["/Game/Props/SM_Save", "/Engine/BasicShapes/Cube"]})");
	EXPECT_EQ(Texts(Partly, TEXT("saved")), TArray<FString>({TEXT("/Game/Props/SM_Save")}));
	EXPECT_EQ(Texts(Partly, TEXT("failed")), TArray<FString>({TEXT("/Engine/BasicShapes/Cube")}));
	EXPECT_FALSE(Mesh->GetOutermost()->IsDirty());

	// With nothing saved at all, the same failure becomes an error, so a caller cannot mistake it
	// for a success.
	const FTeskuEnvelope OnlyFailed = Run(TEXT("save_assets"), R"({"asset_paths": ["/Engine/BasicShapes/Cube"]})");
	EXPECT_EQ(Code(OnlyFailed), "save_failed");
	EXPECT_EQ(Message(OnlyFailed), "Could not save: /Engine/BasicShapes/Cube");
	EXPECT_EQ(Message(Run(TEXT("save_assets"))), "Give asset_paths or all_tesku.");

	// No content root yet: nothing to save and no error.
	const TSharedPtr<FJsonObject> NoRoot = Ok(TEXT("save_assets"), R"({"all_tesku": true})");
	EXPECT_TRUE(Texts(NoRoot, TEXT("saved")).IsEmpty());
	EXPECT_TRUE(Texts(NoRoot, TEXT("failed")).IsEmpty());
	// SaveMesh leaves both new meshes clean and only SM_Mug is changed afterwards. SM_Clean
	// missing from the answer shows that all_tesku saves only what has changed.
	UStaticMesh* Imported = SaveMesh(TEXT("/Game/Tesku/Mug/SM_Mug"));
	SaveMesh(TEXT("/Game/Tesku/Mug/SM_Clean"));
	Imported->Modify();
	const TSharedPtr<FJsonObject> Root = Ok(TEXT("save_assets"), R"({"all_tesku": true})");
	// all_tesku answers with full object paths, whereas the calls above return the paths as the
	// caller wrote them.
	EXPECT_EQ(Texts(Root, TEXT("saved")), TArray<FString>({TEXT("/Game/Tesku/Mug/SM_Mug.SM_Mug")}));
}

// Makes a content folder into a link to a place outside the project and tries the commands that
// write or delete files through it, from both scopes. A link that stays inside the content folder
// follows as the counterpart.
TEST_F(FAssetToolsTest, NoCallerWritesOrDeletesThroughALinkOutOfTheContentFolder)
{
	// An asset of Content/Linked, then that folder moved elsewhere and linked back in its place.
	UStaticMesh* Mesh = SaveMesh(TEXT("/Game/Linked/SM_Shared"));
	const FTempFolder Elsewhere;
	const std::filesystem::path Linked = Project.Std() / "Content" / "Linked";
	// The asset's file is moved first, because the folder can be removed only when it is empty and
	// the link needs its name. From then on /Game/Linked still looks like content while its bytes
	// lie elsewhere.
	std::filesystem::rename(Linked / "SM_Shared.uasset", Elsewhere.Std() / "SM_Shared.uasset");
	std::filesystem::remove(Linked);
	std::filesystem::create_directory_symlink(Elsewhere.Std(), Linked);
	// Takes a picture of the outside folder as relative path and file content. Comparing two
	// pictures shows a file that was added, removed or rewritten, and a new folder would be an
	// entry too.
	const auto Outside = [&Elsewhere]()
	{
		std::map<std::string, std::string> Files;
		for (const auto& Entry : std::filesystem::recursive_directory_iterator(Elsewhere.Std()))
		{
			std::ifstream In(Entry.path(), std::ios::binary);
			std::stringstream Bytes;
			Bytes << In.rdbuf();
			Files[Entry.path().lexically_relative(Elsewhere.Std()).string()] = Bytes.str();
		}
		return Files;
	};
	const std::map<std::string, std::string> Before = Outside();
	// Makes sure that the moved file is in the picture; comparing two empty pictures would prove
	// nothing.
	ASSERT_EQ(Before.size(), 1u);

	// The fourth case names a folder below the link that does not exist yet, so creating it would
	// already be a change outside the project.
	const struct
	{
		const TCHAR* Command;
		const char* Params;
	} Cases[] = {
		{TEXT("save_assets"), R"({"asset_paths": ["/Game/Linked/SM_Shared"]})"},
		{TEXT("delete_assets"), R"({"asset_paths": ["/Game/Linked/SM_Shared"]})"},
		{TEXT("create_material_instance"), R"({"parent": "/Engine/BasicShapes/BasicShapeMaterial", "name": "MI_Linked", "folder": "/Game/Linked"})"},
		{TEXT("create_material_instance"), R"({"parent": "/Engine/BasicShapes/BasicShapeMaterial", "name": "MI_Deeper", "folder": "/Game/Linked/Deeper"})"},
		{TEXT("save_level"), R"({"asset_path": "/Game/Linked/L_Linked"})"},
	};
	for (const ETeskuScope Scope : {ETeskuScope::Local, ETeskuScope::Remote})
	{
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Utf8(Case.Command) + (Scope == ETeskuScope::Remote ? " remote " : " local ") + Case.Params);
			// The mesh is marked as changed before every call, so save_assets has a reason to
			// write and cannot pass by finding nothing to do.
			Mesh->Modify();
			const FTeskuEnvelope Answer = Run(Case.Command, Case.Params, Scope);
			// Code gives "<ok>" for a success. Only the failure is required here, not a particular
			// code, since the commands may refuse for different reasons.
			EXPECT_NE(Code(Answer), "<ok>");
			EXPECT_TRUE(Outside() == Before) << "nothing outside the project was written or deleted";
			EXPECT_TRUE(IsValid(Mesh)) << "an asset whose file could not go is not taken away";
		}
	}
	EXPECT_FALSE(std::filesystem::exists(Elsewhere.Std() / "Deeper"));

	// A link that stays inside the content folder is no way out: saves and deletes go through it.
	std::filesystem::create_directories(Project.Std() / "Content" / "Real");
	std::filesystem::create_directory_symlink(Project.Std() / "Content" / "Real", Project.Std() / "Content" / "Alias");
	SaveMesh(TEXT("/Game/Alias/SM_Inside"));
	// The file saved under Alias appears in Real, so the link was followed. The deletion below has
	// to remove it from there too.
	EXPECT_TRUE(std::filesystem::exists(Project.Std() / "Content" / "Real" / "SM_Inside.uasset"));
	EXPECT_EQ(Code(Run(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Alias/SM_Inside"]})")), "<ok>");
	EXPECT_FALSE(std::filesystem::exists(Project.Std() / "Content" / "Real" / "SM_Inside.uasset"));
}

// An asset can be held by an actor in the level or by another asset. Both uses block a deletion
// with the user named in the message; listing the user as well, or passing force locally, lets it
// through.
TEST_F(FAssetToolsTest, DeleteAssetsRefusesWhatIsStillUsed)
{
	UStaticMesh* Shown = SaveMesh(TEXT("/Game/Props/SM_Crate"));
	Place(TEXT("Crate"), FVector::ZeroVector, Shown);
	const FTeskuEnvelope ByActor = Run(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/SM_Crate"]})");
	EXPECT_EQ(Code(ByActor), "referenced");
	EXPECT_EQ(Message(ByActor), "Not deleted: /Game/Props/SM_Crate is shown by actor Crate. Remove those uses first, or pass force (local only).");

	// A material instance its mesh uses: refused alone, deleted together with the mesh.
	UMaterialInstanceConstant* Instance = SaveInstance(TEXT("/Game/Props/MI_Paint"));
	UStaticMesh* Painted = SaveMesh(TEXT("/Game/Props/SM_Painted"));
	Painted->SetMaterial(0, Instance);
	// The reference to the material was set after the first save. The mesh is saved again so that
	// the registry learns of the dependency from the package.
	ASSERT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(Painted, false));
	const FTeskuEnvelope ByAsset = Run(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/MI_Paint"]})");
	EXPECT_EQ(Code(ByAsset), "referenced");
	EXPECT_EQ(Message(ByAsset), "Not deleted: /Game/Props/MI_Paint is used by /Game/Props/SM_Painted. Remove those uses first, or pass force (local only).");
	// The only user of the material is in the same list, so nothing would be left pointing at a
	// deleted asset. The answer keeps the order of the request.
	const TSharedPtr<FJsonObject> Together = Ok(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/MI_Paint", "/Game/Props/SM_Painted"]})");
	EXPECT_EQ(Texts(Together, TEXT("deleted")), TArray<FString>({TEXT("/Game/Props/MI_Paint"), TEXT("/Game/Props/SM_Painted")}));
	EXPECT_FALSE(FPaths::FileExists(ContentFile(TEXT("Props/SM_Painted.uasset"))));

	// Force overrides uses, not missing paths. The crate is named first and its file is still
	// there afterwards, so the paths are checked before the first deletion.
	const FTeskuEnvelope Missing = Run(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/SM_Crate", "/Game/Props/SM_None"], "force": true})");
	EXPECT_EQ(Code(Missing), "not_found");
	EXPECT_TRUE(FPaths::FileExists(ContentFile(TEXT("Props/SM_Crate.uasset"))));

	EXPECT_EQ(Code(Run(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/SM_Crate"], "force": true})", ETeskuScope::Remote)), "not_allowed_remotely");
	// The actor Crate still shows this mesh, so it is force alone that lets the call through. File
	// and registry entry are both gone afterwards.
	const TSharedPtr<FJsonObject> Forced = Ok(TEXT("delete_assets"), R"({"asset_paths": ["/Game/Props/SM_Crate"], "force": true})");
	EXPECT_EQ(Texts(Forced, TEXT("deleted")), TArray<FString>({TEXT("/Game/Props/SM_Crate")}));
	EXPECT_FALSE(FPaths::FileExists(ContentFile(TEXT("Props/SM_Crate.uasset"))));
	EXPECT_FALSE(IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Props/SM_Crate.SM_Crate"))).IsValid());
}

// Imports a texture, a mesh and a text file by path, and checks where the assets go, what is
// reported for them and which requests are refused.
TEST_F(FAssetToolsTest, ImportFileChoosesTheImporterByFileType)
{
	const uint8 Png[] = {0x89,0x50,0x4e,0x47,0x0d,0x0a,0x1a,0x0a,0x00,0x00,0x00,0x0d,0x49,0x48,0x44,0x52,0x00,0x00,0x00,0x02,0x00,0x00,0x00,0x02,0x08,
		0x06,0x00,0x00,0x00,0x72,0xb6,0x0d,0x24,0x00,0x00,0x00,0x11,0x49,0x44,0x41,0x54,0x78,0x9c,0x63,0xf8,0xcf,0xc0,0xf0,0x1f,0x84,0x41,0x08,0x0c,0x01,
		0x45,0xcc,0x07,0xf9,0xca,0x27,0x19,0xcf,0x00,0x00,0x00,0x00,0x49,0x45,0x4e,0x44,0xae,0x42,0x60,0x82};
	// The source files lie in the project but outside its Content folder, so they are not content
	// until they are imported.
	const FString Folder = Project.Path() + TEXT("/Incoming");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(Png, sizeof(Png)), *(Folder + TEXT("/T_Wood.png"))));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("notes"), *(Folder + TEXT("/Readme.txt"))));
	ASSERT_EQ(IFileManager::Get().Copy(*(Folder + TEXT("/Stool.obj")), *UE::Testing::AssimpModelFile(TEXT("OBJ/box.obj"))), COPY_OK);

	// The JSON text is put together by hand, which works as long as the folder's path holds no
	// quotes or backslashes.
	const std::string PngParams = "{\"path\": \"" + Utf8(Folder) + "/T_Wood.png\"}";
	const TSharedPtr<FJsonObject> Texture = Ok(TEXT("import_file"), PngParams.c_str());
	// Without a destination the asset goes to /Game/Imported and is named after the file.
	EXPECT_EQ(Texts(Texture, TEXT("asset_paths")), TArray<FString>({TEXT("/Game/Imported/T_Wood.T_Wood")}));
	EXPECT_NE(LoadObject<UTexture2D>(nullptr, TEXT("/Game/Imported/T_Wood.T_Wood")), nullptr);
	// A second import of the same file answers with the same path instead of adding a numbered
	// copy.
	EXPECT_EQ(Texts(Ok(TEXT("import_file"), PngParams.c_str()), TEXT("asset_paths")), TArray<FString>({TEXT("/Game/Imported/T_Wood.T_Wood")}));

	const std::string MeshParams = "{\"path\": \"" + Utf8(Folder) + "/Stool.obj\", \"destination\": \"/Game/Props/\"}";
	// One file can give several assets: the mesh and the material instance made for it are both
	// reported. The slash at the end of the destination is dropped.
	EXPECT_EQ(Texts(Ok(TEXT("import_file"), MeshParams.c_str()), TEXT("asset_paths")),
		TArray<FString>({TEXT("/Game/Props/Stool.Stool"), TEXT("/Game/Props/MI_Default.MI_Default")}));
	const UStaticMesh* Stool = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/Stool.Stool"));
	ASSERT_NE(Stool, nullptr);
	// A box has six sides of two triangles each, hence 12.
	EXPECT_EQ(Stool->GetNumTriangles(0), 12);
	EXPECT_EQ(Stool->GetStaticMaterials().Num(), 1);

	// A path relative to the program's folder.
	FString Relative;
	TArray<FString> BaseParts;
	FString(FPlatformProcess::BaseDir()).ParseIntoArray(BaseParts, TEXT("/"), true);
	// One "../" for each folder of the base directory climbs to the root: from /a/b/ that is
	// "../../". The absolute path is then added without its leading slash.
	for (int32 Index = 0; Index < BaseParts.Num(); ++Index) { Relative += TEXT("../"); }
	Relative += Folder.Mid(1) + TEXT("/Readme.txt");
	const std::string TextParams = "{\"path\": \"" + Utf8(Relative) + "\"}";
	const FTeskuEnvelope Unsupported = Run(TEXT("import_file"), TextParams.c_str());
	// The text file was found through the relative path and only then failed to import; a path
	// resolved wrongly would have given not_found.
	EXPECT_EQ(Code(Unsupported), "import_failed");
	EXPECT_EQ(Message(Unsupported), "Readme.txt imported nothing (unsupported format, or the importer failed; see the log).");

	const FTeskuEnvelope NoFile = Run(TEXT("import_file"), R"({"path": "/nowhere/at/all.png"})");
	EXPECT_EQ(Code(NoFile), "not_found");
	EXPECT_EQ(Message(NoFile), "No file at /nowhere/at/all.png.");
	// The source file is the one imported above, so the destination is the only thing left to
	// refuse.
	const std::string Unsafe = "{\"path\": \"" + Utf8(Folder) + "/T_Wood.png\", \"destination\": \"/Game/../x\"}";
	EXPECT_EQ(Message(Run(TEXT("import_file"), Unsafe.c_str())), "/Game/../x is not a content folder like /Game/Imported.");
	EXPECT_EQ(Code(Run(TEXT("import_file"), PngParams.c_str(), ETeskuScope::Remote)), "not_allowed_remotely");
}

// Checks destinations that exist but cannot be written, and ones under no content root. The
// refusal has to come before the importer runs, since an import could leave objects in memory.
TEST_F(FAssetToolsTest, ImportFileRefusesFoldersItCannotWriteBeforeImporting)
{
	// A small triangle that can be imported, so that the refusals below are due to the destination
	// and not to the file.
	const FString File = Project.Path() + TEXT("/Incoming/Stool.obj");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("o Stool\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), *File));
	// Message holds only the beginning of the expected text, because the list of content roots
	// that follows in two of the cases depends on what is mounted.
	struct FCase { const char* Destination; const char* Code; std::string Message; };
	// "/GameX/Props" begins with the letters of "/Game" but is not under it, so roots must be
	// compared as whole folder names.
	const FCase Cases[] = {
		{"/Engine/Imported", "read_only", "/Engine/Imported is read-only content; import into a folder of the project, such as /Game/Imported."},
		{"/Engine", "read_only", "/Engine is read-only content; import into a folder of the project, such as /Game/Imported."},
		{"/Nowhere/Imported", "invalid_params", "/Nowhere/Imported is under no mounted content root; import under one of "},
		{"/GameX/Props", "invalid_params", "/GameX/Props is under no mounted content root; import under one of "},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Params = "{\"path\": \"" + Utf8(File) + "\", \"destination\": \"" + Case.Destination + "\"}";
		const FTeskuEnvelope Refused = Run(TEXT("import_file"), Params.c_str());
		EXPECT_EQ(Code(Refused), Case.Code) << Case.Destination;
		// Searching backwards from position 0 can match only at the start, so this asks whether
		// the message begins with the expected text.
		EXPECT_EQ(Message(Refused).rfind(Case.Message, 0), 0u) << Message(Refused);
	}
	// The unmounted case lists where an import can go.
	const std::string Nowhere = "{\"path\": \"" + Utf8(File) + "\", \"destination\": \"/Nowhere\"}";
	EXPECT_NE(Message(Run(TEXT("import_file"), Nowhere.c_str())).find("/Game/"), std::string::npos);
	// Nothing was imported anywhere, and the importer never ran.
	EXPECT_EQ(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/Imported/Stool.Stool"), nullptr, LOAD_NoWarn | LOAD_Quiet), nullptr);
	// The load is expected to fail, so its warnings are turned off to keep the test log readable.
	EXPECT_EQ(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/Stool.Stool"), nullptr, LOAD_NoWarn | LOAD_Quiet), nullptr);
}

TEST_F(FAssetToolsTest, ImportFileReadsARelativePathFromTheProjectFolderWhenTheFileIsThere)
{
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("o Bench\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), *(Project.Path() + TEXT("/Incoming/Bench.obj"))));
	// The path has no "../" and is resolved from the project folder, while the import by file type
	// above reaches its file from the program's folder. Both ways have to keep working.
	const TSharedPtr<FJsonObject> Imported = Ok(TEXT("import_file"), R"({"path": "Incoming/Bench.obj", "destination": "/Game/Props"})");
	EXPECT_EQ(Texts(Imported, TEXT("asset_paths")), TArray<FString>({TEXT("/Game/Props/Bench.Bench")}));

	// A relative path found in neither folder is reported as the project's, where it was looked for first.
	const FTeskuEnvelope Missing = Run(TEXT("import_file"), R"({"path": "Incoming/Nothing.obj"})");
	EXPECT_EQ(Code(Missing), "not_found");
	// The message gives the full path, so a caller sees which folder its relative path was taken
	// from.
	EXPECT_EQ(Message(Missing), "No file at " + Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir(), TEXT("Incoming/Nothing.obj"))) + ".");
}
