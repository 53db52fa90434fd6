// get_asset_info through the registry: by the imported mesh's path (its record names the asset) or
// by id, the summary of the mesh's record in metres, the refusals, and the re-read job on request.
#include "Library/LibraryToolTest.h"

#include "Engine/StaticMesh.h"
#include "TeskuAssetUserData.h"

namespace
{
	// Checks what get_asset_info answers when asked by mesh path, by asset id or by both. The
	// reply joins two sources: the record saved on the imported mesh, summed up as tesku_data, and
	// the cached library projects. Tests therefore set up a mesh, a cache or both before calling,
	// and a refresh adds a job that is followed to its end.
	class FLibraryInfoToolsTest : public FLibraryToolTest
	{
	};
}

TEST_F(FLibraryInfoToolsTest, TheMeshsRecordNamesTheAssetAndIsSummedUpInMetres)
{
	UStaticMesh* Mesh = SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("a1"), TEXT("Chair"));
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	// Already metres, so the values come out unscaled as [0.5,0.4,1].
	Record->DimensionsM = FVector(0.5, 0.4, 1.0);
	Record->Physics.EstimatedMassKg = 6.5f;
	ASSERT_TRUE(Save(Mesh));
	// a2 is in the library but has no imported mesh, which the id-only lookup at the end relies
	// on.
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair")), Asset(TEXT("a2"), TEXT("Lamp"))})});

	// The package path is enough; the reply gives the full object path ending in .SM_Chair.
	const TSharedPtr<FJsonObject> ByPath = Ok(TEXT("get_asset_info"), R"({"asset_path": "/Game/Tesku/Chair/SM_Chair"})");
	EXPECT_EQ(Utf8(ByPath->GetStringField(TEXT("asset_id"))), "a1");
	EXPECT_EQ(Utf8(ByPath->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	const TSharedPtr<FJsonObject> Data = ByPath->GetObjectField(TEXT("tesku_data"));
	EXPECT_EQ(Utf8(Data->GetStringField(TEXT("units"))), "m");
	EXPECT_EQ(JsonText(Data).find(R"("dimensions_m":[0.5,0.4,1])") != std::string::npos, true) << JsonText(Data);
	EXPECT_EQ(Data->GetObjectField(TEXT("physics"))->GetNumberField(TEXT("estimated_mass_kg")), 6.5);
	// No refresh was asked for, so job_id is there but null.
	EXPECT_EQ(ByPath->TryGetField(TEXT("job_id"))->Type, EJson::Null);

	// A given id is what the library is asked about; the mesh still comes from the path.
	const TSharedPtr<FJsonObject> Both = Ok(TEXT("get_asset_info"), R"({"asset_id": "a2", "asset_path": "/Game/Tesku/Chair/SM_Chair.SM_Chair"})");
	EXPECT_EQ(Utf8(Both->GetStringField(TEXT("asset_id"))), "a2");
	EXPECT_EQ(Utf8(Both->GetObjectField(TEXT("tesku_data"))->GetStringField(TEXT("asset_id"))), "a1");

	// By id alone the imported mesh is found, or nothing is.
	EXPECT_EQ(Utf8(Ok(TEXT("get_asset_info"), R"({"asset_id": "a1"})")->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	// An asset known to the library but not imported is still a successful answer, with null for
	// the path and the record.
	const TSharedPtr<FJsonObject> NotHere = Ok(TEXT("get_asset_info"), R"({"asset_id": "a2"})");
	EXPECT_EQ(NotHere->TryGetField(TEXT("asset_path"))->Type, EJson::Null);
	EXPECT_EQ(NotHere->TryGetField(TEXT("tesku_data"))->Type, EJson::Null);
}

TEST_F(FLibraryInfoToolsTest, WhatCannotBeDescribedIsRefusedAndARefreshIsAJob)
{
	// Exists without a Tesku record, so its path gives not_tesku, where a path with no mesh gives
	// not_found.
	NewMesh(TEXT("/Game/Props/SM_Plain"), FLooksShape::Box(FVector3f(10, 10, 10)));
	struct FCase
	{
		const char* Params;
		const char* Code;
		const char* Message;
	};
	const FCase Refused[] = {
		{R"({})", "invalid_params", "Give asset_id or asset_path."},
		{R"({"asset_path": "/Game/Props/SM_None"})", "not_found", "No Static Mesh at /Game/Props/SM_None."},
		{R"({"asset_path": "/Game/Props/SM_Plain"})", "not_tesku", "/Game/Props/SM_Plain is not a Tesku asset."},
	};
	for (const FCase& Case : Refused)
	{
		// Each case is sent as it stands, and its parameters are printed on failure to show which
		// row broke.
		const FTeskuEnvelope Answer = Run(TEXT("get_asset_info"), Case.Params);
		EXPECT_EQ(Code(Answer), Case.Code) << Case.Params;
		EXPECT_EQ(Message(Answer), Case.Message) << Case.Params;
	}

	// The asset is on the fake server but not in any cache set up here, and a refresh by id is
	// accepted all the same.
	Fake.AddAsset({"a9", "Vase", "lib-a9"});
	const TSharedPtr<FJsonObject> Refreshing = Ok(TEXT("get_asset_info"), R"({"asset_id": "a9", "refresh": true})");
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Refreshing, TEXT("job")), TEXT("kind"), FString())), "refresh_asset");
	Finished(Refreshing);
}
